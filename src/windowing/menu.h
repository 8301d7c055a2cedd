#pragma once
// Pull-down menus of the menu bar and their items.

#include <cstdint>

class Window;
class PullDown;

// Called with the window the menu ran for and the command code
// (pull-down number * 256 + item number, both from 1, separators counted).
using MenuHandler = void (*)(Window* window, uint16_t code);

struct MenuItem {
    MenuItem(const char* label, const char* keyText, uint16_t keyCode, MenuHandler handler);
    // A separator: no label, no key.
    MenuItem();

    const char* label;
    const char* keyText;
    uint8_t keyTextLength;
    uint16_t keyCode;
    uint8_t enabled;
    MenuHandler handler;
    uint8_t* checkFlag;
    PullDown* submenu;
};

// The menu handler of a command that needs the window: it runs the command
// on it, and does nothing without one.
template <void (*Command)(Window&, uint16_t)>
void windowCommand(Window* window, uint16_t code) {
    if (window) Command(*window, code);
}

inline constexpr int8_t TRACK_LEFT = -1;
inline constexpr int8_t TRACK_RIGHT = -2;

inline constexpr uint8_t PULLDOWN_MAX_ITEMS = 16;

class PullDown {
public:
    PullDown(const char* title, uint8_t column, MenuItem* items, uint8_t itemCount);

    void draw();
    void drawItem(uint8_t index, bool highlighted, bool textOnly);
    // Modal loop: 0 closed without a choice, 1..itemCount the item chosen (its
    // handler has run), TRACK_LEFT / TRACK_RIGHT for the arrow keys.
    int8_t track(Window* window, uint8_t number);
    uint8_t findByKey(uint16_t key) const;
    uint8_t titleHit(int16_t px) const;

    // Same layout as a control's rectangle and hot key, but not a control.
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t hotKey = 0;
    const char* title;
    uint8_t column;
    uint8_t row;
    // Where the item labels start: one cell in from the box's left edge.
    // The box hangs below its title unless that would take it past the
    // screen's right edge; then it moves left until it fits.
    uint8_t textColumn;
    uint8_t textWidth = 0;
    uint8_t itemCount;
    MenuItem* items;

private:
    void drawTitle(uint8_t background);
    uint8_t titleLength() const;
};
