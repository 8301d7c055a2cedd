// Windows: geometry, frame, saved background, focus rules and the routing
// of keys and presses.

#include <cstring>
#include <string>
#include <tuple>

#include "controls/buttons.h"
#include "session.h"
#include "support/screen_reader.h"
#include "windowing/cdesktop.h"

namespace wintest {
namespace {

using WindowTest = Session;

// Window at column 10, row 5, 20 x 8 cells: interior at (80, 72), 160 x 96.
constexpr int X = 80, Y = 72, W = 160, H = 96;

// Checks windows on a headless host: where their interior lies, what the frame paints, how the
// covered screen returns, and which control receives a key, press, wheel turn or blink. Tests add
// controls to numbered slots, queue input on the host and then call waitEvent, or pollOnce for a
// single pass, and read source, focus and the other fields the window left behind. Fake controls
// record what they were offered, so routing shows without real ones. The host must be installed
// before a window is made and stay until it is destroyed, because both draw. Windows without the
// modal flag also pass input to the desktop's menu.
Window* makeWindow(uint16_t flags = WF_FRAMED | WF_MODAL) {
    return new Window(10, 5, 20, 8, "Title", flags, 60);
}

// The result is a bare pointer: handed to addControl with a last argument of 0 it belongs to the
// window, which frees it. Cell (8, 4), for example, lies at pixel (144, 120) and measures 32 by
// 12.
FakeControl* fakeAt(int column, int row, uint8_t kind = 0, bool focusable = true) {
    // Interior cell (column, row), one cell high, four wide.
    return new FakeControl(static_cast<int16_t>(X + 8 * column), static_cast<int16_t>(Y + 12 * row),
                           32, 12, kind, focusable);
}

// The row passed in is one above the interior: row 5 gives w.row 6 and y = 12 * 6 = 72. Slot 0 is
// filled by the window itself with the close box, whose hot key is Esc, so a test's own controls
// start at slot 1.
TEST_F(WindowTest, GeometryAndCloseBox) {
    Window w(10, 5, 20, 8, "Title", 3, 60);
    EXPECT_EQ(std::tie(w.x, w.y, w.width, w.height),
              std::make_tuple(int16_t{X}, int16_t{Y}, int16_t{W}, int16_t{H}));
    EXPECT_EQ(w.column, 10);
    EXPECT_EQ(w.row, 6);
    const Control* close = w.controlAt(0);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(std::tie(close->x, close->y, close->width, close->height, close->hotKey),
              std::make_tuple(int16_t{X - 2}, int16_t{Y - 18}, int16_t{12}, int16_t{12},
                              uint16_t{KEY_ESC}));
    EXPECT_EQ(w.controlAt(1), nullptr);
}

TEST_F(WindowTest, RedrawDrawsTheFrameInsideTheSavedRectangle) {
    // Colour 9 is not among the frame colours probed below, so a pixel that still holds it was not
    // painted.
    fillRect(0, 0, 640, 480, 9);
    Window w(10, 5, 20, 8, "Title", 3, 60);
    struct Probe {
        int dx, dy;
        uint8_t colour;
    };
    // The outer rectangle reaches 8 pixels left and right, 24 above and 12 below the interior: x
    // 72 to 247 and y 48 to 179, which is 176 by 132 pixels on whole cells. Probes sit on either
    // side of its border.
    const Probe probes[] = {
        {-9, -25, 9},       {-9, H + 12, 9},   {W + 8, -24, 9},  // outside: untouched
        {-8, -24, 7},       {W + 6, -24, 7},   {-8, H + 10, 7},  // outer rectangle
        {-7, -23, 15},      {-7, H + 9, 15},   {W + 5, -23, 15}, // light edges
        {-8, H + 11, 0},    {W + 7, H + 11, 0}, {W + 7, -23, 0}, // dark edges
        {-6, -22, 11},      {W + 5, H + 9, 11}, {20, 20, 11},    // body
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel(X + p.dx, Y + p.dy), p.colour) << p.dx << "," << p.dy;
    // Title bar around the close picture, the picture itself.
    EXPECT_EQ(pixel(X - 4, Y - 19), 6);
    EXPECT_EQ(pixel(X + W + 3, Y - 6), 6);
    EXPECT_EQ(pixel(X + W + 4, Y - 6), 11);
    // The picture's pixels follow two leading bytes, 12 to a row, and are drawn 2 pixels left of
    // and 18 above the interior.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c)
            ASSERT_EQ(pixel(X - 2 + c, Y - 18 + r), CLOSE_PICTURE[2 + 12 * r + c]) << c << "," << r;
    // "Title" is centred: column 10 + 10 - 2, in white on the bar.
    bool ink = false;
    // One white pixel in the first letter's cell is enough, so the check depends on where the
    // title starts and not on the shape of the font.
    for (int y = Y - 18; y < Y - 6; ++y)
        for (int x = 8 * 18; x < 8 * 19; ++x) ink = ink || pixel(x, y) == 15;
    EXPECT_TRUE(ink);
}

// A title may use the window's width less the 2 cells beside the close picture. At width 20 that
// is 18 cells from column 12. "Library" in 9 cells would be centred at column 11, where the
// picture still covers pixels 88 and 89, so it starts at 12 and ends exactly with the window.
TEST_F(WindowTest, TitlesStayBetweenTheClosePictureAndTheBarsEnd) {
    const struct {
        const char* title;
        int width;
        const char* shown;  // on the title bar, from the window's column
        int start;          // its first cell
    } cases[] = {
        // Longer than the bar: cut to the 18 cells beside the close picture.
        {"A title much longer than its window's bar", 20, "A title much longe", 12},
        // Centred it would start over the close picture: moved right of it.
        {"Library", 9, "Library", 12},
        {"Title", 20, "Title", 18},  // centred as ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fillRect(0, 0, 640, 480, 9);
        // Taken before the window exists, for the comparison after the inner block has destroyed
        // it.
        const std::vector<uint8_t> before = frame();
        {
            Window w(10, 5, uint8_t(c.width), 8, c.title, 3, 60);
            const int w8 = 8 * c.width;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    // The same outer rectangle as for the standard window, with the right border
                    // moving with the width; a long title must not spill past it.
                    const bool inside = x >= X - 8 && x < X + w8 + 8 && y >= Y - 24 && y < Y + H + 12;
                    if (!inside) {
                        ASSERT_EQ(pixel(x, y), 9) << x << "," << y;
                    }
                }
            for (int r = 0; r < 12; ++r)
                for (int col = 0; col < 12; ++col)
                    ASSERT_EQ(pixel(X - 2 + col, Y - 18 + r), CLOSE_PICTURE[2 + 12 * r + col]);
            EXPECT_EQ(support::screenText(c.start, 4, int(std::strlen(c.shown)), 6), c.shown);
            // No ink of the title beside the close picture or past the bar's text cells.
            for (int y = Y - 19; y < Y - 5; ++y) {
                // Pixels 90 to 95 are the gap between the close picture and the first title cell;
                // the loop after it covers the 8 pixels past the last cell.
                for (int x = X + 10; x < X + 16; ++x) ASSERT_NE(pixel(x, y), 15) << x << "," << y;
                for (int x = X + w8; x < X + w8 + 8; ++x) ASSERT_NE(pixel(x, y), 15) << x << "," << y;
            }
        }
        // The window went out of scope with the block, so even a title that had to be cut or moved
        // leaves no trace.
        EXPECT_EQ(frame(), before);
    }
}

TEST_F(WindowTest, DestructionRestoresTheScreenExactly) {
    // The pattern gives neighbouring pixels different colours, so a background put back one column
    // or row off would be noticed, which a plain fill would hide.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) host.frameBuffer()[y * 640 + x] = static_cast<uint8_t>((x ^ y) & 15);
    const std::vector<uint8_t> before = frame();
    Window* outer = makeWindow();
    outer->addButton(1, 2, 3, "  &Ok  ");
    outer->addControl(2, fakeAt(1, 1), 0);
    // With its frame this window covers the whole screen: x from 8 - 8 = 0 to 639 and y from 24 -
    // 24 = 0 to 479. Saving and restoring is thus tested right up to the edges.
    Window* inner = new Window(1, 1, 78, 37, "Big", 3, 60);
    // The later window goes first. It saved a screen with the outer window on it, so destroying
    // them the other way round would bring that picture back at the end.
    delete inner;
    delete outer;
    EXPECT_EQ(frame(), before);
}

TEST_F(WindowTest, UnsavedBackgroundIsPaintedBlack) {
    fillRect(0, 0, 640, 480, 9);
    // Must come directly before the window is made, since it is the save in the constructor that
    // has to fail.
    failNextAreaSave();
    delete makeWindow();
    // With nothing to put back, the rectangle turns to colour 0. The first two probes are its
    // opposite corners, the next two the pixels just outside, which keep colour 9.
    EXPECT_EQ(pixel(X - 8, Y - 24), 0);
    EXPECT_EQ(pixel(X + W + 7, Y + H + 11), 0);
    EXPECT_EQ(pixel(X - 9, Y - 24), 9);
    EXPECT_EQ(pixel(X + W + 8, Y + H + 11), 9);
}

// With buttons alone, adding them makes the first one the marked default but leaves the focus at
// 0. The first pass of the event loop then turns that default into the focus.
TEST_F(WindowTest, ButtonsOnlyFirstPassFocusesTheFirstButton) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* a = fakeAt(1, 1, KIND_BUTTON);
    FakeControl* b = fakeAt(8, 1, KIND_BUTTON);
    w.addControl(1, a, 0);
    w.addControl(2, b, 0);
    EXPECT_TRUE(a->marked);
    EXPECT_FALSE(b->marked);
    EXPECT_EQ(std::tie(w.focus, w.defaultButton), std::make_tuple(uint8_t{0}, uint8_t{1}));
    // The fakes refuse keys not listed here; without Enter in the list the event would not come
    // back as EV_CONTROL.
    a->takes = {KEY_ENTER};
    b->takes = {KEY_ENTER};
    host.key(RAW_ENTER);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);
    EXPECT_EQ(w.source, 1);
    // The focus is now on slot 1 and no separate default remains, as the focused button takes
    // Enter itself.
    EXPECT_EQ(std::tie(w.focus, w.defaultButton), std::make_tuple(uint8_t{1}, uint8_t{0}));
    // Tab forward wraps past the last slot to slot 1, Shift-Tab goes back.
    const struct {
        uint16_t key;
        uint8_t focus;
    } steps[] = {{RAW_TAB, 2}, {RAW_TAB, 1}, {RAW_SHIFT_TAB, 2}, {RAW_SHIFT_TAB, 1}};
    for (const auto& s : steps) {
        host.key(s.key);
        EXPECT_EQ(w.pollOnce(), EV_IDLE);
        EXPECT_EQ(w.focus, s.focus);
        // A mark flips on every toggle, so toggling a control once too often would leave the wrong
        // one marked and fail here.
        EXPECT_EQ(a->marked, s.focus == 1);
        EXPECT_EQ(b->marked, s.focus == 2);
    }
    host.key(RAW_TAB).key(RAW_ENTER);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);
    EXPECT_EQ(w.source, 2);
}

// A window with one field in slot 1 and two buttons in slots 2 and 3, used for the rules on where
// the focus and default marks go.
class FieldAndButtons : public Session {
protected:
    // The host is set up first because making the window and adding controls already draws. The
    // last argument 0 passes the fakes to the window.
    void SetUp() override {
        Session::SetUp();
        w = makeWindow();
        w->addControl(1, field, 0);
        w->addControl(2, ok, 0);
        w->addControl(3, cancel, 0);
        ok->takes = {KEY_ENTER};
        cancel->takes = {KEY_ENTER};
    }
    // Deleting the window also frees the three fakes and repaints the background, so it has to
    // happen before the base class removes the host.
    void TearDown() override {
        delete w;
        Session::TearDown();
    }
    // In slot order: field, first button, second button.
    std::tuple<bool, bool, bool> marks() const { return {field->marked, ok->marked, cancel->marked}; }

    Window* w = nullptr;
    FakeControl* field = fakeAt(1, 1);
    FakeControl* ok = fakeAt(1, 4, KIND_BUTTON);
    FakeControl* cancel = fakeAt(8, 4, KIND_BUTTON);
};

// The field takes the focus and the first button is marked as the default beside it. Adding a
// control draws it once.
TEST_F(FieldAndButtons, FieldHasFocusAndFirstButtonIsDefault) {
    EXPECT_EQ(std::tie(w->focus, w->defaultButton), std::make_tuple(uint8_t{1}, uint8_t{2}));
    EXPECT_EQ(marks(), std::make_tuple(true, true, false));
    EXPECT_EQ(field->draws, 1);
}

// The focused field is offered Enter first. It accepts nothing, so the key goes on to the default
// button in slot 2; the field's record shows that it was asked exactly once.
TEST_F(FieldAndButtons, EnterTheFieldRefusesReachesTheDefaultButton) {
    host.key(RAW_ENTER);
    EXPECT_EQ(w->waitEvent(), EV_CONTROL);
    EXPECT_EQ(w->source, 2);
    EXPECT_EQ(field->keys, std::vector<uint16_t>{KEY_ENTER});
}

// While a button has the focus it alone is marked. When the field has it, the first button is
// marked too, as the default. So Tab from slot 3 to slot 1 clears one mark and sets two.
TEST_F(FieldAndButtons, TabMovesBothMarksByTheRules) {
    const struct {
        uint16_t key;
        uint8_t focus;
        std::tuple<bool, bool, bool> marks;
    } steps[] = {
        {RAW_TAB, 2, {false, true, false}},
        {RAW_TAB, 3, {false, false, true}},
        {RAW_TAB, 1, {true, true, false}},
        {RAW_SHIFT_TAB, 3, {false, false, true}},
    };
    for (const auto& s : steps) {
        host.key(s.key);
        EXPECT_EQ(w->pollOnce(), EV_IDLE);
        EXPECT_EQ(w->focus, s.focus);
        EXPECT_EQ(marks(), s.marks) << int(s.focus);
    }
}

TEST_F(FieldAndButtons, PressOnAButtonTakesTheFocusFromTheField) {
    // This is pixel (146, 122), just inside the second button, which starts at (144, 120).
    host.moveTo(X + 8 * 8 + 2, Y + 12 * 4 + 2).press();
    EXPECT_EQ(w->waitEvent(), EV_CONTROL);
    EXPECT_EQ(w->source, 3);
    EXPECT_EQ(w->focus, 3);
    EXPECT_EQ(marks(), std::make_tuple(false, false, true));
    EXPECT_EQ(cancel->presses, 1);
}

// The pressed button is already the default, so the focus stays in the field and both marks
// remain. A control that answers 0 makes the press come back as EV_CLICK, but source still names
// its slot.
TEST_F(FieldAndButtons, PressOnTheDefaultButtonLeavesTheFocus) {
    ok->mouseResult = 0;  // used without activation
    host.moveTo(X + 8 + 2, Y + 12 * 4 + 2).press();
    EXPECT_EQ(w->waitEvent(), EV_CLICK);
    EXPECT_EQ(w->source, 2);
    EXPECT_EQ(w->focus, 1);
    EXPECT_EQ(marks(), std::make_tuple(true, true, false));
}

// Alt-C reaches slot 3 through its hot key without the focused field being offered it. Esc goes to
// the close box in slot 0, although the field claims it as its hot key and would accept it.
TEST_F(FieldAndButtons, HotKeyBeatsFocusAndEscBeatsEverything) {
    cancel->hotKey = 0x2E00;  // Alt-C
    cancel->takes = {0x2E00};
    field->hotKey = KEY_ESC;
    field->takes = {KEY_ESC};
    host.key(0x2E00);
    EXPECT_EQ(w->waitEvent(), EV_CONTROL);
    EXPECT_EQ(w->source, 3);
    host.key(RAW_ESC);
    EXPECT_EQ(w->waitEvent(), EV_CONTROL);
    EXPECT_EQ(w->source, 0);
    // Covers both keys: neither Alt-C nor Esc was ever offered to the focused field.
    EXPECT_TRUE(field->keys.empty());
}

// With no control able to take the focus, Tab ends as an idle pass and is not reported to the
// caller, while the 'q' behind it is.
TEST_F(WindowTest, TabWithoutFocusIsSwallowed) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* plain = fakeAt(1, 1, 0, false);
    w.addControl(1, plain, 0);
    host.key(RAW_TAB).key('q');
    EXPECT_EQ(w.pollOnce(), EV_IDLE);
    EXPECT_EQ(w.focus, 0);
    EXPECT_EQ(w.waitEvent(), EV_KEY);
    EXPECT_EQ(w.lastKey, 'q');
    EXPECT_FALSE(plain->marked);
}

// A modal window returns what it cannot use instead of passing it to a menu: Alt-L comes back as a
// key, and so does a press at (300, 400), far outside the frame, as a click with its position.
TEST_F(WindowTest, ModalWindowReportsUnhandledKeysAndClicks) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* c = fakeAt(1, 1);
    w.addControl(1, c, 0);
    host.key(platform::altKeyCode('L'));
    EXPECT_EQ(w.waitEvent(), EV_KEY);
    EXPECT_EQ(w.lastKey, 0x2600);
    host.moveTo(300, 400).press().release();
    EXPECT_EQ(w.waitEvent(), EV_CLICK);
    EXPECT_EQ(std::tie(w.mouseX, w.mouseY, w.mouseButtons),
              std::make_tuple(int16_t{300}, int16_t{400}, uint8_t{1}));
}

TEST_F(WindowTest, DoubleClickOnClosePictureClosesSingleClickDoesNot) {
    Window w(10, 5, 20, 8, "", 3, 60);
    // Pixel (83, 58) lies inside the close picture, which spans x 78 to 89 and y 54 to 65. The
    // first click is reported as a plain click; the second one, following at once, counts as
    // double and activates slot 0.
    host.click(X + 3, Y - 14);
    EXPECT_EQ(w.waitEvent(), EV_CLICK);
    host.click(X + 3, Y - 14);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);
    EXPECT_EQ(w.source, 0);
    EXPECT_TRUE(w.mouseButtons & MOUSE_DOUBLE);
}

TEST_F(WindowTest, HeldButtonOnAControlIsDeliveredEveryPass) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* c = fakeAt(1, 1);
    w.addControl(1, c, 0);
    // The pointer rests at (90, 87) inside the control. The button goes down once and is not
    // released, yet three waits in a row deliver a press, which is what lets a held control
    // repeat.
    host.moveTo(X + 10, Y + 15).press().shift(0).shift(0);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);
    EXPECT_EQ(c->presses, 3);
}

TEST_F(WindowTest, AKeyAfterADoubleClickCarriesNoMouseButtons) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* c = fakeAt(1, 1);
    // The control has to accept the key, so that it returns as EV_CONTROL like the presses before
    // it and mouseButtons is what tells them apart.
    c->takes = {KEY_DOWN};
    w.addControl(1, c, 0);
    // The key comes before the window polls the mouse again, as it does
    // when a dialog the double click opened has taken the release.
    host.click(X + 10, Y + 15).press().key(KEY_DOWN).release();
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);  // the first press
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);  // the second
    EXPECT_TRUE(w.mouseButtons & MOUSE_DOUBLE);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);  // the key
    EXPECT_EQ(w.lastKey, KEY_DOWN);
    // A caller that tests for a double click after EV_CONTROL would otherwise take this key for
    // one.
    EXPECT_EQ(w.mouseButtons, 0);
}

// The control under the pointer is offered the wheel first. If there is none, or it answers 0, the
// focused control gets the notches instead. Neither the focus nor the press counts change.
TEST_F(WindowTest, TheWheelGoesUnderThePointerElseToTheFocus) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* focused = fakeAt(1, 1);
    FakeControl* below = fakeAt(1, 3);
    w.addControl(1, focused, 0);
    w.addControl(2, below, 0);
    ASSERT_EQ(w.focus, 1);
    // Plays the queued steps to the end and checks along the way that the wheel never produces an
    // event for the caller.
    const auto run = [&] {
        while (!host.scriptDone()) EXPECT_EQ(w.pollOnce(), EV_IDLE);
    };
    // Height Y + 40 = 112 falls in the second control, which covers y 108 to 119.
    host.moveTo(X + 10, Y + 40).wheel(2);
    run();
    EXPECT_EQ(below->wheel, (std::vector<int16_t>{2}));
    EXPECT_TRUE(focused->wheel.empty());
    EXPECT_EQ(w.focus, 1);  // turning the wheel is no press

    // Over nothing, or over a control that has no use for it: the focus.
    host.moveTo(X + 100, Y + 80).wheel(-1);
    below->wheelResult = 0;
    host.moveTo(X + 10, Y + 40).wheel(3);
    run();
    EXPECT_EQ(focused->wheel, (std::vector<int16_t>{-1, 3}));
    EXPECT_EQ(below->presses + focused->presses, 0);
}

TEST_F(WindowTest, BlinkTicksGoToTheFocusedControlEveryNineTicks) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* c = fakeAt(1, 1, KIND_BLINK);
    w.addControl(1, c, 0);
    // The fixture sets nextBlinkTime to 0, so the first pass after some time has gone by blinks at
    // once and schedules the next blink.
    host.advance(200);
    EXPECT_EQ(w.pollOnce(), EV_IDLE);
    EXPECT_EQ(c->blinks, 1);
    EXPECT_EQ(nextBlinkTime, tickCount() + 9);
    // Eight ticks of 55 are still short of the nine-tick interval. The later step brings the total
    // to 560, a little over ten ticks, which is past it.
    host.advance(8 * 55);
    w.pollOnce();
    EXPECT_EQ(c->blinks, 1);
    host.advance(2 * 55 + 10);
    w.pollOnce();
    EXPECT_EQ(c->blinks, 2);
}

// allowIdle tells the host how long it may sleep, and idleLeave reads that back. The limit is the
// nearest of the next blink and the end of the double-click time, or none if neither is pending.
TEST_F(WindowTest, WaitingLetsTheHostSleepUntilTheNextBlinkOrInput) {
    Window w(10, 5, 20, 8, "", 3, 60);
    FakeControl* plain = fakeAt(1, 1);
    FakeControl* caret = fakeAt(1, 3, KIND_BLINK);
    w.addControl(1, plain, 0);
    w.addControl(2, caret, 0);
    uint32_t tick = 0;
    host.advance(1000);
    w.allowIdle();
    ASSERT_TRUE(host.idleLeave(tick));
    EXPECT_EQ(tick, platform::Host::kNoTick);  // nothing blinks: until input
    host.key(RAW_ENTER);
    EXPECT_EQ(w.waitEvent(), EV_KEY);
    EXPECT_FALSE(host.idleLeave(tick));  // the key ended it

    // Tab moves the focus to the blinking control, and from then on sleeping has a limit.
    host.key(RAW_TAB);
    while (!host.scriptDone()) w.pollOnce();
    ASSERT_EQ(w.focus, 2);
    w.pollOnce();  // blinks, and the next blink is nine ticks on
    w.allowIdle();
    ASSERT_TRUE(host.idleLeave(tick));
    // The wake-up is one tick past nextBlinkTime.
    EXPECT_EQ(tick, nextBlinkTime + 1);

    // Just after a click the double-click window ends first; while a button
    // is held the waits stay short (held arrows repeat by the clock).
    host.click(X + 100, Y + 80);
    while (!host.scriptDone()) w.pollOnce();
    w.pollOnce();
    w.allowIdle();
    ASSERT_TRUE(host.idleLeave(tick));
    EXPECT_EQ(tick, doubleClickEnd());
    // Makes sure both deadlines were pending, so that the check before it really shows the earlier
    // one being chosen.
    EXPECT_LT(tick, nextBlinkTime + 1);
    host.moveTo(X + 10, Y + 15).press();
    while (!host.scriptDone()) w.pollOnce();
    host.idleUntilInput();
    w.allowIdle();
    // With the button held no leave to sleep is given at all.
    EXPECT_FALSE(host.idleLeave(tick));
    host.release();
    while (!host.scriptDone()) w.pollOnce();
}

TEST_F(WindowTest, SlotsOutsideTheTableOrTakenRefuseTheControl) {
    // A table of 4 has slots 0 to 3, so slot 4 is the first one outside it.
    Window w(10, 5, 20, 8, "", 3, 4);
    const Control* close = w.controlAt(0);
    // These live on the stack, so they are added with a last argument of 1, which keeps the window
    // from deleting them.
    FakeControl first(X, Y, 8, 8), taken(X, Y, 8, 8), outside(X, Y, 8, 8), zero(X, Y, 8, 8);
    w.addControl(1, &first, 1);
    w.addControl(1, &taken, 1);
    w.addControl(4, &outside, 1);
    w.addControl(0, &zero, 1);
    w.addControl(200, fakeAt(1, 1), 0);  // owned: freed, not leaked
    EXPECT_EQ(w.controlAt(0), close);
    EXPECT_EQ(w.controlAt(1), &first);
    EXPECT_EQ(w.controlAt(4), nullptr);
    // A refused control is not drawn either; just the first one appears, and it keeps both the
    // slot and the focus.
    EXPECT_EQ(std::make_tuple(first.draws, taken.draws, outside.draws, zero.draws),
              std::make_tuple(1, 0, 0, 0));
    EXPECT_EQ(w.focus, 1);
}

TEST_F(WindowTest, WritingToAMissingPanelDrawsNothing) {
    Window w(10, 5, 20, 8, "", 3, 60);
    const std::vector<uint8_t> before = frame();
    // Slot 1 is empty and slot 9 was never filled; both writes must return without touching the
    // screen or failing on a null control.
    w.writePanel(1, "nowhere", 0);
    w.writePanel(9, "nowhere", 0);
    EXPECT_EQ(frame(), before);
    w.addTextPanel(1, 1, 1, 10, 2);
    w.writePanel(1, "Hello", 0);
    // The same call on the same slot does change the frame once a panel is there.
    EXPECT_NE(frame(), before);
}

TEST_F(WindowTest, KeptControlsSurviveTheWindow) {
    // Declared outside the block so that it outlives the window. It is not heap memory, so a
    // window that deleted it would be freeing a stack object.
    FakeControl kept(X, Y, 8, 8);
    {
        Window w(10, 5, 20, 8, "", 3, 60);
        w.addControl(1, &kept, 1);
        EXPECT_EQ(w.controlAt(1), &kept);
    }
    EXPECT_EQ(kept.draws, 1);
}

TEST_F(WindowTest, RealPushButtonIsTheDefaultAndAnswersEnter) {
    Window w(10, 5, 20, 8, "", 3, 60);
    // Column 2 and row 6 count from the interior at cell (10, 6), which gives cell (12, 12). The
    // control's rectangle starts 7 pixels left of and 1 above that cell, at (89, 143).
    w.addButton(1, 2, 6, "  &Ok  ");
    const Control* ok = w.controlAt(1);
    ASSERT_NE(ok, nullptr);
    // Positions are relative to the interior: cell (12, 12).
    EXPECT_EQ(std::tie(ok->x, ok->y), std::make_tuple(int16_t{8 * 12 - 7}, int16_t{12 * 12 - 1}));
    EXPECT_EQ(w.defaultButton, 1);
    host.key(RAW_ENTER);
    EXPECT_EQ(w.waitEvent(), EV_CONTROL);
    EXPECT_EQ(w.source, 1);
}

// Puts a desktop with one pull-down of two items behind the window. The items share one handler,
// which records the window and code it was called with.
class MainWindow : public Session {
protected:
    // The code holds the pull-down's number in the high byte and the item's in the low one, both
    // from 1: 0x0102 is the second item of the first pull-down.
    static void record(Window* window, uint16_t code) {
        seenWindow = window;
        seenCode = code;
    }
    // The recorded values are static and would carry over from the test before, so they are
    // cleared here. The desktop is drawn after the host is in place.
    void SetUp() override {
        Session::SetUp();
        seenWindow = nullptr;
        seenCode = 0;
        desktop.addPullDown("&Library", items, 2);
        desktop.draw();
    }
    // Takes keys a test left unread, while the host is still there to read from, so that they
    // cannot reach the next test.
    void TearDown() override {
        while (keyReady()) readKey();
        Session::TearDown();
    }
    // Static because the handler is a plain function without access to the fixture object.
    static inline Window* seenWindow = nullptr;
    static inline uint16_t seenCode = 0;
    MenuItem items[2] = {{"Log Library", "CTRL-L", 0x000C, record}, {"Exit", "Alt-X", 0x2D00, record}};
    Desktop desktop{2, "Tovanel"};
};

TEST_F(MainWindow, AltLetterOpensThePullDownInsidePollOnce) {
    // The modal flag is left out, which is what lets Alt-L reach the menu here; a modal window
    // hands the same key back as EV_KEY.
    Window w(1, 3, 78, 35, "Library", WF_FRAMED, 60);
    // The first Down goes to item 1 and the second to item 2, which Enter then runs.
    host.key(platform::altKeyCode('L')).key(RAW_DOWN).key(RAW_DOWN).key(RAW_ENTER);
    EXPECT_EQ(w.waitEvent(), EV_MENU);
    EXPECT_EQ(w.menuResult, 0x0102);
    EXPECT_EQ(seenWindow, &w);
    EXPECT_EQ(seenCode, 0x0102);
}

// Just one Esc is queued, and it does two things: it closes the pull-down, ending the pass as
// idle, and is then seen by the window, whose close box answers on the next pass. A low byte of 0
// in menuResult means no item was chosen.
TEST_F(MainWindow, PullDownClosedWithEscIsIdleThenEscReachesTheWindow) {
    Window w(1, 3, 78, 35, "Library", WF_FRAMED, 60);
    host.key(platform::altKeyCode('L')).key(RAW_ESC);
    EXPECT_EQ(w.pollOnce(), EV_IDLE);
    EXPECT_EQ(w.menuResult, 0x0100);
    EXPECT_EQ(w.pollOnce(), EV_CONTROL);
    EXPECT_EQ(w.source, 0);
}

// Ctrl-L matches the first item's key code, so its handler runs without the pull-down being
// opened. A key that no item claims still comes back to the caller.
TEST_F(MainWindow, ShortcutRunsTheHandlerAndUnknownKeysComeBack) {
    Window w(1, 3, 78, 35, "Library", WF_FRAMED, 60);
    host.key(platform::ctrlKeyCode('L')).key(platform::keyCodeForChar('q'));
    EXPECT_EQ(w.waitEvent(), EV_MENU);
    EXPECT_EQ(seenCode, 0x0101);
    EXPECT_EQ(w.waitEvent(), EV_KEY);
    EXPECT_EQ(w.lastKey, 'q');
}

TEST_F(MainWindow, ClickOnATitleOpensItClickElsewhereComesBack) {
    Window w(1, 3, 78, 35, "Library", WF_FRAMED, 60);
    // Press on the title, release on the second item.
    host.moveTo(20, 18).press().moveTo(30, 24 + 12 + 5).release();
    EXPECT_EQ(w.waitEvent(), EV_MENU);
    EXPECT_EQ(seenCode, 0x0102);
    // Still on the menu bar's height but away from its one title, so the press is returned as an
    // ordinary click with its position.
    host.moveTo(8 * 40, 18).press().release();
    EXPECT_EQ(w.waitEvent(), EV_CLICK);
    EXPECT_EQ(w.mouseX, 8 * 40);
}

}  // namespace
}  // namespace wintest
