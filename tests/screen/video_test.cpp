/*
 * The tests draw through the video layer into an in-memory host's frame buffer and read the pixels
 * back, one byte a pixel. The fixture installs the host before it enters graphics mode, and takes
 * it out again after the test. Most tests fill the screen with a known colour first, so a stray
 * pixel shows up as well as a missing one. Raster mode is state outside the fixture, so a test
 * that switches to XOR affects later drawing until it is switched back. Saved areas go back with
 * the same rectangle they were saved with, nested ones in reverse order.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "test_host.h"

namespace {

using screentest::Points;

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHost(&host);
        enterGraphicsMode();
    }
    void TearDown() override {
        // The raster mode does not belong to the fixture object, so a test that ends early in XOR
        // would otherwise pass it on to the next one.
        setRasterOp(RASTER_REPLACE);
        platform::setHost(nullptr);
    }
    // Expected points in the order the frame buffer is scanned.
    static Points scanOrder(Points p) {
        // Swaps each pair so that y is compared before x, the order in which setPixels reads the
        // screen. A line walked from (8, 10) up to (9, 0) therefore sorts with (9, 0) first.
        std::sort(p.begin(), p.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        return p;
    }
    // Writes the bytes directly, so the raster mode in force has no effect on the background.
    void fillScreen(uint8_t colour) { std::memset(host.frameBuffer(), colour, platform::kFrameBytes); }
    std::vector<uint8_t> screen() {
        return std::vector<uint8_t>(host.frameBuffer(), host.frameBuffer() + platform::kFrameBytes);
    }

    screentest::TestHost host;
};

TEST_F(VideoTest, EnteringAndLeavingGraphicsMode) {
    EXPECT_TRUE(host.graphicsMode());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(host.palette()[i].red, PALETTE[i][0]);
        EXPECT_EQ(host.palette()[i].green, PALETTE[i][1]);
        EXPECT_EQ(host.palette()[i].blue, PALETTE[i][2]);
    }
    // Literal values as well as the table: the loop above would still pass if PALETTE itself were
    // changed by mistake.
    EXPECT_EQ(host.palette()[6].red, 33);
    EXPECT_EQ(host.palette()[12].green, 48);
    restoreVideoMode();
    EXPECT_FALSE(host.graphicsMode());

    // Entered again (after the shell): the screen starts black.
    host.at(3, 3) = 9;
    enterGraphicsMode();
    EXPECT_EQ(host.at(3, 3), 0);
    EXPECT_EQ(rasterOp(), RASTER_REPLACE);
}

// The expected points may stand in the order of the walk, since the test sorts them before
// comparing. An empty list means that the line must leave the screen untouched.
struct LineCase {
    const char* name;
    int16_t x1, y1, x2, y2;
    uint16_t pattern;
    Points expected;
};

TEST_F(VideoTest, LinesSetTheWalkedPoints) {
    // The remaining count includes the point being drawn. Ten points start at 10, which is even,
    // so x = 0 is skipped and x = 9, with 1 left, is drawn; nine points start at 9, so x = 0 is
    // drawn. The line from (0, 0) to (-2, 10) is steep with x decreasing: its walk starts at x =
    // -2 and stops one short of 0, at -1, so it stays off screen. The last case spans 60000
    // columns, more than an int16_t difference can hold.
    const LineCase cases[] = {
        {"minor axis falls short", 0, 0, 3, 1, PATTERN_SOLID, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"single point", 7, 7, 7, 7, PATTERN_SOLID, {{7, 7}}},
        // Pattern 1 draws odd remaining counts, so these show the walk's start.
        {"leftwards from the first point", 9, 5, 0, 5, PATTERN_DOTTED, {{8, 5}, {6, 5}, {4, 5}, {2, 5}, {0, 5}}},
        {"upwards from the first point", 5, 9, 5, 0, PATTERN_DOTTED, {{5, 8}, {5, 6}, {5, 4}, {5, 2}, {5, 0}}},
        {"ten points dotted", 0, 0, 9, 0, PATTERN_DOTTED, {{1, 0}, {3, 0}, {5, 0}, {7, 0}, {9, 0}}},
        {"nine points dotted", 0, 0, 8, 0, PATTERN_DOTTED, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}}},
        // Steep with x decreasing: walked from the far end with x increasing,
        // so it ends one pixel short of the first point.
        {"steep walked from the end", 10, 0, 8, 10, PATTERN_SOLID,
         {{8, 10}, {8, 9}, {8, 8}, {8, 7}, {8, 6}, {8, 5}, {9, 4}, {9, 3}, {9, 2}, {9, 1}, {9, 0}}},
        {"x never reaches the screen", 0, 0, -2, 10, PATTERN_SOLID, {}},
        {"partly left of the screen", -3, 2, 3, 2, PATTERN_SOLID, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {"partly right of the screen", 636, 0, 643, 0, PATTERN_SOLID, {{636, 0}, {637, 0}, {638, 0}, {639, 0}}},
        {"partly below the screen", 0, 477, 0, 482, PATTERN_SOLID, {{0, 477}, {0, 478}, {0, 479}}},
        {"far off screen", -30000, -30000, 30000, -30000, PATTERN_SOLID, {}},
    };
    for (const LineCase& c : cases) {
        fillScreen(0);
        drawLine(c.x1, c.y1, c.x2, c.y2, 0xF4, c.pattern);  // upper colour bits ignored
        // Comparing the whole screen catches extra points as well as missing ones; the loop after
        // it checks that only the low four bits, 4 of 0xF4, became the colour.
        EXPECT_EQ(host.setPixels(), scanOrder(c.expected)) << c.name;
        for (auto [x, y] : c.expected) EXPECT_EQ(host.at(x, y), 4) << c.name;
    }
}

TEST_F(VideoTest, RectangleOutlineInXorMode) {
    fillScreen(5);
    const auto before = screen();
    setRasterOp(RASTER_XOR);
    // The box covers x 10 to 15 and y 10 to 13. An edge pixel becomes 5 ^ 3 = 6, and a corner,
    // drawn twice, 5 ^ 3 ^ 3 = 5.
    drawRect(10, 10, 6, 4, 3, PATTERN_SOLID);
    // Two lines pass through every corner, so the corners come back.
    for (auto [x, y] : Points{{10, 10}, {15, 10}, {10, 13}, {15, 13}}) EXPECT_EQ(host.at(x, y), 5);
    for (int x = 11; x <= 14; ++x) {
        EXPECT_EQ(host.at(x, 10), 6);
        EXPECT_EQ(host.at(x, 13), 6);
    }
    EXPECT_EQ(host.at(10, 11), 6);
    EXPECT_EQ(host.at(15, 12), 6);
    EXPECT_EQ(host.at(12, 11), 5);
    EXPECT_EQ(host.at(16, 10), 5);
    // The same outline in XOR a second time cancels the first, which is what lets a mark be
    // removed without saving what was under it.
    drawRect(10, 10, 6, 4, 3, PATTERN_SOLID);
    EXPECT_EQ(screen(), before);

    setRasterOp(RASTER_REPLACE);
    // In replace mode the double drawing at the corners does no harm: they hold 3 like the edges.
    drawRect(10, 10, 6, 4, 3, PATTERN_SOLID);
    EXPECT_EQ(host.at(10, 10), 3);
    EXPECT_EQ(host.at(15, 13), 3);
    EXPECT_EQ(host.at(12, 11), 5);
}

TEST_F(VideoTest, FillRectTouchesOnlyItsPixels) {
    struct Case {
        int16_t x, y, w, h;
        int firstX, lastX;
    } cases[] = {
        {2, 0, 3, 1, 2, 4},    // inside one byte
        {4, 0, 8, 1, 4, 11},   // two partial bytes
        {3, 2, 30, 2, 3, 32},  // partial, whole and partial bytes
        {632, 478, 8, 2, 632, 639},
    };
    for (const Case& c : cases) {
        fillScreen(0);
        // Only the low four bits of the colour count, so 0x19 must arrive as 9.
        fillRect(c.x, c.y, c.w, c.h, 0x19);
        Points expected;
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.firstX; x <= c.lastX; ++x) expected.emplace_back(x, y);
        EXPECT_EQ(host.setPixels(), expected) << c.x << "," << c.w;
        EXPECT_EQ(host.at(c.x, c.y), 9);
    }

    fillScreen(0);
    // A cell is 8 pixels wide and 12 high: column 2, row 1, 3 by 2 cells gives x 16 to 39 and y 12
    // to 35.
    fillCells(2, 1, 3, 2, 7);
    Points expected;
    for (int y = 12; y < 36; ++y)
        for (int x = 16; x < 40; ++x) expected.emplace_back(x, y);
    EXPECT_EQ(host.setPixels(), expected);

    setRasterOp(RASTER_XOR);
    // 7 ^ 5 = 2 inside the four pixels; x = 20 is the first one past them and keeps 7.
    fillRect(16, 12, 4, 1, 5);
    EXPECT_EQ(host.at(16, 12), 2);
    EXPECT_EQ(host.at(20, 12), 7);
}

TEST_F(VideoTest, PictureWithAndWithoutColourMap) {
    // Width, height, then one byte a pixel row by row: the rows are 1 2 0 and 3 0 15.
    const uint8_t picture[2 + 6] = {3, 2, 1, 2, 0, 3, 0, 15};
    uint8_t map[16];
    for (int i = 0; i < 16; ++i) map[i] = uint8_t(i);
    // Colour 0 is the only one remapped, so both zero pixels must turn into 9 while the 3 stays as
    // it is.
    map[0] = 9;
    fillScreen(4);
    putPicture(100, 50, picture, nullptr);
    EXPECT_EQ(host.at(100, 50), 1);
    EXPECT_EQ(host.at(102, 50), 0);  // no transparent colour
    EXPECT_EQ(host.at(102, 51), 15);
    EXPECT_EQ(host.at(103, 50), 4);
    EXPECT_EQ(host.at(100, 52), 4);
    putPicture(100, 50, picture, map);
    EXPECT_EQ(host.at(102, 50), 9);
    EXPECT_EQ(host.at(101, 51), 9);
    EXPECT_EQ(host.at(100, 51), 3);
}

// A run is a count from 2 to 127 and the byte to repeat. A literal is 256 minus its length, then
// the bytes themselves: 0xFD leads three bytes, and 0xB0 (176) leads eighty. A run of 200 has to
// be split into 127 and 73.
TEST_F(VideoTest, RowEncoding) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        std::vector<uint8_t> code;
    };
    std::vector<uint8_t> alternating(80);
    for (int i = 0; i < 80; ++i) alternating[i] = i % 2 ? 0x55 : 0xAA;
    std::vector<uint8_t> alternatingCode(1 + alternating.size(), 0xB0);
    std::copy(alternating.begin(), alternating.end(), alternatingCode.begin() + 1);
    std::vector<uint8_t> long200(200, 7);
    const Case cases[] = {
        {"80 equal bytes", std::vector<uint8_t>(80, 0x3C), {0x50, 0x3C}},
        {"80 alternating bytes", alternating, alternatingCode},
        {"a b b b", {0xA, 0xB, 0xB, 0xB}, {0xFF, 0xA, 0x03, 0xB}},
        {"single byte", {0xA}, {0xFF, 0xA}},
        {"last byte joins the literal", {1, 2, 3}, {0xFD, 1, 2, 3}},
        {"pair after a literal", {1, 2, 2}, {0xFF, 1, 0x02, 2}},
        {"runs stop at 127", long200, {127, 7, 73, 7}},
    };
    for (const Case& c : cases) {
        // Room for more than any of these codes needs; the returned length then cuts off the
        // filler before the comparison.
        std::vector<uint8_t> out(c.row.size() * 2 + 4, 0xEE);
        const int n = encodeAreaRow(c.row.data(), int(c.row.size()), out.data());
        out.resize(std::size_t(n));
        EXPECT_EQ(out, c.code) << c.name;
    }

    // The costliest row: a literal byte before every pair.
    std::vector<uint8_t> worst;
    // Each three bytes cost four: two for the literal and two for the pair. The 80 bytes hold 26
    // such triples (104 bytes of code) and a last literal of two bytes (3 more), 107 in all
    // against a limit of 108.
    for (int i = 0; worst.size() < 80; ++i) worst.insert(worst.end(), {uint8_t(i), uint8_t(i + 100), uint8_t(i + 100)});
    worst.resize(80);
    std::vector<uint8_t> out(200, 0);
    EXPECT_LE(encodeAreaRow(worst.data(), 80, out.data()), 80 * 4 / 3 + 2);
}

TEST_F(VideoTest, SavedAreaHoldsPlanesInOrder) {
    // Colour 1 is plane 0 only: the block is plane 0's row, then planes 1 to 3.
    fillRect(0, 0, 640, 1, 1);
    AreaHandle area = saveArea(0, 0, 640, 1);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area, AREA_NOT_SAVED);
    // 640 pixels are 80 bytes a plane, so each plane's row is a single run: 0x50 times 0xFF for
    // plane 0, 0x50 times zero for the others.
    const uint8_t expected[] = {0x50, 0xFF, 0x50, 0x00, 0x50, 0x00, 0x50, 0x00};
    EXPECT_EQ(std::memcmp(area, expected, sizeof expected), 0);
    restoreArea(0, 0, 640, 1, area);

    // Pixel x is bit 7 - x mod 8: colour 8 at x = 1 sets bit 6 in plane 3.
    fillScreen(0);
    host.at(1, 0) = 8;
    area = saveArea(0, 0, 8, 1);
    // A row of one byte cannot be a run, so each plane is the literal mark 0xFF and its byte.
    const uint8_t single[] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x40};
    EXPECT_EQ(std::memcmp(area, single, sizeof single), 0);
    restoreArea(0, 0, 8, 1, area);
}

// Columns widen to byte borders, rows do not. A save at x = 6, 4 wide, covers pixels 6 to 9, which
// lie in two bytes, so columns 0 to 15 come back.
TEST_F(VideoTest, SaveIsWidenedToWholeBytes) {
    struct Case {
        int16_t x, y, w, h;
        int restoredFrom, restoredTo;  // pixel columns that come back
    } cases[] = {
        {5, 5, 3, 3, 0, 7},   // one byte per row
        {6, 5, 4, 3, 0, 15},  // two bytes per row
        {8, 5, 8, 3, 8, 15},  // exactly one byte
        {0, 5, 1, 3, 0, 7},
    };
    for (const Case& c : cases) {
        fillScreen(6);
        AreaHandle area = saveArea(c.x, c.y, c.w, c.h);
        // Overwrites more than any of the widened areas, so the edge of what comes back is visible
        // on all sides that lie inside the screen.
        fillRect(0, 0, 32, 20, 2);
        restoreArea(c.x, c.y, c.w, c.h, area);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool restored = y >= c.y && y < c.y + c.h && x >= c.restoredFrom && x <= c.restoredTo;
                ASSERT_EQ(host.at(x, y), restored ? 6 : 2) << c.x << "," << c.w << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(VideoTest, FailedSaveRestoresBlackRectangle) {
    fillScreen(9);
    failNextAreaSave();
    AreaHandle area = saveArea(5, 5, 3, 3);
    // The mark for a failed save is not null, so a null check alone would not recognise it.
    EXPECT_EQ(area, AREA_NOT_SAVED);
    EXPECT_NE(area, nullptr);
    setRasterOp(RASTER_XOR);  // black even if a caller forgot replace mode
    // XOR with black would leave the 9s unchanged. The black rectangle is exactly the 3 by 3 asked
    // for, not widened to bytes as a real restore is.
    restoreArea(5, 5, 3, 3, area);
    setRasterOp(RASTER_REPLACE);
    Points black;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (host.at(x, y) == 0) black.emplace_back(x, y);
    EXPECT_EQ(black, (Points{{5, 5}, {6, 5}, {7, 5}, {5, 6}, {6, 6}, {7, 6}, {5, 7}, {6, 7}, {7, 7}}));

    // Only the next save fails.
    area = saveArea(5, 5, 3, 3);
    EXPECT_NE(area, AREA_NOT_SAVED);
    restoreArea(5, 5, 3, 3, area);
}

TEST_F(VideoTest, NestedSavesRestoreTheScreenByteForByte) {
    // A fixed seed makes each run use the same picture. Stretches of 37 equal pixels, broken at
    // random, give the encoder both runs and literals.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < platform::kFrameBytes; ++i)
        host.frameBuffer()[i] = uint8_t(random() % 3 == 0 ? random() % 16 : (i / 37) % 16);
    const auto original = screen();

    struct Rect {
        int16_t x, y, w, h;
    } rects[] = {{0, 0, 640, 480}, {13, 7, 301, 200}, {632, 470, 8, 10}, {3, 479, 637, 1}, {100, 100, 1, 1}};
    // Entry i of both lists belongs to rects[i]: the handle, and the screen just before that save.
    std::vector<AreaHandle> saved;
    std::vector<std::vector<uint8_t>> before;
    for (const Rect& r : rects) {
        before.push_back(screen());
        saved.push_back(saveArea(r.x, r.y, r.w, r.h));
        ASSERT_NE(saved.back(), AREA_NOT_SAVED);
        fillRect(r.x, r.y, r.w, r.h, uint8_t(saved.size()));
        drawLine(r.x, r.y, int16_t(r.x + r.w - 1), int16_t(r.y + r.h - 1), 15, PATTERN_SOLID);
    }
    // Popups go away in the reverse order of their creation.
    for (int i = int(saved.size()) - 1; i >= 0; --i) {
        // Each area was saved with the earlier popups already drawn. Put back first, the full
        // screen would later be overdrawn by pieces of those popups when the smaller areas
        // followed.
        const Rect& r = rects[i];
        restoreArea(r.x, r.y, r.w, r.h, saved[std::size_t(i)]);
        EXPECT_TRUE(screen() == before[std::size_t(i)]) << "after restoring area " << i;
    }
    EXPECT_TRUE(screen() == original);
}

}  // namespace
