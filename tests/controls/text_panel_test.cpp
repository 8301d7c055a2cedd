#include "controls/text_panel.h"

#include <string>

#include "fixture.h"

namespace {

using TextPanelTest = ControlsTest;

TEST_F(TextPanelTest, WrapsWholeWords) {
    struct Case {
        const char* name;
        const char* text;
        std::string line0, line1;  // the panel's first two lines, 20 cells each
        int cursorColumn, cursorLine;
    };
    const Case cases[] = {
        // A word that would end exactly at the right edge goes to the next line.
        {"edge", "12345678901234 abcde", "12345678901234      ", "abcde               ", 5, 1},
        {"fits", "12345678901234 abcd", "12345678901234 abcd ", "                    ", 19, 0},
        {"leading blanks", "            File :", "            File :  ", "                    ", 18,
         0},
        {"newline", "one\ntwo", "one                 ", "two                 ", 3, 1},
        // Blanks past the edge carry the cursor on; the next word wraps.
        {"trailing blanks", "abcdefghijklmnopq      x", "abcdefghijklmnopq   ",
         "x                   ", 1, 1},
        // A word as long as the panel starts a new line and runs past its edge.
        {"long word", "ab 12345678901234567890", "ab                  ", "12345678901234567890",
         20, 1},
    };
    int row = 1;
    for (const Case& c : cases) {
        TextPanel panel(10, uint8_t(row), 20, 2);
        panel.write(c.text, 0);
        EXPECT_EQ(support::screenText(10, row, 20), c.line0) << c.name;
        EXPECT_EQ(support::screenText(10, row + 1, 20), c.line1) << c.name;
        EXPECT_EQ(panel.cursorColumn, c.cursorColumn) << c.name;
        EXPECT_EQ(panel.cursorLine, c.cursorLine) << c.name;
        row += 3;
    }
}

TEST_F(TextPanelTest, GeometryCursorAndColour) {
    TextPanel panel(3, 4, 30, 6);
    EXPECT_EQ(panel.x, 24);
    EXPECT_EQ(panel.y, 48);
    EXPECT_EQ(panel.width, 240);
    EXPECT_EQ(panel.height, 72);
    panel.write("Size", 0x1A);  // low four bits only
    EXPECT_GT(support::countPixels(24, 48, 32, 12, 10), 0);
    EXPECT_EQ(support::countPixels(24, 48, 32, 12, 0), 0);
    panel.write(" : ", 0);
    EXPECT_EQ(panel.cursorColumn, 7);
    panel.writeLine("x\n", 0);  // a text ending in a line break leaves an empty line
    EXPECT_EQ(panel.cursorColumn, 0);
    EXPECT_EQ(panel.cursorLine, 2);
    // Control characters are glyphs too: 4 is the diamond.
    panel.write("\x04", 0);
    EXPECT_EQ(support::screenChar(3, 6), '\x04');
    // Nothing is cleared: the background shows between the letters.
    EXPECT_EQ(px(24, 48), 11);
}

TEST_F(TextPanelTest, TextBeyondTheScreenIsNotDrawnOutsideIt) {
    TextPanel panel(70, 38, 10, 2);
    panel.write("abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz more lines below", 0);
    EXPECT_EQ(support::screenText(70, 39, 10), "abcdefghij");
    EXPECT_GE(panel.cursorLine, 3);
}

}  // namespace
