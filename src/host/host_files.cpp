// Host files and shared libraries on POSIX.
#include "host/host_files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

int64_t nanoseconds(const struct timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

FileInfo describe(const struct stat& st) {
    FileInfo info;
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.size = uint64_t(st.st_size);
    info.modified = int64_t(st.st_mtime);
    info.mode = unsigned(st.st_mode & 07777);
    info.stamp.device = uint64_t(st.st_dev);
    info.stamp.inode = uint64_t(st.st_ino);
    info.stamp.size = uint64_t(st.st_size);
    info.stamp.modifiedNs = nanoseconds(st.st_mtim);
    info.stamp.changedNs = nanoseconds(st.st_ctim);
    info.accessedNs = nanoseconds(st.st_atim);
    return info;
}

}  // namespace

bool fileInfo(const std::string& path, FileInfo& info) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    info = describe(st);
    return true;
}

bool linkInfo(const std::string& path, FileInfo& info) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    info = describe(st);
    return true;
}

bool markRead(const std::string& path) {
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const std::string& path, uint64_t limit) {
    close();
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat st {};
    const bool described = ::fstat(handle, &st) == 0;
    if (!described || !S_ISREG(st.st_mode) || st.st_size <= 0 || uint64_t(st.st_size) > limit) {
        const int error = described ? EINVAL : errno;
        ::close(handle);
        errno = error;
        return false;
    }
    void* map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, handle, 0);
    const int error = errno;
    ::close(handle);
    if (map == MAP_FAILED) {
        errno = error;
        return false;
    }
    data_ = static_cast<const char*>(map);
    size_ = std::size_t(st.st_size);
    return true;
}

void MappedFile::close() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

unsigned newFileMode() {
    // The mask can only be read by setting it; put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return unsigned(0666 & ~mask);
}

ReadFile::~ReadFile() { close(); }

bool ReadFile::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool ReadFile::info(FileInfo& info) const {
    struct stat st;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (::fstat(fd_, &st) != 0) return false;
    info = describe(st);
    return true;
}

int64_t ReadFile::readAt(void* data, std::size_t length, uint64_t offset) const {
    return int64_t(::pread(fd_, data, length, off_t(offset)));
}

void ReadFile::close() {
    if (fd_ < 0) return;
    int saved = errno;
    ::close(fd_);
    fd_ = -1;
    errno = saved;
}

namespace {

bool withoutNoReplace = false, withoutLinks = false;

}  // namespace

void pretendNoRenameNoReplace(bool pretend, bool noLinks) {
    withoutNoReplace = pretend;
    withoutLinks = pretend && noLinks;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (!withoutNoReplace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
    }
    if (!withoutLinks) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return true;
            int error = errno;
            ::unlink(to.c_str());
            errno = error;
            return false;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    }
    // No hard links either (FAT through some drivers): nobody else may put
    // a file of that name there between the look and the rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::create(const std::string& directory, const std::string& prefix) {
    discard();
    directory_ = directory.empty() ? std::string(".") : directory;
    prefix_ = prefix;
    fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_EX);  // nobody else can reach a file without a name
        return true;
    }
    // Kernels and file systems without unnamed files say so in one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = directory_ + "/" + prefix_ + "XXXXXX";
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        // Until it is locked, a cleaner may take the new file for a leftover
        // and remove it; then the name is no longer ours, and we start over.
        struct stat own, named;
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &own) == 0 && ::stat(path.c_str(), &named) == 0 &&
            own.st_ino == named.st_ino && own.st_dev == named.st_dev) {
            path_ = path;
            return true;
        }
        ::close(fd_);
        fd_ = -1;
    }
    errno = EEXIST;
    return false;
}

bool ReplacementFile::write(const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        p += n;
        length -= std::size_t(n);
    }
    return true;
}

bool ReplacementFile::seek(uint64_t offset) { return ::lseek(fd_, off_t(offset), SEEK_SET) >= 0; }

bool ReplacementFile::sync() { return ::fsync(fd_) == 0; }

bool ReplacementFile::setMode(unsigned mode) { return ::fchmod(fd_, mode_t(mode & 07777)) == 0; }

bool ReplacementFile::setModified(int64_t seconds) {
    struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::futimens(fd_, times) == 0;
}

bool ReplacementFile::close() {
    if (fd_ < 0) return true;
    // The lock lives as long as any descriptor of the file: kept on a copy
    // until the file is in place or removed.
    if (lock_ < 0) lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    int result = ::close(fd_);
    fd_ = -1;  // the descriptor is gone even when close reports an error
    return result == 0;
}

bool ReplacementFile::link(const std::string& path) const {
    // An unnamed file gets its name through its descriptor; /proc serves
    // anyone, AT_EMPTY_PATH only the privileged.
    std::string self = "/proc/self/fd/" + std::to_string(lock_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    struct stat st;
    if (::stat(directory_.c_str(), &st) != 0) return false;  // it is the directory that has gone
    return ::linkat(lock_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

bool ReplacementFile::replace(const std::string& target) {
    if (fd_ < 0 && lock_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!close()) return false;
    if (lock_ < 0) return false;
    if (path_.empty()) {
        // Straight under the target's name when there is no file of that
        // name: one step, and no name in between.
        if (link(target)) {
            discard();
            return true;
        }
        if (errno != EEXIST) return false;
        // Else under a name of its own first, and renamed over the target.
        for (int attempt = 0; path_.empty(); ++attempt) {
            static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            unsigned char bytes[6];
            if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
                struct timespec now;
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                for (unsigned char& b : bytes) b = (unsigned char)((now.tv_nsec >>= 5) ^ ::getpid() ^ attempt);
            }
            char suffix[7] = {};
            for (int i = 0; i < 6; ++i) suffix[i] = letters[bytes[i] % 62];
            std::string path = directory_ + "/" + prefix_ + suffix;
            if (link(path)) path_ = path;
            else if (errno != EEXIST || attempt >= 100) return false;
        }
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    discard();
    return true;
}

bool ReplacementFile::placeNew(const std::string& target) {
    if (fd_ < 0 && lock_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!close() || lock_ < 0) return false;
    if (path_.empty() ? !link(target) : !renameNoReplace(path_, target)) return false;
    path_.clear();
    discard();
    return true;
}

void ReplacementFile::discard() {
    int saved = errno;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    errno = saved;
}

int removeLeftovers(const std::string& directory, const std::string& prefix) {
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!folder) return 0;
    int removed = 0;
    int at = ::dirfd(folder);
    while (struct dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || std::strlen(name) != prefix.size() + 6)
            continue;
        int fd = ::openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A writer alive holds its lock; the lock of one that died went
        // with it. The name must still be the file locked here.
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev && ::unlinkat(at, name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(folder);
    return removed;
}

FileLock::~FileLock() { release(); }

FileLock::Result FileLock::take(const std::string& path, double waitSeconds) {
    release();
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    for (;;) {
        // Opened for writing where it may be (a lock over NFS needs it),
        // else for reading: a read-only file locks all the same.
        bool onFolder = false;
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            onFolder = true;
        }
        if (fd < 0) return Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Still what the path names: the file itself, or, on the
            // folder, no file yet.
            struct stat held, named;
            const bool there = ::stat(path.c_str(), &named) == 0;
            const bool same = onFolder ? !there
                                       : there && ::fstat(fd, &held) == 0 && held.st_ino == named.st_ino &&
                                             held.st_dev == named.st_dev;
            if (same) {
                fd_ = fd;
                return Taken;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR) {
            if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == EBADF) return Taken;
            errno = error;
            return Failed;
        }
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const double waited = double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
        if (waited >= waitSeconds) return InUse;
        const double pause = std::min(0.01, waitSeconds - waited);
        struct timespec step{time_t(pause), long((pause - double(time_t(pause))) * 1e9)};
        ::nanosleep(&step, nullptr);
    }
}

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// The mark of a folder an OwnedFolder made; locked while its owner lives.
constexpr const char* OWNER_MARK = ".tovanel-owner";

}  // namespace

OwnedFolder::~OwnedFolder() { release(); }

bool OwnedFolder::create(const std::string& directory, const std::string& prefix) {
    release();
    std::string path = (directory.empty() ? std::string(".") : directory) + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(path.data())) return false;
    // The mark is locked before it has its name, so a cleaner never finds
    // it unlocked while this run lives. It is a folder, so that the scratch
    // folder holds no file but those its run puts there; a shared lock,
    // which a descriptor open for reading may take on every file system,
    // keeps a cleaner's exclusive one out all the same.
    const std::string pending = path + "/.tovanel-owner-new", mark = path + "/" + OWNER_MARK;
    int fd = -1;
    if (::mkdir(pending.c_str(), 0700) == 0)
        fd = ::open(pending.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0 || ::rename(pending.c_str(), mark.c_str()) != 0) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        errno = error;
        return false;
    }
    lock_ = fd;
    path_ = path;
    return true;
}

void OwnedFolder::release() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    path_.clear();
}

int removeAbandonedFolders(const std::string& directory, const std::string& prefix) {
    const std::string base = directory.empty() ? std::string(".") : directory;
    DIR* folder = ::opendir(base.c_str());
    if (!folder) return 0;
    std::vector<std::string> dead;
    const int at = ::dirfd(folder);
    while (struct dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || std::strlen(name) != prefix.size() + 6)
            continue;
        struct stat st;
        if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const std::string mark = std::string(name) + "/" + OWNER_MARK;
        // (A folder, or a file as versions before made it.)
        int fd = ::openat(at, mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;  // not made by an OwnedFolder, or not yet marked
        // An owner alive holds the lock; the lock of one that died went with it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) dead.push_back(base + "/" + name);
        ::close(fd);
    }
    ::closedir(folder);
    int removed = 0;
    for (const std::string& path : dead) {
        std::error_code error;
        // Links inside are removed, never followed.
        if (std::filesystem::remove_all(path, error) > 0 && !error) ++removed;
    }
    return removed;
}

SharedLibrary::~SharedLibrary() { close(); }

bool SharedLibrary::open(const char* file, std::string& error) {
    close();
    handle_ = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return true;
    const char* reason = ::dlerror();
    error = reason ? reason : "";
    return false;
}

void* SharedLibrary::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void SharedLibrary::close() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace platform
