// Host files and shared libraries on POSIX.
#include "platform/host_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Keeps the permission bits together with set-user-id, set-group-id and sticky, and drops the file
// type: 0100644 becomes 0644. Times are cut to whole seconds.
FileInfo describe(const struct stat& st) {
    FileInfo info;
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.size = uint64_t(st.st_size);
    info.modified = int64_t(st.st_mtime);
    info.mode = unsigned(st.st_mode & 07777);
    return info;
}

}  // namespace

// Follows symbolic links, so a link to a folder reports a directory. On failure info keeps its old
// contents and errno holds the reason.
bool fileInfo(const std::string& path, FileInfo& info) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    info = describe(st);
    return true;
}

unsigned newFileMode() {
    // The mask can only be read by setting it; put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 gives 0644.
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
        // No system call has run here, so errno is set by hand and a caller can report it just as
        // after a failed fstat.
        errno = EBADF;
        return false;
    }
    if (::fstat(fd_, &st) != 0) return false;
    info = describe(st);
    return true;
}

// Reads without moving the descriptor's own position, so calls do not depend on each other's
// order. The result may be shorter than length, is 0 at the end of the file and -1 on error.
int64_t ReadFile::readAt(void* data, std::size_t length, uint64_t offset) const {
    return int64_t(::pread(fd_, data, length, off_t(offset)));
}

void ReadFile::close() {
    if (fd_ < 0) return;
    // Closing often follows a failure; errno is kept so that the caller still sees the first
    // error.
    int saved = errno;
    ::close(fd_);
    fd_ = -1;
    errno = saved;
}

ReplacementFile::~ReplacementFile() { discard(); }

// The temporary file must lie on the same file system as the later target, since rename cannot
// cross from one to another. path_ is set only on success, so discard never unlinks a name that
// was not created.
bool ReplacementFile::create(const std::string& prefix) {
    discard();
    std::string path = prefix + "XXXXXX";
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    path_ = path;
    return true;
}

bool ReplacementFile::write(const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR) continue;
        // A write of no bytes sets no errno, so the caller is given a reason.
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        p += n;
        length -= std::size_t(n);
    }
    return true;
}

bool ReplacementFile::sync() { return ::fsync(fd_) == 0; }

bool ReplacementFile::setMode(unsigned mode) { return ::fchmod(fd_, mode_t(mode & 07777)) == 0; }

bool ReplacementFile::setModified(int64_t seconds) {
    struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::futimens(fd_, times) == 0;
}

bool ReplacementFile::close() {
    if (fd_ < 0) return true;
    int result = ::close(fd_);
    fd_ = -1;  // the descriptor is gone even when close reports an error
    return result == 0;
}

bool ReplacementFile::replace(const std::string& target) {
    if (path_.empty()) {
        errno = EBADF;
        return false;
    }
    // Closing comes first because it can still report a failed write, and the target must not be
    // replaced then. Until the rename succeeds path_ stays set, so discard can remove the
    // temporary file.
    if (!close()) return false;
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
}

void ReplacementFile::discard() {
    int saved = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    errno = saved;
}

SharedLibrary::~SharedLibrary() { close(); }

bool SharedLibrary::open(const char* file, std::string& error) {
    close();
    // Unresolved functions make the load fail here instead of at their first call.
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
