#include "support/screen_reader.h"

#include <cstdio>
#include <unordered_map>

#include "platform/host.h"

// The program's font. Weak, so the reader links into tests that never draw
// text; whenever the program's text drawing is linked, so is the font.
extern const uint8_t FONT_TABLE[2048] __attribute__((weak));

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

// Matches the 8 x 8 box with its top-left pixel at (x, y) against the map.
Box matchBox(const uint8_t* frame, int x, int y, const std::unordered_map<uint64_t, uint8_t>& map,
             char* out) {
    uint8_t px[8][8];
    int count[16] = {};
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            px[r][b] = frame[std::size_t(y + r) * kWidth + x + b] & 15;
            ++count[px[r][b]];
        }
    int dominant = 0;
    int colours = 0;
    for (int c = 0; c < 16; ++c) {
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
        uint64_t key = 0;
        for (int r = 0; r < 8; ++r) {
            uint8_t bits = 0;
            for (int b = 0; b < 8; ++b)
                if (px[r][b] == order[i]) bits |= uint8_t(0x80 >> b);
            key = key << 8 | bits;
        }
        auto it = map.find(key);
        if (it != map.end()) {
            *out = char(it->second);
            return Box::Match;
        }
    }
    return Box::None;
}

}  // namespace

ScreenReader::ScreenReader(const uint8_t* frame, const uint8_t* font) : frame_(frame), font_(font) {}

const uint8_t* ScreenReader::frame() const {
    return frame_ ? frame_ : platform::host().frameBuffer();
}

char ScreenReader::cell(int column, int row) const {
    if (column < 0 || column >= 80 || row < 0 || row >= 40) return ' ';
    const uint8_t* font = font_ ? font_ : (readerFont ? readerFont : FONT_TABLE);
    const uint8_t* f = frame();
    const int x = 8 * column;
    const int y = 12 * row + 2;
    if (!font) {
        // No font linked: only empty cells can be told apart.
        char unused;
        return matchBox(f, x, y, {}, &unused) == Box::Blank ? ' ' : kUnknownCell;
    }
    const GlyphIndex& index = indexFor(font);
    char c = ' ';
    const Box plain = matchBox(f, x, y, index.plain, &c);
    if (plain == Box::Match) return c;
    if (matchBox(f, x, y + 1, index.pressed, &c) == Box::Match) return c;
    return plain == Box::Blank ? ' ' : kUnknownCell;
}

std::string ScreenReader::row(int row) const { return text(0, row, 80); }

std::string ScreenReader::text(int column, int row, int length) const {
    std::string s;
    for (int c = column; c < column + length && c < 80; ++c) s += cell(c, row);
    return s;
}

bool ScreenReader::find(const std::string& text, int* column, int* row) const {
    if (text.empty()) return false;
    for (int r = 0; r < 40; ++r) {
        const std::size_t at = this->row(r).find(text);
        if (at != std::string::npos) {
            if (column) *column = int(at);
            if (row) *row = r;
            return true;
        }
    }
    return false;
}

bool ScreenReader::contains(const std::string& text) const { return find(text, nullptr, nullptr); }

std::string ScreenReader::dump() const {
    std::string out;
    for (int r = 0; r < 40; ++r) {
        char label[8];
        std::snprintf(label, sizeof label, "%2d |", r);
        out += label;
        for (char c : row(r)) out += (c >= 0x20 && c <= 0x7E) ? c : '.';
        out += "|\n";
    }
    return out;
}

char screenChar(int column, int row) { return ScreenReader().cell(column, row); }
std::string screenRow(int row) { return ScreenReader().row(row); }
std::string screenText(int column, int row, int length) { return ScreenReader().text(column, row, length); }
bool screenContains(const std::string& text) { return ScreenReader().contains(text); }
bool findOnScreen(const std::string& text, int* column, int* row) {
    return ScreenReader().find(text, column, row);
}
std::string screenDump() { return ScreenReader().dump(); }

void setReaderFont(const uint8_t* font) { readerFont = font; }

}  // namespace support
