// tovanel-glyphs OUT.png: a sheet of the whole font for looking at it.
// The 256 glyphs stand in a 16 x 16 grid, each in its 8 x 12 character cell
// (two empty pixel rows above and below the glyph, as on the screen), drawn
// three times enlarged, with hexadecimal labels. Below the grid, lines of the
// program's kind of text in its colours, twice enlarged and at true size, so
// readability can be judged. Draws into its own buffer; needs no display.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/png_writer.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

constexpr int kGridScale = 3;
constexpr int kGap = 4;  // between enlarged cells
constexpr int kCellW = CELL_WIDTH * kGridScale + kGap;
constexpr int kCellH = CELL_HEIGHT * kGridScale + kGap;
constexpr int kLabelScale = 2;
constexpr int kMargin = 8;
constexpr int kGridLeft = kMargin + 3 * CELL_WIDTH * kLabelScale;
constexpr int kGridTop = kMargin + CELL_HEIGHT * kLabelScale;
constexpr int kWidth = 840;

// Colours by their roles in the program.
constexpr uint8_t kBlack = 0;
constexpr uint8_t kDarkBlue = 2;
constexpr uint8_t kTitleRed = 6;
constexpr uint8_t kShadow = 7;
constexpr uint8_t kValueRed = 10;
constexpr uint8_t kFace = 11;
constexpr uint8_t kWhite = 15;

struct Canvas {
    int width;
    int height;
    std::vector<uint8_t> pixels;

    Canvas(int w, int h, uint8_t colour) : width(w), height(h), pixels(size_t(w) * h, colour) {}

    void fill(int x, int y, int w, int h, uint8_t colour) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                if (xx >= 0 && yy >= 0 && xx < width && yy < height) pixels[size_t(yy) * width + xx] = colour;
    }

    // The glyph in the cell whose top-left pixel is (x, y), shifted by (dx, dy)
    // screen pixels as the pressed and embossed looks do.
    void glyph(int x, int y, uint8_t code, uint8_t colour, int scale, int dx = 0, int dy = 0) {
        for (int row = 0; row < 8; ++row) {
            uint8_t bits = uint8_t(FONT_TABLE[code * 8 + row] >> dx);
            for (int col = 0; col < 8; ++col)
                if (bits & (0x80 >> col))
                    fill(x + (col + dx) * scale, y + (row + 2 + dy) * scale, scale, scale, colour);
        }
    }

    // Text from the cell at (x, y); bit 4 of attribute asks for the embossed look.
    void text(int x, int y, const std::string& s, uint8_t attribute, int scale) {
        for (size_t i = 0; i < s.size(); ++i) {
            int cx = x + int(i) * CELL_WIDTH * scale;
            uint8_t code = uint8_t(s[i]);
            if (attribute & TEXT_EMBOSSED) glyph(cx, y, code, kWhite, scale, 1, 1);
            glyph(cx, y, code, attribute & 15, scale);
        }
    }
};

struct Sample {
    std::string text;
    uint8_t background;
    uint8_t attribute;
};

// The kind of text the program shows, on the backgrounds it shows it on.
std::vector<Sample> samples() {
    std::string box1 = "\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF "
                       "\xD5\xCD\xCD\xD1\xCD\xCD\xB8 \xD6\xC4\xC4\xD2\xC4\xC4\xB7 \xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB";
    std::string box2 = "\xBA   \xBA   \xBA \xB3   \xB3   \xB3 \xB3  \xB3  \xB3 \xBA  \xBA  \xBA \xDC\xDC\xDF\xDF\xDD\xDE\xFE";
    std::string box3 = "\xCC\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB9 \xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4 "
                       "\xC6\xCD\xCD\xD8\xCD\xCD\xB5 \xC7\xC4\xC4\xD7\xC4\xC4\xB6";
    std::string box4 = "\xC8\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xBC \xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9 "
                       "\xD4\xCD\xCD\xCF\xCD\xCD\xBE \xD3\xC4\xC4\xD0\xC4\xC4\xBD";
    std::string scale;
    for (int i = 0; i < 37; ++i) scale += (i % 12 == 0) ? '\x1F' : '\xFA';
    return {
        {" Tovanel Vers 1.01 Beta 1 ", kTitleRed, kWhite},
        {" File  Library  Transfer  Preview  Help ", kFace, kBlack},
        {" Log Library   CTRL-L ", kFace, kBlack},
        {"Root", kWhite, kBlack},
        {"\xC0\xC4 Drums \x1A  Bright kicks and snares", kWhite, kBlack},
        {"KICK01   W01 \x04  3k Bright kick", kWhite, kBlack},
        {"SNARE2   W02    12k Tight snare, gated", kWhite, kBlack},
        {" 12 Groups \xB3 345 Files \xB3 2817k ", kFace, kBlack},
        {scale, kFace, kBlack},
        {"Sample rate 33.3 kHz  Loop On", kFace, kValueRed},
        {"  OK     Cancel     Help  ", kFace, kBlack | TEXT_EMBOSSED},
        {"The quick brown fox jumps over the lazy dog.", kWhite, kBlack},
        {"gjpqy_ Quality jigsaw puzzles (egg, ply, jog)", kWhite, kBlack},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", kWhite, kBlack},
        {"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", kWhite, kBlack},
        {"Caf\x82 M\x81ller \x8F" "ngstr\x94m Espa\xA4" "a \x9C" "5 \xAE\xAB\xAC\xAF \xA8Qu\x82? "
         "\x83\x88\x93\x96\x86\x87\x91\x98",
         kWhite, kBlack},
        {"\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF "
         "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
         kWhite, kBlack},
        {"\x01\x02\x03\x04\x05\x06\x07 \x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17"
         "\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F \x7F",
         kWhite, kBlack},
        {"Disk full, insert the next disk", kDarkBlue, kWhite},
        {box1, kWhite, kBlack},
        {box2, kWhite, kBlack},
        {box3, kWhite, kBlack},
        {box2, kWhite, kBlack},
        {box4, kWhite, kBlack},
    };
}

std::string hex(int value, int digits) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovanel-glyphs OUT.png\n");
        return 2;
    }
    const std::vector<Sample> lines = samples();
    const int gridBottom = kGridTop + 16 * kCellH;
    const int bigLine = CELL_HEIGHT * 2;
    const int smallLine = CELL_HEIGHT;
    const int bigTop = gridBottom + kMargin;
    const int smallTop = bigTop + int(lines.size()) * bigLine + kMargin;
    const int height = smallTop + int(lines.size()) * smallLine + kMargin;

    Canvas canvas(kWidth, height, kFace);

    for (int i = 0; i < 16; ++i) {
        canvas.text(kGridLeft + i * kCellW + (kCellW - kGap - CELL_WIDTH * kLabelScale) / 2, kMargin,
                    hex(i, 1), kShadow, kLabelScale);
        canvas.text(kMargin, kGridTop + i * kCellH + (kCellH - kGap - CELL_HEIGHT * kLabelScale) / 2,
                    hex(i * 16, 2), kShadow, kLabelScale);
    }
    for (int code = 0; code < 256; ++code) {
        int x = kGridLeft + (code % 16) * kCellW;
        int y = kGridTop + (code / 16) * kCellH;
        canvas.fill(x, y, CELL_WIDTH * kGridScale, CELL_HEIGHT * kGridScale, kWhite);
        canvas.glyph(x, y, uint8_t(code), kBlack, kGridScale);
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        const Sample& s = lines[i];
        int big = 2;
        canvas.fill(kMargin, bigTop + int(i) * bigLine, int(s.text.size()) * CELL_WIDTH * big, bigLine,
                    s.background);
        canvas.text(kMargin, bigTop + int(i) * bigLine, s.text, s.attribute, big);
        canvas.fill(kMargin, smallTop + int(i) * smallLine, int(s.text.size()) * CELL_WIDTH, smallLine,
                    s.background);
        canvas.text(kMargin, smallTop + int(i) * smallLine, s.text, s.attribute, 1);
    }

    platform::DacColor palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]};
    if (!platform::writePng(argv[1], canvas.pixels.data(), canvas.width, canvas.height, palette)) {
        std::fprintf(stderr, "tovanel-glyphs: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
