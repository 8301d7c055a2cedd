// pkzip: lists an archive, prints or sets its comment or a file's comment,
// adds, deletes and renames files. Exit status 0, or the classic codes: 2/3
// error in the archive, 12 nothing to add or delete, 13 file not found, 14
// disk full, 16 bad parameters (a comment missing on standard input or too
// long, a new name that is no DOS name or is taken, among them), 18 could not
// open a file; and 20 archive in use (another run was changing it for longer
// than we wait).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archiver/archive.h"
#include "dos/dos.h"
#include "host/host_files.h"

namespace {

using archiver::fail;
namespace lz = archiver::lz;

constexpr const char* kProgram = "pkzip";

enum Status {
    kOk = 0,
    kBadArchive = 2,
    kNotArchive = 3,
    kNothingToDo = 12,
    kNotFound = 13,
    kDiskFull = 14,
    kBadParameters = 16,
    kCannotOpen = 18,
    kInUse = 20,
};

void usage(std::FILE* out) {
    std::fputs(
        "Usage: pkzip ARCHIVE OPTION [FILE [NEW]]\n"
        "ARCHIVE is a DOS path; \".ZIP\" is added when it has no extension.\n"
        "  -vcb        list the archive with its comments\n"
        "  -z          set the first line of the archive comment to the first line of\n"
        "              standard input, keeping the lines after it; a missing archive\n"
        "              is created holding only the comment\n"
        "  -c FILE     set the first line of FILE's comment the same way\n"
        "  -zv         print the whole first line of the archive comment, which the\n"
        "              listing cuts to its line (an empty line when there is none)\n"
        "  -cv FILE    print the whole first line of FILE's comment the same way\n"
        "  -a X:FILE   add FILE (replacing a file of the same name); creates the archive\n"
        "  -d FILE     delete FILE\n"
        "  -n FILE NEW rename FILE to NEW (a DOS 8.3 name, blanks allowed inside) in\n"
        "              place: its data, CRC, time and comment and the other files stay\n"
        "              as they are; refused when another file is named NEW\n"
        "  -no FILE NEW  the same, replacing the other file named NEW\n"
        "Drives come from TOVANEL_DRIVES (\"A=/media/floppy;D=/srv/samples\"); C: is\n"
        "the directory started in.\n"
        "Exit status: 0 done, 2/3 error in the archive, 12 nothing to add or delete,\n"
        "13 file not found, 14 disk full, 16 bad parameters, no comment on standard\n"
        "input or a comment past 65535 bytes, a new name that is no DOS name or (-n)\n"
        "is taken, 18 cannot open or write a file, 20 archive in use. A failure\n"
        "changes nothing.\n"
        "A change waits for another run that changes the same archive, up to\n"
        "TOVANEL_LOCK_WAIT seconds (10 unless set), and is then refused as in use.\n",
        out);
}

int openFailure(int zipError, const std::string& name, const std::string& loadError = "") {
    switch (zipError) {
        case archiver::ERROR_NO_LIBZIP: fail(kProgram, loadError); return kCannotOpen;
        case ZIP_ER_NOENT: fail(kProgram, name + ": archive not found"); return kNotFound;
        case ZIP_ER_NOZIP: fail(kProgram, name + ": not a ZIP file"); return kNotArchive;
        case ZIP_ER_INCONS:
        case ZIP_ER_EOF:
        case ZIP_ER_CRC:
        case ZIP_ER_MULTIDISK:
            fail(kProgram, name + ": error in the archive (" + archiver::zipErrorText(zipError, 0) + ")");
            return kBadArchive;
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            fail(kProgram, name + ": cannot open the archive (" + archiver::zipErrorText(zipError, errno) + ")");
            return kCannotOpen;
        default:
            fail(kProgram, name + ": error in the archive (" + archiver::zipErrorText(zipError, 0) + ")");
            return kNotArchive;
    }
}

// A write that failed, through libzip (its error code) or by hand (0).
int writeFailure(int zipError, int systemError, const std::string& name) {
    if (systemError == ENOSPC || systemError == EDQUOT) {
        fail(kProgram, name + ": disk full, archive left as it was");
        return kDiskFull;
    }
    const std::string why = zipError == 0 ? std::strerror(systemError) : archiver::zipErrorText(zipError, systemError);
    fail(kProgram, name + ": cannot write the archive (" + why + "), left as it was");
    return zipError == ZIP_ER_INCONS || zipError == ZIP_ER_CRC || zipError == ZIP_ER_COMPRESSED_DATA
               ? kBadArchive
               : kCannotOpen;
}

// Writes the changes through libzip: a temporary file beside the archive,
// renamed over it once complete.
int commit(zip_t* archive, const std::string& name) {
    if (lz::zip_close(archive) == 0) return kOk;
    zip_error_t* error = lz::zip_get_error(archive);
    int status = writeFailure(lz::zip_error_code_zip(error), lz::zip_error_code_system(error), name);
    lz::zip_discard(archive);
    return status;
}

// A change written by hand: 0, or the failure said.
int commitByHand(int error, const std::string& name) {
    if (error == 0) return kOk;
    if (error == EINVAL) {
        fail(kProgram, name + ": error in the archive (it changed while it was read)");
        return kBadArchive;
    }
    if (error == archiver::ERROR_AMBIGUOUS_LAYOUT) {
        fail(kProgram, name + ": error in the archive (the data in front of it holds a second ZIP64 end record,"
                              " which the change would make readers take: nothing changed)");
        return kBadArchive;
    }
    return writeFailure(0, error, name);
}

// The central directory as the listing reads it: 0, or the failure's status
// (said).
int openListed(const archiver::Location& where, platform::ReadFile& file, archiver::Directory& directory) {
    switch (archiver::openDirectory(kProgram, where, file, directory)) {
        case archiver::DirectoryStatus::Ok: return kOk;
        case archiver::DirectoryStatus::CannotOpen: return kCannotOpen;
        case archiver::DirectoryStatus::NotZip: return kNotArchive;
        case archiver::DirectoryStatus::Damaged: return kBadArchive;
    }
    return kBadArchive;
}

// A comment is a line on standard input; none at all is no request to
// clear it, which an empty line is.
bool readComment(std::string& line) {
    if (archiver::readCommentLine(line)) return true;
    fail(kProgram, "no comment on standard input, nothing changed");
    return false;
}

// A comment is at most 65535 bytes: a longer one is refused whole rather
// than cut, which would lose its end.
bool commentFits(const std::string& comment) {
    if (comment.size() <= 65535) return true;
    fail(kProgram, "comment too long (" + std::to_string(comment.size()) + " bytes, at most 65535), nothing changed");
    return false;
}

// Where an archive that must be there is; false, and told, when it is not.
bool locateExisting(const char* arch, archiver::Location& where) {
    if (archiver::locate(arch, where) && where.exists) return true;
    fail(kProgram, std::string(arch) + ": archive not found");
    return false;
}

// The archive this run changes: found, locked for the whole run (the lock
// goes when the program ends), and its directory read once, under the lock.
struct Target {
    archiver::Location where;
    platform::FileLock lock;
    platform::ReadFile file;
    archiver::Directory directory;
};
Target target;
// Why the file being added could not be read, for libzip.
zip_error_t readError;

// Takes the archive a change is for: 0, or the failure's status (said).
// A missing archive is one to make, where that may be done.
int take(const char* arch, bool create) {
    archiver::Location& where = target.where;
    if (!create) {
        if (!locateExisting(arch, where)) return kNotFound;
    } else if (!archiver::locate(arch, where)) {
        fail(kProgram, std::string(arch) + ": cannot create the archive (no such directory)");
        return kCannotOpen;
    }
    switch (target.lock.take(where.hostPath, archiver::lockWait())) {
        case platform::FileLock::Taken: break;
        case platform::FileLock::InUse:
            fail(kProgram, where.shownName + ": archive in use (another run is changing it), nothing changed");
            return kInUse;
        case platform::FileLock::Failed:
            fail(kProgram, where.shownName + ": cannot lock the archive (" + std::strerror(errno) + ")");
            return kCannotOpen;
    }
    // Found again: the run we waited for may have made it.
    if (!archiver::locate(arch, where)) {
        fail(kProgram, std::string(arch) + ": cannot create the archive (no such directory)");
        return kCannotOpen;
    }
    if (!where.exists) {
        if (create) return kOk;
        fail(kProgram, std::string(arch) + ": archive not found");
        return kNotFound;
    }
    if (int status = openListed(where, target.file, target.directory); status != kOk) return status;
    archiver::removeLeftovers(archiver::hostDirectory(where.hostPath));
    return kOk;
}

// Opens the archive a change is for with libzip, as take finds it: null
// with status set when it cannot be. A missing archive is made when flags
// ask for it.
zip_t* openTaken(const char* arch, int flags, int& status) {
    status = take(arch, (flags & ZIP_CREATE) != 0);
    if (status != kOk) return nullptr;
    const bool exists = target.where.exists;
    int zipError = 0;
    std::string loadError;
    zip_t* archive = archiver::open(target.where, exists ? &target.file : nullptr, exists ? &target.directory : nullptr,
                                    exists ? flags & ~(ZIP_CREATE | ZIP_EXCL) : flags, zipError, loadError);
    if (!archive) status = openFailure(zipError, target.where.shownName, loadError);
    return archive;
}

// An existing archive opened for a change of one of its files.
struct FileChange {
    zip_t* archive = nullptr;
    std::vector<archiver::Entry> entries;
    const archiver::Entry* entry = nullptr;  // the file, in entries
};

// Opens the archive and finds the file: 0, or the failure's status (said),
// a missing file as "FILE: not in ARCHIVE, nothing <undone>" with status
// missing.
int openForFile(const char* arch, const char* file, const char* undone, int missing, FileChange& change) {
    int status = kOk;
    change.archive = openTaken(arch, ZIP_CHECKCONS, status);
    if (!change.archive) return status;
    change.entries = archiver::fileEntries(change.archive);
    change.entry = archiver::findEntry(change.entries, file);
    if (change.entry) return kOk;
    lz::zip_discard(change.archive);
    fail(kProgram, std::string(file) + ": not in " + target.where.shownName + ", nothing " + undone);
    return missing;
}

int list(const char* arch) {
    archiver::Location where;
    if (!locateExisting(arch, where)) return kNotFound;
    platform::ReadFile file;
    archiver::Directory directory;
    if (int status = openListed(where, file, directory); status != kOk) return status;
    // The listing goes out in one write as far as it fits, without a look
    // at what the output is first.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    archiver::writeListing(directory, where.shownName, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Taken before the message, whose writing may change errno.
        bool full = errno == ENOSPC || errno == EDQUOT;
        fail(kProgram, full ? "disk full, the listing is cut short" : "cannot write the listing");
        return full ? kDiskFull : kCannotOpen;
    }
    return kOk;
}

// -zv and -cv: the first line of a comment whole, as -z and -c replace it,
// and a line end; the archive's as stored, a file's as the listing shows
// it. The listing cuts it to its line.
int printComment(const char* arch, const char* name) {
    archiver::Location where;
    if (!locateExisting(arch, where)) return kNotFound;
    platform::ReadFile file;
    archiver::Directory directory;
    if (int status = openListed(where, file, directory); status != kOk) return status;
    std::string line = archiver::wholeFirstLine(directory.comment);
    if (name) {
        std::vector<archiver::Entry> entries = archiver::fileEntries(directory);
        const archiver::Entry* entry = archiver::findEntry(entries, name);
        if (!entry) {
            fail(kProgram, std::string(name) + ": not in " + where.shownName);
            return kNotFound;
        }
        line = archiver::wholeFirstLine(archiver::shownComment(directory.entries[entry->index], true));
    }
    line += "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
        bool full = errno == ENOSPC || errno == EDQUOT;
        fail(kProgram, full ? "disk full, the comment is cut short" : "cannot write the comment");
        return full ? kDiskFull : kCannotOpen;
    }
    return kOk;
}

// The comment lives in the end record only: it is written by hand, at the
// end record the listing takes, so that what changes is what the listing
// shows. libzip would rewrite the whole archive, refuse comments that are
// not UTF-8 (ours are code page 437) and delete archives without entries.
int archiveComment(const char* arch) {
    if (int status = take(arch, true); status != kOk) return status;
    std::string line;
    if (!readComment(line)) return kBadParameters;
    const bool exists = target.where.exists;
    std::string comment = archiver::replaceFirstLine(exists ? target.directory.comment : std::string(), line);
    if (!commentFits(comment)) return kBadParameters;
    // A group that has no archive yet gets one that holds only its comment.
    return commitByHand(archiver::writeArchiveComment(target.where.hostPath, exists ? &target.file : nullptr,
                                                      exists ? &target.directory : nullptr, comment),
                        target.where.shownName);
}

// A file's comment, written by hand as well: only its bytes in the central
// directory change (libzip would write every header anew, and with them
// the flags of names). A comment of an entry whose name is flagged UTF-8 is
// stored in UTF-8, as the flag says of both.
int fileComment(const char* arch, const char* name) {
    if (int status = take(arch, false); status != kOk) return status;
    const archiver::Directory& directory = target.directory;
    std::vector<archiver::Entry> entries = archiver::fileEntries(directory);
    const archiver::Entry* entry = archiver::findEntry(entries, name);
    if (!entry) {
        fail(kProgram, std::string(name) + ": not in " + target.where.shownName);
        return kNotFound;
    }
    std::string line;
    if (!readComment(line)) return kBadParameters;
    const archiver::DirectoryEntry& stored = directory.entries[entry->index];
    std::string comment = archiver::replaceFirstLine(stored.comment, archiver::storedComment(stored, line));
    if (!commentFits(comment)) return kBadParameters;
    return commitByHand(
        archiver::writeFileComment(target.where.hostPath, target.file, directory, entry->index, comment),
        target.where.shownName);
}

// A file of a drive as libzip reads it when the archive is written: from
// the one version of it the reader opened, in pieces.
zip_int64_t readFile(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& reader = *static_cast<dos::WholeFileReader*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_READ: {
            const int64_t n = reader.read(data, std::size_t(length));
            if (n < 0) lz::zip_error_set(&readError, ZIP_ER_READ, errno);
            return n;
        }
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) return -1;
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            lz::zip_stat_init(st);
            st->size = st->comp_size = reader.facts().size;
            st->mtime = time_t(reader.facts().modified);
            st->comp_method = ZIP_CM_STORE;
            st->encryption_method = ZIP_EM_NONE;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD |
                         ZIP_STAT_ENCRYPTION_METHOD;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return lz::zip_error_to_data(&readError, data, length);
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
        default: lz::zip_error_set(&readError, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

int add(const char* arch, const char* file) {
    // A drive that cannot be read says why, not that the file is missing.
    if (std::string problem = dos::driveProblem(dos::driveOfPath(file)); !problem.empty()) {
        fail(kProgram, std::string(file) + ": cannot open (" + problem + ")");
        return kCannotOpen;
    }
    // Opened now, so that a file we may not read is told apart from one that
    // is not there, before the archive is touched.
    dos::WholeFileReader reader;
    if (const int error = reader.open(file); error != 0) {
        if (error == ENOENT) {
            fail(kProgram, std::string(file) + ": file not found, nothing to add");
            return kNothingToDo;
        }
        fail(kProgram, std::string(file) + ": cannot open (" + (error == EIO ? dos::lastError() : std::strerror(error)) + ")");
        return kCannotOpen;
    }
    const dos::FileFacts& facts = reader.facts();

    int status = kOk;
    zip_t* archive = openTaken(arch, ZIP_CHECKCONS | ZIP_CREATE | ZIP_EXCL, status);
    if (!archive) return status;

    lz::zip_error_init(&readError);
    zip_source_t* data = lz::zip_source_function_create(readFile, &reader, nullptr);
    if (!data) {
        fail(kProgram, std::string(file) + ": cannot open (" + lz::zip_error_strerror(lz::zip_get_error(archive)) + ")");
        lz::zip_discard(archive);
        return kCannotOpen;
    }
    std::vector<archiver::Entry> entries = archiver::fileEntries(archive);
    const archiver::Entry* existing = archiver::findEntry(entries, facts.name.c_str());
    zip_int64_t index;
    if (existing) {
        index = lz::zip_file_replace(archive, existing->index, data, 0) == 0 ? zip_int64_t(existing->index) : -1;
    } else {
        index = lz::zip_file_add(archive, facts.name.c_str(), data, 0);
    }
    if (index < 0) {
        fail(kProgram, std::string(file) + ": cannot add (" + lz::zip_error_strerror(lz::zip_get_error(archive)) + ")");
        lz::zip_source_free(data);
        lz::zip_discard(archive);
        return kCannotOpen;
    }
    lz::zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    lz::zip_file_set_mtime(archive, zip_uint64_t(index), time_t(facts.modified), 0);
    // The file's own permissions; one from a disk image has what a new
    // file gets.
    lz::zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(0100000u | facts.mode) << 16);
    return commit(archive, target.where.shownName);
}

int remove(const char* arch, const char* file) {
    FileChange change;
    if (int status = openForFile(arch, file, "to delete", kNothingToDo, change); status != kOk) return status;
    zip_t* archive = change.archive;
    const archiver::Location& where = target.where;
    if (lz::zip_get_num_entries(archive, 0) == 1) {
        // The last one: the archive stays, empty, with its comment as the
        // listing shows it (libzip would remove the file), and the data
        // before its entries.
        lz::zip_discard(archive);
        return commitByHand(archiver::writeEmptyArchive(where.hostPath, target.file, target.directory),
                            where.shownName);
    }
    if (lz::zip_delete(archive, change.entry->index) != 0) {
        fail(kProgram, std::string(file) + ": cannot delete (" + lz::zip_error_strerror(lz::zip_get_error(archive)) + ")");
        lz::zip_discard(archive);
        return kCannotOpen;
    }
    return commit(archive, where.shownName);
}

// -n and -no: only the entry's name changes (a path it is stored under
// stays); libzip copies the data of every entry as it is, and the archive
// is replaced whole, as for the other changes.
int renameEntry(const char* arch, const char* file, const char* newName, bool replace) {
    if (!dos::isShortName(newName)) {
        fail(kProgram, std::string(newName) + ": not a DOS name, nothing renamed");
        return kBadParameters;
    }
    FileChange change;
    if (int status = openForFile(arch, file, "renamed", kNotFound, change); status != kOk) return status;
    zip_t* archive = change.archive;
    const archiver::Entry* entry = change.entry;
    const archiver::Location& where = target.where;
    const std::size_t slash = entry->storedName.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? std::string() : entry->storedName.substr(0, slash + 1);
    const std::string stored = prefix + newName;
    for (const archiver::Entry& other : change.entries) {
        if (other.index == entry->index) continue;
        const std::size_t cut = other.storedName.find_last_of('/');
        const std::string plain = cut == std::string::npos ? other.storedName : other.storedName.substr(cut + 1);
        if (!dos::sameName(other.dosName.c_str(), newName) && !dos::sameName(plain.c_str(), newName) &&
            !dos::sameName(other.storedName.c_str(), stored.c_str()))
            continue;
        if (!replace) {
            lz::zip_discard(archive);
            fail(kProgram, std::string(newName) + ": already in " + where.shownName + ", nothing renamed");
            return kBadParameters;
        }
        if (lz::zip_delete(archive, other.index) != 0) {
            fail(kProgram, other.dosName + ": cannot replace (" + lz::zip_error_strerror(lz::zip_get_error(archive)) + ")");
            lz::zip_discard(archive);
            return kCannotOpen;
        }
    }
    // A DOS name is plain ASCII (or code page 437): stored as it is.
    if (lz::zip_file_rename(archive, entry->index, stored.c_str(), ZIP_FL_ENC_CP437) != 0) {
        fail(kProgram, std::string(file) + ": cannot rename (" + lz::zip_error_strerror(lz::zip_get_error(archive)) + ")");
        lz::zip_discard(archive);
        return kCannotOpen;
    }
    return commit(archive, where.shownName);
}

bool isListOption(const std::string& option) {
    if (option.size() < 2 || option[0] != '-' || (option[1] != 'v' && option[1] != 'V')) return false;
    for (std::size_t i = 2; i < option.size(); ++i)
        if (!std::strchr("cbCB", option[i])) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = archiver::begin(argc, argv, kProgram, usage, kBadParameters); status >= 0) return status;
    if (!archiver::startDrives(kProgram)) return kCannotOpen;
    const char* arch = argv[1];
    std::string option = argv[2];
    for (char& c : option)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const bool renaming = option == "-n" || option == "-no";
    int wanted = isListOption(option) || option == "-z" || option == "-zv" ? 3 : renaming ? 5 : 4;
    if (!isListOption(option) && option != "-z" && option != "-c" && option != "-zv" && option != "-cv" &&
        option != "-a" && option != "-d" && !renaming) {
        fail(kProgram, "unknown option " + std::string(argv[2]) + " (see --help)");
        return kBadParameters;
    }
    if (argc != wanted) {
        fail(kProgram, std::string(argc < wanted ? "missing file name after " : "too many arguments after ") +
                           argv[2] + " (see --help)");
        return kBadParameters;
    }
    if (isListOption(option)) return list(arch);
    if (option == "-zv") return printComment(arch, nullptr);
    if (option == "-cv") return printComment(arch, argv[3]);
    if (option == "-z") return archiveComment(arch);
    if (option == "-c") return fileComment(arch, argv[3]);
    if (option == "-a") return add(arch, argv[3]);
    if (renaming) return renameEntry(arch, argv[3], argv[4], option == "-no");
    return remove(arch, argv[3]);
}
