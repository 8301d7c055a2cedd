// DOS services: making and removing directories, deleting and renaming
// files, opening files and handles.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "dos/image_drive.h"
#include "dos/dos_internal.h"
#include "host/host_files.h"

namespace dos {

using detail::fail;
using detail::failHost;
using detail::isDirectory;
using detail::Resolved;
using detail::resolvePath;

bool makeDirectory(const char* dosPath) {
    const char* rest;
    if (int image = detail::imageDriveOf(dosPath, rest); image >= 0) return detail::imageMakeDirectory(image, rest);
    Resolved r;
    if (!resolvePath(dosPath, r)) return false;
    if (r.exists) return fail("already exists");
    return ::mkdir(r.path.c_str(), 0777) == 0 || failHost(r.drive, errno, true);
}

bool removeDirectory(const char* dosPath) {
    const char* rest;
    if (int image = detail::imageDriveOf(dosPath, rest); image >= 0) return detail::imageRemoveDirectory(image, rest);
    Resolved r;
    if (!resolvePath(dosPath, r)) return false;
    if (!r.exists) return fail("no such file or directory");
    struct stat st;
    if (::lstat(r.entry.c_str(), &st) != 0) return failHost(r.drive, errno, false);
    if (!S_ISDIR(st.st_mode)) return fail("not a directory");
    // As DOS: neither a root nor the current directory of any drive.
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (detail::drive(i).exists && (r.entry == detail::drive(i).root || r.entry == detail::hostDirectory(i)))
            return fail("directory in use");
    if (::rmdir(r.entry.c_str()) == 0) return true;
    // Some file systems say EEXIST for a directory that still holds files.
    return errno == EEXIST ? fail("directory not empty") : failHost(r.drive, errno, true);
}

bool deleteFile(const char* dosPath) {
    const char* rest;
    if (int image = detail::imageDriveOf(dosPath, rest); image >= 0) return detail::imageDeleteFile(image, rest);
    Resolved r;
    if (!resolvePath(dosPath, r)) return false;
    if (!r.exists) return fail("no such file or directory");
    struct stat st;
    if (::stat(r.path.c_str(), &st) != 0) return failHost(r.drive, errno, false);
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? "is a directory" : "not a file");
    return ::unlink(r.entry.c_str()) == 0 || failHost(r.drive, errno, true);
}

bool renameFile(const char* from, const char* to) {
    const char *fromRest, *toRest;
    const int fromImage = detail::imageDriveOf(from, fromRest), toImage = detail::imageDriveOf(to, toRest);
    if (fromImage >= 0 || toImage >= 0)
        return fromImage == toImage && detail::imageRenameFile(fromImage, fromRest, toRest);
    Resolved source, target;
    if (!resolvePath(from, source)) return false;
    if (!source.exists) return fail("no such file or directory");
    if (!resolvePath(to, target)) return false;
    if (target.exists) return fail("already exists");
    if (source.drive != target.drive) return fail("not on the same drive");  // DOS renames within one drive only
    return platform::renameNoReplace(source.entry, target.entry) || failHost(source.drive, errno, true);
}

std::FILE* openFile(const char* dosPath, const char* mode) {
    const char* rest;
    if (int image = detail::imageDriveOf(dosPath, rest); image >= 0) return detail::imageOpenFile(image, rest, mode);
    Resolved r;
    if (!mode) {
        fail("invalid mode");
        return nullptr;
    }
    if (!resolvePath(dosPath, r)) return nullptr;
    if (!r.exists && mode[0] == 'r') {
        fail("no such file or directory");
        return nullptr;
    }
    if (r.exists && isDirectory(r.path)) {
        fail("is a directory");
        return nullptr;
    }
    std::FILE* file = std::fopen(r.path.c_str(), mode);
    if (!file) failHost(r.drive, errno, mode[0] != 'r' || std::strchr(mode, '+'));
    return file;
}

int openHandle(const char* dosPath, int flags) {
    const char* rest;
    if (int image = detail::imageDriveOf(dosPath, rest); image >= 0) return detail::imageOpenHandle(image, rest, flags);
    Resolved r;
    if (!resolvePath(dosPath, r)) return -1;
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
    if (handle < 0) failHost(r.drive, errno, (flags & 3) != OPEN_READ || (flags & (OPEN_CREATE | OPEN_TRUNCATE)));
    return handle;
}

}  // namespace dos
