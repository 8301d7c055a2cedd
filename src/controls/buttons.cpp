/*
 * Draws push, option and image buttons and lets keys and the mouse work them; a handler returns 1
 * when it took the event and 0 when not. Push and image buttons share PressButton::drawLook, which
 * calls their own drawFace and drawBevel. Option buttons write to a variable they are given, and
 * those of a group meet through its head, which records the marked member. Groups form by order of
 * construction, so a head must be built before its members, with no other head in between.
 */
#include "controls/buttons.h"

#include <cctype>
#include <cstring>

#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

// The head of the radio group being built: later buttons with role 2 join it.
OptionButton* currentGroupHead = nullptr;

inline void line(int x1, int y1, int x2, int y2, uint8_t colour) {
    drawLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), colour, PATTERN_SOLID);
}

// Two edges of a bevel from the corner (x, y): along its row to column
// toX, then down or up its column to row toY.
void corner(int x, int y, int toX, int toY, uint8_t colour) {
    line(x, y, toX, y, colour);
    line(x, y, x, toY, colour);
}

// The black outline of push and image buttons, two pixels outside the
// rectangle, its corners left out.
void drawButtonOutline(const Control& c) {
    const int x = c.x, y = c.y, w = c.width, h = c.height;
    // With x 10 and w 20 the rows run from 9 to 30 and the columns stand at 8 and 31, so no two
    // lines meet.
    line(x - 1, y - 2, x + w, y - 2, 0);
    line(x - 1, y + h + 1, x + w, y + h + 1, 0);
    line(x - 2, y - 1, x - 2, y + h, 0);
    line(x + w + 1, y - 1, x + w + 1, y + h, 0);
}

// The letter after the first '&' decides: "E&xit" gives the Alt key of X. The result is 0, no hot
// key, when there is no label or no '&', or when something other than a letter follows, such as
// the end of the text.
uint16_t hotKeyOf(const char* label) {
    if (label == nullptr) return 0;
    const char* amp = std::strchr(label, '&');
    if (amp == nullptr) return 0;
    const int c = std::toupper(static_cast<unsigned char>(amp[1]));
    if (c < 'A' || c > 'Z') return 0;
    return altKeyFor(char(c));
}

// With either of these held, the mouse handlers below refuse the press and return 0 before drawing
// anything.
constexpr uint8_t MODIFIER_BITS = MOUSE_SHIFT | MOUSE_CTRL;

// Cross of the look-1 option box: o white, X black.
constexpr const char* kCrossRows[8] = {
    "oooooooo", "oXXoooXo", "ooXXoXXo", "oooXXXoo",
    "ooXXXooo", "oXXoXXoo", "oXoooXXo", "oooooooo",
};

struct CrossPicture {
    // Two size bytes, then one colour byte per pixel, row by row: row 1, column 2 is an X, so
    // bytes[12] is 0.
    uint8_t bytes[2 + 64];
    CrossPicture() {
        bytes[0] = 8;
        bytes[1] = 8;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) bytes[2 + r * 8 + c] = kCrossRows[r][c] == 'X' ? 0 : 15;
    }
};
const CrossPicture kCross;

// A disabled picture: black turns dark grey, the face stays, the rest grey.
struct DisabledMap {
    uint8_t map[16];
    DisabledMap() {
        for (int i = 0; i < 16; ++i) map[i] = 14;
        map[0] = 7;
        map[11] = 11;
    }
};
const DisabledMap kDisabled;

}  // namespace

// Drawn by XOR, so a second call at the same place takes the frame off again and calls must come
// in pairs. It lies one pixel beyond the black outline, where drawLook does not paint. The raster
// operation has to go back to replace, or later drawing would be XORed too.
void drawButtonFocusMark(const Control& c) {
    hidePointer();
    setRasterOp(RASTER_XOR);
    drawRect(int16_t(c.x - 3), int16_t(c.y - 3), int16_t(c.width + 6), int16_t(c.height + 6), 11,
             PATTERN_SOLID);
    setRasterOp(RASTER_REPLACE);
    showPointer();
}

// --------------------------------------------------------------- PressButton

uint16_t PressButton::toggleFocus() {
    drawButtonFocusMark(*this);
    return 1;
}

// The fill wipes the old face first, and the edges go on last. Pressed, the upper left edge turns
// dark and the lower right one takes the face colour 11, so the button looks sunk.
void PressButton::drawLook(bool pressed) {
    hidePointer();
    fillRect(x, y, width, height, 11);
    drawFace(pressed);
    drawButtonOutline(*this);
    drawBevel(pressed ? 7 : 15, pressed ? 11 : 7);
    showPointer();
}

bool PressButton::pressedBy(uint16_t key) const {
    // Without the test for 0, a button that has no hot key would answer a key code of 0.
    return (hotKey != 0 && key == hotKey) || key == KEY_ENTER;
}

// ---------------------------------------------------------------- PushButton

PushButton::PushButton(uint8_t column, uint8_t row, const char* label)
    : PressButton(int16_t(8 * column - 7), int16_t(12 * row - 1),
                  int16_t(8 * (int(label ? std::strlen(label) : 0) - 1) + 14), 14, hotKeyOf(label)),
      label(label),
      column(column),
      row(row) {}

void PushButton::drawFace(bool pressed) {
    if (label != nullptr) drawHotString(column, row, label, 0, pressed ? 1 : 0);
}

void PushButton::drawBevel(uint8_t light, uint8_t dark) {
    const int w = width;
    const int h = height;
    // The light lines reach x + w and y + h while the dark ones stop at x and y, so the two
    // corners where they meet stay light.
    corner(x - 1, y - 1, x + w, y + h, light);
    corner(x + w, y + h, x, y, dark);
    corner(x + w - 1, y + h - 1, x + 1, y + 1, dark);
}

uint16_t PushButton::handleKey(uint16_t key) {
    if (!pressedBy(key)) return 0;
    // A key has no release to wait for here, so both looks are drawn one right after the other.
    drawLook(true);
    drawLook(false);
    return 1;
}

uint8_t PushButton::handleMouse(int16_t, int16_t, uint8_t buttons) {
    if (buttons & MODIFIER_BITS) return 0;
    drawLook(true);
    trackUntilReleaseOrLeave(*this);
    // Dragged off or released: the press counts either way.
    drawLook(false);
    return 1;
}

// -------------------------------------------------------------- OptionButton

OptionButton::OptionButton(uint8_t column, uint8_t row, const char* label, int16_t* variable,
                           int16_t value, uint8_t groupRole, uint16_t style)
    : Control(int16_t(8 * column), int16_t(12 * row),
              int16_t(8 * int(label ? std::strlen(label) : 0) + 12), 12, 0),
      label(label),
      groupHead(nullptr),
      variable(variable),
      value(value),
      style(style),
      column(column),
      row(row) {
    // A member with no group to join starts one instead of dereferencing nothing.
    if (groupRole == 2 && currentGroupHead == nullptr) groupRole = 1;
    // Role 1 starts a group and role 2 joins the one started last; with another role groupHead
    // stays null and the button switches alone. The variable must hold its starting value before a
    // group is built, as the marked member is worked out here.
    if (groupRole == 1) {
        groupHead = this;
        currentGroupHead = this;
        currentMember = (*variable == value) ? this : nullptr;
    } else if (groupRole == 2) {
        // Members keep a plain pointer to the head, so it must live as long as one of them can be
        // selected.
        groupHead = currentGroupHead;
        if (*variable == value) groupHead->currentMember = this;
    }
}

OptionButton::~OptionButton() {
    // The group head dies with its window; a later group must not find it.
    if (currentGroupHead == this) currentGroupHead = nullptr;
}

// Draws only what differs between on and off, inside the frame that draw() puts down, so select()
// need not redraw the label.
void OptionButton::drawMark(bool on) {
    hidePointer();
    switch (style & 0x0003) {
        case 0: {
            // Off draws the same tick in 11, the colour draw() filled the box with, which erases
            // it.
            const uint8_t tick = on ? 0 : 11;
            line(x + 3, y + 8, x + 9, y + 2, tick);
            line(x + 3, y + 8, x + 3, y + 4, tick);
            corner(x + 1, y + 1, x + 10, y + 10, on ? 7 : 15);
            corner(x + 10, y + 10, x + 1, y + 1, on ? 15 : 7);
            corner(x + 2, y + 2, x + 9, y + 9, on ? 11 : 15);
            corner(x + 9, y + 9, x + 2, y + 2, on ? 11 : 7);
            break;
        }
        // Both states cover the same 8 by 8 pixels, so each fully replaces the other.
        case 1:
            if (on)
                putPicture(int16_t(x + 2), int16_t(y + 2), kCross.bytes, nullptr);
            else
                fillRect(int16_t(x + 2), int16_t(y + 2), 8, 8, 15);
            break;
        case 2:
            drawLamp(int16_t(x + 1), int16_t(y + 1), on ? 1 : 0);
            break;
        default:
            drawLamp(int16_t(x + 1), int16_t(y + 1), on ? 2 : 0);
            break;
    }
    showPointer();
}

void OptionButton::draw() {
    hidePointer();
    if (label != nullptr)
        drawString(uint8_t(column + 2), row, label, (style & 0x8000) ? TEXT_EMBOSSED : 0);
    switch (style & 0x0003) {
        case 0:
            fillRect(int16_t(x + 1), int16_t(y + 1), 10, 10, 11);
            line(x + 1, y, x + 10, y, 0);
            line(x + 1, y + 11, x + 10, y + 11, 0);
            line(x, y + 1, x, y + 10, 0);
            line(x + 11, y + 1, x + 11, y + 10, 0);
            break;
        case 1:
            corner(x, y, x + 10, y + 10, 7);
            corner(x + 11, y + 11, x + 1, y + 1, 15);
            corner(x + 1, y + 1, x + 9, y + 9, 0);
            corner(x + 10, y + 10, x + 2, y + 1, 11);
            break;
        default:
            break;  // the lamp is the whole picture
    }
    // Must follow the frame, because the fill of look 0 covers the place of the tick. The state
    // comes from the variable itself, not from the group's record.
    drawMark(*variable == value);
    showPointer();
}

// XOR again: the second call removes the frame. A label of 5 characters gets one 44 wide from x +
// 13, clear of the 12-pixel box; without a label it surrounds the box.
uint16_t OptionButton::toggleFocus() {
    const int len = label ? int(std::strlen(label)) : 0;
    hidePointer();
    setRasterOp(RASTER_XOR);
    if (len > 0)
        drawRect(int16_t(x + 13), y, int16_t(8 * len + 4), height, 11, PATTERN_DOTTED);
    else
        drawRect(int16_t(x - 1), int16_t(y - 1), 14, int16_t(height + 2), 11, PATTERN_DOTTED);
    setRasterOp(RASTER_REPLACE);
    showPointer();
    return 1;
}

void OptionButton::select() {
    // A button alone flips its variable between 0 and value: with value 4, 0 becomes 4 and 4
    // becomes 0. This needs the variable to hold one of the two.
    if (groupHead == nullptr) {
        *variable = int16_t(value - *variable);
    } else if (*variable != value) {
        // The variable says which value was chosen, not which button shows it, so the old mark is
        // found through the head. It is null when no member matched so far. Choosing the marked
        // member again changes nothing, so a click cannot empty a group.
        if (groupHead->currentMember != nullptr) groupHead->currentMember->drawMark(false);
        *variable = value;
        groupHead->currentMember = this;
    }
    drawMark(*variable == value);
}

uint16_t OptionButton::handleKey(uint16_t key) {
    if (!((hotKey != 0 && key == hotKey) || key == 0x0020)) return 0;
    select();
    return 1;
}

uint8_t OptionButton::handleMouse(int16_t, int16_t, uint8_t buttons) {
    if (buttons & MODIFIER_BITS) return 0;
    // The choice is made at the press, before the tracking, so dragging off does not take it back.
    select();
    trackUntilReleaseOrLeave(*this);
    return 1;
}

// --------------------------------------------------------------- ImageButton

ImageButton::ImageButton(int16_t x, int16_t y, int16_t width, int16_t height, int16_t pictureX,
                         int16_t pictureY, const uint8_t* picture, uint16_t options,
                         uint16_t hotKey)
    : PressButton(x, y, width, height, hotKey),
      pictureX(pictureX),
      pictureY(pictureY),
      picture(picture),
      options(options) {}

void ImageButton::drawFace(bool pressed) {
    // Pressed, the picture moves one pixel right and down.
    const int p = pressed ? 1 : 0;
    // A disabled button keeps its greyed picture through every redraw.
    if (picture != nullptr)
        putPicture(int16_t(x + pictureX + p), int16_t(y + pictureY + p), picture,
                   enabled ? nullptr : kDisabled.map);
}

void ImageButton::drawBevel(uint8_t light, uint8_t dark) {
    const int w = width;
    const int h = height;
    // Unlike on a push button, the corners where light and dark meet are dark.
    corner(x - 1, y - 1, x + w - 1, y + h - 1, light);
    corner(x + w, y + h, x - 1, y - 1, dark);
    line(x + w - 2, y + h - 1, x, y + h - 1, dark);
    line(x + w - 1, y + h - 1, x + w - 1, y, dark);
}

uint16_t ImageButton::handleKey(uint16_t key) {
    if (!pressedBy(key)) return 0;
    drawLook(true);
    // Without bit 0 the button stays drawn pressed until something draws it released.
    if (options & 0x0001) drawLook(false);
    return 1;
}

uint8_t ImageButton::handleMouse(int16_t, int16_t, uint8_t buttons) {
    if (buttons & MODIFIER_BITS) return 0;
    if (!enabled) return 0;
    drawLook(true);
    // Bit 1 skips the wait, so the handler returns while the mouse button may still be down.
    if (!(options & 0x0002)) trackUntilReleaseOrLeave(*this);
    if (options & 0x0001) drawLook(false);
    return 1;
}

void ImageButton::setEnabled(uint8_t on) {
    // Reduced to 0 or 1 so that another nonzero value counts as the stored 1 and causes no redraw.
    const uint8_t want = on ? 1 : 0;
    if (want == enabled) return;
    if (want) {
        // Set before drawing, since drawFace picks the grey map by it.
        enabled = 1;
        drawLook(false);
        return;
    }
    // Only the picture is put again, greyed and in its released place; the face and edges stay as
    // they are.
    if (picture != nullptr) {
        hidePointer();
        putPicture(int16_t(x + pictureX), int16_t(y + pictureY), picture, kDisabled.map);
        showPointer();
    }
    enabled = 0;
}
