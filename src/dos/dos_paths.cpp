// DOS services: DOS paths and the current directories they change, on
// whatever kind of drive a path names; and the host path helpers the kinds
// share.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/drive_kind.h"

namespace dos {
namespace detail {

// Splits a DOS path into a drive number and the rest, and leaves the rest to the DriveKind object
// that serves the drive. The calls that act on a path go through kindOf, which records the failure
// and gives null when the path or its drive will not do. The host path helpers above it keep no
// state of their own.
std::string join(const std::string& directory, const std::string& name) {
    if (directory == "/") return "/" + name;
    return directory + "/" + name;
}

std::string parentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Compares text only, so links and ".." are not seen through. The '/' check keeps "/data2" from
// counting as inside "/data".
bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string out = resolved;
    std::free(resolved);
    return out;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names come in the order readdir gives them, unsorted; on false the list is empty.
bool listDirectory(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

std::vector<std::string> pathParts(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    // The closing zero counts as a separator, so the last part is stored before the loop ends.
    // Empty parts are dropped and trailing dots cut: "\UTIL\\FOO." gives UTIL and FOO, while "."
    // and ".." stay.
    for (const char* q = path;; ++q) {
        if (*q == '\\' || *q == '/' || *q == 0) {
            while (part.size() > 1 && part.back() == '.' && part != "..") part.pop_back();
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*q == 0) break;
        } else {
            part += *q;
        }
    }
    return parts;
}

int driveOf(const char*& path) {
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':') {
        // Clearing bit 0x20 makes the letter a capital: 'c' (0x63) becomes 'C' (0x43), drive 2.
        // Whether that drive exists is left to the caller.
        const int number = (path[0] & ~0x20) - 'A';
        path += 2;
        return number;
    }
    return current();
}

// On success rest points into dosPath, past any drive prefix, so it lives only as long as dosPath
// does.
DriveKind* kindOf(const char* dosPath, const char*& rest) {
    ensureInit();
    rest = dosPath;
    if (!dosPath) {
        fail("no such file or directory");
        return nullptr;
    }
    if (std::strlen(dosPath) >= PATH_SIZE) {
        fail("path too long");
        return nullptr;
    }
    const int number = driveOf(rest);
    if (!validDrive(number)) {
        failDrive(number);
        return nullptr;
    }
    return &kind(number);
}

}  // namespace detail

using detail::DriveKind;
using detail::kindOf;

bool changeDirectory(const char* dosPath) {
    if (!dosPath || !*dosPath) return detail::fail("no such file or directory");
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    if (!kind || !kind->changeDirectory(rest)) return false;
    // A directory changed on another drive leaves the current one as it is, so there is nothing to
    // follow.
    if (&detail::kind(detail::current()) == kind) detail::followCurrent();
    return true;
}

bool currentDirectory(int number, char* out, std::size_t size) {
    detail::ensureInit();
    if (!detail::validDrive(number)) {
        if (out && size) out[0] = 0;
        return detail::failDrive(number);
    }
    if (!out || size == 0) return detail::fail("path too long");
    const std::string directory = detail::kind(number).currentDirectory();
    int n = std::snprintf(out, size, "%c:\\%s", 'A' + number, directory.c_str());
    // snprintf returns the length it needed: "C:\UTIL" takes 7 characters, so a size of 7 fails
    // and 8 will do. A cut path is emptied, not handed out.
    if (n < 0 || std::size_t(n) >= size) {
        out[0] = 0;
        return detail::fail("path too long");
    }
    return true;
}

bool currentDirectory(char* out, std::size_t size) {
    detail::ensureInit();
    return currentDirectory(detail::current(), out, size);
}

// Does not check the drive: "Z:" gives 25 whether or not there is one.
int driveOfPath(const char* dosPath) {
    detail::ensureInit();
    if (!dosPath) return detail::current();
    const char* rest = dosPath;
    return detail::driveOf(rest);
}

bool resolve(const char* dosPath, std::string& hostPath) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind && kind->hostPath(rest, hostPath);
}

bool entryName(const char* dosPath, std::string& name) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind && kind->entryName(rest, name);
}

bool ownName(const char* dosPath, std::string& name) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind && kind->ownName(rest, name);
}

}  // namespace dos
