// DOS services: directory search (first, next) with DOS wildcards and
// attributes.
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
#include "dos/image_drive.h"
#include "dos/dos_internal.h"

namespace dos {

using detail::inside;
using detail::isDirectory;
using detail::join;
using detail::listDirectory;
using detail::realPath;
using detail::Resolved;
using detail::resolvePath;
using detail::validDrive;

namespace detail {

void packTime(int64_t seconds, uint16_t& time, uint16_t& date) {
    time_t when = time_t(seconds);
    struct tm local;
    if (!::localtime_r(&when, &local) || local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    int year = std::min(local.tm_year - 80, 127);
    date = uint16_t((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

}  // namespace detail

namespace {

bool nextMatch(FindData& found);

struct Search : detail::SearchBase {
    bool advance(FindData& found) override { return nextMatch(found); }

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

void removeSearch(FindData& found) {
    delete static_cast<detail::SearchBase*>(found.search);
    found.search = nullptr;
}

bool nextMatch(FindData& found) {
    auto* search = static_cast<Search*>(static_cast<detail::SearchBase*>(found.search));
    if (!search) return false;
    // A search for the volume label alone: there is none.
    if (search->attributes == ATTR_VOLUME) {
        removeSearch(found);
        return false;
    }
    while (search->next < search->hostNames.size()) {
        std::size_t i = search->next++;
        const std::string& host = search->hostNames[i];
        const std::string& name = search->dosNames[i];
        if (!matchPattern(search->pattern.c_str(), name.c_str())) continue;
        std::string path = join(search->directory, host);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            std::string target = realPath(path);
            if (target.empty() || !inside(target, search->root) || ::stat(target.c_str(), &st) != 0) continue;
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
        if (attributes & special & ~search->attributes) continue;

        std::snprintf(found.name, sizeof found.name, "%s", name.c_str());
        found.attributes = attributes;
        found.size = S_ISDIR(st.st_mode) ? 0
                     : uint64_t(st.st_size) > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                         : uint32_t(st.st_size);
        detail::packTime(st.st_mtime, found.time, found.date);
        return true;
    }
    removeSearch(found);
    return false;
}

}  // namespace

FindData::~FindData() { findClose(*this); }

bool findFirst(const char* pattern, uint8_t attributes, FindData& found) {
    findClose(found);
    detail::ensureInit();
    if (!pattern || !*pattern) return detail::fail("invalid name");
    if (std::strlen(pattern) >= PATH_SIZE) return detail::fail("path too long");
    std::string text = pattern;
    std::size_t cut = text.find_last_of("\\/:");
    std::string directoryPart = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    std::string namePart = cut == std::string::npos ? text : text.substr(cut + 1);
    if (namePart.empty()) return detail::fail("invalid name");
    const char* rest;
    if (int image = detail::imageDriveOf(directoryPart.c_str(), rest); image >= 0)
        return detail::imageFindFirst(image, rest, namePart, attributes, found);

    Resolved r;
    if (directoryPart.empty()) {
        r.drive = detail::current();
        r.path = validDrive(detail::current()) ? detail::hostDirectory(detail::current()) : std::string();
        r.exists = validDrive(detail::current());
        if (!r.exists) return detail::failDrive(r.drive);
    } else if (!resolvePath(directoryPart.c_str(), r)) {
        return false;
    }
    if (!r.exists) return detail::fail("no such file or directory");
    if (!isDirectory(r.path)) return detail::fail("not a directory");

    auto search = std::make_unique<Search>();
    search->directory = r.path;
    search->root = detail::drive(r.drive).root;
    search->pattern = namePart;
    search->attributes = attributes;
    std::vector<std::string> names;
    if (!listDirectory(r.path, names)) return detail::failHost(r.drive, errno, false);
    std::vector<std::string> dosNames = shortNames(names);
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
    found.search = static_cast<detail::SearchBase*>(search.release());
    return nextMatch(found) || detail::fail("no matching files");
}

bool findNext(FindData& found) {
    if (!found.search) return false;
    if (static_cast<detail::SearchBase*>(found.search)->advance(found)) return true;
    removeSearch(found);
    return false;
}

void findClose(FindData& found) { removeSearch(found); }
}  // namespace dos
