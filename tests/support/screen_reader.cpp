#include "support/screen_reader.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "host/host.h"
#include "screen/text.h"


namespace support {

namespace {

constexpr int kWidth = platform::kScreenWidth;

const uint8_t* readerFont = nullptr;

// Glyph bitmaps (8 rows packed into 64 bits) to character codes, plain and as
// the pressed offset leaves them. Where glyphs look alike, printable ASCII wins,
// then the upper half, then the symbols in the control-code places.
struct GlyphIndex {
    const uint8_t* font = nullptr;
    std::unordered_map<uint64_t, uint8_t> plain;
    std::unordered_map<uint64_t, uint8_t> pressed;
};

uint64_t pack(const uint8_t* rows, int shift) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = key << 8 | uint8_t(rows[i] >> shift);
    return key;
}

const GlyphIndex& indexFor(const uint8_t* font) {
    static GlyphIndex index;
    if (index.font == font) return index;
    index.font = font;
    index.plain.clear();
    index.pressed.clear();
    auto add = [&](int code) {
        const uint8_t* rows = font + 8 * code;
        if (pack(rows, 0) == 0) return;  // blank glyphs read as ' ' anyway
        index.plain.emplace(pack(rows, 0), uint8_t(code));
        if (pack(rows, 1) != 0) index.pressed.emplace(pack(rows, 1), uint8_t(code));
    };
    for (int c = 0x20; c <= 0x7E; ++c) add(c);
    for (int c = 0x80; c <= 0xFE; ++c) add(c);
    for (int c = 0x01; c <= 0x1F; ++c) add(c);
    add(0x7F);
    add(0xFF);
    add(0x00);
    return index;
}

enum class Box { Blank, Match, None };

uint64_t columnBits(int b) {
    uint64_t bits = 0;
    for (int r = 0; r < 8; ++r) bits |= uint64_t(1) << (63 - 8 * r - b);
    return bits;
}

// How much a reading is to be believed when several fit: printable ASCII
// first, then the upper half, then the symbols.
int rank(uint8_t code) {
    if (code >= 0x20 && code <= 0x7E) return 0;
    return code >= 0x80 ? 1 : 2;
}

// The edit field's caret is two pixel columns XORed with colour 15 right
// through a character. Undo it: for a text and a background colour and a pair
// of adjacent columns whose pixels are all text or background XOR 15, while
// the rest are plain text or background, read the pair with the colours
// flipped back. The background need not be the commonest colour here, since
// the caret flips a quarter of the box.
Box underCaret(const uint64_t (&mask)[16], const std::unordered_map<uint64_t, uint8_t>& map, char* out) {
    int best = 3;
    for (int background = 0; background < 16; ++background) {
        if (!mask[background]) continue;
        for (int text = 0; text < 16; ++text) {
            if (text == background || !mask[text]) continue;
            const uint64_t outsideOk = mask[text] | mask[background];
            const uint64_t insideOk = mask[text ^ 15] | mask[background ^ 15];
            for (int k = 0; k < 7; ++k) {
                const uint64_t inside = columnBits(k) | columnBits(k + 1);
                if ((outsideOk & ~inside) != ~inside || (insideOk & inside) != inside) continue;
                const uint64_t glyph = (mask[text] & ~inside) | (mask[text ^ 15] & inside);
                // Only a caret over an empty cell leaves nothing: that reading wins.
                if (glyph == 0) return Box::Blank;
                auto it = map.find(glyph);
                if (it != map.end() && rank(it->second) < best) {
                    best = rank(it->second);
                    *out = char(it->second);
                }
            }
        }
    }
    return best < 3 ? Box::Match : Box::None;
}

// Matches the 8 x 8 box with its top-left pixel at (x, y) against the map.
Box matchBox(const uint8_t* frame, int x, int y, const std::unordered_map<uint64_t, uint8_t>& map,
             char* out) {
    // One mask a colour, packed as the glyph rows are (first row highest).
    uint64_t mask[16] = {};
    const uint8_t* p = frame + std::size_t(y) * kWidth + x;
    for (int r = 0; r < 8; ++r, p += kWidth)
        for (int b = 0; b < 8; ++b) mask[p[b] & 15] |= uint64_t(1) << (63 - 8 * r - b);
    int count[16];
    int dominant = 0;
    int colours = 0;
    for (int c = 0; c < 16; ++c) {
        count[c] = __builtin_popcountll(mask[c]);
        if (count[c]) ++colours;
        if (count[c] > count[dominant]) dominant = c;
    }
    if (colours == 1) return Box::Blank;

    // Non-dominant colours, most pixels first; the dominant one last (a glyph
    // that covers most of its box).
    int order[16];
    int n = 0;
    for (int c = 0; c < 16; ++c)
        if (count[c] && c != dominant) order[n++] = c;
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && count[order[j]] > count[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    order[n++] = dominant;

    for (int i = 0; i < n; ++i) {
        auto it = map.find(mask[order[i]]);
        if (it != map.end()) {
            *out = char(it->second);
            return Box::Match;
        }
    }
    return underCaret(mask, map, out);
}

const uint8_t* activeFont(const uint8_t* own) {
    if (own) return own;
    return readerFont ? readerFont : FONT_TABLE;
}

// One cell whose glyph box starts at pixel row top (0..472).
char readCell(const uint8_t* frame, const uint8_t* font, int column, int top, bool tryPressed) {
    const int x = 8 * column;
    char c = ' ';
    const GlyphIndex& index = indexFor(font);
    const Box plain = matchBox(frame, x, top, index.plain, &c);
    if (plain == Box::Match) return c;
    if (tryPressed && top + 9 <= platform::kScreenHeight &&
        matchBox(frame, x, top + 1, index.pressed, &c) == Box::Match)
        return c;
    return plain == Box::Blank ? ' ' : kUnknownCell;
}

std::string readLine(const uint8_t* frame, const uint8_t* font, int top, bool tryPressed) {
    std::string s(80, ' ');
    if (top < 0 || top + 8 > platform::kScreenHeight) return s;
    for (int c = 0; c < 80; ++c) s[std::size_t(c)] = readCell(frame, font, c, top, tryPressed);
    return s;
}

constexpr int kLastTop = platform::kScreenHeight - 8;

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

ScreenReader::ScreenReader(const uint8_t* frame, const uint8_t* font) : frame_(frame), font_(font) {}

const uint8_t* ScreenReader::frame() const {
    return frame_ ? frame_ : platform::host().frameBuffer();
}

char ScreenReader::cell(int column, int row, int offset) const {
    if (column < 0 || column >= 80) return ' ';
    const int top = 12 * row + 2 + offset;
    if (top < 0 || top > kLastTop) return ' ';
    return readCell(frame(), activeFont(font_), column, top, true);
}

std::string ScreenReader::row(int row, int offset) const { return text(0, row, 80, offset); }

std::string ScreenReader::text(int column, int row, int length, int offset) const {
    std::string s;
    for (int c = std::max(column, 0); c < column + length && c < 80; ++c) s += cell(c, row, offset);
    return s;
}

bool ScreenReader::find(const std::string& text, int* column, int* row, int* offset) const {
    if (text.empty()) return false;
    const uint8_t* f = frame();
    const uint8_t* font = activeFont(font_);
    auto report = [&](std::size_t at, int top) {
        const int r = (top - 2) >= 0 ? (top - 2) / 12 : -1;
        if (column) *column = int(at);
        if (row) *row = r;
        if (offset) *offset = top - 2 - 12 * r;
        return true;
    };
    for (int r = 0; r < 40; ++r) {
        const std::size_t at = readLine(f, font, 12 * r + 2, true).find(text);
        if (at != std::string::npos) return report(at, 12 * r + 2);
    }
    for (int top = 0; top <= kLastTop; ++top) {
        if ((top - 2) % 12 == 0) continue;
        const std::size_t at = readLine(f, font, top, false).find(text);
        if (at != std::string::npos) return report(at, top);
    }
    return false;
}

bool ScreenReader::contains(const std::string& text) const { return find(text, nullptr, nullptr); }

std::string ScreenReader::dump() const {
    const uint8_t* f = frame();
    const uint8_t* font = activeFont(font_);
    auto printable = [](const std::string& line) {
        std::string out;
        for (char c : line) out += (c >= 0x20 && c <= 0x7E) ? c : '.';
        return out;
    };
    std::string out;
    char label[48];
    for (int r = 0; r < 40; ++r) {
        std::snprintf(label, sizeof label, "%2d |", r);
        out += label + printable(readLine(f, font, 12 * r + 2, true)) + "|\n";
    }
    bool headed = false;
    for (int top = 0; top <= kLastTop; ++top) {
        if ((top - 2) % 12 == 0) continue;
        const std::string line = readLine(f, font, top, false);
        int run = 0, best = 0;
        for (char c : line) {
            run = isAlnum(c) ? run + 1 : 0;
            best = std::max(best, run);
        }
        if (best < 3) continue;
        if (!headed) {
            out += "off the grid:\n";
            headed = true;
        }
        const int r = (top - 2) >= 0 ? (top - 2) / 12 : -1;
        std::snprintf(label, sizeof label, "%2d+%-2d|", r, top - 2 - 12 * r);
        // Off the grid, most cells straddle two things: show only what reads.
        std::string shown = printable(line);
        for (char& c : shown)
            if (c == kUnknownCell) c = ' ';
        out += label + shown + "|\n";
    }
    return out;
}

char screenChar(int column, int row) { return ScreenReader().cell(column, row); }
std::string screenRow(int row, int offset) { return ScreenReader().row(row, offset); }
std::string screenText(int column, int row, int length, int offset) {
    return ScreenReader().text(column, row, length, offset);
}
bool screenContains(const std::string& text) { return ScreenReader().contains(text); }
bool findOnScreen(const std::string& text, int* column, int* row, int* offset) {
    return ScreenReader().find(text, column, row, offset);
}
std::string screenDump() { return ScreenReader().dump(); }

void setReaderFont(const uint8_t* font) { readerFont = font; }

}  // namespace support
