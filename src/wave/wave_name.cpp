/*
 * Makes and recognises wave file names of up to eight characters, a dot and a three-character
 * extension. Incoming names are first reduced to an upper-case base name, either with odd
 * characters replaced or with them dropped. The two numbering functions then mark the numbers
 * already taken in a list of names and write the lowest free one. Nothing here looks at a disk: a
 * name is only as unique as the list passed in.
 */
#include "wave/wave_name.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool nameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // strchr also finds the 0 that ends its list, so the last test keeps a 0 from passing as a
    // name character.
    return std::isupper(u) || std::isdigit(u) || (u < 0x80 && std::strchr("_-~!#$%&'()@^{}", c) && c);
}

// The slot number of a name with the extension W and two digits, else 0.
int slotOf(const std::string& name) {
    const std::size_t dot = name.find('.');
    // Exactly three characters must follow the first dot, so "A.B.W01" has no slot.
    if (dot == std::string::npos || name.size() != dot + 4) return 0;
    if (std::toupper(static_cast<unsigned char>(name[dot + 1])) != 'W') return 0;
    const char tens = name[dot + 2], units = name[dot + 3];
    if (!std::isdigit(static_cast<unsigned char>(tens)) || !std::isdigit(static_cast<unsigned char>(units)))
        return 0;
    return (tens - '0') * 10 + (units - '0');
}

// Whether the part of a name before its first '.' is the base name, in
// either case.
bool sameBaseName(const std::string& name, const std::string& base) {
    const std::size_t dot = name.find('.');
    // A name without a dot gives npos here, which equals no base size, so it never matches.
    if (dot != base.size()) return false;
    for (std::size_t i = 0; i < dot; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(base[i])))
            return false;
    return true;
}

// The two digits of an extension of a letter and two digits ("C07": 7), or
// -1 for any other extension.
int numberAfter(const char* name, char letter) {
    // Only the name's letter is raised to upper case, so the letter passed in must be upper case
    // already.
    const char* dot = std::strchr(name, '.');
    if (!dot || std::strlen(dot) != 4) return -1;
    if (std::toupper(static_cast<unsigned char>(dot[1])) != letter) return -1;
    if (!std::isdigit(static_cast<unsigned char>(dot[2])) || !std::isdigit(static_cast<unsigned char>(dot[3])))
        return -1;
    return (dot[2] - '0') * 10 + (dot[3] - '0');
}

char typhoonLetter(TyphoonFormat format) { return format == TYPHOON_PLAIN ? 'A' : 'C'; }

}  // namespace

std::string namePart(const std::string& name) { return name.substr(0, name.find('.')); }

std::string waveBaseName(const char* name) {
    std::string base;
    for (const char* c = name; *c && *c != '.' && base.size() < 8; ++c) {
        const char upper = char(std::toupper(static_cast<unsigned char>(*c)));
        base.push_back(nameChar(upper) ? upper : '_');
    }
    return base.empty() ? "WAVE" : base;
}

// Cuts at the last dot and drops what it does not keep, before counting to eight: "01 - Kick.wav"
// loses the dash but keeps both spaces, giving "01  KICK".
std::string samplerBaseName(const char* name) {
    const char* dot = std::strrchr(name, '.');
    const char* end = dot ? dot : name + std::strlen(name);
    std::string base;
    for (const char* c = name; c < end && base.size() < 8; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u >= 0x80 || !(std::isalnum(u) || u == ' ')) continue;
        if (u == ' ' && base.empty()) continue;
        base.push_back(char(std::toupper(u)));
    }
    while (!base.empty() && base.back() == ' ') base.pop_back();
    return base.empty() ? "WAVE" : base;
}

// A slot is taken whatever base name holds it. When none is free, out is left as it was.
bool waveNameFor(const char* audioName, const std::vector<std::string>& groupNames, char* out) {
    bool used[WAVE_NUMBER_COUNT + 1] = {};
    for (const std::string& name : groupNames) {
        const int slot = slotOf(name);
        if (slot >= 1 && slot <= WAVE_NUMBER_COUNT) used[slot] = true;
    }
    for (int number = 1; number <= WAVE_NUMBER_COUNT; ++number) {
        if (used[number]) continue;
        std::snprintf(out, WAVE_NAME_SIZE, "%s.W%02d", samplerBaseName(audioName).c_str(), number);
        return true;
    }
    return false;
}

void wavNameFor(const char* waveName, char* out) {
    std::snprintf(out, WAVE_NAME_SIZE, "%s.WAV", waveBaseName(waveName).c_str());
}

// Numbers are counted per base name and letter: with KICK.C01, KICK.C03 and KICK.A02 in the list,
// a compressed KICK becomes KICK.C02.
bool typhoonNameFor(const std::string& baseName, TyphoonFormat format, const std::vector<std::string>& names,
                    char* out) {
    const std::string base = baseName.substr(0, 8);
    const char letter = typhoonLetter(format);
    bool used[100] = {};
    for (const std::string& name : names) {
        if (!sameBaseName(name, base)) continue;
        const int number = numberAfter(name.c_str(), letter);
        // Number 00 is marked too, but the search below starts at 1.
        if (number >= 0) used[number] = true;
    }
    for (int number = 1; number <= 99; ++number) {
        if (used[number]) continue;
        std::snprintf(out, WAVE_NAME_SIZE, "%s.%c%02d", base.c_str(), letter, number);
        return true;
    }
    return false;
}

bool isTyphoonWaveName(const char* name, TyphoonFormat* format) {
    for (TyphoonFormat kind : {TYPHOON_COMPRESSED, TYPHOON_PLAIN})
        if (numberAfter(name, typhoonLetter(kind)) >= 0) {
            // format may be null, and is set only on a match.
            if (format) *format = kind;
            return true;
        }
    return false;
}
