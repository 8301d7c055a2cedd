#pragma once
// Reader of the font's text form (font/cp437.txt): 256 glyphs in code order,
// each a header line "0xNN name" followed by eight rows of eight pixels,
// '#' set and '.' clear, leftmost pixel first (bit 7). Blank lines and lines
// starting with ';' may stand between glyphs. Shared by the build tool that
// turns the text into the table and by the tests, so both read it the same way.

#include <cstdint>
#include <string>
#include <string_view>

namespace fontsource {

inline constexpr int GLYPHS = 256;
inline constexpr int ROWS = 8;
inline constexpr int TABLE_SIZE = GLYPHS * ROWS;

namespace detail {

inline std::string hex2(int value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    s += digits[(value >> 4) & 15];
    s += digits[value & 15];
    return s;
}

inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Trailing blanks and a CR are invisible in an editor, so they do not count.
inline std::string_view trimRight(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The code of a header line, or -1 when the line is not a header.
inline int headerCode(std::string_view line) {
    if (line.size() < 4 || line[0] != '0' || (line[1] != 'x' && line[1] != 'X')) return -1;
    int high = hexDigit(line[2]);
    int low = hexDigit(line[3]);
    if (high < 0 || low < 0) return -1;
    if (line.size() > 4 && line[4] != ' ' && line[4] != '\t') return -1;
    return high * 16 + low;
}

// The row's bits, or -1 when it is not eight '.' or '#'.
inline int rowBits(std::string_view line) {
    if (line.size() != 8) return -1;
    int bits = 0;
    for (char c : line) {
        if (c == '#')
            bits = (bits << 1) | 1;
        else if (c == '.')
            bits <<= 1;
        else
            return -1;
    }
    return bits;
}

}  // namespace detail

// Fills table from the text. On a malformed text returns false, leaves a
// message naming the line in error, and the table's contents are unspecified.
inline bool parse(std::string_view text, uint8_t (&table)[TABLE_SIZE], std::string& error) {
    using namespace detail;
    int glyph = 0;        // the glyph being read or expected next
    int row = 0;          // rows of it read so far
    bool inGlyph = false;
    int lineNumber = 0;
    int headerLine = 0;
    auto fail = [&](int line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimRight(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;

        if (inGlyph) {
            int bits = rowBits(line);
            if (bits < 0)
                return fail(lineNumber, "glyph " + hex2(glyph) + " row " + std::to_string(row) +
                                            " is not eight '.' or '#'");
            table[glyph * ROWS + row] = uint8_t(bits);
            if (++row == ROWS) {
                inGlyph = false;
                ++glyph;
            }
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        int code = headerCode(line);
        if (code < 0) {
            if (glyph == GLYPHS) return fail(lineNumber, "text after the last glyph");
            return fail(lineNumber, "expected the header of glyph " + hex2(glyph));
        }
        if (glyph == GLYPHS) return fail(lineNumber, "more than 256 glyphs");
        if (code != glyph)
            return fail(lineNumber, "glyph " + hex2(code) + " out of order, expected " + hex2(glyph));
        inGlyph = true;
        row = 0;
        headerLine = lineNumber;
    }
    if (inGlyph)
        return fail(headerLine, "glyph " + hex2(glyph) + " has only " + std::to_string(row) + " rows");
    if (glyph < GLYPHS)
        return fail(lineNumber, "only " + std::to_string(glyph) + " glyphs, expected 256");
    error.clear();
    return true;
}

}  // namespace fontsource
