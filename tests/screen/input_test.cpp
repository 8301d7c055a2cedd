/*
 * Tests keyboard, mouse and pointer handling against an in-memory host, so keys, buttons, shift
 * flags and ticks are exactly what the test sets. The fixture installs the host and clears the
 * remembered mouse state before each test, then takes the host away. Key tests push a raw code and
 * follow it through the peek and the read. Mouse tests work in sequences of polls, because
 * readMouse judges a press by what earlier polls saw and by the tick count.
 */
#include "screen/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_host.h"

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHost(&host);
        // The mouse memory lives outside the fixture, so without this a click in one test could
        // count towards a double click in the next.
        resetMouseMemory();
    }
    // The host is a member of the fixture and dies with it, so the platform must not keep its
    // address after the test.
    void TearDown() override { platform::setHost(nullptr); }

    // One poll with the mouse at (x, y) and the given buttons, at tick t.
    uint8_t poll(uint32_t t, int16_t x, int16_t y, uint8_t buttons) {
        host.now = t;
        host.mouse(x, y, buttons);
        // No test polls at -1, so an output that readMouse leaves unwritten fails the comparison
        // below.
        int16_t px = -1, py = -1;
        const uint8_t state = readMouse(&px, &py);
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, y);
        return state;
    }

    screentest::TestHost host;
};

// A character key loses its high byte and a whole-code key keeps both. That separates keys with
// the same low byte: Enter 0x1C0D stays 0x1C0D, while Ctrl-M 0x320D becomes 0x000D.
TEST_F(InputTest, KeyConversion) {
    struct Case {
        const char* key;
        uint16_t raw, read, peeked;
    } cases[] = {
        {"a", 0x1E61, 0x0061, 0x0061},
        {"Shift-A", 0x1E41, 0x0041, 0x0041},
        {"Ctrl-A", 0x1E01, 0x0001, 0x0001},
        {"Enter", 0x1C0D, 0x1C0D, 0x1C0D},
        {"Ctrl-M", 0x320D, 0x000D, 0x000D},
        {"Ctrl-Enter", 0x1C0A, 0x1C0A, 0x1C0A},
        {"Esc", 0x011B, 0x011B, 0x011B},
        {"Backspace", 0x0E08, 0x0E08, 0x0E08},
        {"Ctrl-H", 0x2308, 0x0008, 0x0008},
        {"grey Up", 0x48E0, 0x48E0, 0x48E0},
        {"keypad Up", 0x4800, 0x4800, 0x4800},
        {"Alt-X", 0x2D00, 0x2D00, 0x2D00},
        {"Shift-Tab", 0x0F00, 0x0F00, 0x0F00},
        {"keypad /", 0xE02F, 0xE02F, 0xE02F},
        {"slash", 0x352F, 0x002F, 0x002F},
        {"keypad +", 0x4E2B, 0x4E2B, 0x4E2B},
        // The last three whole-code keys are not known to the peek.
        {"Tab", 0x0F09, 0x0F09, 0x0009},
        {"keypad Enter", 0xE00D, 0xE00D, 0x000D},
        {"keypad Ctrl-Enter", 0xE00A, 0xE00A, 0x000A},
    };
    for (const auto& c : cases) {
        // From the second pass on, this shows that the previous case's readKey took its key off
        // the queue.
        EXPECT_EQ(keyReady(), 0) << c.key;
        host.pushKey(c.raw);
        ASSERT_EQ(keyReady(), 1) << c.key;
        EXPECT_EQ(peekKey(), c.peeked) << c.key;
        EXPECT_EQ(keyReady(), 1) << c.key << ": the peek leaves the key";
        EXPECT_EQ(readKey(), c.read) << c.key;
        EXPECT_EQ(convertKey(c.raw), c.read) << c.key;
        EXPECT_EQ(convertPeekedKey(c.raw), c.peeked) << c.key;
    }
    EXPECT_EQ(keyReady(), 0);
}

TEST_F(InputTest, ShiftStateAndTicksComeFromTheHost) {
    // The value has a bit above the low byte, so a result cut to eight bits would fail.
    host.setShiftFlags(0x0106);
    EXPECT_EQ(shiftState(), 0x0106);
    host.now = 12345;
    EXPECT_EQ(tickCount(), 12345u);
}

TEST_F(InputTest, AltKeys) {
    EXPECT_EQ(altKeyFor('O'), 0x1800);
    EXPECT_EQ(altKeyFor('A'), 0x1E00);
    EXPECT_EQ(altKeyFor('X'), KEY_ALT_X);
    EXPECT_EQ(altKeyFor('Z'), 0x2C00);
    EXPECT_EQ(altKeyFor('o'), 0x1800);
    EXPECT_EQ(altKeyFor('1'), 0);
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a letter range that is
    // off by one.
    EXPECT_EQ(altKeyFor('@'), 0);
    EXPECT_EQ(altKeyFor('['), 0);
}

TEST_F(InputTest, DoubleClickNeedsSamePixelAndLessThanEightTicksFromRelease) {
    struct Case {
        const char* name;
        uint32_t gap;
        int16_t secondX;
        bool isDouble;
    } cases[] = {
        {"5 ticks, same pixel", 5, 50, true},
        {"7 ticks, same pixel", 7, 50, true},
        {"8 ticks", 8, 50, false},
        {"one pixel away", 5, 51, false},
    };
    for (const auto& c : cases) {
        resetMouseMemory();
        host.mouse(0, 0, 0);
        EXPECT_EQ(poll(100, 50, 60, MOUSE_LEFT), MOUSE_LEFT) << c.name;
        // The release comes late: the deadline runs from it, not from the press.
        EXPECT_EQ(poll(106, 50, 60, 0), 0) << c.name;
        // A gap of 7 means tick 113, which is 13 ticks after the press at 100 but still double,
        // because only the time since the release at 106 counts.
        EXPECT_EQ(poll(106 + c.gap, c.secondX, 60, MOUSE_LEFT), c.isDouble ? MOUSE_LEFT | MOUSE_DOUBLE : MOUSE_LEFT)
            << c.name;
        EXPECT_EQ(poll(106 + c.gap, c.secondX, 60, MOUSE_LEFT), MOUSE_LEFT) << c.name << ": held";
    }

    // The double press keeps the deadline: a third quick click is double again.
    resetMouseMemory();
    host.mouse(0, 0, 0);
    EXPECT_EQ(poll(200, 10, 10, MOUSE_LEFT), MOUSE_LEFT);
    EXPECT_EQ(poll(201, 10, 10, 0), 0);
    EXPECT_EQ(poll(202, 10, 10, MOUSE_LEFT), MOUSE_LEFT | MOUSE_DOUBLE);
    EXPECT_EQ(poll(203, 10, 10, 0), 0);
    EXPECT_EQ(poll(204, 10, 10, MOUSE_LEFT), MOUSE_LEFT | MOUSE_DOUBLE);
}

TEST_F(InputTest, ModifierBitsOnlyOnThePollThatSeesThePress) {
    host.setShiftFlags(platform::kShiftLeft | platform::kShiftCtrl);
    EXPECT_EQ(poll(10, 5, 5, MOUSE_LEFT), MOUSE_LEFT | MOUSE_SHIFT | MOUSE_CTRL);
    EXPECT_EQ(poll(11, 5, 5, MOUSE_LEFT), MOUSE_LEFT);
    EXPECT_EQ(poll(12, 9, 9, MOUSE_LEFT), MOUSE_LEFT) << "moving while held";

    // The right button joins later, with only right Shift down now.
    host.setShiftFlags(platform::kShiftRight);
    // Left is already held, yet the newly pressed right button makes this poll a press again, so
    // Shift is reported once more.
    EXPECT_EQ(poll(40, 9, 9, MOUSE_LEFT | MOUSE_RIGHT), MOUSE_LEFT | MOUSE_RIGHT | MOUSE_SHIFT);
    EXPECT_EQ(poll(41, 9, 9, MOUSE_LEFT | MOUSE_RIGHT), MOUSE_LEFT | MOUSE_RIGHT);

    // A release carries no modifiers.
    EXPECT_EQ(poll(70, 9, 9, 0), 0);
    host.setShiftFlags(0);
    // This press comes 20 ticks after the release at 70, too late for the double bit.
    EXPECT_EQ(poll(90, 9, 9, MOUSE_RIGHT), MOUSE_RIGHT);
}

TEST_F(InputTest, PointerVisibilityIsAFlag) {
    EXPECT_FALSE(host.pointerVisible());
    showPointer();
    // Two hides are undone by the single show below. A nesting counter would still be hidden
    // there.
    hidePointer();
    hidePointer();
    EXPECT_FALSE(pointerShown());
    showPointer();
    EXPECT_TRUE(host.pointerVisible());
    showPointer();
    hidePointer();
    EXPECT_FALSE(host.pointerVisible());
}

TEST_F(InputTest, SelectPointerKeepsVisibility) {
    selectPointer(POINTER_BUSY);
    EXPECT_FALSE(host.pointerVisible());
    EXPECT_EQ(host.pointerShape().hotX, 5);
    EXPECT_EQ(host.pointerShape().hotY, 8);
    EXPECT_EQ(host.pointerShape().screenMask[4], 0x803F);
    EXPECT_EQ(host.pointerShape().cursorMask[8], 0x7C40);

    showPointer();
    selectPointer(POINTER_ARROW);
    EXPECT_TRUE(host.pointerVisible());
    EXPECT_EQ(host.pointerShape().hotX, 0);
    EXPECT_EQ(host.pointerShape().hotY, 0);
    EXPECT_EQ(host.pointerShape().screenMask[0], 0x3FFF);
    EXPECT_EQ(host.pointerShape().screenMask[15], 0xFC7F);
    EXPECT_EQ(host.pointerShape().cursorMask[9], 0x7C00);

    // Drawn by the host: the arrow's tip is black outline, its body white.
    std::vector<uint8_t> out(platform::kFrameBytes);
    // Colour 11 differs from the black and white of the arrow, so a pixel the pointer leaves alone
    // can be told from both.
    std::fill(host.frameBuffer(), host.frameBuffer() + platform::kFrameBytes, 11);
    platform::compositePointer(host.frameBuffer(), out.data(), host.pointerShape(), 100, 100);
    EXPECT_EQ(out[100 * 640 + 100], 0);
    EXPECT_EQ(out[102 * 640 + 101], 15);
    EXPECT_EQ(out[100 * 640 + 102], 11);
}

}  // namespace
