// DOS services: making and removing directories, deleting and renaming
// files, opening files and handles.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace dos {

using detail::isDirectory;
using detail::Resolved;
using detail::resolvePath;

bool makeDirectory(const char* dosPath) {
    Resolved r;
    if (!resolvePath(dosPath, r) || r.exists) return false;
    return ::mkdir(r.path.c_str(), 0777) == 0;
}

bool removeDirectory(const char* dosPath) {
    Resolved r;
    if (!resolvePath(dosPath, r) || !r.exists) return false;
    struct stat st;
    if (::lstat(r.entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // As DOS: neither a root nor the current directory of any drive.
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (detail::drive(i).exists && (r.entry == detail::drive(i).root || r.entry == detail::hostDirectory(i)))
            return false;
    return ::rmdir(r.entry.c_str()) == 0;
}

bool deleteFile(const char* dosPath) {
    Resolved r;
    if (!resolvePath(dosPath, r) || !r.exists) return false;
    struct stat st;
    if (::stat(r.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::unlink(r.entry.c_str()) == 0;
}

bool renameFile(const char* from, const char* to) {
    Resolved source, target;
    if (!resolvePath(from, source) || !source.exists || !resolvePath(to, target) || target.exists)
        return false;
    if (source.drive != target.drive) return false;  // DOS renames within one drive only
    if (::renameat2(AT_FDCWD, source.entry.c_str(), AT_FDCWD, target.entry.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing
    // target just the same.
    if (::link(source.entry.c_str(), target.entry.c_str()) != 0) return false;
    return ::unlink(source.entry.c_str()) == 0;
}

std::FILE* openFile(const char* dosPath, const char* mode) {
    Resolved r;
    if (!mode || !resolvePath(dosPath, r)) return nullptr;
    if (!r.exists && mode[0] == 'r') return nullptr;
    if (r.exists && isDirectory(r.path)) return nullptr;
    return std::fopen(r.path.c_str(), mode);
}

int openHandle(const char* dosPath, int flags) {
    Resolved r;
    if (!resolvePath(dosPath, r)) return -1;
    if (!r.exists && !(flags & OPEN_CREATE)) return -1;
    int mode = (flags & 3) == OPEN_WRITE ? O_WRONLY : (flags & 3) == OPEN_READWRITE ? O_RDWR : O_RDONLY;
    if (flags & OPEN_CREATE) mode |= O_CREAT;
    if (flags & OPEN_TRUNCATE) mode |= O_TRUNC;
    // Close-on-exec: only what is duplicated onto a standard handle reaches a
    // child process.
    return ::open(r.path.c_str(), mode | O_CLOEXEC, 0666);
}
}  // namespace dos
