/*
 * Checks push, option and image buttons by driving them as a user would and reading back what they
 * draw. A typical test builds controls at text cells or pixel positions, draws them, sends a key
 * or a mouse press, then compares single pixels or whole frame copies with the expected look.
 * Mouse tests queue the moves and releases on the host before calling handleMouse, because the
 * call itself consumes them while it tracks the button. Option buttons are also checked through
 * the int16_t variable they share with the caller.
 */
#include "controls/buttons.h"

#include <cstring>

#include "fixture.h"

namespace {

using ButtonsTest = ControlsTest;

TEST_F(ButtonsTest, PushButtonGeometryAndHotKey) {
    struct Case {
        uint8_t column, row;
        const char* label;
        int x, y, width;
        uint16_t hotKey;
    };
    // Expected values follow from 8 x 12 text cells: x = 8 * column - 7 and y = 12 * row - 1, so
    // cell (20, 10) gives 153 and 119. The widths fit 8 * (raw label length - 1) + 14, with the &
    // counted in the raw length: "&Cancel" gives 8 * 6 + 14 = 62, and "Plain", which has no &,
    // gives 8 * 4 + 14 = 46. A hot key holds the letter's Alt scan code in the high byte and zero
    // in the low byte.
    const Case cases[] = {
        {20, 10, "  &Ok  ", 153, 119, 62, 0x1800},
        {5, 3, "&Cancel", 33, 35, 62, 0x2E00},
        {5, 3, " &play ", 33, 35, 62, 0x1900},  // lower-case hot letter
        {5, 3, "Plain", 33, 35, 46, 0},
        {5, 3, "&1 up", 33, 35, 46, 0},  // only letters are hot letters
    };
    for (const Case& c : cases) {
        PushButton b(c.column, c.row, c.label);
        EXPECT_EQ(b.x, c.x) << c.label;
        EXPECT_EQ(b.y, c.y) << c.label;
        EXPECT_EQ(b.width, c.width) << c.label;
        EXPECT_EQ(b.height, 14) << c.label;
        EXPECT_EQ(b.hotKey, c.hotKey) << c.label;
        EXPECT_EQ(b.kindFlags(), KIND_BUTTON);
    }
}

TEST_F(ButtonsTest, PushButtonRaisedAndPressedLooks) {
    PushButton b(20, 10, "  &Ok  ");
    const int x = b.x, y = b.y, w = b.width, h = b.height;
    struct Probe {
        int x, y;
        uint8_t raised, pressed;
    };
    // Probes hold absolute screen positions with the colour expected in each look. The hot letter
    // sits in column 22 because two spaces precede it and the & takes no cell.
    const Probe probes[] = {
        {x + 20, y - 2, 0, 0},          // top outline
        {x - 2, y + 5, 0, 0},           // left outline
        {x + 20, y - 1, 15, 7},         // top edge
        {x - 1, y + 5, 15, 7},          // left edge
        {x + 20, y + h, 7, 11},         // bottom edge
        {x + w, y + 5, 7, 11},          // right edge
        {x + 20, y + h - 1, 7, 11},     // inner bottom
        {x + w - 1, y + 5, 7, 11},      // inner right
        {x + 3, y + 3, 11, 11},         // face
        {8 * 22 + 3, 12 * 10 + 10, 0, 11},  // hot-letter underline under 'O'
        {8 * 22 + 4, 12 * 10 + 11, 11, 0},  // ... one pixel lower and right when pressed
    };
    b.drawLook(false);
    for (const Probe& p : probes) EXPECT_EQ(px(p.x, p.y), p.raised) << p.x << "," << p.y;
    // Drawn straight over the raised look, so the pressed look must also erase the old underline,
    // which the probe expecting 11 there checks.
    b.drawLook(true);
    for (const Probe& p : probes) EXPECT_EQ(px(p.x, p.y), p.pressed) << p.x << "," << p.y;
    EXPECT_EQ(support::screenText(20, 10, 6), "  Ok  ");
}

TEST_F(ButtonsTest, FocusMarksAreXorAndVanishWhenToggledTwice) {
    PushButton push(20, 10, "  &Ok  ");
    int16_t variable = 0;
    OptionButton option(20, 14, "Loop", &variable, 1, 0, 0);
    // A picture starts with its width and height, followed by one colour byte per pixel, here 2 x
    // 2.
    static const uint8_t picture[2 + 4] = {2, 2, 0, 5, 5, 0};
    ImageButton image(300, 300, 20, 16, 4, 4, picture, 1, 0);
    Control* controls[] = {&push, &option, &image};
    for (Control* c : controls) {
        c->draw();
        const support::FrameCopy before = support::copyFrame();
        // The mark is XORed onto the frame, so the second toggle restores the exact pixels without
        // a saved background. This holds only if nothing redraws beneath the mark between the two
        // calls.
        EXPECT_EQ(c->toggleFocus(), 1);
        EXPECT_NE(support::frameChecksum(), support::frameChecksum(before));
        c->toggleFocus();
        EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
        // Toggling has to put the raster operation back to replace, or later drawing would be
        // XORed into the frame.
        EXPECT_EQ(rasterOp(), RASTER_REPLACE);
    }
    // The push button's solid frame lies 3 pixels outside it, in the face colour.
    push.toggleFocus();
    // The background here is already 11, so XOR with the frame colour 11 leaves 0.
    EXPECT_EQ(px(push.x + 20, push.y - 3), 11 ^ 11);
    EXPECT_EQ(px(push.x - 3, push.y + 5), 11 ^ 11);
}

TEST_F(ButtonsTest, PushButtonKeysAndReturnToRaisedLook) {
    PushButton b(20, 10, "  &Ok  ");
    b.draw();
    const support::FrameCopy raised = support::copyFrame();
    EXPECT_EQ(b.handleKey(0x1800), 1);  // Alt-O
    // The frame must match the raised copy again, so a key press may not leave the pressed look
    // behind.
    EXPECT_EQ(support::describeDifference(raised, support::copyFrame()), "");
    EXPECT_EQ(b.handleKey(KEY_ENTER), 1);
    EXPECT_EQ(b.handleKey('o'), 0);
    EXPECT_EQ(b.handleKey(KEY_ESC), 0);
    EXPECT_EQ(b.handleKey(0x0020), 0);
    PushButton plain(20, 14, "Plain");
    // Key 0 equals the stored hotKey of a label without a hot letter, so a bare equality test
    // would wrongly accept it.
    EXPECT_EQ(plain.handleKey(0), 0);  // no hot letter, no hot key
}

TEST_F(ButtonsTest, PushButtonPressTracksUntilReleaseOrDragOff) {
    PushButton b(20, 10, "  &Ok  ");
    b.draw();
    const support::FrameCopy raised = support::copyFrame();

    holdAt(b.x + 10, b.y + 5);
    host.moveTo(b.x + 12, b.y + 6).release();
    EXPECT_EQ(b.handleMouse(b.x + 10, b.y + 5, 1), 1);
    // A finished script proves that handleMouse kept tracking through the move up to the release
    // instead of returning at once.
    EXPECT_TRUE(host.scriptDone());
    EXPECT_EQ(support::describeDifference(raised, support::copyFrame()), "");

    // Dragged off with the button still down: the press ends and still counts.
    holdAt(b.x + 10, b.y + 5);
    host.moveTo(b.x + b.width + 20, b.y + 5);
    EXPECT_EQ(b.handleMouse(b.x + 10, b.y + 5, 1), 1);
    EXPECT_TRUE(host.scriptDone());
    // No release was queued, so the button is still down when the call returns; leaving the
    // control's area is what ended the tracking.
    EXPECT_EQ(host.mouseButtons(), 1);
    EXPECT_EQ(support::describeDifference(raised, support::copyFrame()), "");
}

TEST_F(ButtonsTest, ShiftAndCtrlPressesAreIgnoredByEveryButton) {
    PushButton push(20, 10, "  &Ok  ");
    int16_t variable = 0;
    OptionButton check(20, 14, "Loop", &variable, 3, 0, 0);
    static const uint8_t picture[2 + 4] = {2, 2, 0, 5, 5, 0};
    ImageButton image(300, 300, 20, 16, 4, 4, picture, 1, 0);
    Control* controls[] = {&push, &check, &image};
    for (Control* c : controls) c->draw();
    const support::FrameCopy before = support::copyFrame();
    for (Control* c : controls)
        for (uint8_t modifier : {MOUSE_SHIFT, MOUSE_CTRL}) {
            // The modifier bits arrive in the same byte as the button bit. No mouse script is
            // queued, so the press has to be refused before any tracking starts.
            EXPECT_EQ(c->handleMouse(c->x + 2, c->y + 2, uint8_t(1 | modifier)), 0);
        }
    EXPECT_EQ(variable, 0);
    EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
}

TEST_F(ButtonsTest, CheckBoxFlipsBetweenZeroAndItsValue) {
    int16_t variable = 0;
    // The value 3, rather than 1, shows that checking stores the option's own value and not a
    // plain true. Space takes the variable from 0 to 3, and the later click takes it back to 0.
    OptionButton box(10, 10, "Loop", &variable, 3, 0, 0);
    box.draw();
    EXPECT_EQ(support::screenText(12, 10, 4), "Loop");
    const int x = box.x, y = box.y;
    EXPECT_EQ(px(x + 6, y + 5), 11);  // no tick
    EXPECT_EQ(px(x + 5, y + 1), 15);  // raised box
    EXPECT_EQ(box.handleKey(0x0020), 1);
    EXPECT_EQ(variable, 3);
    EXPECT_EQ(px(x + 6, y + 5), 0);  // the tick
    EXPECT_EQ(px(x + 5, y + 1), 7);  // sunken box

    holdAt(x + 4, y + 4);
    host.release();
    EXPECT_EQ(box.handleMouse(x + 4, y + 4, 1), 1);
    EXPECT_EQ(variable, 0);
    EXPECT_EQ(px(x + 6, y + 5), 11);
    EXPECT_EQ(box.handleKey('x'), 0);
}

TEST_F(ButtonsTest, RadioGroupKeepsOneMarkAndTheVariable) {
    int16_t variable = 2;
    // Construction order matters: the sixth argument is 1 for the member that starts a group and 2
    // for those that join it, so the head must be built first. With the variable at 2, the head's
    // currentMember already points to b before anything is drawn.
    OptionButton a(10, 10, "One", &variable, 1, 1, 1);
    OptionButton b(10, 11, "Two", &variable, 2, 2, 1);
    OptionButton c(10, 12, "Three", &variable, 3, 2, 1);
    EXPECT_EQ(a.groupHead, &a);
    EXPECT_EQ(c.groupHead, &a);
    EXPECT_EQ(a.currentMember, &b);
    for (OptionButton* o : {&a, &b, &c}) o->draw();
    // Look 1: the cross's centre pixel (x+5, y+5) is black when on.
    auto on = [&](const OptionButton& o) { return px(o.x + 5, o.y + 5) == 0; };
    EXPECT_FALSE(on(a));
    EXPECT_TRUE(on(b));

    // Selecting c has three effects that must stay in step: the variable becomes 3, b's mark is
    // erased and the head's currentMember moves to c.
    EXPECT_EQ(c.handleKey(0x0020), 1);
    EXPECT_EQ(variable, 3);
    EXPECT_FALSE(on(b));
    EXPECT_TRUE(on(c));
    EXPECT_EQ(a.currentMember, &c);

    // The selected one again: variable unchanged, its mark stays.
    c.handleKey(0x0020);
    EXPECT_EQ(variable, 3);
    EXPECT_TRUE(on(c));
    EXPECT_FALSE(on(a));
}

TEST_F(ButtonsTest, RadioGroupWithoutMatchDrawsOnlyTheNewMark) {
    // 9 matches neither member, so currentMember is null and selecting b must cope with having no
    // old mark to erase.
    int16_t variable = 9;
    OptionButton a(10, 10, "One", &variable, 1, 1, 0);
    OptionButton b(10, 11, "Two", &variable, 2, 2, 0);
    EXPECT_EQ(a.currentMember, nullptr);
    a.draw();
    b.draw();
    const support::FrameCopy before = support::copyFrame();
    b.handleKey(0x0020);
    EXPECT_EQ(variable, 2);
    const Box changed = changedBox(before, support::copyFrame());
    // a lies one row above b, so a mark changed in a would pull the top of the changed area above
    // b.y.
    EXPECT_GE(changed.y, b.y);
    EXPECT_LT(changed.y + changed.height, b.y + b.height + 1);
}

TEST_F(ButtonsTest, OptionFocusMarkSurroundsLabelOrEmptyBox) {
    int16_t variable = 0;
    OptionButton labelled(10, 10, "Loop", &variable, 1, 0, 0);
    OptionButton bare(10, 14, "", &variable, 1, 0, 0);
    for (OptionButton* o : {&labelled, &bare}) {
        o->draw();
        const support::FrameCopy before = support::copyFrame();
        o->toggleFocus();
        const Box box = changedBox(before, support::copyFrame());
        o->toggleFocus();
        if (o == &labelled) {
            // With a label, the mark must stay within the text area: four characters of 8 pixels
            // plus a margin of 4, starting 13 pixels right of the box's x. With an empty label it
            // goes around the box itself, at most one pixel outside its left and top.
            EXPECT_GE(box.x, o->x + 13);
            EXPECT_LE(box.x + box.width, o->x + 13 + 8 * 4 + 4);
        } else {
            EXPECT_GE(box.x, o->x - 1);
            EXPECT_LE(box.x + box.width, o->x + 13);
            EXPECT_GE(box.y, o->y - 1);
            EXPECT_LE(box.y + box.height, o->y + 13);
        }
        EXPECT_GT(box.width, 0);
    }
}

TEST_F(ButtonsTest, LampLooksUseTheirColourMaps) {
    // Both lamps are check boxes with value 1 on the same variable, so both start lit.
    int16_t variable = 1;
    OptionButton red(10, 10, "Red", &variable, 1, 0, 2);
    OptionButton green(10, 12, "Green", &variable, 1, 0, 3);
    red.draw();
    green.draw();
    // Lamp pixel (4, 4) is body colour 7: red map gives 10, green map 12.
    EXPECT_EQ(px(red.x + 1 + 4, red.y + 1 + 4), 10);
    EXPECT_EQ(px(green.x + 1 + 4, green.y + 1 + 4), 12);
    red.handleKey(0x0020);  // off
    // An unlit lamp shows the body colour 7 without a map.
    EXPECT_EQ(px(red.x + 1 + 4, red.y + 1 + 4), 7);
}

TEST_F(ButtonsTest, DisabledImageButtonIgnoresPressesButNotKeys) {
    // A 3 x 1 picture: black, face, blue.
    static const uint8_t picture[2 + 3] = {3, 1, 0, 11, 5};
    ImageButton b(300, 300, 20, 16, 4, 5, picture, 1, 0x1E00);
    b.draw();
    EXPECT_EQ(px(304, 305), 0);
    EXPECT_EQ(px(306, 305), 5);
    // setEnabled redraws by itself, as no draw call follows. The greyed picture turns 0 into 7 and
    // 5 into 14, while the face colour 11 stays.
    b.setEnabled(0);
    EXPECT_EQ(b.enabled, 0);
    EXPECT_EQ(px(304, 305), 7);
    EXPECT_EQ(px(305, 305), 11);
    EXPECT_EQ(px(306, 305), 14);

    const support::FrameCopy disabled = support::copyFrame();
    EXPECT_EQ(b.handleMouse(305, 305, 1), 0);
    EXPECT_EQ(support::describeDifference(disabled, support::copyFrame()), "");
    // Being disabled blocks only the mouse: the hot key and Enter are still accepted, so a caller
    // cannot rely on setEnabled(0) to stop keys.
    EXPECT_EQ(b.handleKey(0x1E00), 1);
    EXPECT_EQ(b.handleKey(KEY_ENTER), 1);
    EXPECT_EQ(b.handleKey('a'), 0);
    EXPECT_EQ(px(304, 305), 7);  // still greyed after the key's looks

    b.setEnabled(1);
    EXPECT_EQ(px(304, 305), 0);
    holdAt(305, 305);
    host.release();
    EXPECT_EQ(b.handleMouse(305, 305, 1), 1);
}

TEST_F(ButtonsTest, ImageButtonPressedLookShiftsThePicture) {
    static const uint8_t picture[2 + 1] = {1, 1, 5};
    ImageButton stays(300, 300, 20, 16, 4, 5, picture, 2, 0);  // no tracking, stays pressed
    stays.draw();
    EXPECT_EQ(px(304, 305), 5);
    EXPECT_EQ(px(300 + 5, 299), 15);
    // No release is queued here, since this kind returns without waiting for one. The picture's
    // only pixel moves from (304, 305) to (305, 306), its old place is filled with face colour,
    // and the top edge goes from 15 to 7.
    EXPECT_EQ(stays.handleMouse(305, 305, 1), 1);
    EXPECT_EQ(px(304, 305), 11);
    EXPECT_EQ(px(305, 306), 5);
    EXPECT_EQ(px(300 + 5, 299), 7);
}

TEST_F(ButtonsTest, DrawingLeavesThePointerShown) {
    PushButton push(20, 10, "  &Ok  ");
    int16_t variable = 0;
    OptionButton option(20, 14, "Loop", &variable, 1, 0, 2);
    static const uint8_t picture[2 + 1] = {1, 1, 5};
    ImageButton image(300, 300, 20, 16, 4, 4, picture, 1, 0);
    Control* controls[] = {&push, &option, &image};
    for (Control* c : controls) {
        // Hiding the pointer first makes the check meaningful: draw and toggleFocus must show it
        // themselves, not just leave it as they found it.
        hidePointer();
        c->draw();
        EXPECT_TRUE(pointerShown());
        hidePointer();
        c->toggleFocus();
        EXPECT_TRUE(pointerShown());
        c->toggleFocus();
    }
}

}  // namespace
