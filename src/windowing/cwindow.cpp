/*
 * Draws a framed window over a saved piece of screen and routes keys, mouse and wheel to the
 * controls in its slots. Slot 0 holds the close box and the caller's controls start at 1, so focus
 * and defaultButton use 0 for none. waitEvent repeats allowIdle and pollOnce; pollOnce gives a
 * waiting key to routeKey and otherwise reads the mouse in routeMouse. For EV_CONTROL, source
 * holds the slot. Keys and clicks that no control claims go to the current desktop's menus unless
 * the window is modal.
 */
#include "windowing/cwindow.h"

#include <array>
#include <cstring>
#include <new>

#include "controls/buttons.h"
#include "controls/ccfield.h"
#include "controls/text_panel.h"
#include "host/host.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "windowing/cdesktop.h"

namespace {

// The close picture as it looks: a raised square of the body colour (B) with
// light (F) top and left edges, grey (7) and black (0) shading on the right
// and bottom, and a black X.
constexpr const char* kCloseRows[12] = {
    "FFFFFFFFFFF0",
    "FBBBBBBBBB70",
    "FBBBBBBBBB70",
    "FBB00BB00B70",
    "FBBB0000BB70",
    "FBBBB00BBB70",
    "FBBB0000BB70",
    "FBB00BB00B70",
    "FBBBBBBBBB70",
    "FBBBBBBBBB70",
    "F77777777770",
    "000000000000",
};

constexpr uint8_t hexDigit(char h) { return static_cast<uint8_t>(h <= '9' ? h - '0' : h - 'A' + 10); }

// makeClosePicture reads exactly 12 characters of each row, so a shorter row would run into its
// terminator or beyond, and a longer one would lose pixels unnoticed.
constexpr bool rowsComplete() {
    for (const char* row : kCloseRows) {
        int n = 0;
        while (row[n]) ++n;
        if (n != 12) return false;
    }
    return true;
}
static_assert(rowsComplete(), "every row of the close picture holds 12 pixels");

constexpr std::array<uint8_t, 2 + 12 * 12> makeClosePicture() {
    std::array<uint8_t, 2 + 12 * 12> p{};
    // Two size bytes come first, then the pixels row by row: row 3, column 3 lies at 2 + 3 * 12 +
    // 3 = 41.
    p[0] = 12;
    p[1] = 12;
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) p[2 + r * 12 + c] = hexDigit(kCloseRows[r][c]);
    return p;
}

}  // namespace

const std::array<uint8_t, 2 + 12 * 12> CLOSE_PICTURE = makeClosePicture();

uint32_t nextBlinkTime = 0;

namespace {
Window* topWindow = nullptr;
}  // namespace

Window* Window::topmost() { return topWindow; }

// Positions are kept for the interior, not the frame: column 10, row 5 gives x = 80, a stored row
// of 6 and y = 72. The background has to be saved before redraw paints over it.
Window::Window(uint8_t column, uint8_t row, uint8_t width, uint8_t height, const char* title,
               uint16_t flags, uint8_t slotCount)
    : x(static_cast<int16_t>(8 * column)),
      y(static_cast<int16_t>(12 * (row + 1))),
      width(static_cast<int16_t>(8 * width)),
      height(static_cast<int16_t>(12 * height)),
      column(column),
      row(static_cast<uint8_t>(row + 1)),
      title(title),
      flags(flags),
      slotCount(slotCount) {
    below_ = topWindow;
    topWindow = this;
    hidePointer();
    // The area reaches 8 pixels past the interior at left and right, 24 above and 12 below. The
    // destructor restores the same rectangle, so the two calls must change together, and redraw
    // must stay inside it.
    savedBackground = saveArea(static_cast<int16_t>(x - 8), static_cast<int16_t>(y - 24),
                               static_cast<int16_t>(this->width + 16),
                               static_cast<int16_t>(this->height + 36));
    showPointer();

    // Slot 0 is the close box, so there is always at least one slot.
    if (this->slotCount == 0) this->slotCount = 1;
    // The trailing () zeroes the slots; addControl takes a null control pointer as a free slot.
    if (!toolkitAllocationShouldFail())
        slots = new (std::nothrow) WindowSlot[this->slotCount]();
    if (!slots) {
        onMemoryFailure("cwindow", 80);
        // With a count of 0 the loops over the slots do nothing and addControl refuses every
        // index, so the null table is not touched.
        this->slotCount = 0;
    }

    redraw();

    // Only the hit area and the Esc key come from this control; redraw paints the picture at the
    // same offset, x - 2 and y - 18, and skips slot 0.
    Control* closeBox = toolkitNew<Control>(static_cast<int16_t>(x - 2), static_cast<int16_t>(y - 18),
                                            int16_t{12}, int16_t{12}, KEY_ESC);
    if (!closeBox) onMemoryFailure("cwindow", 98);
    if (slots)
        slots[0] = {closeBox, 0};
    else
        delete closeBox;
}

Window::~Window() {
    // Destroyed in the reverse order of creation, as a rule; a window taken
    // out of the middle leaves the stack whole all the same.
    for (Window** link = &topWindow; *link; link = &(*link)->below_) {
        if (*link == this) {
            *link = below_;
            break;
        }
    }
    // A control added with keep set stays the caller's to delete.
    for (uint8_t i = 0; i < slotCount; ++i)
        if (slots[i].control && !slots[i].keep) delete slots[i].control;
    delete[] slots;
    slots = nullptr;
    for (TextPanel*& panel : panels) {
        delete panel;
        panel = nullptr;
    }
    if (savedBackground) {
        hidePointer();
        // This puts back the pixels as they were when the window opened, so whatever was drawn
        // there since is lost. Closing the newest window first keeps the screen right.
        restoreArea(static_cast<int16_t>(x - 8), static_cast<int16_t>(y - 24),
                    static_cast<int16_t>(width + 16), static_cast<int16_t>(height + 36),
                    savedBackground);
        savedBackground = nullptr;
        showPointer();
    }
    // A dialog closed by the first click of a double click: the second
    // lands on the window below as a click of its own (a double click on a
    // main list would preview).
    forgetDoubleClick();
}

bool Window::isButton(uint8_t index) const {
    return index < slotCount && slots[index].control &&
           (slots[index].control->kindFlags() & KIND_BUTTON);
}

void Window::toggle(uint8_t index) {
    if (index < slotCount && slots[index].control) slots[index].control->toggleFocus();
}

Control* Window::controlAt(uint8_t index) const {
    return index < slotCount ? slots[index].control : nullptr;
}

// With keep 0 the window owns the control from this call on, and deletes it at once if the slot is
// refused; the caller must not use its pointer after that. The add functions below pass on a
// failed allocation as null, which is reported here.
void Window::addControl(uint8_t index, Control* control, uint8_t keep) {
    if (!control) {
        onMemoryFailure("cwindow", 180);
        return;
    }
    // Slot 0 belongs to the close box; an index outside the table or a taken
    // slot would corrupt the table or lose a control, so the control is refused.
    if (index == 0 || index >= slotCount || slots[index].control) {
        if (!keep) delete control;
        return;
    }
    slots[index] = {control, keep};
    control->draw();
    // The first button becomes the default, and the first other control whose toggleFocus returns
    // nonzero gets the focus. In a window with buttons alone, focus stays 0 until pollOnce sets
    // it.
    if (control->kindFlags() & KIND_BUTTON) {
        if (!defaultButton) {
            defaultButton = index;
            control->toggleFocus();
        }
    } else if (!focus) {
        if (control->toggleFocus()) focus = index;
    }
}

void Window::addButton(uint8_t index, uint8_t column, uint8_t row, const char* label) {
    addControl(index,
               toolkitNew<PushButton>(static_cast<uint8_t>(this->column + column),
                                      static_cast<uint8_t>(this->row + row), label),
               0);
}

void Window::addEditField(uint8_t index, uint8_t column, uint8_t row, const char* label,
                          uint8_t visible, char* buffer, uint16_t maxLength, uint8_t digitsOnly,
                          char** choices, int16_t* count, uint16_t options) {
    addControl(index,
               toolkitNew<EditField>(static_cast<uint8_t>(this->column + column),
                                     static_cast<uint8_t>(this->row + row), label, visible, buffer,
                                     maxLength, digitsOnly, choices, count, options),
               0);
}

void Window::addChoiceField(uint8_t index, uint8_t column, uint8_t row, const char* label,
                            uint8_t visible, int16_t* selection, char** choices, int16_t* count,
                            uint16_t options) {
    addControl(index,
               toolkitNew<EditField>(static_cast<uint8_t>(this->column + column),
                                     static_cast<uint8_t>(this->row + row), label, visible,
                                     selection, choices, count, options),
               0);
}

void Window::addListField(uint8_t index, uint8_t column, uint8_t row, const char* label,
                          uint8_t visible, uint8_t rows, char** items, int16_t* count,
                          int16_t* current) {
    addControl(index,
               toolkitNew<ListField>(static_cast<uint8_t>(this->column + column),
                                     static_cast<uint8_t>(this->row + row), label, visible, rows,
                                     items, count, current, uint8_t{0}),
               0);
}

void Window::addTextPanel(uint8_t index, uint8_t column, uint8_t row, uint8_t width,
                          uint8_t height) {
    if (index >= WINDOW_PANELS) return;
    delete panels[index];  // a panel given again replaces the old one
    // A failed allocation leaves null here, and writePanel then ignores text for this panel.
    panels[index] = toolkitNew<TextPanel>(static_cast<uint8_t>(this->column + column),
                                          static_cast<uint8_t>(this->row + row), width, height);
}

void Window::writePanel(uint8_t index, const char* text, uint8_t colour) {
    if (index >= WINDOW_PANELS || !panels[index] || !text) return;
    panels[index]->write(text, colour);
}

void Window::drawPicture(int16_t dx, int16_t dy, const uint8_t* picture) {
    putPicture(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), picture, nullptr);
}

// Paints frame, title and controls from scratch. The body fill also covers text written to the
// panels, and that is not drawn again here.
void Window::redraw() {
    const int16_t X = x;
    const int16_t Y = y;
    const int16_t W = width;
    const int16_t H = height;
    // Offsets count from the interior's corner, so negative ones lie in the frame or title bar.
    // The outermost lines, at W + 7 and H + 11, are the last pixels of the saved area.
    auto px = [X](int d) { return static_cast<int16_t>(X + d); };
    auto py = [Y](int d) { return static_cast<int16_t>(Y + d); };
    hidePointer();
    fillRect(px(-6), py(-22), static_cast<int16_t>(W + 12), static_cast<int16_t>(H + 32), 11);
    drawRect(px(-8), py(-24), static_cast<int16_t>(W + 15), static_cast<int16_t>(H + 35), 7,
             PATTERN_SOLID);
    drawLine(px(-7), py(H + 9), px(-7), py(-23), 15, PATTERN_SOLID);
    drawLine(px(-7), py(-23), px(W + 5), py(-23), 15, PATTERN_SOLID);
    drawLine(px(-8), py(H + 11), px(W + 7), py(H + 11), 0, PATTERN_SOLID);
    drawLine(px(W + 7), py(H + 11), px(W + 7), py(-23), 0, PATTERN_SOLID);
    fillRect(px(-4), py(-19), static_cast<int16_t>(W + 8), 14, 6);
    putPicture(px(-2), py(-18), CLOSE_PICTURE.data(), nullptr);
    if (title) {
        // Centred on the bar; a title too long for it is cut to the cells
        // between the close picture and the bar's end, so that it stays
        // inside the saved area.
        const int cells = width / 8;
        const int first = column + 2;  // the close picture reaches into column + 1
        const int room = cells > 2 ? cells - 2 : 0;
        int length = static_cast<int>(std::strlen(title));
        // In a window at column 10, 20 cells wide, a title of 6 characters starts at 10 + 10 - 3 =
        // 17. One of 30 would start at 5; it is cut to 18 characters and moved to 12, ending with
        // the bar at cell 30.
        int start = column + cells / 2 - length / 2;
        if (length > room) length = room;
        if (start < first) start = first;
        if (start + length > column + cells) start = column + cells - length;
        if (length > 0)
            drawStringN(static_cast<uint8_t>(start), static_cast<uint8_t>(row - 2), title,
                        static_cast<uint8_t>(length), 15, 6);
    }
    for (uint8_t i = 1; i < slotCount; ++i)
        if (slots[i].control) slots[i].control->draw();
    showPointer();
}

// Keeps the rule that the default button is toggled on just while the focus is on a control that
// is not a button.
void Window::moveFocus(uint16_t key) {
    // Without a focused control the search below would never meet its start.
    if (!focus || slotCount < 2) return;
    const int d = key == KEY_SHIFT_TAB ? -1 : 1;
    // The default button has to be off before the search: should the search land on it,
    // toggleFocus must turn it on, not off.
    if (defaultButton && !isButton(focus)) toggle(defaultButton);
    toggle(focus);
    int i = focus;
    for (;;) {
        i = (i + d + slotCount) % slotCount;
        // Slot 0 is stepped over in both directions: with four slots, Tab from 3 goes to 1 and
        // Shift+Tab from 1 goes to 3.
        if (i == 0) i = d < 0 ? slotCount - 1 : 1;
        if (slots[i].control && slots[i].control->toggleFocus()) break;
        // Back at the start, the old control has just been offered the focus again; stop even if
        // it refused, or the loop would not end.
        if (i == focus) break;
    }
    focus = static_cast<uint8_t>(i);
    if (defaultButton && !isButton(focus)) toggle(defaultButton);
}

// A result such as 0x0200, a pull-down opened and closed without a choice, becomes EV_IDLE, so
// waitEvent goes on waiting. Only a nonzero low byte, an item, is reported as EV_MENU.
uint8_t Window::mapMenuResult(uint8_t unhandled) const {
    if (menuResult == 0) return unhandled;
    if (menuResult & 0xFF) return EV_MENU;
    return EV_IDLE;
}

// The order decides who gets a key: Tab, the close box, controls that match it as their own key,
// the focused control, the default button, then the menus. A control that declines in handleKey
// lets the key travel on.
uint8_t Window::routeKey() {
    const uint16_t key = lastKey;
    if (key == KEY_TAB || key == KEY_SHIFT_TAB) {
        if (focus) moveFocus(key);
        return EV_IDLE;
    }
    if (slotCount > 0 && slots[0].control && slots[0].control->matchesKey(key)) {
        source = 0;
        return EV_CONTROL;
    }
    for (uint8_t i = 1; i < slotCount; ++i) {
        Control* c = slots[i].control;
        if (c && c->matchesKey(key) && c->handleKey(key)) {
            source = i;
            return EV_CONTROL;
        }
    }
    if (focus && slots[focus].control && slots[focus].control->handleKey(key)) {
        source = focus;
        return EV_CONTROL;
    }
    if (defaultButton && slots[defaultButton].control &&
        slots[defaultButton].control->handleKey(key)) {
        source = defaultButton;
        return EV_CONTROL;
    }
    if ((flags & WF_MODAL) || !currentDesktop) return EV_KEY;
    menuResult = currentDesktop->dispatchKey(this, key);
    return mapMenuResult(EV_KEY);
}

void Window::routeWheel(int16_t notches) {
    // The control under the pointer, else the focused one.
    for (uint8_t i = 1; i < slotCount; ++i) {
        Control* c = slots[i].control;
        // A control under the pointer that does not take the turn leaves it to the later slots and
        // at last to the focused control.
        if (c && c->contains(mouseX, mouseY) && c->handleWheel(notches)) return;
    }
    if (focus && focus < slotCount && slots[focus].control) slots[focus].control->handleWheel(notches);
}

void Window::allowIdle() {
    // While a button is held the pressed control works on every pass (the
    // held arrows of a scroll bar or a number field repeat by the clock).
    if (mouseButtons & 0x07) {
        idleBriefly();
        return;
    }
    bool timed = false;
    uint32_t until = 0;
    if (focus && focus < slotCount && slots[focus].control &&
        (slots[focus].control->kindFlags() & KIND_BLINK)) {
        timed = true;
        // With nextBlinkTime at 100, routeMouse blinks from tick 101 on; waking at 100 would be a
        // pass for nothing.
        until = nextBlinkTime + 1;  // routeMouse blinks once the tick is past
    }
    const uint32_t click = doubleClickEnd();
    // The earlier of the two times wins, and a double-click end already past is ignored.
    if (click > tickCount() && (!timed || click < until)) {
        timed = true;
        until = click;
    }
    if (timed)
        idleUntilTick(until);
    else
        idleUntilInput();
}

uint8_t Window::routeMouse() {
    mouseButtons = readMouse(&mouseX, &mouseY);
    if (const int16_t notches = readWheel()) routeWheel(notches);
    if (mouseButtons == 0) {
        if (focus) {
            const uint32_t now = tickCount();
            if (now > nextBlinkTime) {
                Control* c = slots[focus].control;
                if (c && (c->kindFlags() & KIND_BLINK)) c->blink();
                // A blink at tick 100 sets 109, and the test above needs a later tick, so the next
                // comes at 110 at the earliest.
                nextBlinkTime = now + 9;
            }
        }
        return EV_IDLE;
    }
    // The close box answers only to a double click; a single one falls through to the search
    // below.
    if ((mouseButtons & MOUSE_DOUBLE) && slotCount > 0 && slots[0].control &&
        slots[0].control->contains(mouseX, mouseY)) {
        source = 0;
        return EV_CONTROL;
    }
    for (uint8_t i = 1; i < slotCount; ++i) {
        Control* c = slots[i].control;
        if (!c || !c->contains(mouseX, mouseY)) continue;
        const uint8_t r = c->handleMouse(mouseX, mouseY, mouseButtons);
        // Set for EV_CLICK too when a control lies under the pointer; a click outside them all
        // leaves the earlier value.
        source = i;
        // toggleFocus comes last because it changes the control: by then it is certain that the
        // focus should move, and the old control is switched off only if the new one accepts. The
        // default button is left out, as it may be toggled on already and would go off.
        if (i != defaultButton && focus && i != focus && c->toggleFocus()) {
            const uint8_t old = focus;
            if (defaultButton && !isButton(old)) toggle(defaultButton);
            toggle(old);
            focus = i;
            if (defaultButton && !isButton(i)) toggle(defaultButton);
        }
        return r ? EV_CONTROL : EV_CLICK;
    }
    if ((flags & WF_MODAL) || !currentDesktop) return EV_CLICK;
    menuResult = currentDesktop->dispatchClick(this, mouseX, mouseY);
    return mapMenuResult(EV_CLICK);
}

uint8_t Window::pollOnce() {
    // The button was toggled on when it was added, so it takes the focus without another toggle.
    // Clearing defaultButton keeps moveFocus from toggling it a second time.
    if (!focus && defaultButton) {
        focus = defaultButton;
        defaultButton = 0;
    }
    if (keyReady()) {
        lastKey = readKey();
        // A key is no mouse event: the buttons of an earlier press must not
        // make its EV_CONTROL look like a click (a double click, say).
        mouseButtons = 0;
        return routeKey();
    }
    return routeMouse();
}

uint8_t Window::waitEvent() {
    uint8_t event;
    do {
        allowIdle();
        event = pollOnce();
    } while (event == EV_IDLE);
    return event;
}

// Menu choices are dropped here as well, but their handlers have already run inside pollOnce.
uint8_t Window::waitControl() {
    while (waitEvent() != EV_CONTROL) {}
    pauseAfterControl();
    return source;
}

void Window::waitFor(uint8_t slot) {
    for (;;) {
        const uint8_t control = waitControl();
        // The close box ends the wait too; source tells the caller which of the two it was.
        if (control == slot || control == 0) return;
    }
}

void pauseAfterControl() { platform::host().delayMs(10); }
