// DOS names: the 8.3 check, wildcard matching and the aliases a directory's
// (or an archive's) names get. The input is a list of names, one a line;
// the first line doubles as a pattern.
//
// Checks: an 8.3 name has a base of 1 to 8 and an extension of at most 3
// characters; a name matches itself and "*.*" in any case of letters, and
// turning a pattern character into '?' never loses a match; the aliases
// are 8.3 names, no two alike in any case, a name already 8.3 and alone in
// its name keeps it, and the names get the same aliases whatever order
// they come in.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "dos/dos.h"

namespace {

using fuzzcheck::lower;
using fuzzcheck::upper;

void checkShortName(const std::string& name) {
    if (!dos::isShortName(name.c_str())) return;
    const std::size_t dot = name.find('.');
    const std::size_t base = dot == std::string::npos ? name.size() : dot;
    REQUIRE(base >= 1 && base <= 8);
    REQUIRE(dot == std::string::npos || (name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 3));
    REQUIRE(name.find('.', base + 1) == std::string::npos);
    REQUIRE(name.find_first_of("?*/\\:") == std::string::npos);
    // A blank may stand inside a part, never at its start or end.
    const std::string parts[] = {name.substr(0, base), dot == std::string::npos ? "" : name.substr(dot + 1)};
    for (const std::string& part : parts)
        REQUIRE(part.empty() || (part.front() != ' ' && part.back() != ' '));
    REQUIRE(dos::isShortName(upper(name).c_str()) && dos::isShortName(lower(name).c_str()));
    REQUIRE(dos::sameName(lower(name).c_str(), upper(name).c_str()));
    REQUIRE(dos::matchPattern(name.c_str(), name.c_str()));
    REQUIRE(dos::matchPattern(lower(name).c_str(), upper(name).c_str()));
    REQUIRE(dos::matchPattern("*.*", name.c_str()));
    REQUIRE(dos::matchPattern("????????.???", name.c_str()));
}

void checkPattern(const std::string& pattern, const std::string& name) {
    if (!dos::isShortName(name.c_str()) || pattern.find('\0') != std::string::npos) return;
    const bool matches = dos::matchPattern(pattern.c_str(), name.c_str());
    REQUIRE(dos::matchPattern(upper(pattern).c_str(), lower(name).c_str()) == matches);
    if (!matches) return;
    for (std::size_t i = 0; i < pattern.size() && i < 13; ++i) {
        if (pattern[i] == '.' || pattern[i] == '*') continue;
        std::string wider = pattern;
        wider[i] = '?';
        REQUIRE(dos::matchPattern(wider.c_str(), name.c_str()));
    }
}

std::vector<std::pair<std::string, std::string>> pairs(const std::vector<std::string>& names) {
    std::vector<std::string> aliases = dos::shortNames(names);
    REQUIRE(aliases.size() == names.size());
    std::vector<std::pair<std::string, std::string>> result;
    for (std::size_t i = 0; i < names.size(); ++i) result.emplace_back(names[i], aliases[i]);
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    const char* text = reinterpret_cast<const char*>(data);
    for (std::size_t at = 0; at <= size && names.size() < 200;) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        std::size_t length = end ? std::size_t(end - (text + at)) : size - at;
        std::string name(text + at, length);
        // C strings end at a NUL, as a directory's or an archive's names do.
        name.resize(std::strlen(name.c_str()));
        if (!name.empty()) names.push_back(name);
        at += length + 1;
    }
    if (names.empty()) return 0;
    for (const std::string& name : names) {
        checkShortName(name);
        checkPattern(names[0], name);
    }

    const std::vector<std::pair<std::string, std::string>> given = pairs(names);
    std::vector<std::string> seen;
    for (const auto& [name, alias] : given) {
        REQUIRE(dos::isShortName(alias.c_str()));
        seen.push_back(upper(alias));
        std::size_t same = 0;
        for (const std::string& other : names) same += dos::sameName(other.c_str(), name.c_str());
        if (dos::isShortName(name.c_str()) && same == 1) REQUIRE(alias == name);
        if (alias != name) REQUIRE(alias.find('~') != std::string::npos);
    }
    std::sort(seen.begin(), seen.end());
    REQUIRE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());

    // Another order, the same aliases.
    std::vector<std::string> turned(names.rbegin(), names.rend());
    std::rotate(turned.begin(), turned.begin() + std::ptrdiff_t(data[0] % turned.size()), turned.end());
    REQUIRE(pairs(turned) == given);
    return 0;
}
