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
        // A word as long as the panel starts a new line and is broken before
        // its last column.
        {"long word", "ab 12345678901234567890", "ab                  ", "1234567890123456789 ",
         1, 2},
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

TEST_F(TextPanelTest, NothingIsDrawnOutsideThePanel) {
    // What a long text leaves out: nothing below or right of the panel,
    // here or at the screen's edge. The screen around the panels is checked
    // whole, and so is the count of lines, which never wraps round to the
    // panel's top.
    struct Case {
        const char* name;
        int column, row, columns, rows;
        std::string text;
        std::string lastLine;  // the panel's last row as shown
    };
    std::string longWord(300, 'w');
    std::string manyLines;
    for (int i = 0; i < 300; ++i) manyLines += "line " + std::to_string(i) + "\n";
    const Case cases[] = {
        {"words", 10, 5, 10, 2, "abcdefghi abcdefghi abcdefghi more", "abcdefghi "},
        {"one long word", 10, 5, 10, 2, longWord, "wwwwwwwww "},
        {"300 lines", 10, 5, 10, 2, manyLines, "line 1    "},
        {"at the screen's corner", 70, 38, 10, 2, "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz more lines below",
         "jklmnopqr "},
    };
    for (const Case& c : cases) {
        fillRect(0, 0, 640, 480, 11);
        TextPanel panel(uint8_t(c.column), uint8_t(c.row), uint8_t(c.columns), uint8_t(c.rows));
        panel.write(c.text.c_str(), 0);
        panel.writeLine("tail", 0);
        const int inside = support::countPixels(8 * c.column, 12 * c.row, 8 * c.columns, 12 * c.rows, 0);
        EXPECT_EQ(support::countPixels(0, 0, 640, 480, 0), inside) << c.name;
        EXPECT_EQ(support::screenText(c.column, c.row + c.rows - 1, c.columns), c.lastLine) << c.name;
        if (c.text == manyLines) {
            EXPECT_EQ(panel.cursorLine, 255);
        }
    }
}

TEST_F(TextPanelTest, AWordWiderThanThePanelIsBrokenAtItsEdge) {
    // The panel's last column takes no wrapped word, a broken one neither.
    TextPanel panel(10, 1, 10, 4);
    panel.write("ab 123456789123456789123456 cd", 0);
    EXPECT_EQ(support::screenText(10, 1, 10), "ab        ");
    EXPECT_EQ(support::screenText(10, 2, 10), "123456789 ");
    EXPECT_EQ(support::screenText(10, 3, 10), "123456789 ");
    EXPECT_EQ(support::screenText(10, 4, 10), "123456 cd ");
    EXPECT_TRUE(TextPanel::layout("1234567890", 10).overflows);
    EXPECT_FALSE(TextPanel::layout("123456789 123", 10).overflows);
}

TEST_F(TextPanelTest, WriteCutShowsWhatFitsOnItsRowAndMovesOn) {
    TextPanel panel(10, 1, 10, 3);
    panel.writeLine("name", 0);
    panel.writeCut("a comment far longer than the panel\nsecond line", 0);
    panel.write("next", 0);
    EXPECT_EQ(support::screenText(10, 2, 10), "a comment ");
    EXPECT_EQ(support::screenText(10, 3, 10), "next      ");
    EXPECT_EQ(support::countPixels(80 + 80, 0, 640 - 160, 480, 0), 0);
}

}  // namespace
