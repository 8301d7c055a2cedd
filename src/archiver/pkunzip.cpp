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
#include <optional>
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

// What the archive says an entry holds, in st: kOk, or the failure said.
// No size an entry claims is taken on trust: its local header must say what
// the central directory says, and the data is counted as it comes.
int statEntry(Run& run, const archiver::Entry& entry, const std::string& target, zip_stat_t& st) {
    lz::zip_stat_init(&st);
    if (lz::zip_stat_index(run.archive, entry.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        fail(kProgram, target + ": error in the archive");
        return kBadArchive;
    }
    const std::vector<archiver::DirectoryEntry>& listed = run.directory.entries;
    if (entry.index >= listed.size() || listed[entry.index].name != entry.storedName ||
        !archiver::localHeaderAgrees(run.file, listed[entry.index])) {
        fail(kProgram, target + ": error in the archive (its headers disagree on what it holds)");
        return kBadArchive;
    }
    return kOk;
}

// A step of writing the file that failed, said as the DOS services tell it;
// its status.
int writeFailure(const std::string& target, const dos::WholeFileWriter& output) {
    fail(kProgram, target + ": " + dos::lastError());
    return output.error() == ENOSPC || output.error() == EDQUOT ? kDiskFull : kCannotWrite;
}

// The entry's data into the file as it comes, counted against the size it
// declares and checked against its CRC: kOk, or the failure said.
int copyEntry(zip_file_t* input, const zip_stat_t& st, const std::string& target, dos::WholeFileWriter& output) {
    uint64_t total = 0;
    uint32_t crc = 0;
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t n; (n = lz::zip_fread(input, buffer.data(), buffer.size())) != 0;) {
        if (n < 0) {
            fail(kProgram, target + ": error in the archive (" + lz::zip_error_strerror(lz::zip_file_get_error(input)) + ")");
            return kBadArchive;
        }
        if (uint64_t(n) > st.size - total) {
            fail(kProgram, target + ": error in the archive (more data than the " + std::to_string(st.size) +
                               " bytes it declares)");
            return kBadArchive;
        }
        total += uint64_t(n);
        crc = archiver::crc32(crc, buffer.data(), std::size_t(n));
        if (!output.write(buffer.data(), std::size_t(n))) return writeFailure(target, output);
    }
    if (total != st.size) {
        fail(kProgram, target + ": error in the archive (" + std::to_string(total) + " bytes, not the " +
                           std::to_string(st.size) + " it declares)");
        return kBadArchive;
    }
    if ((st.valid & ZIP_STAT_CRC) && crc != st.crc) {
        fail(kProgram, target + ": error in the archive (CRC error)");
        return kBadArchive;
    }
    return kOk;
}

// Takes one entry out as target, whole or not at all: the DOS services
// write it where it goes and put it in place only when all of it is there
// and checked, replacing a file of the same DOS name in any case of
// letters, so that no partial file is ever left under the real name.
int extractEntry(Run& run, const archiver::Entry& entry, const std::string& target) {
    if (!dos::isShortName(target.c_str(), true)) {
        fail(kProgram, target + ": not a plain file name, not extracted");
        return kNoFile;
    }
    zip_stat_t st;
    if (int status = statEntry(run, entry, target, st); status != kOk) return status;
    // What a killed run left beside the archive would take room there.
    if (!run.leftoversRemoved) {
        run.leftoversRemoved = true;
        archiver::removeLeftovers(archiver::hostDirectory(run.where.hostPath));
    }
    // A file that does not fit, or cannot go there at all, is not started.
    dos::WholeFileWriter output;
    const std::optional<int64_t> modified =
        st.valid & ZIP_STAT_MTIME ? std::optional<int64_t>(int64_t(st.mtime)) : std::nullopt;
    if (!output.prepare(target.c_str(), st.size, modified)) return writeFailure(target, output);
    int status = kOk;
    zip_file_t* input = openEntry(run.archive, entry.index, st, target, status);
    if (!input) return status;
    status = output.start() ? copyEntry(input, st, target, output) : writeFailure(target, output);
    lz::zip_fclose(input);
    if (status == kOk && !output.finish()) status = writeFailure(target, output);
    return status;
}

int extract(const char* arch, const char* file) {
    Run run;
    archiver::Location& where = run.where;
    if (!archiver::locate(arch, where) || !where.exists) {
        fail(kProgram, std::string(arch) + ": archive not found");
        return kNotFound;
    }
    switch (archiver::openDirectory(kProgram, where, run.file, run.directory)) {
        case archiver::DirectoryStatus::Ok: break;
        case archiver::DirectoryStatus::CannotOpen: return kNotFound;
        case archiver::DirectoryStatus::NotZip: return kNotArchive;
        case archiver::DirectoryStatus::Damaged: return kBadArchive;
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
    if (int status = archiver::begin(argc, argv, kProgram, usage, kBadParameters); status >= 0) return status;
    if (std::strcmp(argv[2], "-e") != 0 && std::strcmp(argv[2], "-E") != 0) {
        fail(kProgram, "unknown option " + std::string(argv[2]) + " (see --help)");
        return kBadParameters;
    }
    if (argc != 4) {
        fail(kProgram, std::string(argc < 4 ? "missing file name after -e" : "too many arguments after -e") +
                           " (see --help)");
        return kBadParameters;
    }
    if (!archiver::startDrives(kProgram)) return kNotFound;
    return extract(argv[1], argv[3]);
}
