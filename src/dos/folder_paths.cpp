// DOS services: DOS paths resolved on the host, component by component and
// never outside a drive's root, and the current directories they change.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/image_drive.h"
#include "dos/dos_internal.h"

namespace dos {
namespace detail {

std::string join(const std::string& directory, const std::string& name) {
    if (directory == "/") return "/" + name;
    return directory + "/" + name;
}

std::string parentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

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

namespace {

enum class Lookup { Found, Missing, Refused };

// Finds the host entry a DOS name means in a directory: the exact host name
// first (cheap, and always right), else the DOS name or alias, else the host
// name ignoring case. A link is followed only when it stays on the drive.
Lookup lookup(const std::string& directory, const std::string& name, const std::string& root,
              std::string& entryPath, std::string& targetPath) {
    std::string hostName;
    struct stat st;
    if (::lstat(join(directory, name).c_str(), &st) == 0) {
        hostName = name;
    } else {
        std::vector<std::string> names;
        if (!listDirectory(directory, names)) return Lookup::Missing;
        std::vector<std::string> dosNames = shortNames(names);
        for (std::size_t i = 0; i < names.size() && hostName.empty(); ++i)
            if (sameName(dosNames[i].c_str(), name.c_str())) hostName = names[i];
        for (std::size_t i = 0; i < names.size() && hostName.empty(); ++i)
            if (sameName(names[i].c_str(), name.c_str())) hostName = names[i];
        if (hostName.empty()) return Lookup::Missing;
        if (::lstat(join(directory, hostName).c_str(), &st) != 0) return Lookup::Missing;
    }
    entryPath = join(directory, hostName);
    targetPath = entryPath;
    if (S_ISLNK(st.st_mode)) {
        targetPath = realPath(entryPath);
        // A dangling link or one that leads off the drive is never followed,
        // and nothing may be created through it either.
        if (targetPath.empty()) {
            fail("broken link");
            return Lookup::Refused;
        }
        if (!inside(targetPath, root)) {
            fail("link leads off the drive");
            return Lookup::Refused;
        }
    }
    return Lookup::Found;
}

// Characters a name to be created may not hold.
bool creatableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("*?<>|\":", c)) return false;
    return true;
}

}  // namespace

std::vector<std::string> pathParts(const char* path) {
    std::vector<std::string> parts;
    std::string part;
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
        const int number = (path[0] & ~0x20) - 'A';
        path += 2;
        return number;
    }
    return current();
}

bool resolvePath(const char* dosPath, Resolved& out) {
    ensureInit();
    if (!dosPath) return fail("no such file or directory");
    if (std::strlen(dosPath) >= PATH_SIZE) return fail("path too long");
    const char* p = dosPath;
    const int number = driveOf(p);
    if (!validDrive(number) || !isDirectory(drive(number).root)) return failDrive(number);
    // The files of an image drive have no host path.
    if (isImageDrive(number)) return fail("not on a disk image");
    const Drive& d = drive(number);
    std::string path = (*p == '\\' || *p == '/') ? d.root : hostDirectory(number);

    const std::vector<std::string> parts = pathParts(p);
    out = Resolved{};
    out.drive = number;
    out.exists = true;
    out.entry = path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        bool last = i + 1 == parts.size();
        if (name == ".") {
            out.entry = path;
            continue;
        }
        if (name == "..") {
            if (path != d.root) path = parentOf(path);
            out.entry = path;
            continue;
        }
        if (name.find_first_of("*?") != std::string::npos) return fail("invalid name");
        std::string entry, target;
        Lookup found = lookup(path, name, d.root, entry, target);
        if (found == Lookup::Refused) return false;
        if (found == Lookup::Missing) {
            if (!last) return fail("no such file or directory");
            if (!creatableName(name)) return fail("invalid name");
            out.exists = false;
            entry = target = join(path, name);
        } else if (!last && !isDirectory(target)) {
            return fail("not a directory");
        }
        path = target;
        out.entry = entry;
    }
    out.path = path;
    return true;
}

}  // namespace detail

using detail::Drive;
using detail::followCurrent;
using detail::isDirectory;
using detail::join;
using detail::listDirectory;
using detail::parentOf;
using detail::Resolved;
using detail::resolvePath;
using detail::setDirectory;
using detail::validDrive;

namespace {

// The DOS form of a directory below a drive's root: each host name as the
// directory search shows it.
std::string dosForm(const std::string& root, const std::string& relative) {
    std::string dosPath;
    std::string directory = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::vector<std::string> names;
        std::string shown = name;
        if (listDirectory(directory, names)) {
            std::vector<std::string> dosNames = shortNames(names);
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == name) shown = dosNames[i];
        }
        if (!dosPath.empty()) dosPath += '\\';
        dosPath += shown;
        directory = join(directory, name);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return dosPath;
}

}  // namespace

bool changeDirectory(const char* dosPath) {
    Resolved r;
    if (!dosPath || !*dosPath) return detail::fail("no such file or directory");
    const char* rest;
    if (int image = detail::imageDriveOf(dosPath, rest); image >= 0) return detail::imageChangeDirectory(image, rest);
    if (!resolvePath(dosPath, r)) return false;
    if (!r.exists) return detail::fail("no such file or directory");
    if (!isDirectory(r.path)) return detail::fail("not a directory");
    setDirectory(r.drive, r.path);
    if (r.drive == detail::current()) followCurrent();
    return true;
}

bool currentDirectory(int number, char* out, std::size_t size) {
    detail::ensureInit();
    if (!validDrive(number)) {
        if (out && size) out[0] = 0;
        return detail::failDrive(number);
    }
    if (!out || size == 0) return detail::fail("path too long");
    Drive& d = detail::drive(number);
    if (detail::isImageDrive(number)) {
        d.dosDirectory = detail::imageDirectory(number);
    } else if (!d.dosDirectoryKnown) {
        d.dosDirectory = dosForm(d.root, d.directory);
        d.dosDirectoryKnown = true;
    }
    int n = std::snprintf(out, size, "%c:\\%s", 'A' + number, d.dosDirectory.c_str());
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

int driveOfPath(const char* dosPath) {
    detail::ensureInit();
    if (!dosPath) return detail::current();
    const char* rest = dosPath;
    return detail::driveOf(rest);
}

bool resolve(const char* dosPath, std::string& hostPath) {
    Resolved r;
    if (!resolvePath(dosPath, r)) return false;
    hostPath = r.path;
    return true;
}

bool entryName(const char* dosPath, std::string& name) {
    const char* rest;
    if (int image = detail::imageDriveOf(dosPath, rest); image >= 0) return detail::imageEntryName(image, rest, name);
    Resolved r;
    if (!resolvePath(dosPath, r)) return false;
    if (!r.exists) return detail::fail("no such file or directory");
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (detail::drive(i).exists && r.entry == detail::drive(i).root)
            return detail::fail("a drive's root has no name");
    std::size_t slash = r.entry.find_last_of('/');
    std::string directory = parentOf(r.entry), hostName = r.entry.substr(slash + 1);
    std::vector<std::string> names;
    if (!listDirectory(directory, names)) return detail::failHost(r.drive, errno, false);
    std::vector<std::string> dosNames = shortNames(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == hostName) {
            name = dosNames[i];
            return true;
        }
    return detail::fail("no such file or directory");
}

}  // namespace dos
