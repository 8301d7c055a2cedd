// The pure name rules of the DOS services: 8.3 names, wildcards, aliases.
#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "host/code_page.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace dos {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Characters DOS accepts in a name besides letters and digits. Bytes above
// 0x7F are left out of host names on purpose: there they are pieces of UTF-8
// sequences, which would show as nonsense in the code page of the screen. In
// the names of an archive they are the letters of code page 437.
bool nameChar(char c, bool upperHalf = false) {
    if (upperHalf && (unsigned char)c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

std::string upperString(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = upper(c);
    return out;
}

// Splits an 8.3 name or pattern into the 11 blank-padded positions of a DOS
// directory entry; in a pattern '*' fills the rest of its field with '?'.
void toFields(const char* text, bool pattern, char (&fields)[11]) {
    std::memset(fields, ' ', sizeof fields);
    if (std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) {
        std::memcpy(fields, text, std::strlen(text));
        return;
    }
    const char* dot = std::strchr(text, '.');
    std::size_t baseLength = dot ? std::size_t(dot - text) : std::strlen(text);
    auto fill = [&](const char* from, std::size_t length, int offset, int width) {
        for (std::size_t i = 0; i < length && int(i) < width; ++i) {
            if (pattern && from[i] == '*') {
                for (int j = int(i); j < width; ++j) fields[offset + j] = '?';
                return;
            }
            fields[offset + i] = upper(from[i]);
        }
    };
    fill(text, baseLength, 0, 8);
    if (dot) fill(dot + 1, std::strlen(dot + 1), 8, 3);
}

std::string aliasStem(const std::string& name, std::string& extension) {
    std::string last = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    std::size_t start = last.find_first_not_of('.');
    last = start == std::string::npos ? std::string() : last.substr(start);
    std::size_t dot = last.find_last_of('.');
    std::string base = dot == std::string::npos ? last : last.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : last.substr(dot + 1);
    // An alias never begins with '-': on a command line it would read as an
    // option, and in an archive listing as the closing rule.
    std::string stem;
    for (char c : base)
        if (nameChar(c) && stem.size() < 6 && !(c == '-' && stem.empty())) stem += upper(c);
    extension.clear();
    for (char c : ext)
        if (nameChar(c) && extension.size() < 3) extension += upper(c);
    if (stem.empty()) stem.push_back('_');
    return stem;
}

// A blank inside a part is a character like any other: the sampler's own
// system names its files so ("DRUM 1.W02"). At a part's start or end it
// would be lost in the padding of the directory entry.
bool partOfName(const char* part, std::size_t length, bool upperHalf) {
    if (part[0] == ' ' || part[length - 1] == ' ') return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!nameChar(part[i], upperHalf) && part[i] != ' ') return false;
    return true;
}

}  // namespace

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

bool isShortName(const char* name, bool upperHalf) {
    const char* dot = std::strchr(name, '.');
    std::size_t baseLength = dot ? std::size_t(dot - name) : std::strlen(name);
    if (baseLength < 1 || baseLength > 8 || !partOfName(name, baseLength, upperHalf)) return false;
    if (!dot) return true;
    std::size_t extLength = std::strlen(dot + 1);
    return extLength >= 1 && extLength <= 3 && partOfName(dot + 1, extLength, upperHalf);
}

bool matchPattern(const char* pattern, const char* name) {
    char want[11], have[11];
    toFields(pattern, true, want);
    toFields(name, false, have);
    for (int i = 0; i < 11; ++i)
        if (want[i] != '?' && want[i] != have[i]) return false;
    return true;
}

namespace {

// shortNames, with upper-half bytes counting as letters in the names
// upperHalf says so of.
std::vector<std::string> namesWithAliases(const std::vector<std::string>& names,
                                          const std::vector<bool>& upperHalf) {
    std::vector<std::string> result(names.size());
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sorting makes the outcome depend on the set of names only, not on the
    // order the host happens to list them in.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

    std::unordered_set<std::string> taken;
    std::vector<std::size_t> needing;
    for (std::size_t index : order) {
        const std::string& name = names[index];
        if (isShortName(name.c_str(), upperHalf[index]) && taken.insert(upperString(name)).second)
            result[index] = name;
        else
            needing.push_back(index);
    }
    // The numbers below the last one given to a stem and extension were all
    // taken then and still are: the next alias of that stem is looked for
    // from there on, not from 1, or a folder of many long names of one stem
    // would take as many tries for each name as there were names before it.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (std::size_t index : needing) {
        std::string extension;
        std::string stem = aliasStem(names[index], extension);
        unsigned& next = nextNumber[stem + "." + extension];
        for (unsigned number = std::max(next, 1u);; ++number) {
            std::string tail(1, '~');
            tail += std::to_string(number);
            std::string alias = stem.substr(0, std::min<std::size_t>(stem.size(), 8 - tail.size())) + tail;
            if (!extension.empty()) alias += "." + extension;
            if (taken.insert(alias).second) {
                result[index] = alias;
                next = number + 1;
                break;
            }
        }
    }
    return result;
}

bool isUtf8(const std::string& text) {
    std::string again;
    for (const char* p = text.c_str(); *p;) platform::appendUtf8(again, platform::nextUtf8(p));
    return again == text;
}

bool hasUpperHalf(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

std::vector<std::string> shortNames(const std::vector<std::string>& names, bool upperHalf) {
    return namesWithAliases(names, std::vector<bool>(names.size(), upperHalf));
}

namespace detail {

std::vector<std::string> folderNames(const std::vector<std::string>& hostNames, bool* shownByLetters) {
    std::vector<std::string> names = hostNames;
    std::vector<bool> inCodePage(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string letters;
        if (hasUpperHalf(names[i]) && platform::codePage437From(names[i], letters) &&
            isShortName(letters.c_str(), true)) {
            names[i] = letters;
            inCodePage[i] = true;
        }
    }
    if (shownByLetters) *shownByLetters = std::find(inCodePage.begin(), inCodePage.end(), true) != inCodePage.end();
    return namesWithAliases(names, inCodePage);
}

std::string hostNameFor(const std::string& dosName) {
    return hasUpperHalf(dosName) && !isUtf8(dosName) ? platform::utf8From437(dosName) : dosName;
}

}  // namespace detail

}  // namespace dos
