// DOS services: directory search (first, next) on whatever kind of drive the
// pattern names, and the DOS form of a host time.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/drive_kind.h"

namespace dos {
namespace detail {

// A DOS date packs years since 1980, month and day as 7, 4 and 5 bits, a DOS time hours, minutes
// and two-second steps as 5, 6 and 5. So 1995-03-14 15:30:20 gives date 7790 (15, 3, 14) and time
// 31690 (15, 30, 10).
void packTime(int64_t seconds, uint16_t& time, uint16_t& date) {
    time_t when = time_t(seconds);
    struct tm local;
    if (!::localtime_r(&when, &local) || local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    // Seven bits hold 127 at most, so years after 2107 stay at 2107 instead of wrapping.
    int year = std::min(local.tm_year - 80, 127);
    date = uint16_t((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

}  // namespace detail

FindData::~FindData() { findClose(*this); }

bool findFirst(const char* pattern, uint8_t attributes, FindData& found) {
    // A FindData used again gives up its old search here, or that search would leak.
    findClose(found);
    detail::ensureInit();
    if (!pattern || !*pattern) return detail::fail("invalid name");
    if (std::strlen(pattern) >= PATH_SIZE) return detail::fail("path too long");
    std::string text = pattern;
    std::size_t cut = text.find_last_of("\\/:");
    // The separator stays with the directory: "A:\SUB\*.W01" splits into "A:\SUB\" and "*.W01".
    std::string directoryPart = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    std::string namePart = cut == std::string::npos ? text : text.substr(cut + 1);
    if (namePart.empty()) return detail::fail("invalid name");
    const char* rest;
    detail::DriveKind* kind = detail::kindOf(directoryPart.c_str(), rest);
    if (!kind || !kind->findFirst(rest, namePart, attributes, found)) return false;
    return findNext(found) || detail::fail("no matching files");
}

bool findNext(FindData& found) {
    if (!found.search) return false;
    if (static_cast<detail::SearchBase*>(found.search)->advance(found)) return true;
    // Closing at the end makes further calls stop at the null check above.
    findClose(found);
    return false;
}

void findClose(FindData& found) {
    delete static_cast<detail::SearchBase*>(found.search);
    // The null lets a second close, such as the destructor's after fileExists, do nothing.
    found.search = nullptr;
}

bool fileExists(const char* dosPath) {
    FindData found;
    const bool exists = findFirst(dosPath, 0, found);
    findClose(found);
    return exists;
}

}  // namespace dos
