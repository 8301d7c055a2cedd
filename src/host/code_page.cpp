/*
 * Converts text between code page 437 and Unicode with one table for the bytes from 0x80 up, and
 * reads and writes UTF-8 on top of it. utf8From437 looks up a byte's character and encodes it;
 * codePage437From decodes a sequence and searches the same table for the result. A decoding error
 * becomes U+FFFD and then fails that search like an unmappable character.
 */
#include "host/code_page.h"

namespace platform {
namespace {

// Code page 437 from 0x80 up, as Unicode.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

int codePage437(char32_t c) {
    if (c < 0x20 || c == 0x7F) return -1;  // control characters are not typed text
    if (c < 0x7F) return int(c);
    // The index plus 0x80 is the byte: U+00E9 stands at index 2 and gives 0x82.
    for (int i = 0; i < 128; ++i)
        if (kHighHalf[i] == c) return 0x80 + i;
    return -1;
}

// Control bytes pass through here though codePage437 refuses them, so the two are not inverses
// below 0x20 and at 0x7F.
char32_t unicodeOf437(uint8_t c) { return c < 0x80 ? char32_t(c) : char32_t(kHighHalf[c - 0x80]); }

char32_t nextUtf8(const char*& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = p[0];
    if (lead == 0) return 0;
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++text;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++text;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        // A missing continuation byte (the terminator included) ends the
        // sequence here, so nothing past the string is read.
        if ((p[i] & 0xC0) != 0x80) {
            // Stepping over the lead alone lets the next call start at the byte after it, so a
            // valid character that cut the sequence short is still decoded.
            ++text;
            return 0xFFFD;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    text += length;
    // The minimum rejects a character spelt in more bytes than it needs: C0 80 gets through the
    // loop with value 0, below 0x80. Surrogates and values past U+10FFFF also have well-formed
    // bytes and are caught here.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return value;
}

// U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8From437(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) appendUtf8(out, unicodeOf437(c));
    return out;
}

// out is emptied before utf8 is read, so the two must be different strings.
bool codePage437From(const std::string& utf8, std::string& out) {
    out.clear();
    out.reserve(utf8.size());
    // Byte by byte below 0x80, a NUL included; nextUtf8 only for the
    // sequences, which a NUL inside breaks as any other byte would.
    for (const char* p = utf8.data(); p < utf8.data() + utf8.size();) {
        // Where char is signed, a byte from 0x80 up is negative and would pass this test without
        // the cast.
        if ((unsigned char)*p < 0x80) {
            out += *p++;
            continue;
        }
        // Malformed bytes come back as U+FFFD, which the code page lacks.
        const int mapped = codePage437(nextUtf8(p));
        if (mapped < 0) return false;
        out += char(mapped);
    }
    return true;
}

}  // namespace platform
