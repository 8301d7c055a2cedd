// The folder drive: making and removing directories, deleting and renaming
// files, opening files and handles, and files read and written whole.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/folder_drive.h"
#include "host/host_files.h"

namespace dos::detail {
namespace {

// A regular file a path names, or the reason it names none.
bool resolveFile(const FolderDrive& drive, const char* path, Resolved& r, struct stat& st) {
    if (!drive.resolve(path, r)) return false;
    if (!r.exists) return fail("no such file or directory");
    if (::stat(r.path.c_str(), &st) != 0) return drive.failHere(errno, false);
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? "is a directory" : "not a file");
    return true;
}

bool full(int error) { return error == ENOSPC || error == EDQUOT; }

uint64_t roundUp(uint64_t bytes, uint64_t cluster) { return (bytes + cluster - 1) / cluster * cluster; }

// What a file written whole is called until it is in place, where it cannot
// go without a name: the program's own name, so that what a killed run
// left tells whose it was, and the next run of it removes it.
std::string temporaryPrefix() { return std::string(".") + program_invocation_short_name + "-"; }

// A file of a folder read whole: the one opened, whatever is put in its
// place meanwhile.
class FolderReading final : public FileReading {
public:
    platform::ReadFile file;
    uint64_t at = 0;

    int64_t read(void* data, std::size_t length) override {
        int64_t n;
        while ((n = file.readAt(data, length, at)) < 0 && errno == EINTR) {
        }
        if (n > 0) at += uint64_t(n);
        return n;
    }
};

// A file written whole on a folder: in the folder it is meant for, without a
// name until it replaces the file of its name by rename (ReplacementFile).
class FolderWriting final : public FileWriting {
public:
    FolderWriting(std::string target, std::optional<int64_t> modified)
        : target_(std::move(target)), modified_(modified) {}
    ~FolderWriting() override { file_.discard(); }

    bool start() override {
        if (file_.create(parentOf(target_), temporaryPrefix())) return true;
        const int error = errno;
        fail(("cannot create (" + std::string(std::strerror(error)) + ")").c_str());
        errno = error;
        return false;
    }
    bool write(const void* data, std::size_t length) override {
        if (file_.write(data, length)) return true;
        const int error = errno;
        fail(full(error) ? "disk full" : ("cannot write (" + std::string(std::strerror(error)) + ")").c_str());
        errno = error;
        return false;
    }
    bool finish() override {
        file_.setMode(platform::newFileMode());
        if (modified_) file_.setModified(*modified_);
        if (!file_.close()) {
            const int error = errno;
            fail(full(error) ? "disk full" : "cannot write");
            errno = error;
            return false;
        }
        if (file_.replace(target_)) return true;
        const int error = errno;
        fail(("cannot write (" + std::string(std::strerror(error)) + ")").c_str());
        errno = error;
        return false;
    }

private:
    std::string target_;
    std::optional<int64_t> modified_;
    platform::ReplacementFile file_;
};

}  // namespace

bool FolderDrive::makeDirectory(const char* path) {
    Resolved r;
    if (!resolve(path, r)) return false;
    if (r.exists) return fail("already exists");
    return ::mkdir(r.path.c_str(), 0777) == 0 || failHere(errno, true);
}

bool FolderDrive::removeDirectory(const char* path) {
    Resolved r;
    if (!resolve(path, r)) return false;
    if (!r.exists) return fail("no such file or directory");
    struct stat st;
    if (::lstat(r.entry.c_str(), &st) != 0) return failHere(errno, false);
    if (!S_ISDIR(st.st_mode)) return fail("not a directory");
    // As DOS: neither a root nor the current directory of any drive.
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (validDrive(i) && (r.entry == kind(i).root() || r.entry == kind(i).hostDirectory()))
            return fail("directory in use");
    if (::rmdir(r.entry.c_str()) == 0) return true;
    // Some file systems say EEXIST for a directory that still holds files.
    return errno == EEXIST ? fail("directory not empty") : failHere(errno, true);
}

bool FolderDrive::deleteFile(const char* path) {
    Resolved r;
    struct stat st;
    if (!resolveFile(*this, path, r, st)) return false;
    return ::unlink(r.entry.c_str()) == 0 || failHere(errno, true);
}

bool FolderDrive::renameFile(const char* from, const char* to) {
    Resolved source, target;
    if (!resolve(from, source)) return false;
    if (!source.exists) return fail("no such file or directory");
    if (!resolve(to, target)) return false;
    if (target.exists) return fail("already exists");
    return platform::renameNoReplace(source.entry, target.entry) || failHere(errno, true);
}

std::FILE* FolderDrive::openFile(const char* path, const char* mode) {
    Resolved r;
    if (!mode) {
        fail("invalid mode");
        return nullptr;
    }
    if (!resolve(path, r)) return nullptr;
    if (!r.exists && mode[0] == 'r') {
        fail("no such file or directory");
        return nullptr;
    }
    if (r.exists && isDirectory(r.path)) {
        fail("is a directory");
        return nullptr;
    }
    std::FILE* file = std::fopen(r.path.c_str(), mode);
    if (!file) failHere(errno, mode[0] != 'r' || std::strchr(mode, '+'));
    return file;
}

int FolderDrive::openHandle(const char* path, int flags) {
    Resolved r;
    if (!resolve(path, r)) return -1;
    if (!r.exists && !(flags & OPEN_CREATE)) {
        fail("no such file or directory");
        return -1;
    }
    int mode = (flags & 3) == OPEN_WRITE ? O_WRONLY : (flags & 3) == OPEN_READWRITE ? O_RDWR : O_RDONLY;
    if (flags & OPEN_CREATE) mode |= O_CREAT;
    if (flags & OPEN_TRUNCATE) mode |= O_TRUNC;
    // Close-on-exec: only what is duplicated onto a standard handle reaches a
    // child process.
    int handle = ::open(r.path.c_str(), mode | O_CLOEXEC, 0666);
    if (handle < 0) failHere(errno, (flags & 3) != OPEN_READ || (flags & (OPEN_CREATE | OPEN_TRUNCATE)));
    return handle;
}

std::unique_ptr<FileReading> FolderDrive::openWhole(const char* path, bool named, FileFacts& facts, int& error) {
    Resolved r;
    struct stat st;
    if (!resolveFile(*this, path, r, st) || (named && !shownName(r.entry, facts.name))) {
        error = ENOENT;
        return nullptr;
    }
    // The facts are the open file's.
    auto reading = std::make_unique<FolderReading>();
    platform::FileInfo info;
    if (!reading->file.open(r.path) || !reading->file.info(info)) {
        error = errno;
        failHere(error, false);
        return nullptr;
    }
    facts.size = info.size;
    facts.modified = info.modified;
    facts.mode = info.mode;
    return reading;
}

std::unique_ptr<FileWriting> FolderDrive::prepareWhole(const char* path, uint64_t size,
                                                       std::optional<int64_t> modified) {
    Resolved r;
    if (!resolve(path, r)) {
        if (!*lastError()) fail("cannot write here");
        errno = ENOENT;
        return nullptr;
    }
    struct stat old;
    const bool replacing = r.exists && ::stat(r.path.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        fail("a directory of that name is in the way");
        errno = EISDIR;
        return nullptr;
    }
    // What a killed run left would take room on the drive: gone once a run,
    // before the room is counted.
    static std::set<std::string> swept;
    const std::string folder = parentOf(r.path);
    if (swept.insert(folder).second) platform::removeLeftovers(folder, temporaryPrefix());
    // Room on the drive, in its clusters; a floppy-sized drive counts its
    // capacity. A file that does not fit is not started at all.
    const uint64_t cluster = clusterSize();
    const uint64_t room = freeBytes() + (replacing ? roundUp(uint64_t(old.st_size), cluster) : 0);
    if (roundUp(size, cluster) > room) {
        fail("disk full");
        errno = ENOSPC;
        return nullptr;
    }
    return std::make_unique<FolderWriting>(r.path, modified);
}

}  // namespace dos::detail
