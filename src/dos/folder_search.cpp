// The folder drive: directory search (first, next) with DOS wildcards and
// attributes, in the order DIR /ON lists names.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/folder_drive.h"

namespace dos::detail {
namespace {

struct Search : SearchBase {
    bool advance(FindData& found) override;

    std::string directory;
    std::string root;
    std::string pattern;
    uint8_t attributes = 0;
    std::vector<std::string> hostNames;  // "." and ".." first when they are due
    std::vector<std::string> dosNames;
    std::size_t next = 0;
};

// The key DIR /ON sorts by: the base name, then the extension, ignoring
// case. The separator sorts below every character a DOS name may hold, so
// "KICK.W01" comes before "KICK-A.W01"; the names of one directory never
// differ in case alone, so no two keys are equal.
std::string sortKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = c == '.' ? '\x01' : char(std::toupper((unsigned char)c));
    return key;
}

bool Search::advance(FindData& found) {
    // A search for the volume label alone: there is none.
    if (attributes == ATTR_VOLUME) return false;
    while (next < hostNames.size()) {
        std::size_t i = next++;
        const std::string& host = hostNames[i];
        const std::string& name = dosNames[i];
        if (!matchPattern(pattern.c_str(), name.c_str())) continue;
        std::string path = join(directory, host);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            std::string target = realPath(path);
            if (target.empty() || !inside(target, root) || ::stat(target.c_str(), &st) != 0) continue;
        }
        uint8_t attributes = 0;
        if (S_ISDIR(st.st_mode)) {
            attributes = ATTR_DIRECTORY;
        } else if (S_ISREG(st.st_mode)) {
            attributes = ATTR_ARCHIVE;
        } else {
            continue;  // devices, pipes and sockets are nothing DOS could hold
        }
        if (host[0] == '.' && host != "." && host != "..") attributes |= ATTR_HIDDEN;
        if (!(st.st_mode & S_IWUSR)) attributes |= ATTR_READONLY;
        const uint8_t special = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_VOLUME;
        if (attributes & special & ~this->attributes) continue;

        std::snprintf(found.name, sizeof found.name, "%s", name.c_str());
        found.attributes = attributes;
        found.size = S_ISDIR(st.st_mode) ? 0
                     : uint64_t(st.st_size) > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                         : uint32_t(st.st_size);
        packTime(st.st_mtime, found.time, found.date);
        return true;
    }
    return false;
}

}  // namespace

bool FolderDrive::findFirst(const char* directoryPart, const std::string& pattern, uint8_t attributes,
                            FindData& found) {
    Resolved r;
    if (!*directoryPart) {
        // The current directory as it is, even when it went away.
        r.path = hostDirectory();
        r.exists = true;
    } else if (!resolve(directoryPart, r)) {
        return false;
    }
    if (!r.exists) return fail("no such file or directory");
    if (!isDirectory(r.path)) return fail("not a directory");

    auto search = std::make_unique<Search>();
    search->directory = r.path;
    search->root = root_;
    search->pattern = pattern;
    search->attributes = attributes;
    std::vector<std::string> names;
    if (!listDirectory(r.path, names)) return failHere(errno, false);
    std::vector<std::string> dosNames = folderNames(names);
    if ((attributes & ATTR_DIRECTORY) && r.path != search->root) {
        search->hostNames = {".", ".."};
        search->dosNames = {".", ".."};
    }
    // The host lists a folder in an order of its own (a hash order on most
    // file systems), which would show as chaos; sorted names look as a disk
    // filled in order would.
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::vector<std::string> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) keys[i] = sortKey(dosNames[i]);
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    for (std::size_t i : order) {
        search->hostNames.push_back(std::move(names[i]));
        search->dosNames.push_back(std::move(dosNames[i]));
    }
    found.search = static_cast<SearchBase*>(search.release());
    return true;
}

}  // namespace dos::detail
