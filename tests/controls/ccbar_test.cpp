#include "controls/ccbar.h"

#include <cstring>
#include <string>

#include "fixture.h"

namespace {

using BarsTest = ControlsTest;

TEST_F(BarsTest, ThumbOffsetsFollowThePosition) {
    int16_t position = 0;
    int16_t count = 5;
    ScrollBar bar(200, 100, 100, 0, &position, &count, 1);
    EXPECT_EQ(bar.width, 11);
    EXPECT_EQ(bar.height, 100);
    bar.draw();
    const int expected[] = {0, 16, 33, 49, 66};
    for (int p = 0; p < 5; ++p) {
        position = int16_t(p);
        bar.drawThumb();
        EXPECT_EQ(bar.thumbOffset, expected[p]) << p;
        EXPECT_EQ(px(201, 112 + expected[p]), 15) << p;      // thumb's light corner
        EXPECT_EQ(px(209, 112 + expected[p] + 9), 7) << p;  // and its shadow
    }
    // The old thumb is wiped: the place of the first one is track again.
    EXPECT_EQ(px(201, 112), 11);
    // Nothing to scroll: the thumb rests at the start.
    count = 0;
    bar.drawThumb();
    EXPECT_EQ(bar.thumbOffset, 0);
}

TEST_F(BarsTest, ArrowPicturesAndLooks) {
    int16_t position = 0;
    int16_t count = 5;
    ScrollBar bar(200, 100, 100, 0, &position, &count, 1);
    bar.draw();
    EXPECT_EQ(px(200, 150), 7);    // left edge, normal look
    EXPECT_EQ(px(210, 150), 15);   // right edge
    EXPECT_EQ(px(205, 150), 11);   // track
    EXPECT_EQ(px(201 + 4, 102), 0);   // up arrow's point
    EXPECT_EQ(px(201 + 3, 102), 11);
    EXPECT_EQ(px(201 + 1, 105), 0);   // the widest row fills the inside
    EXPECT_EQ(px(201 + 0, 105), 15);
    EXPECT_EQ(px(201 + 4, 189 + 8), 0);  // down arrow's point on its row 8
    EXPECT_EQ(px(201 + 4, 189 + 1), 11);

    ScrollBar flat(300, 100, 100, 1, &position, &count, 0);
    EXPECT_EQ(flat.width, 100);
    EXPECT_EQ(flat.height, 11);
    flat.draw();
    EXPECT_EQ(px(350, 100), 0);        // outline
    EXPECT_EQ(px(350, 105), 9);        // flat track
    EXPECT_EQ(px(311, 105), 0);        // separator after the left arrow
    EXPECT_EQ(px(301 + 1, 101 + 4), 0);  // left arrow's point at column 1
    EXPECT_EQ(px(301 + 1, 101 + 3), 11);
    EXPECT_EQ(px(389 + 8, 101 + 4), 0);  // right arrow's point, mirrored
    EXPECT_EQ(px(312, 101), 0);        // flat thumb: black left column
    EXPECT_EQ(px(313, 101), 15);
}

TEST_F(BarsTest, TrackPressesSetThePosition) {
    int16_t position = 2;
    int16_t count = 5;
    ScrollBar bar(200, 100, 100, 0, &position, &count, 1);
    bar.draw();
    struct Case {
        int d;
        int16_t position;
    };
    const Case cases[] = {{16, 0}, {12, 0}, {15, 0}, {82, 4}, {83, 4}, {88, 4}, {49, 2}, {30, 0}};
    for (const Case& c : cases) {
        position = 1;
        bar.drawThumb();
        skipTicks(3);
        const uint8_t changed = bar.handleMouse(205, int16_t(100 + c.d), 1);
        EXPECT_EQ(position, c.position) << c.d;
        EXPECT_EQ(changed, c.position != 1 ? 1 : 0) << c.d;
    }
    position = 3;
    EXPECT_EQ(bar.handleMouse(205, 149, uint8_t(1 | MOUSE_SHIFT)), 0);
    EXPECT_EQ(bar.handleMouse(205, 149, uint8_t(1 | MOUSE_CTRL)), 0);
    EXPECT_EQ(position, 3);
}

TEST_F(BarsTest, HeldArrowRepeatsAfterFiveTicksThenEveryTick) {
    int16_t position = 0;
    int16_t count = 12;
    ScrollBar bar(200, 100, 100, 0, &position, &count, 1);
    bar.draw();
    skipTicks(3);
    // The window calls handleMouse on every poll while the button is down.
    std::string steps;
    for (int tick = 0; tick < 9; ++tick) {
        int moved = 0;
        for (int poll = 0; poll < 3; ++poll) moved += bar.handleMouse(205, 195, 1);
        steps += char('0' + moved);
        nextTick();
    }
    EXPECT_EQ(steps, "100001111");
    EXPECT_EQ(position, 5);

    // Pressed again within one tick: the repeat goes on.
    EXPECT_EQ(bar.handleMouse(205, 195, 1), 1);
    EXPECT_EQ(position, 6);
    // After a pause it starts over and steps at once, then waits again.
    skipTicks(3);
    EXPECT_EQ(bar.handleMouse(205, 195, 1), 1);
    nextTick();
    EXPECT_EQ(bar.handleMouse(205, 195, 1), 0);
    EXPECT_EQ(position, 7);
    // The up arrow the same way, and the ends hold.
    for (int i = 0; i < 40; ++i) {
        bar.handleMouse(205, 103, 1);
        nextTick();
    }
    EXPECT_EQ(position, 0);
    for (int i = 0; i < 40; ++i) {
        bar.handleMouse(205, 195, 1);
        nextTick();
    }
    EXPECT_EQ(position, 11);
}

TEST_F(BarsTest, HorizontalBarUsesXForItsZones) {
    int16_t position = 2;
    int16_t count = 5;
    ScrollBar bar(100, 300, 100, 1, &position, &count, 1);
    bar.draw();
    EXPECT_EQ(bar.handleMouse(105, 305, 1), 1);  // left arrow
    EXPECT_EQ(position, 1);
    skipTicks(3);
    EXPECT_EQ(bar.handleMouse(100 + 82, 305, 1), 1);  // track end
    EXPECT_EQ(position, 4);
    EXPECT_EQ(px(100 + 12 + 66, 301), 15);  // thumb at the far end
}

TEST_F(BarsTest, ShortBarsDrawArrowsAndThumbInsideTheBar) {
    struct Case {
        int16_t length;
        uint8_t orientation;
        // Black points of the first and second arrow, along the bar from its
        // start and across it from its side; the thumb's light corner along,
        // or -1 when there is no room for a thumb.
        int firstAlong, secondAlong, across, thumbAlong;
    };
    const Case cases[] = {
        {12, 0, 2, 9, 5, -1},   // one list row: half-size arrows, points out
        {12, 1, 2, 9, 5, -1},
        {24, 0, 2, 21, 5, -1},  // two rows: whole arrows, no thumb between them
        {34, 0, 2, 31, 5, 12},  // the shortest bar with a thumb (it cannot move)
        {35, 0, 2, 32, 5, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.orientation ? " across" : " down"));
        fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 4);
        const support::FrameCopy before = support::copyFrame();
        int16_t position = 0;
        int16_t count = 3;
        ScrollBar bar(200, 100, c.length, c.orientation, &position, &count, 1);
        bar.draw();
        bar.drawThumb();
        const Box changed = changedBox(before, support::copyFrame());
        EXPECT_GE(changed.x, bar.x);
        EXPECT_GE(changed.y, bar.y);
        EXPECT_LE(changed.x + changed.width, bar.x + bar.width);
        EXPECT_LE(changed.y + changed.height, bar.y + bar.height);
        auto at = [&](int along, int across) {
            return c.orientation == 0 ? px(bar.x + across, bar.y + along)
                                      : px(bar.x + along, bar.y + across);
        };
        EXPECT_EQ(at(c.firstAlong, c.across), 0);
        EXPECT_EQ(at(c.secondAlong, c.across), 0);
        if (c.thumbAlong >= 0) {
            EXPECT_EQ(at(c.thumbAlong, 1), 15);
        }
    }
}

TEST_F(BarsTest, ShortBarPressesStepFromTheirArrows) {
    int16_t position = 1;
    int16_t count = 3;
    ScrollBar bar(200, 100, 12, 0, &position, &count, 1);
    bar.draw();
    skipTicks(3);
    EXPECT_EQ(bar.handleMouse(205, 100 + 3, 1), 1);  // the upper half
    EXPECT_EQ(position, 0);
    skipTicks(3);
    EXPECT_EQ(bar.handleMouse(205, 100 + 8, 1), 1);  // the lower half
    EXPECT_EQ(position, 1);
    // Two rows: the arrows touch, and the pixels between them are no track.
    ScrollBar two(300, 100, 24, 0, &position, &count, 1);
    two.draw();
    skipTicks(3);
    EXPECT_EQ(two.handleMouse(305, 100 + 12, 1), 0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(two.handleMouse(305, 100 + 14, 1), 1);
    EXPECT_EQ(position, 2);
}

TEST_F(BarsTest, ScaleTextBecomesAFormat) {
    struct Case {
        const char* scale;
        bool ok;
        const char* format;
        uint16_t divisor;
    };
    const Case cases[] = {
        {"xxx.x", true, "%3d.%01d", 10},
        {"xx%", true, "%2d%%", 0},
        {"Vol xxx", true, "Vol %3d", 0},
        {"x.xxxx", true, "%1d.%04d", 10000},
        {"xx.", true, "%2d.", 0},  // a point with no digits after it is text
        {"x.xxxxx", false, "", 0},
        {"xxxxxxxxxx", false, "", 0},
        {"no digits", false, "", 0},
        {"Volume level xx", false, "", 0},  // longer than 15 characters
    };
    for (const Case& c : cases) {
        char out[16];
        uint16_t divisor = 99;
        EXPECT_EQ(buildScaleFormat(c.scale, out, &divisor), c.ok) << c.scale;
        if (c.ok) {
            EXPECT_STREQ(out, c.format) << c.scale;
            EXPECT_EQ(divisor, c.divisor) << c.scale;
        }
    }
}

TEST_F(BarsTest, SliderShowsItsValueThroughTheScale) {
    int16_t value = 1234;
    Slider slider(20, 5, "Tune", 120, 0, &value, -2000, 2000, "xxx.x");
    ASSERT_NE(slider.valueFormat, nullptr);
    EXPECT_EQ(slider.fieldLength, 5);
    slider.draw();
    const int col = slider.valueX / 8;
    const int row = slider.valueY / 12;
    EXPECT_EQ(support::screenText(col, row, 5), "123.4");
    value = 5;
    slider.drawValue();
    EXPECT_EQ(support::screenText(col, row, 5), "  0.5");
    value = -15;
    slider.drawValue();
    EXPECT_EQ(support::screenText(col, row, 5), " -1.5");
    value = -5;
    slider.drawValue();
    EXPECT_EQ(support::screenText(col, row, 5), " -0.5");

    int16_t percent = 7;
    Slider plain(40, 5, "Mix", 100, 1, &percent, 0, 99, "xx%");
    plain.draw();
    EXPECT_EQ(support::screenText(plain.valueX / 8, plain.valueY / 12, 3), " 7%");
    EXPECT_EQ(support::screenText(40, 4, 3), "Mix");
}

TEST_F(BarsTest, VerticalSliderKnobAtTheEnds) {
    int16_t value = 10;
    Slider slider(20, 5, "Vol", 100, 0, &value, 0, 10, nullptr);
    EXPECT_EQ(slider.x, 158);
    EXPECT_EQ(slider.valueFormat, nullptr);
    slider.draw();
    EXPECT_EQ(slider.thumbOffset, 0);
    EXPECT_EQ(px(slider.x + 1, slider.y + 1), 15);
    EXPECT_EQ(px(slider.x + 3, slider.y + 1 + 3), 3);
    value = 0;
    slider.drawValue();
    EXPECT_EQ(slider.thumbOffset, 90);
    EXPECT_EQ(px(slider.x + 3, slider.y + 91 + 3), 3);
    EXPECT_EQ(px(slider.x + 3, slider.y + 1 + 3), 11);  // old knob wiped
    // A second draw puts the knob back after its face fill.
    slider.draw();
    EXPECT_EQ(px(slider.x + 3, slider.y + 91 + 3), 3);
}

TEST_F(BarsTest, AVerticalSlidersGrooveIsWholeAgainAfterItsKnobMoves) {
    // A slider of 30 pixels, its knob moved from the top (the maximum) to
    // the bottom: as it must be seen, with a pixel of the face around it.
    // The groove runs unbroken where the knob was.
    int16_t value = 10;
    Slider slider(20, 5, "Vol", 30, 0, &value, 0, 10, nullptr);
    fillRect(0, 0, 640, 480, 11);
    slider.draw();
    value = 0;
    slider.drawValue();
    EXPECT_TRUE(support::screenShowsPicture(slider.x - 1, slider.y - 1, {
        "BBBBBBBBBBBBBB",
        "B777777777777B",
        "B7BBBBBBBBBBFB",
        "B7BBBBBBBBBBFB",
        "B7BBBBBBBBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7BBBB00BBBBFB",
        "B7FFFFFFFFFFFB",
        "B7FFFFFFFFF7FB",
        "B7FBBBBBBBB7FB",
        "B7FB333333B7FB",
        "B7FB333333B7FB",
        "B7FBBBBBBBB7FB",
        "B7F777777777FB",
        "B7F777777777FB",
        "B7FFFFFFFFFFFB",
        "BBBBBBBBBBBBBB",
    }));
}

TEST_F(BarsTest, SliderKeysAndMouse) {
    int16_t value = 9;
    Slider slider(20, 5, "Vol", 100, 0, &value, 0, 10, nullptr);
    slider.draw();
    EXPECT_EQ(slider.handleKey(KEY_UP), 1);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(slider.handleKey(KEY_UP), 1);  // at the limit, still taken
    EXPECT_EQ(value, 10);
    EXPECT_EQ(slider.handleKey(KEY_DOWN), uint16_t(0xFFFF));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(slider.handleKey(KEY_LEFT), 0);

    EXPECT_EQ(slider.handleMouse(slider.x + 5, slider.y + 2, 1), 1);  // above the groove
    EXPECT_EQ(value, 10);
    EXPECT_EQ(slider.handleMouse(slider.x + 5, slider.y + 2, 1), 0);  // no change
    EXPECT_EQ(slider.handleMouse(slider.x + 5, slider.y + 99, 1), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(slider.handleMouse(slider.x + 5, slider.y + 50, 1), 1);
    EXPECT_EQ(value, 10 * (100 - 50 - 5) / 90);
    EXPECT_EQ(slider.handleMouse(slider.x + 5, slider.y + 2, uint8_t(1 | MOUSE_SHIFT)), 0);

    int16_t h = 0;
    Slider horizontal(10, 20, "Pan", 100, 1, &h, -5, 5, nullptr);
    horizontal.draw();
    EXPECT_EQ(horizontal.handleKey(KEY_RIGHT), 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(horizontal.handleKey(KEY_UP), 0);
    EXPECT_EQ(horizontal.handleMouse(horizontal.x + 99, horizontal.y + 5, 1), 1);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(horizontal.thumbOffset, 90);

    // An empty range divides by nothing.
    int16_t fixed = 3;
    Slider same(40, 20, "One", 60, 0, &fixed, 3, 3, nullptr);
    same.draw();
    EXPECT_EQ(same.handleMouse(same.x + 5, same.y + 30, 1), 0);
    EXPECT_EQ(fixed, 3);
}

TEST_F(BarsTest, SliderFocusMarkIsDottedXor) {
    int16_t value = 0;
    Slider slider(20, 5, "Vol", 100, 0, &value, 0, 10, nullptr);
    slider.draw();
    const support::FrameCopy before = support::copyFrame();
    EXPECT_EQ(slider.toggleFocus(), 1);
    const Box box = changedBox(before, support::copyFrame());
    EXPECT_EQ(box.x, slider.x - 1);
    EXPECT_EQ(box.y, slider.y - 1);
    slider.toggleFocus();
    EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
}

}  // namespace
