/*
 * Paints the background with its title line and menu bar, and turns keys and clicks into open
 * pull-downs and item handler calls. The constructor sets barRow, which a pull-down copies when it
 * is built and which the drawing and click code turns into pixels, 12 to a row. dispatchKey and
 * dispatchClick number pull-downs and items from 1, so a result of 0 means that the menus left the
 * input alone.
 */
#include "windowing/cdesktop.h"

#include <cstring>

#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

uint8_t barRow = 0;
Desktop* currentDesktop = nullptr;

Desktop::Desktop(uint8_t gap, const char* title) : title(title), titleGap(gap) {
    barRow = title ? 1 : 0;
    currentDesktop = this;
}

Desktop::~Desktop() {
    for (uint8_t i = 0; i < pullDownCount; ++i) {
        delete pullDowns[i];
        pullDowns[i] = nullptr;
    }
    pullDownCount = 0;
    if (currentDesktop == this) currentDesktop = nullptr;
}

uint8_t Desktop::addPullDown(const char* title, MenuItem* items, uint8_t itemCount) {
    if (pullDownCount >= DESKTOP_MAX_PULLDOWNS) return 0;
    uint8_t column = 1;
    if (pullDownCount > 0) {
        const PullDown* previous = pullDowns[pullDownCount - 1];
        // The length counts the '&' before a hot letter as well: after "&File" in column 1 with a
        // gap of 2, the next title goes to 1 + 5 + 2 = 8.
        column = static_cast<uint8_t>(previous->column + std::strlen(previous->title) + titleGap);
    }
    PullDown* pullDown = toolkitNew<PullDown>(title, column, items, itemCount);
    if (!pullDown) {
        onMemoryFailure("cdesktop", 51);
        return 0;
    }
    pullDowns[pullDownCount++] = pullDown;
    return 1;
}

void Desktop::draw() {
    const int16_t barTop = static_cast<int16_t>(12 * barRow);
    hidePointer();
    fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 7);
    if (title) {
        drawLine(1, 0, SCREEN_WIDTH - 1, 0, 11, PATTERN_SOLID);
        fillRect(2, 1, 636, 13, 6);
        const int length = static_cast<int>(std::strlen(title));
        const int start = length < SCREEN_COLUMNS ? (SCREEN_COLUMNS - length) / 2 : 0;
        drawString(static_cast<uint8_t>(start), 0, title, 11);
    }
    fillCells(0, barRow, SCREEN_COLUMNS, 1, 11);
    drawLine(0, static_cast<int16_t>(barTop + 12), SCREEN_WIDTH - 1, static_cast<int16_t>(barTop + 12),
             11, PATTERN_SOLID);
    for (uint8_t i = 0; i < pullDownCount; ++i)
        drawHotString(pullDowns[i]->column, barRow, pullDowns[i]->title, 0, 0);
    drawDesktopEdge();
    showPointer();
}

void drawDesktopEdge() {
    const int16_t edgeBottom = static_cast<int16_t>(12 * (barRow + 1) - 1);
    drawLine(0, 0, 0, edgeBottom, 11, PATTERN_SOLID);
    drawLine(1, 0, 1, edgeBottom, 15, PATTERN_SOLID);
}

// Follows Left and Right in a ring until a pull-down closes: with three of them, Left from 1 opens
// 3 and Right from 3 opens 1. Closing without a choice gives a low byte of 0 but keeps k in the
// high byte, which tells the window that the menu used the input.
uint16_t Desktop::openChain(Window* window, uint8_t k) {
    for (;;) {
        const int8_t result = pullDowns[k - 1]->track(window, k);
        if (result == TRACK_LEFT) {
            k = k == 1 ? pullDownCount : static_cast<uint8_t>(k - 1);
        } else if (result == TRACK_RIGHT) {
            k = k == pullDownCount ? 1 : static_cast<uint8_t>(k + 1);
        } else {
            return static_cast<uint16_t>((k << 8) | static_cast<uint8_t>(result));
        }
    }
}

uint16_t Desktop::dispatchKey(Window* window, uint16_t key) {
    for (uint8_t k = 1; k <= pullDownCount; ++k) {
        PullDown* pullDown = pullDowns[k - 1];
        if (pullDown->hotKey != 0 && key == pullDown->hotKey) return openChain(window, k);
        const uint8_t n = pullDown->findByKey(key);
        if (n) {
            const MenuItem& item = pullDown->items[n - 1];
            // Pull-down 2, item 3 reaches the handler as 2 * 256 + 3 = 515, the same value as is
            // returned.
            if (item.enabled && item.handler) item.handler(window, static_cast<uint16_t>(k * 256 + n));
            return static_cast<uint16_t>((k << 8) | n);
        }
    }
    return 0;
}

uint16_t Desktop::dispatchClick(Window* window, int16_t x, int16_t y) {
    const int barTop = 12 * barRow;
    if (y < barTop || y >= barTop + 12) return 0;
    for (uint8_t k = 1; k <= pullDownCount; ++k)
        if (pullDowns[k - 1]->titleHit(x)) return openChain(window, k);
    return 0;
}
