// pkunzip: extracts one file of an archive, or every file whose name
// matches a pattern of DOS wildcards, into the current directory.
// Exit status 0, or the classic codes: 1 the file cannot be written (or
// libzip cannot be loaded), 2 error in the archive (the entry's data
// damaged or not what its sizes and CRC say), 3 not a ZIP file, 9 archive
// not found, 10 bad parameters, 11 no file found to extract, 50 disk full;
// and as Info-ZIP's: 81 compression method not supported, 82 encrypted.
// When several files are extracted and some fail, the others are still
// written, each failure is a line on standard error, and the status is the
// first failure's.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/archive.h"
#include "dos/dos.h"
#include "host/host_files.h"

namespace {

using archiver::fail;
namespace lz = archiver::lz;

constexpr const char* kProgram = "pkunzip";

enum Status {
    kOk = 0,
    kCannotWrite = 1,
    kBadArchive = 2,
    kNotArchive = 3,
    kNotFound = 9,
    kBadParameters = 10,
    kNoFile = 11,
    kDiskFull = 50,
    kUnsupported = 81,
    kEncrypted = 82,
};

void usage(std::FILE* out) {
    std::fputs(
        "Usage: pkunzip ARCHIVE -e FILE\n"
        "Extracts FILE from ARCHIVE (a DOS path; \".ZIP\" is added when it has no\n"
        "extension) into the current directory, under its DOS name only. FILE may\n"
        "hold DOS wildcards (\"*.W??\", \"KICK?.*\"): every file whose DOS name\n"
        "matches is extracted in the same way, any case of letters.\n"
        "Drives come from TOVANEL_DRIVES (\"A=/media/floppy:1440K;D=/srv/samples\");\n"
        "C: is the directory started in.\n"
        "Exit status: 0 done, 1 cannot write the file, 2 error in the archive (the\n"
        "file's data damaged, or not the size or CRC it declares), 3 not a ZIP file,\n"
        "9 archive not found, 10 bad parameters, 11 no such file, 50 disk full,\n"
        "81 compression method not supported, 82 encrypted (no password is taken).\n"
        "A file that fails is not left behind. When some of the files a pattern\n"
        "matches fail, the others are still extracted, each failure is named on\n"
        "standard error, and the status is that of the first; no match is 11.\n",
        out);
}

uint64_t roundUp(uint64_t bytes, uint64_t cluster) { return (bytes + cluster - 1) / cluster * cluster; }

// Opens an entry's data for reading; null, with the reason said and its
// status set, when the entry cannot be read at all (encrypted, a method
// libzip lacks, damaged), wherever the file was to go.
zip_file_t* openEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const std::string& target,
                      int& status) {
    zip_file_t* input = lz::zip_fopen_index(archive, index, 0);
    if (input) return input;
    const int code = lz::zip_error_code_zip(lz::zip_get_error(archive));
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_WRONGPASSWD) {
        fail(kProgram, target + ": encrypted, not extracted (no password is taken)");
        status = kEncrypted;
    } else if (code == ZIP_ER_COMPNOTSUPP) {
        fail(kProgram, target + ": compression method " + std::to_string(st.comp_method) + " not supported, not extracted");
        status = kUnsupported;
    } else {
        fail(kProgram, target + ": error in the archive (" + lz::zip_error_strerror(lz::zip_get_error(archive)) + ")");
        status = kBadArchive;
    }
    return nullptr;
}

// A disk image takes a file as a whole, in one change of the image: the file
// is gathered in memory first. Nothing larger than the disk is read, and an
// entry whose data is not the size it declares is refused.
int extractToImage(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const std::string& target) {
    const int drive = dos::currentDrive();
    if (std::string problem = dos::driveProblem(drive); !problem.empty()) {
        fail(kProgram, target + ": " + problem);
        return kCannotWrite;
    }
    const uint64_t capacity = dos::driveCapacity(drive);
    if (st.size > capacity) {
        fail(kProgram, target + ": disk full");
        return kDiskFull;
    }
    int status = kOk;
    zip_file_t* input = openEntry(archive, index, st, target, status);
    if (!input) return status;
    std::vector<uint8_t> data(std::size_t(st.size) + 1);
    std::size_t have = 0;
    for (;;) {
        zip_int64_t n = lz::zip_fread(input, data.data() + have, data.size() - have);
        if (n < 0) {
            fail(kProgram, target + ": error in the archive (" + lz::zip_error_strerror(lz::zip_file_get_error(input)) + ")");
            status = kBadArchive;
            break;
        }
        have += std::size_t(n);
        if (n == 0 || have == data.size()) break;
    }
    lz::zip_fclose(input);
    if (status == kOk && have != st.size) {
        fail(kProgram, target + ": error in the archive (not the size it declares)");
        status = kBadArchive;
    }
    if (status == kOk && (st.valid & ZIP_STAT_CRC) && archiver::crc32(0, data.data(), have) != st.crc) {
        fail(kProgram, target + ": error in the archive (CRC error)");
        status = kBadArchive;
    }
    if (status != kOk) return status;
    int error = dos::writeImageFile(target.c_str(), data.data(), std::size_t(st.size),
                                    st.valid & ZIP_STAT_MTIME ? int64_t(st.mtime) : 0);
    if (error == 0) return kOk;
    fail(kProgram, target + ": " + dos::lastError());
    return error == ENOSPC ? kDiskFull : kCannotWrite;
}

// One run: the archive opened once, its central directory read once for
// all the files taken out of it, everything read from the one file opened
// (a change that puts a new archive in place meanwhile does not mix the
// two).
struct Run {
    archiver::Location where;
    platform::ReadFile file;
    archiver::Directory directory;
    zip_t* archive = nullptr;
    bool leftoversRemoved = false;
};

// Takes one entry out as target, whole or not at all.
int extractEntry(Run& run, const archiver::Entry& entry, const std::string& target) {
    zip_t* archive = run.archive;
    const archiver::Location& where = run.where;
    if (!dos::isShortName(target.c_str(), true)) {
        fail(kProgram, target + ": not a plain file name, not extracted");
        return kNoFile;
    }
    zip_stat_t st;
    lz::zip_stat_init(&st);
    if (lz::zip_stat_index(archive, entry.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        fail(kProgram, target + ": error in the archive");
        return kBadArchive;
    }
    // No size an entry claims is taken on trust: its local header must say
    // what the central directory says, and the data is counted as it comes.
    const std::vector<archiver::DirectoryEntry>& listed = run.directory.entries;
    if (entry.index >= listed.size() || listed[entry.index].name != entry.storedName ||
        !archiver::localHeaderAgrees(run.file, listed[entry.index])) {
        fail(kProgram, target + ": error in the archive (its headers disagree on what it holds)");
        return kBadArchive;
    }

    if (dos::onImage(target.c_str())) return extractToImage(archive, entry.index, st, target);

    // The file replaces one of the same DOS name in any case of letters. A
    // folder drive's names are UTF-8: the name's letters of code page 437
    // are written so.
    std::string hostTarget;
    if (!dos::resolve(archiver::hostName(target).c_str(), hostTarget)) {
        fail(kProgram, target + ": " + (*dos::lastError() ? dos::lastError() : "cannot write here"));
        return kCannotWrite;
    }
    platform::FileInfo old;
    bool replacing = platform::fileInfo(hostTarget, old);
    if (replacing && !old.regular) {
        fail(kProgram, target + ": a directory of that name is in the way");
        return kCannotWrite;
    }
    // A folder shows a name in UTF-8 under an alias: the program, asking
    // whether the file is there, was told it is not, and no one agreed to
    // its being replaced.
    if (replacing && archiver::hostName(target) != target) {
        std::string known;
        if (!dos::entryName(archiver::hostName(target).c_str(), known)) known = "another name";
        fail(kProgram, target + ": a file of that name is there as " + known + ", not replaced");
        return kCannotWrite;
    }
    // What a killed run left would take room on the drive.
    const std::string directoryHere = archiver::hostDirectory(hostTarget);
    if (!run.leftoversRemoved) {
        run.leftoversRemoved = true;
        archiver::removeLeftovers(directoryHere);
        archiver::removeLeftovers(archiver::hostDirectory(where.hostPath));
    }

    // Room on the drive, in its clusters; a floppy-sized drive counts its
    // capacity. A file that does not fit is not started at all.
    int drive = dos::currentDrive();
    uint64_t cluster = dos::clusterSize(drive);
    uint64_t room = dos::freeBytes(drive) + (replacing ? roundUp(old.size, cluster) : 0);
    if (roundUp(st.size, cluster) > room) {
        fail(kProgram, target + ": disk full");
        return kDiskFull;
    }

    int status = kOk;
    zip_file_t* input = openEntry(archive, entry.index, st, target, status);
    if (!input) return status;
    // Written where it goes, without a name until it is whole (or under a
    // hidden one that the next run removes), so that no partial file is
    // ever left under the real name.
    platform::ReplacementFile output;
    if (!output.create(directoryHere, archiver::EXTRACT_TEMPORARY)) {
        int error = errno;
        lz::zip_fclose(input);
        fail(kProgram, target + ": cannot create (" + std::strerror(error) + ")");
        return error == ENOSPC || error == EDQUOT ? kDiskFull : kCannotWrite;
    }
    uint64_t total = 0;
    uint32_t crc = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        zip_int64_t n = lz::zip_fread(input, buffer.data(), buffer.size());
        if (n < 0) {
            fail(kProgram, target + ": error in the archive (" + lz::zip_error_strerror(lz::zip_file_get_error(input)) + ")");
            status = kBadArchive;
            break;
        }
        if (n == 0) break;
        if (uint64_t(n) > st.size - total) {
            fail(kProgram, target + ": error in the archive (more data than the " + std::to_string(st.size) +
                               " bytes it declares)");
            status = kBadArchive;
            break;
        }
        total += uint64_t(n);
        crc = archiver::crc32(crc, buffer.data(), std::size_t(n));
        if (!output.write(buffer.data(), std::size_t(n))) {
            int error = errno;
            bool full = error == ENOSPC || error == EDQUOT;
            fail(kProgram, target + (full ? ": disk full" : ": cannot write (" + std::string(std::strerror(error)) + ")"));
            status = full ? kDiskFull : kCannotWrite;
            break;
        }
    }
    lz::zip_fclose(input);
    if (status == kOk && total != st.size) {
        fail(kProgram, target + ": error in the archive (" + std::to_string(total) + " bytes, not the " +
                           std::to_string(st.size) + " it declares)");
        status = kBadArchive;
    }
    if (status == kOk && (st.valid & ZIP_STAT_CRC) && crc != st.crc) {
        fail(kProgram, target + ": error in the archive (CRC error)");
        status = kBadArchive;
    }

    if (status == kOk) {
        output.setMode(platform::newFileMode());
        if (st.valid & ZIP_STAT_MTIME) output.setModified(int64_t(st.mtime));
    }
    if (!output.close() && status == kOk) {
        bool full = errno == ENOSPC || errno == EDQUOT;
        fail(kProgram, target + (full ? ": disk full" : ": cannot write"));
        status = full ? kDiskFull : kCannotWrite;
    }
    if (status == kOk && !output.replace(hostTarget)) {
        fail(kProgram, target + ": cannot write (" + std::strerror(errno) + ")");
        status = kCannotWrite;
    }
    if (status != kOk) output.discard();
    return status;
}

int extract(const char* arch, const char* file) {
    Run run;
    archiver::Location& where = run.where;
    if (!archiver::locate(arch, where) || !where.exists) {
        fail(kProgram, std::string(arch) + ": archive not found");
        return kNotFound;
    }
    if (!run.file.open(where.hostPath)) {
        fail(kProgram, where.shownName + ": cannot open the archive (" + std::strerror(errno) + ")");
        return kNotFound;
    }
    switch (archiver::readDirectory(run.file, run.directory)) {
        case archiver::DirectoryStatus::Ok: break;
        case archiver::DirectoryStatus::CannotOpen:
            fail(kProgram, where.shownName + ": cannot open the archive (" + std::strerror(errno) + ")");
            return kNotFound;
        case archiver::DirectoryStatus::NotZip: fail(kProgram, where.shownName + ": not a ZIP file"); return kNotArchive;
        case archiver::DirectoryStatus::Damaged:
            fail(kProgram, where.shownName + ": error in the archive (" + run.directory.problem + ")");
            return kBadArchive;
    }
    int zipError = 0;
    std::string loadError;
    run.archive = archiver::open(where, &run.file, &run.directory, ZIP_RDONLY, zipError, loadError);
    if (!run.archive) {
        switch (zipError) {
            case archiver::ERROR_NO_LIBZIP: fail(kProgram, loadError); return kCannotWrite;
            case ZIP_ER_NOZIP: fail(kProgram, where.shownName + ": not a ZIP file"); return kNotArchive;
            case ZIP_ER_OPEN:
            case ZIP_ER_NOENT:
            case ZIP_ER_READ:
                fail(kProgram, where.shownName + ": cannot open the archive (" +
                                   archiver::zipErrorText(zipError, errno) + ")");
                return kNotFound;
            default:
                fail(kProgram, where.shownName + ": error in the archive (" + archiver::zipErrorText(zipError, 0) + ")");
                return kBadArchive;
        }
    }
    const std::vector<archiver::Entry> entries = archiver::fileEntries(run.archive);
    int status = kOk;
    if (std::strpbrk(file, "*?")) {
        // A pattern is matched against the DOS names, which are 8.3 and
        // unique in the archive in any case of letters: each file gets a
        // name of its own.
        bool matched = false;
        for (const archiver::Entry& entry : entries) {
            if (!dos::matchPattern(file, entry.dosName.c_str())) continue;
            matched = true;
            const int result = extractEntry(run, entry, entry.dosName);
            if (status == kOk) status = result;
        }
        if (!matched) {
            fail(kProgram, std::string(file) + ": no match in " + where.shownName + ", no file extracted");
            status = kNoFile;
        }
    } else if (const archiver::Entry* entry = archiver::findEntry(entries, file)) {
        // Only an 8.3 name is written, never a path the archive holds: it has
        // no separators, no drive and no "..". That is the entry's DOS name,
        // or its stored name when asked for by it and that is 8.3 itself: a
        // name that begins with '-' is listed under an alias, but a file
        // imported under it is known by it until the library is logged again.
        const bool byStoredName =
            !entry->utf8 && entry->storedName == file && !dos::sameName(entry->dosName.c_str(), file);
        status = extractEntry(run, *entry,
                              byStoredName && dos::isShortName(entry->storedName.c_str(), true) ? entry->storedName
                                                                                         : entry->dosName);
    } else {
        fail(kProgram, std::string(file) + ": not in " + where.shownName + ", no file extracted");
        status = kNoFile;
    }
    lz::zip_discard(run.archive);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (archiver::askedForHelp(argc, argv)) {
        usage(stdout);
        return kOk;
    }
    if (argc < 3) {
        fail(kProgram, argc < 2 ? "no archive given (see --help)" : "no option given (see --help)");
        return kBadParameters;
    }
    if (std::strcmp(argv[2], "-e") != 0 && std::strcmp(argv[2], "-E") != 0) {
        fail(kProgram, "unknown option " + std::string(argv[2]) + " (see --help)");
        return kBadParameters;
    }
    if (argc != 4) {
        fail(kProgram, std::string(argc < 4 ? "missing file name after -e" : "too many arguments after -e") +
                           " (see --help)");
        return kBadParameters;
    }
    if (!dos::init()) {
        fail(kProgram, "no drives (TOVANEL_DRIVES)");
        return kNotFound;
    }
    return extract(argv[1], argv[3]);
}
