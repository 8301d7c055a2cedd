// Drawing that reaches past the edges of the screen: whatever lies beyond an
// edge is dropped, nothing lands outside the frame buffer and nothing wraps
// onto the next or the previous row. Every case checks the whole frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "screen/text.h"
#include "screen/video.h"
#include "test_host.h"

// The frame buffer is the one array of exactly kFrameBytes this program
// allocates with new[]: each such block gets guard bands of a known byte on
// both sides, so that a write just outside the frame is seen, with or
// without the sanitizers.
namespace {

// The frame has one byte per pixel, so a stray write up to 64 rows outside it lands in a band.
constexpr std::size_t kGuardBytes = 64 * platform::kScreenWidth;  // 64 rows either side
constexpr uint8_t kGuardByte = 0xA5;  // no colour index: drawing writes 0..15
// Each entry points at the frame inside its block, not at the block's start, and null marks a free
// slot. A plain zeroed array is ready before any constructor runs and needs no allocation of its
// own.
void* guardedBlocks[8] = {};

bool isGuarded(void* p) {
    for (void*& g : guardedBlocks)
        if (g == p) return true;
    return false;
}

// Sizes other than the frame's, and a frame requested while all eight slots are taken, get an
// ordinary block without guards. Failure is returned as null, and the operators below decide
// whether that throws.
void* allocateArray(std::size_t size) {
    if (size == platform::kFrameBytes) {
        for (void*& g : guardedBlocks) {
            if (g) continue;
            // The block is laid out as guard, frame, guard. The frame part stays uninitialised, as
            // new[] leaves it for bytes.
            auto* block = static_cast<uint8_t*>(std::malloc(size + 2 * kGuardBytes));
            if (!block) return nullptr;
            std::memset(block, kGuardByte, kGuardBytes);
            std::memset(block + kGuardBytes + size, kGuardByte, kGuardBytes);
            g = block + kGuardBytes;
            return g;
        }
    }
    // malloc(0) may return null, which would look like a failure, so an empty array takes one
    // byte.
    return std::malloc(size ? size : 1);
}

// A guarded pointer lies kGuardBytes inside its malloc block, so it has to be moved back before
// free. Clearing the slot lets a later frame use it.
void freeArray(void* p) {
    if (!p) return;
    for (void*& g : guardedBlocks) {
        if (g == p) {
            g = nullptr;
            std::free(static_cast<uint8_t*>(p) - kGuardBytes);
            return;
        }
    }
    std::free(p);
}

}  // namespace

// These replace the array operators for the whole program, which is how the host's own allocation
// gets its guards. The throwing form must not return null.
void* operator new[](std::size_t size) {
    void* p = allocateArray(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateArray(size); }
// Every array delete form replaced here goes through freeArray, because passing a guarded pointer
// straight to free would be invalid.
void operator delete[](void* p) noexcept { freeArray(p); }
void operator delete[](void* p, std::size_t) noexcept { freeArray(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { freeArray(p); }

namespace {

using Frame = std::vector<uint8_t>;
constexpr int W = platform::kScreenWidth;
constexpr int H = platform::kScreenHeight;
constexpr uint8_t kBackground = 5;  // used by none of the shapes drawn here

// Each test draws on the host's frame and compares it with an expected frame built apart from it,
// either by plain pixel loops or by moving a shape recorded in the middle of the screen.
// Off-screen pixels are dropped from the expected frame by set() alone.
class EdgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The guard functions read and write outside the frame, which is valid only if the buffer
        // came from allocateArray with its bands.
        ASSERT_TRUE(isGuarded(host.frameBuffer()));
        platform::setHost(&host);
        enterGraphicsMode();
        clear();
    }
    void TearDown() override {
        // The raster operation outlasts a single drawing call, so it is put back before the next
        // test.
        setRasterOp(RASTER_REPLACE);
        platform::setHost(nullptr);
    }

    // A clear screen, and the guard bands whole again, so that each case
    // reports only what it wrote.
    void clear() {
        uint8_t* frame = host.frameBuffer();
        std::memset(frame, kBackground, platform::kFrameBytes);
        std::memset(frame - kGuardBytes, kGuardByte, kGuardBytes);
        std::memset(frame + platform::kFrameBytes, kGuardByte, kGuardBytes);
    }
    Frame screen() const { return Frame(host.frameBuffer(), host.frameBuffer() + platform::kFrameBytes); }
    static Frame blank() { return Frame(platform::kFrameBytes, kBackground); }
    // Checks x and y separately, because the index alone would hide a wrap: on a 640 pixel row, x
    // 640 in row 100 is the same byte as x 0 in row 101.
    static void set(Frame& f, int x, int y, uint8_t colour) {
        if (x >= 0 && x < W && y >= 0 && y < H) f[std::size_t(y) * W + std::size_t(x)] = colour;
    }

    // The guard bands, as the first byte that changed on each side.
    std::string guardDamage() const {
        const uint8_t* frame = host.frameBuffer();
        std::string out;
        // Scans from the outer end inwards, so the report names the farthest changed byte. A
        // distance of 1 is the byte directly before the frame.
        for (std::size_t i = kGuardBytes; i > 0; --i) {
            // The index is made signed before it is negated; an unsigned one would wrap to a huge
            // value.
            if (frame[-std::ptrdiff_t(i)] != kGuardByte) {
                out += "written " + std::to_string(i) + " bytes before the frame; ";
                break;
            }
        }
        // Also scans from the outer end, but here 0 means the byte directly after the last pixel.
        for (std::size_t i = kGuardBytes; i > 0; --i) {
            if (frame[platform::kFrameBytes + i - 1] != kGuardByte) {
                out += "written " + std::to_string(i - 1) + " bytes after the frame; ";
                break;
            }
        }
        return out;
    }

    // Compares the whole frame and names the first pixel that differs.
    void expectFrame(const Frame& expected, const std::string& what) {
        EXPECT_EQ(guardDamage(), "") << what;
        const Frame actual = screen();
        int differing = 0;
        std::string first;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            if (actual[i] == expected[i]) continue;
            // Every difference is counted, but only the first is described. Index 64005 on a 640
            // pixel row reads as 5,100.
            if (differing++ == 0)
                first = std::to_string(i % W) + "," + std::to_string(i / W) + " is " + std::to_string(actual[i]) +
                        ", expected " + std::to_string(expected[i]);
        }
        EXPECT_EQ(differing, 0) << what << ": first at " << first;
    }

    // What a drawing changes on a clear screen, relative to (x0, y0).
    std::map<std::pair<int, int>, uint8_t> shapeAt(int x0, int y0, const std::function<void()>& draw) {
        // A pixel drawn in the background colour cannot be told from an untouched one, so shapes
        // must avoid kBackground. The drawing has to fit wholly on the screen at this place, or
        // the recorded shape would itself be cut.
        clear();
        draw();
        std::map<std::pair<int, int>, uint8_t> shape;
        const Frame f = screen();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (f[std::size_t(y) * W + x] != kBackground) shape[{x - x0, y - y0}] = f[std::size_t(y) * W + x];
        clear();
        return shape;
    }
    // Replays a recorded shape at a new place, where set() drops what falls outside; that gives
    // the expected cut.
    static Frame moved(const std::map<std::pair<int, int>, uint8_t>& shape, int x0, int y0) {
        Frame f = blank();
        for (const auto& [at, colour] : shape) set(f, x0 + at.first, y0 + at.second, colour);
        return f;
    }

    screentest::TestHost host;
};

// Places that put a shape of about w x h pixels partly or wholly past each
// edge and corner, just past and far past.
struct Place {
    const char* name;
    int x, y;
};
// For a width of 37, -w / 2 is -18 and leaves 19 columns visible, 1 - w is -36 and leaves one, and
// -w leaves none. The place one row down at -w catches wrapping, since x -37 in row 1 would
// otherwise land at the end of row 0. The far places still fit in int16_t.
std::vector<Place> placesFor(int w, int h) {
    return {
        {"partly left", -w / 2, 100},
        {"partly right", W - w / 2, 100},
        {"partly above", 100, -h / 2},
        {"partly below", 100, H - h / 2},
        {"partly over the top left corner", -w / 2, -h / 2},
        {"partly over the top right corner", W - w / 2, -h / 2},
        {"partly over the bottom left corner", -w / 2, H - h / 2},
        {"partly over the bottom right corner", W - w / 2, H - h / 2},
        {"one pixel on at the left", 1 - w, 200},
        {"one pixel on at the right", W - 1, 200},
        {"one pixel on at the top", 200, 1 - h},
        {"one pixel on at the bottom", 200, H - 1},
        {"just left", -w, 100},
        {"just right", W, 100},
        {"just above", 100, -h},
        {"just below", 100, H},
        {"left and one row down", -w, 1},
        {"far left", -3000, 100},
        {"far right", 3000, 100},
        {"far above", 100, -3000},
        {"far below", 100, 3000},
    };
}

TEST_F(EdgesTest, FillsAreCutAtTheEdges) {
    struct Size {
        int w, h;
    };
    std::vector<std::pair<Place, Size>> cases;
    for (const Place& p : placesFor(37, 21)) cases.push_back({p, {37, 21}});
    cases.push_back({{"wider and taller than the screen", -100, -50}, {W + 300, H + 200}});
    // The last row is drawn from x -8 to 647, so the eight pixels past the right edge would land
    // in the rear guard band if they were not cut.
    cases.push_back({{"a full row from past the left", -8, 479}, {W + 16, 1}});
    cases.push_back({{"a full column from above", 639, -8}, {1, H + 16}});
    cases.push_back({{"the whole screen", 0, 0}, {W, H}});

    // XOR also reveals a pixel written twice, which would return to the background; replacing
    // cannot show that. One write turns 5 into 5 ^ 3 = 6.
    for (uint8_t op : {RASTER_REPLACE, RASTER_XOR}) {
        for (const auto& [place, size] : cases) {
            clear();
            setRasterOp(op);
            fillRect(int16_t(place.x), int16_t(place.y), int16_t(size.w), int16_t(size.h), 3);
            setRasterOp(RASTER_REPLACE);
            Frame expected = blank();
            for (int y = place.y; y < place.y + size.h; ++y)
                for (int x = place.x; x < place.x + size.w; ++x)
                    set(expected, x, y, op == RASTER_XOR ? uint8_t(kBackground ^ 3) : uint8_t(3));
            expectFrame(expected, std::string(place.name) + (op == RASTER_XOR ? " (xor)" : ""));
        }
    }

    // Cells past the last column and row.
    clear();
    // A cell is 8 by 12 pixels, so this block starts at 624,456 and only two of its five columns
    // and rows fit.
    fillCells(78, 38, 5, 5, 3);
    Frame expected = blank();
    for (int y = 38 * 12; y < H; ++y)
        for (int x = 78 * 8; x < W; ++x) set(expected, x, y, 3);
    expectFrame(expected, "cells past the corner");
    clear();
    // Column 80 and row 40 are the first ones outside the screen, so neither fill may change a
    // pixel.
    fillCells(80, 0, 4, 40, 3);
    fillCells(0, 40, 80, 4, 3);
    expectFrame(blank(), "cells wholly past the right and the bottom");
}

TEST_F(EdgesTest, RectangleOutlinesAreCutAtTheEdges) {
    struct Case {
        Place place;
        int w, h;
    };
    std::vector<Case> cases;
    for (const Place& p : placesFor(37, 21)) cases.push_back({p, 37, 21});
    cases.push_back({{"the screen's own border", 0, 0}, W, H});
    // All four sides lie just outside, at -1 and at W or H, so the expected frame stays blank.
    cases.push_back({{"one pixel around the screen", -1, -1}, W + 2, H + 2});
    // The top at -5 and the bottom at H + 4 are off the screen, leaving only the columns at x 10
    // and 39.
    cases.push_back({{"sides only", 10, -5}, 30, H + 10});

    for (const Case& c : cases) {
        clear();
        drawRect(int16_t(c.place.x), int16_t(c.place.y), int16_t(c.w), int16_t(c.h), 3, PATTERN_SOLID);
        Frame expected = blank();
        // The far sides are inclusive: a width of 37 from x 0 ends at 36.
        const int right = c.place.x + c.w - 1;
        const int bottom = c.place.y + c.h - 1;
        for (int x = c.place.x; x <= right; ++x) {
            set(expected, x, c.place.y, 3);
            set(expected, x, bottom, 3);
        }
        for (int y = c.place.y; y <= bottom; ++y) {
            set(expected, c.place.x, y, 3);
            set(expected, right, y, 3);
        }
        expectFrame(expected, c.place.name);
    }
}

TEST_F(EdgesTest, PicturesAreCutAtTheEdges) {
    // 7 x 5, every pixel written, black ones too.
    uint8_t picture[2 + 35] = {7, 5};
    // Every fifth pixel is black, and a value equal to the background becomes 14: pixel 21 would
    // be 21 % 16 = 5. The first two bytes hold the width and height.
    for (int i = 0; i < 35; ++i) picture[2 + i] = uint8_t(i % 5 == 0 ? 0 : i % 16 == kBackground ? 14 : i % 16);
    uint8_t map[16];
    // Reverses the colours, except that entry 10 would give the background's 5 and gets 1 instead.
    for (int i = 0; i < 16; ++i) map[i] = uint8_t(15 - i == kBackground ? 1 : 15 - i);

    struct Drawing {
        const char* name;
        int w, h;
        std::function<void(int16_t, int16_t)> draw;
    } drawings[] = {
        {"picture", 7, 5, [&](int16_t x, int16_t y) { putPicture(x, y, picture, nullptr); }},
        {"mapped picture", 7, 5, [&](int16_t x, int16_t y) { putPicture(x, y, picture, map); }},
        {"lamp", 10, 10, [](int16_t x, int16_t y) { drawLamp(x, y, 1); }},
    };
    for (const Drawing& d : drawings) {
        const auto shape = shapeAt(300, 300, [&] { d.draw(300, 300); });
        // The count matches only if every pixel differs from the background. A smaller shape would
        // leave some pixels out of the expected frames.
        ASSERT_EQ(shape.size(), std::size_t(d.w * d.h)) << d.name;
        for (const Place& p : placesFor(d.w, d.h)) {
            clear();
            d.draw(int16_t(p.x), int16_t(p.y));
            expectFrame(moved(shape, p.x, p.y), std::string(d.name) + " " + p.name);
        }
    }
}

TEST_F(EdgesTest, TextIsCutAtTheRightAndBottomEdges) {
    // Columns and rows count from the screen's top left corner, so text
    // leaves the screen only at the right and the bottom.
    struct Case {
        const char* name;
        int column, row;
        std::function<void(uint8_t, uint8_t)> draw;
    } cases[] = {
        {"string over the last column", 76, 5, [](uint8_t c, uint8_t r) { drawString(c, r, "WXYZ#@%&", 14); }},
        {"embossed over the last column", 77, 39,
         [](uint8_t c, uint8_t r) { drawString(c, r, "\xDB\xDBMW\xDB", 14 | TEXT_EMBOSSED); }},
        {"string past the last column", 80, 7, [](uint8_t c, uint8_t r) { drawString(c, r, "\xDB\xDB\xDB", 14); }},
        {"string past the last row", 3, 40, [](uint8_t c, uint8_t r) { drawString(c, r, "\xDB\xDB\xDB", 14); }},
        {"string far past", 200, 200, [](uint8_t c, uint8_t r) { drawString(c, r, "\xDB\xDB\xDB", 14); }},
        {"pixel rows over the bottom", 10, 39,
         [](uint8_t c, uint8_t r) { drawStringAt(c, r, "\xDB\xDBgj", 14, 6); }},
        {"pixel rows past the bottom", 10, 39,
         [](uint8_t c, uint8_t r) { drawStringAt(c, r, "\xDB\xDB", 14, 11); }},
        {"counted string over the corner", 78, 39,
         [](uint8_t c, uint8_t r) { drawStringN(c, r, "\xDB\xDB\xDB\xDB\xDB\xDB", 4, 14, 7); }},
        {"hot string over the last column", 77, 39,
         [](uint8_t c, uint8_t r) { drawHotString(c, r, "\xDB&M&W&\xDB", 14, 1); }},
        {"pressed glyph in the last cell", 79, 39, [](uint8_t c, uint8_t r) { drawGlyph(c, r, 0xDB, 14, 1); }},
        {"glyph past the last column", 80, 12, [](uint8_t c, uint8_t r) { drawGlyphAt(c, r, 0xDB, 14, 3); }},
    };
    for (const Case& c : cases) {
        // The shape is recorded from cell 10,10, which is pixel 80,120. Both draws use the same
        // text, colours and offset, so just the position differs between them.
        const auto shape = shapeAt(10 * 8, 10 * 12, [&] { c.draw(10, 10); });
        // For the cases wholly off the screen the expected frame is blank, so this makes sure the
        // drawing does produce pixels where it fits.
        ASSERT_FALSE(shape.empty()) << c.name;
        clear();
        c.draw(uint8_t(c.column), uint8_t(c.row));
        expectFrame(moved(shape, c.column * 8, c.row * 12), c.name);
    }
}

TEST_F(EdgesTest, TextLongerThanTheRowEndsAtTheRightEdge) {
    // A text of 300 characters from column 70 shows its first ten, as ten
    // would: nothing of the rest comes back round onto the row's start.
    const std::string longText(300, '\xDB'), tenOfIt(10, '\xDB');
    // 300 characters are enough to overflow an eight-bit column: from column 70, the character at
    // index 186 would be at 256 and come back as column 0.
    const std::string longHot = "&" + longText;
    struct Case {
        const char* name;
        std::function<void(const char*)> draw;
    } cases[] = {
        {"string", [](const char* t) { drawString(70, 5, t, 14); }},
        {"embossed string", [](const char* t) { drawString(70, 5, t, 14 | TEXT_EMBOSSED); }},
        {"string at an offset", [](const char* t) { drawStringAt(70, 5, t, 14, 3); }},
        {"counted string", [](const char* t) { drawStringN(70, 5, t, 255, 14, 0); }},
    };
    for (const Case& c : cases) {
        clear();
        // Ten characters fill columns 70 to 79 exactly, so the same function supplies the expected
        // frame without reaching the edge.
        c.draw(tenOfIt.c_str());
        const Frame expected = screen();
        clear();
        c.draw(longText.c_str());
        expectFrame(expected, c.name);
    }
    // The hot string is checked apart from the table because its texts need the leading ampersand,
    // in the short form as well as the long one.
    clear();
    drawHotString(70, 5, ("&" + tenOfIt).c_str(), 14, 0);
    const Frame expected = screen();
    clear();
    drawHotString(70, 5, longHot.c_str(), 14, 0);
    expectFrame(expected, "hot string");
}

// Saves an area, blackens it and restores it, with the same rectangle each time. The frame must
// then equal the original, including pixels beside the area. The narrow case at x -5 keeps 14 of
// its 19 columns on the screen, so neither its start nor its width is a multiple of eight.
TEST_F(EdgesTest, SavedAreasPastTheEdgesComeBackWhole) {
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(11);
    struct Case {
        const char* name;
        int x, y, w, h;
    } cases[] = {
        {"over the right edge", 620, 100, 45, 30},
        {"over the bottom right corner", 601, 455, 70, 40},
        {"over the top left corner", -13, -9, 40, 30},
        {"over the left edge, unaligned", -5, 200, 19, 3},
        {"wholly right", 641, 10, 20, 20},
        {"wholly below", 10, 481, 20, 20},
        {"the whole screen and more", -8, -4, W + 16, H + 8},
    };
    for (const Case& c : cases) {
        clear();
        // Varied pixels make a shifted row or column show up, which a plain background would hide.
        for (std::size_t i = 0; i < platform::kFrameBytes; ++i) host.frameBuffer()[i] = uint8_t(random() % 16);
        const Frame original = screen();
        AreaHandle area = saveArea(int16_t(c.x), int16_t(c.y), int16_t(c.w), int16_t(c.h));
        ASSERT_NE(area, AREA_NOT_SAVED) << c.name;
        // The bands are checked straight after saving, so damage from the save is reported apart
        // from damage by the fill or the restore.
        EXPECT_EQ(guardDamage(), "") << c.name << " (save)";
        // Without this fill, a restore that did nothing would still pass.
        fillRect(int16_t(c.x), int16_t(c.y), int16_t(c.w), int16_t(c.h), 0);
        restoreArea(int16_t(c.x), int16_t(c.y), int16_t(c.w), int16_t(c.h), area);
        expectFrame(original, c.name);

        // Without memory the area comes back black, and only on the screen.
        clear();
        // Has to come directly before the save it is meant to fail. The handle is then passed to
        // restoreArea unchecked, as restoring an unsaved area is what this part tests.
        failNextAreaSave();
        area = saveArea(int16_t(c.x), int16_t(c.y), int16_t(c.w), int16_t(c.h));
        restoreArea(int16_t(c.x), int16_t(c.y), int16_t(c.w), int16_t(c.h), area);
        // The expected black rectangle is cut by set(), so for the two areas wholly off the screen
        // the frame must stay entirely in the background colour.
        Frame black = blank();
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.x; x < c.x + c.w; ++x) set(black, x, y, 0);
        expectFrame(black, std::string(c.name) + " (not saved)");
    }
}

}  // namespace
