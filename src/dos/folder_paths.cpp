// The folder drive: DOS paths resolved on the host, component by component
// and never outside the drive's root; the names entries show; the drive's
// current directory and how it is handed to a child.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/folder_drive.h"

namespace dos::detail {
namespace {

enum class Lookup { Found, Missing, Refused };

// The host entry of a DOS name in the names of a directory: by its DOS name
// or alias, else by its host name ignoring case, else by the alias it had
// before names in code page 437 were shown by their letters (a path stored
// then, C:\CAF~1, still leads there). "" when none.
std::string hostNameOf(const std::vector<std::string>& names, const std::string& name) {
    bool shownByLetters = false;
    const std::vector<std::string> dosNames = folderNames(names, &shownByLetters);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sameName(dosNames[i].c_str(), name.c_str())) return names[i];
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sameName(names[i].c_str(), name.c_str())) return names[i];
    if (!shownByLetters) return std::string();
    const std::vector<std::string> aliases = shortNames(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (aliases[i] != dosNames[i] && sameName(aliases[i].c_str(), name.c_str())) return names[i];
    return std::string();
}

// Finds the host entry a DOS name means in a directory: the exact host name
// first (cheap, and always right), or its letters in UTF-8, else a search
// of the names (hostNameOf). A link is followed only when it stays on the
// drive.
Lookup lookup(const std::string& directory, const std::string& name, const std::string& root,
              std::string& entryPath, std::string& targetPath) {
    std::string hostName;
    struct stat st;
    const std::string inUtf8 = hostNameFor(name);
    if (::lstat(join(directory, name).c_str(), &st) == 0) {
        hostName = name;
    } else if (inUtf8 != name && ::lstat(join(directory, inUtf8).c_str(), &st) == 0) {
        hostName = inUtf8;
    } else {
        std::vector<std::string> names;
        if (!listDirectory(directory, names)) return Lookup::Missing;
        hostName = hostNameOf(names, name);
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
            std::vector<std::string> dosNames = folderNames(names);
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

std::string relativeTo(const std::string& path, const std::string& root) {
    if (path == root) return std::string();
    return path.substr(root == "/" ? 1 : root.size() + 1);
}

}  // namespace

FolderDrive::FolderDrive(int number, std::string root, uint64_t capacity)
    : number_(number), root_(std::move(root)), capacity_(capacity) {}

std::string FolderDrive::hostDirectory() const { return directory_.empty() ? root_ : join(root_, directory_); }

std::string FolderDrive::problem() { return isDirectory(root_) ? std::string() : unmappedReason(number_); }

void FolderDrive::setDirectory(const std::string& hostPath) {
    directory_ = relativeTo(hostPath, root_);
    // Naming each level takes a directory listing per level; most processes
    // (an archiver listing one archive) never ask, so it waits until asked.
    dosDirectory_.clear();
    dosDirectoryKnown_ = directory_.empty();
}

bool FolderDrive::enter(const std::string& hostFolder) {
    if (!inside(hostFolder, root_)) return false;
    setDirectory(hostFolder);
    return true;
}

std::string FolderDrive::tableEntry() const {
    return capacity_ ? root_ + ':' + std::to_string(capacity_ / 1024) + 'K' : root_;
}

std::string FolderDrive::stateEntry() {
    return escapeState(root_) + ',' + std::to_string(capacity_) + ',' + escapeState(directory_);
}

bool FolderDrive::failHere(int error, bool writing) const { return failHost(number_, error, writing); }

bool FolderDrive::resolve(const char* p, Resolved& out) const {
    if (!isDirectory(root_)) return failDrive(number_);
    std::string path = (*p == '\\' || *p == '/') ? root_ : hostDirectory();

    const std::vector<std::string> parts = pathParts(p);
    out = Resolved{};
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
            if (path != root_) path = parentOf(path);
            out.entry = path;
            continue;
        }
        if (name.find_first_of("*?") != std::string::npos) return fail("invalid name");
        std::string entry, target;
        Lookup found = lookup(path, name, root_, entry, target);
        if (found == Lookup::Refused) return false;
        if (found == Lookup::Missing) {
            if (!last) return fail("no such file or directory");
            if (!creatableName(name)) return fail("invalid name");
            out.exists = false;
            entry = target = join(path, hostNameFor(name));
        } else if (!last && !isDirectory(target)) {
            return fail("not a directory");
        }
        path = target;
        out.entry = entry;
    }
    out.path = path;
    return true;
}

bool FolderDrive::changeDirectory(const char* path) {
    Resolved r;
    if (!resolve(path, r)) return false;
    if (!r.exists) return fail("no such file or directory");
    if (!isDirectory(r.path)) return fail("not a directory");
    setDirectory(r.path);
    return true;
}

std::string FolderDrive::currentDirectory() {
    if (!dosDirectoryKnown_) {
        dosDirectory_ = dosForm(root_, directory_);
        dosDirectoryKnown_ = true;
    }
    return dosDirectory_;
}

bool FolderDrive::hostPath(const char* path, std::string& host) {
    Resolved r;
    if (!resolve(path, r)) return false;
    host = r.path;
    return true;
}

bool FolderDrive::shownName(const std::string& hostEntry, std::string& name) const {
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (validDrive(i) && hostEntry == kind(i).root()) return fail("a drive's root has no name");
    std::size_t slash = hostEntry.find_last_of('/');
    std::string directory = parentOf(hostEntry), hostName = hostEntry.substr(slash + 1);
    std::vector<std::string> names;
    if (!listDirectory(directory, names)) return failHere(errno, false);
    std::vector<std::string> dosNames = folderNames(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == hostName) {
            name = dosNames[i];
            return true;
        }
    return fail("no such file or directory");
}

bool FolderDrive::entryName(const char* path, std::string& name) {
    Resolved r;
    if (!resolve(path, r)) return false;
    if (!r.exists) return fail("no such file or directory");
    return shownName(r.entry, name);
}

bool FolderDrive::ownName(const char* path, std::string& name) {
    Resolved r;
    if (!resolve(path, r)) return false;
    if (!r.exists) return fail("no such file or directory");
    name = r.path.substr(r.path.find_last_of('/') + 1);
    return true;
}

}  // namespace dos::detail
