#include "screen/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/input.h"
#include "screen/video.h"
#include "support/pixels.h"
#include "test_host.h"

namespace {

using screentest::Points;

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHost(&host);
        enterGraphicsMode();
    }
    void TearDown() override { platform::setHost(nullptr); }

    // The frame buffer holds one byte per pixel, so a memset with the colour number paints the
    // whole screen.
    void fillScreen(uint8_t colour) { std::memset(host.frameBuffer(), colour, platform::kFrameBytes); }
    // Returns a copy, so an expected picture survives the refill and drawing that follow.
    std::vector<uint8_t> screen() {
        return std::vector<uint8_t>(host.frameBuffer(), host.frameBuffer() + platform::kFrameBytes);
    }
    // Bit 0x80 is the leftmost column: row 0 of 'A' is 0x38, columns 2 to 4. Positions outside the
    // 8 x 8 glyph count as unset, so callers can pass shifted coordinates without checking them.
    static bool glyphBit(uint8_t character, int row, int column) {
        return row >= 0 && row < 8 && column >= 0 && column < 8 && (FONT_TABLE[8 * character + row] & (0x80 >> column));
    }
    // The cell whose top-left pixel is (x, y) as expected: colour where the glyph,
    // moved by dx and dy, has a bit, else background. border also checks the
    // column right of the cell and the row below it.
    void expectGlyph(int x, int y, uint8_t character, uint8_t colour, int dx, int dy, uint8_t background,
                     bool border = false) {
        const int extra = border ? 1 : 0;
        for (int r = 0; r < 12 + extra; ++r) {
            for (int c = 0; c < 8 + extra; ++c) {
                // The glyph fills rows 2 to 9 of the 12-row cell, hence the 2. With dx = 1 its
                // column 7 would land on c = 8, where c < 8 demands background, because drawing is
                // clipped at the cell's right edge.
                const bool set = c < 8 && glyphBit(character, r - 2 - dy, c - dx);
                ASSERT_EQ(host.at(x + c, y + r), set ? colour : background)
                    << "glyph " << int(character) << " at pixel " << c << "," << r;
            }
        }
    }

    screentest::TestHost host;
};

// The drawing tests take their expected pixels from FONT_TABLE itself, so a wrong table would pass
// them. These literal rows tie it down.
TEST_F(TextTest, FontSamples) {
    const struct {
        uint8_t character;
        uint8_t rows[8];
    } samples[] = {
        {'A', {0x38, 0x38, 0x6C, 0x6C, 0xFE, 0xC6, 0xC6, 0x00}},
        {'0', {0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x00}},
        {0x1F, {0x00, 0xFF, 0xFF, 0x7E, 0x3C, 0x18, 0x00, 0x00}},
        {0xFA, {0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}},
    };
    for (const auto& s : samples)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(FONT_TABLE[8 * s.character + r], s.rows[r]) << int(s.character) << " row " << r;
}

TEST_F(TextTest, GlyphsChangeOnlyTheirSetPixels) {
    for (uint8_t character : {uint8_t('A'), uint8_t('0'), uint8_t(0x1F), uint8_t(0xFA)}) {
        fillScreen(11);
        // Only the low four bits give the colour, so 0xF4 draws in 4. The 0x10 that makes
        // drawString emboss has no such effect here.
        drawGlyph(2, 3, character, 0xF4, 0);
        expectGlyph(16, 36, character, 4, 0, 0, 11, true);
        // Pressed: one down and one right, the rightmost column dropped
        // (0x1F's full rows show it: the next cell stays untouched).
        fillScreen(11);
        drawGlyph(2, 3, character, 4, 1);
        expectGlyph(16, 36, character, 4, 1, 1, 11, true);
    }
}

TEST_F(TextTest, RowOffsetTwelveIsTheNextCellRow) {
    // Relies on the screen being all colour 0 after SetUp, since the later drawings start from
    // fillScreen(0). Cell row 8 begins at pixel row 96, the same as row 7 plus an offset of 12.
    drawGlyph(5, 8, 'A', 7, 0);
    const auto expected = screen();
    fillScreen(0);
    drawGlyphAt(5, 7, 'A', 7, 12);
    EXPECT_TRUE(screen() == expected);

    fillScreen(0);
    drawStringAt(5, 7, "A", 7, 12);
    EXPECT_TRUE(screen() == expected);

    fillScreen(3);
    drawGlyphAt(1, 1, '0', 9, 5);
    // With dy = 5 the glyph starts at cell row 7, so only its rows 0 to 4 fall within the 12 rows
    // compared.
    expectGlyph(8, 12, '0', 9, 0, 5, 3);
}

TEST_F(TextTest, StringsAdvanceOneColumnPerCharacter) {
    drawString(10, 2, "A0", 0x05);
    expectGlyph(80, 24, 'A', 5, 0, 0, 0);
    expectGlyph(88, 24, '0', 5, 0, 0, 0);

    struct Case {
        const char* text;
        uint8_t count;
        int drawn;
    } cases[] = {{"A0A0A0", 3, 3}, {"A0", 3, 2}, {"A0A0", 0, 0}};
    // Drawing stops at the count or at the end of the string, whichever comes first, and a count
    // of 0 draws nothing.
    for (const auto& c : cases) {
        fillScreen(0);
        drawStringN(0, 0, c.text, c.count, 6, 1);
        for (int i = 0; i < 6; ++i) {
            if (i < c.drawn)
                expectGlyph(8 * i, 0, uint8_t(c.text[i]), 6, 0, 1, 0);
            else
                expectGlyph(8 * i, 0, ' ', 6, 0, 0, 0);
        }
    }
}

TEST_F(TextTest, EmbossedTextHasAWhiteCopyBelowRight) {
    fillScreen(11);
    drawString(4, 4, "A", 0x10 | 0);
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 8; ++c) {
            // The stroke is tested first because it covers the white copy wherever the two
            // overlap.
            const uint8_t expected = glyphBit('A', r - 2, c) ? 0 : glyphBit('A', r - 3, c - 1) ? 15 : 11;
            ASSERT_EQ(host.at(32 + c, 48 + r), expected) << c << "," << r;
        }
    }
    // The top row of the A is pixels 2 to 4: its white copy is pixels 3 to 5
    // one row lower, and only 5 is not covered by the black stroke.
    EXPECT_EQ(host.at(32 + 5, 48 + 2), 11);
    EXPECT_EQ(host.at(32 + 5, 48 + 3), 15);
    EXPECT_EQ(host.at(32 + 4, 48 + 3), 0);
}

// The mark takes no cell of its own: the seven characters of the string fill six cells, and the O
// after the mark lands in cell 2.
TEST_F(TextTest, HotStringUnderlinesTheMarkedLetter) {
    for (uint8_t pressed : {0, 1}) {
        fillScreen(11);
        drawHotString(10, 5, "  &OK  ", 0, pressed);
        const int p = pressed;
        const char cells[] = "  OK  ";
        for (int i = 0; i < 6; ++i) {
            for (int r = 0; r < 12; ++r) {
                for (int c = 0; c < 8; ++c) {
                    const int x = 8 * (10 + i) + c;
                    const int y = 60 + r;
                    // Pressed, the underline reaches one pixel into the next cell.
                    const bool underline = r == 10 + p && ((i == 2 && c >= p) || (i == 3 && p && c == 0));
                    const bool set = glyphBit(uint8_t(cells[i]), r - 2 - p, c - p) || underline;
                    ASSERT_EQ(host.at(x, y), set ? 0 : 11) << "pressed " << p << " cell " << i << " " << c << "," << r;
                }
            }
        }
        // Six cells, not seven.
        for (int y = 60; y < 72; ++y) EXPECT_EQ(host.at(8 * 16, y), 11);
    }

    // Several marks underline several letters.
    fillScreen(11);
    drawGlyph(0, 0, 'A', 2, 0);
    drawGlyph(1, 0, '0', 2, 0);
    // Two adjacent underlines of eight pixels form one line of 16 on row 10.
    fillRect(0, 10, 16, 1, 2);
    const auto expected = screen();
    fillScreen(11);
    drawHotString(0, 0, "&A&0", 2, 0);
    EXPECT_TRUE(screen() == expected);
}

TEST_F(TextTest, LampVariants) {
    // The knob as it must look on its light grey ground, written out here
    // rather than taken from the program's picture: black rim, white
    // highlight, body (7) and shadow (3), which the red and green looks
    // turn into 10 and 6, 12 and 7.
    const std::vector<std::string> knob = {
        "BBB0000BBB", "B00777700B", "B07FF7770B", "07FF777730", "07F7777730",
        "0777777730", "0777777730", "B07777730B", "B00333300B", "BBB0000BBB",
    };
    auto recoloured = [&](char body, char shadow) {
        std::vector<std::string> rows = knob;
        for (std::string& row : rows)
            for (char& c : row) c = c == '7' ? body : c == '3' ? shadow : c;
        return rows;
    };
    struct Case {
        uint8_t variant;
        char body, shadow;
    } cases[] = {{0, '7', '3'}, {1, 'A', '6'}, {2, 'C', '7'}, {9, 'C', '7'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.variant));
        fillScreen(5);
        hidePointer();
        drawLamp(20, 30, c.variant);
        EXPECT_TRUE(pointerShown()) << "the lamp shows the pointer after drawing";
        // With the ground around it: nothing drawn outside its 10 x 10.
        std::vector<std::string> around(12, std::string(12, '5'));
        const std::vector<std::string> lamp = recoloured(c.body, c.shadow);
        for (int r = 0; r < 10; ++r) around[std::size_t(r + 1)].replace(1, 10, lamp[std::size_t(r)]);
        EXPECT_TRUE(support::screenShowsPicture(19, 29, around));
    }
}

// Each number in a script is a character code less 32, times the scale, which starts at 1. In
// "#2B!!%%", '!' is 1 and '%' is 5, so at scale 2 from (100, 50) the box starts at (102, 52) and
// measures 10 by 10. Text rounds x down to a cell, 101 / 8 = 12, but keeps the pixel row: 51 is
// row 4 with offset 3.
TEST_F(TextTest, PictureScripts) {
    struct Case {
        const char* name;
        const char* script;
        // A plain function pointer, so the lambdas capture nothing and draw through the installed
        // host.
        void (*expected)();
    } cases[] = {
        {"scaled box", "#2B!!%%", [] { drawRect(102, 52, 10, 10, 4, PATTERN_SOLID); }},
        {"line", "L  ( ", [] { drawLine(100, 50, 108, 50, 4, PATTERN_SOLID); }},
        {"text at a pixel row", "T!!A0$L  ( ",
         [] {
             drawStringAt(12, 4, "A0", 4, 3);
             // Drawn only if '$' ends the text and the script goes on after it.
             drawLine(100, 50, 108, 50, 4, PATTERN_SOLID);
         }},
        {"unknown bytes skipped", "xB!!%%?", [] { drawRect(101, 51, 5, 5, 4, PATTERN_SOLID); }},
        {"scale 3", "#3L!!\"\"", [] { drawLine(103, 53, 106, 56, 4, PATTERN_SOLID); }},
        // Cut short: what is complete is drawn, nothing is read past the end.
        {"command cut short", "L  ( B!!", [] { drawLine(100, 50, 108, 50, 4, PATTERN_SOLID); }},
        {"text without its end", "T  A0", [] { drawStringAt(12, 4, "A0", 4, 2); }},
        {"scale without digit", "L  ( #", [] { drawLine(100, 50, 108, 50, 4, PATTERN_SOLID); }},
    };
    for (const auto& c : cases) {
        fillScreen(0);
        c.expected();
        const auto expected = screen();
        fillScreen(0);
        drawScript(100, 50, c.script, 4);
        EXPECT_TRUE(screen() == expected) << c.name;
        // Two blank screens would also compare equal, so something must have been drawn.
        EXPECT_FALSE(host.setPixels().empty()) << c.name;
    }
}

}  // namespace
