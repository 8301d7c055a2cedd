#include "screen/input.h"

#include <iterator>

#include "host/host.h"

namespace {

// Keys that keep their scan code so that they differ from the control
// character with the same code. peekKey only knows the first nine.
constexpr uint16_t kWholeCodes[] = {
    0x0E08, 0x0E7F, 0x1C0D, 0x1C0A, 0x011B, 0xE02F, 0x372A, 0x4A2D, 0x4E2B, 0xE00D, 0xE00A, 0x0F09,
};
constexpr int kPeekedWholeCodes = 9;

constexpr uint16_t kAltLetters[26] = {
    0x1E00, 0x3000, 0x2E00, 0x2000, 0x1200, 0x2100, 0x2200, 0x2300, 0x1700, 0x2400, 0x2500, 0x2600, 0x3200,
    0x3100, 0x1800, 0x1900, 0x1000, 0x1300, 0x1F00, 0x1400, 0x1600, 0x2F00, 0x1100, 0x2D00, 0x1500, 0x2C00,
};

uint16_t convert(uint16_t raw, int wholeCodes) {
    const uint8_t character = raw & 0xFF;
    if (character == 0x00 || character == 0xE0) return raw;
    for (int i = 0; i < wholeCodes; ++i)
        if (kWholeCodes[i] == raw) return raw;
    return character;
}

// Mouse memory, kept between polls.
uint8_t previousButtons = 0;
int16_t lastX = 0;
int16_t lastY = 0;
uint32_t doubleClickDeadline = 0;

// clang-format off
const platform::PointerShape kArrow = {
    0, 0,
    {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
     0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC7F},
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
     0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000},
};
const platform::PointerShape kBusy = {
    5, 8,
    {0xC07F, 0xC07F, 0xC07F, 0xC07F, 0x803F, 0x001F, 0x001F, 0x001F,
     0x001F, 0x001F, 0x001F, 0x803F, 0xC07F, 0xC07F, 0xC07F, 0xC07F},
    {0x0000, 0x1F00, 0x1F00, 0x0000, 0x3F80, 0x60C0, 0x4140, 0x4240,
     0x7C40, 0x4040, 0x60C0, 0x3F80, 0x0000, 0x1F00, 0x1F00, 0x0000},
};
// clang-format on

}  // namespace

uint16_t convertKey(uint16_t raw) { return convert(raw, int(std::size(kWholeCodes))); }

uint16_t convertPeekedKey(uint16_t raw) { return convert(raw, kPeekedWholeCodes); }

uint16_t readKey() { return convertKey(platform::host().readKeyCode()); }

uint8_t keyReady() { return platform::host().keyAvailable() ? 1 : 0; }

uint16_t peekKey() { return convertPeekedKey(platform::host().peekKeyCode()); }

uint16_t shiftState() { return platform::host().shiftFlags(); }

uint16_t altKeyFor(char letter) {
    // Lower case is taken as its capital; anything but a letter has no hot key.
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return 0;
    return kAltLetters[letter - 'A'];
}

uint32_t tickCount() { return platform::host().ticks(); }

uint8_t readMouse(int16_t* x, int16_t* y) {
    int16_t px = 0;
    int16_t py = 0;
    const uint8_t buttons = platform::host().pollMouse(px, py) & 0x07;
    if (x) *x = px;
    if (y) *y = py;
    if (buttons == previousButtons) return buttons;

    previousButtons = buttons;
    uint8_t state = buttons;
    const uint32_t now = tickCount();
    if (buttons != 0 && now < doubleClickDeadline && px == lastX && py == lastY) {
        // The second press keeps the deadline, so a quick third click counts too.
        state |= MOUSE_DOUBLE;
    } else {
        // Also on a release: a double click's 8 ticks run from the release.
        doubleClickDeadline = now + 8;
        lastX = px;
        lastY = py;
    }
    if (buttons != 0) {
        const uint16_t shift = shiftState();
        if (shift & (platform::kShiftRight | platform::kShiftLeft)) state |= MOUSE_SHIFT;
        if (shift & platform::kShiftCtrl) state |= MOUSE_CTRL;
    }
    return state;
}

uint32_t doubleClickEnd() { return doubleClickDeadline; }

void idleUntilTick(uint32_t tick) { platform::host().idleUntilTick(tick); }

void idleUntilInput() { platform::host().idleUntilInput(); }

void idleBriefly() { platform::host().endIdleLeave(); }

int16_t readWheel() { return platform::host().takeWheel(); }

void showPointer() {
    platform::Host& h = platform::host();
    if (!h.pointerVisible()) h.setPointerVisible(true);
}

void hidePointer() {
    platform::Host& h = platform::host();
    if (h.pointerVisible()) h.setPointerVisible(false);
}

bool pointerShown() { return platform::host().pointerVisible(); }

void selectPointer(uint8_t shape) {
    const bool shown = pointerShown();
    if (shown) hidePointer();
    platform::host().setPointerShape(shape == POINTER_BUSY ? kBusy : kArrow);
    if (shown) showPointer();
    // The busy pointer goes up just before work that polls nothing: it is
    // shown now. The arrow comes back with the next poll's picture.
    if (shape == POINTER_BUSY) platform::host().showNow();
}

void forgetDoubleClick() { doubleClickDeadline = 0; }

void resetMouseMemory() {
    platform::host().takeWheel();
    previousButtons = 0;
    lastX = 0;
    lastY = 0;
    doubleClickDeadline = 0;
}
