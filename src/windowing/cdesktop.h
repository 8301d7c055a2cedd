#pragma once
// The desktop: title line, menu bar and the grey field the windows lie on.

#include <cstdint>

#include "windowing/menu.h"

class Window;

inline constexpr uint8_t DESKTOP_MAX_PULLDOWNS = 12;

class Desktop {
public:
    Desktop(uint8_t gap, const char* title);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // 1, or 0 without change when the bar is full. items stay the caller's.
    uint8_t addPullDown(const char* title, MenuItem* items, uint8_t itemCount);
    void draw();
    // High byte: pull-down that took the input (0 none); low byte: item chosen.
    uint16_t dispatchKey(Window* window, uint16_t key);
    uint16_t dispatchClick(Window* window, int16_t x, int16_t y);

    const char* title;
    PullDown* pullDowns[DESKTOP_MAX_PULLDOWNS] = {};
    uint8_t pullDownCount = 0;
    uint8_t titleGap;

private:
    // Opens pull-down k and follows the arrow keys from one to the next.
    uint16_t openChain(Window* window, uint8_t k);
};

// Cell row of the menu bar: 1 under a title line, else 0.
extern uint8_t barRow;
extern Desktop* currentDesktop;

// The two lines down the left edge of the title line and the menu bar; the
// first title's cell covers them, so its pull-down puts them back.
void drawDesktopEdge();
