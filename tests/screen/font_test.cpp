// The font: the glyphs other code relies on, the row discipline of letters
// and digits, box-drawing joins, and the reader of the font's text form.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "screen/font/font_source.h"
#include "screen/text.h"

namespace {

uint8_t row(int code, int r) { return FONT_TABLE[code * 8 + r]; }

// A scratch file name of this process, so parallel runs do not collide.
std::string scratch(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Font, GlyphsFixedByTheDesign) {
    struct Case {
        int code;
        uint8_t rows[8];
    };
    const Case cases[] = {
        {0x41, {0x38, 0x38, 0x6C, 0x6C, 0xFE, 0xC6, 0xC6, 0x00}},
        {0x30, {0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x00}},
        {0x1F, {0x00, 0xFF, 0xFF, 0x7E, 0x3C, 0x18, 0x00, 0x00}},
        {0xFA, {0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}},
        // The tree and the status line draw lines from these.
        {0xB3, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
        {0xC4, {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
        {0xC0, {0x18, 0x18, 0x18, 0x18, 0x1F, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(row(c.code, r), c.rows[r]) << std::hex << "glyph 0x" << c.code << " row " << r;
}

// Capitals and digits stand on row 6; lower case shares that baseline and only
// descenders and the underscore reach row 7. A glyph drawn one row off breaks this.
TEST(Font, LettersAndDigitsKeepTheirRows) {
    std::string tall = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char c : tall) {
        EXPECT_NE(row(c, 0), 0) << c << " starts below row 0";
        EXPECT_NE(row(c, 6), 0) << c << " does not reach row 6";
        EXPECT_EQ(row(c, 7), 0) << c << " uses row 7";
    }
    const std::string descenders = "gjpqy_";
    for (char c = 'a'; c <= 'z'; ++c) {
        bool descends = descenders.find(c) != std::string::npos;
        EXPECT_EQ(row(c, 7) != 0, descends) << c;
        if (!descends) {
            EXPECT_NE(row(c, 6), 0) << c << " does not reach row 6";
        }
    }
    EXPECT_NE(row('_', 7), 0);
}

// Box-drawing glyphs placed side by side must join: at every cell edge a line
// leaves only where the single (row 4, columns 3-4) or double (rows 3 and 5,
// columns 1-2 and 5-6) lines run.
TEST(Font, BoxDrawingLinesMeetAtTheCellEdges) {
    const std::set<std::vector<int>> rowsAllowed = {{}, {4}, {3, 5}};
    const std::set<std::vector<int>> colsAllowed = {{}, {3, 4}, {1, 2, 5, 6}};
    for (int code = 0xB3; code <= 0xDA; ++code) {
        std::vector<int> left, right, top, bottom;
        for (int i = 0; i < 8; ++i) {
            if (row(code, i) & 0x80) left.push_back(i);
            if (row(code, i) & 0x01) right.push_back(i);
            if (row(code, 0) & (0x80 >> i)) top.push_back(i);
            if (row(code, 7) & (0x80 >> i)) bottom.push_back(i);
        }
        EXPECT_TRUE(rowsAllowed.count(left)) << std::hex << "0x" << code << " left edge";
        EXPECT_TRUE(rowsAllowed.count(right)) << std::hex << "0x" << code << " right edge";
        EXPECT_TRUE(colsAllowed.count(top)) << std::hex << "0x" << code << " top edge";
        EXPECT_TRUE(colsAllowed.count(bottom)) << std::hex << "0x" << code << " bottom edge";
        EXPECT_FALSE(left.empty() && right.empty() && top.empty() && bottom.empty()) << std::hex << code;
    }
}

TEST(FontSource, TheResourceIsTheTable) {
    std::string text = readFile(FONT_SOURCE_PATH);
    ASSERT_FALSE(text.empty());
    uint8_t table[fontsource::TABLE_SIZE];
    std::string error;
    ASSERT_TRUE(fontsource::parse(text, table, error)) << error;
    for (int i = 0; i < fontsource::TABLE_SIZE; ++i)
        ASSERT_EQ(table[i], FONT_TABLE[i]) << "byte " << i;
}

// A small well-formed font text: glyph c has its row r equal to (c + r) & 0xFF.
std::string syntheticFont(const std::string& eol = "\n") {
    std::string s = "; comment" + eol;
    for (int c = 0; c < 256; ++c) {
        char header[16];
        std::snprintf(header, sizeof header, "0x%02X g", c);
        s += eol + header + eol;
        for (int r = 0; r < 8; ++r) {
            int bits = (c + r) & 0xFF;
            for (int b = 7; b >= 0; --b) s += (bits >> b & 1) ? '#' : '.';
            s += eol;
        }
    }
    return s;
}

TEST(FontSource, ReadsRowsAsBitsLeftmostFirst) {
    for (const std::string eol : {"\n", "\r\n"}) {
        uint8_t table[fontsource::TABLE_SIZE];
        std::string error;
        ASSERT_TRUE(fontsource::parse(syntheticFont(eol), table, error)) << error;
        for (int c = 0; c < 256; ++c)
            for (int r = 0; r < 8; ++r) ASSERT_EQ(table[c * 8 + r], (c + r) & 0xFF) << c << " " << r;
    }
}

TEST(FontSource, RejectsMalformedText) {
    const std::string good = syntheticFont();
    // The text with line `offset` after glyph 0x41's header replaced (or removed).
    auto edit = [&](int offset, const std::string& line, bool remove = false) {
        std::string s = good;
        size_t at = s.find("\n0x41 g\n") + 1;
        for (int i = 0; i < offset; ++i) at = s.find('\n', at) + 1;
        size_t end = s.find('\n', at);
        return remove ? s.erase(at, end + 1 - at) : s.replace(at, end - at, line);
    };
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // part of the error
    };
    const Case cases[] = {
        {"short row", edit(8, "#....#."), "glyph 0x41 row 7"},
        {"long row", edit(3, "#....#..#"), "glyph 0x41 row 2"},
        {"foreign pixel", edit(2, "#..o..#."), "glyph 0x41 row 1"},
        {"missing row", edit(1, "", true), "glyph 0x41 row 7"},
        {"order", edit(0, "0x42 g"), "out of order"},
        {"missing glyph", good.substr(0, good.find("\n0xFF g")), "only 255 glyphs"},
        {"extra glyph", good + "\n0x00 g\n........\n........\n........\n........\n"
                                "........\n........\n........\n........\n",
         "more than 256"},
        {"truncated glyph", good.substr(0, good.size() - 10), "glyph 0xFF has only 7 rows"},
        {"stray text", edit(0, "A"), "header of glyph 0x41"},
        {"empty", "", "only 0 glyphs"},
    };
    for (const Case& c : cases) {
        uint8_t table[fontsource::TABLE_SIZE];
        std::string error;
        EXPECT_FALSE(fontsource::parse(c.text, table, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << c.what << ": " << error;
    }
}

// The build tool fails on a bad font and leaves no output to be mistaken for a table.
TEST(FontSource, GeneratorFailsTheBuildOnABadFont) {
    std::string bad = scratch("font_bad.txt");
    std::string out = scratch("font_table.cpp");
    std::remove(out.c_str());
    {
        std::ofstream f(bad, std::ios::binary);
        f << syntheticFont().substr(0, 4000);
    }
    std::string command = std::string("'") + FONTGEN_PATH + "' '" + bad + "' '" + out + "' 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(std::ifstream(out).good());

    std::string good = scratch("font_good.txt");
    {
        std::ofstream f(good, std::ios::binary);
        f << syntheticFont();
    }
    command = std::string("'") + FONTGEN_PATH + "' '" + good + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string generated = readFile(out);
    EXPECT_NE(generated.find("const uint8_t FONT_TABLE[2048]"), std::string::npos);
    EXPECT_NE(generated.find("0x41, 0x42, 0x43"), std::string::npos);  // glyph 0x41, rows 0 to 2
    std::remove(bad.c_str());
    std::remove(good.c_str());
    std::remove(out.c_str());
}

// The glyph sheet tool writes a PNG holding the whole 16 x 16 grid.
TEST(GlyphSheet, WritesAPngOfTheWholeFont) {
    std::string out = scratch("glyph_sheet.png");
    std::remove(out.c_str());
    std::string command = std::string("'") + GLYPH_SHEET_PATH + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string png = readFile(out);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    // 16 cells of 8 x 12 pixels, three times enlarged, fit in both directions.
    EXPECT_GE(be32(16), 16u * 8 * 3);
    EXPECT_GE(be32(20), 16u * 12 * 3);
    std::remove(out.c_str());
    std::string usage = std::string("'") + GLYPH_SHEET_PATH + "' 2>/dev/null";
    EXPECT_NE(std::system(usage.c_str()), 0);
}

}  // namespace
