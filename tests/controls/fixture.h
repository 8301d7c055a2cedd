#pragma once
// A headless screen in graphics mode, filled with the dialog background, for
// drawing controls and feeding them scripted input.

#include <gtest/gtest.h>

#include <cstdint>

#include "host/headless_host.h"
#include "screen/input.h"
#include "screen/video.h"
#include "support/pixels.h"
#include "support/screen_reader.h"

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHost(&host);
        enterGraphicsMode();
        resetMouseMemory();
        setRasterOp(RASTER_REPLACE);
        fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 11);
    }
    void TearDown() override {
        setRasterOp(RASTER_REPLACE);
        platform::setHost(nullptr);
    }

    // Applies the scripted mouse steps now, as the window's polls would, so
    // that a control is called with the button already down.
    void settleMouse() {
        int16_t mx = 0;
        int16_t my = 0;
        while (!host.scriptDone()) readMouse(&mx, &my);
    }
    // Holds the left button down at (x, y).
    void holdAt(int16_t x, int16_t y) {
        host.moveTo(x, y).press();
        settleMouse();
    }
    // Moves the virtual clock to the start of the next BIOS tick.
    void nextTick() {
        const uint32_t t = tickCount();
        while (tickCount() == t) host.advance(1);
    }
    void skipTicks(int n) {
        for (int i = 0; i < n; ++i) nextTick();
    }

    static uint8_t px(int x, int y) { return support::pixelAt(x, y); }

    // Bounding box of the pixels that differ between two frames; empty
    // (width 0) when they are equal.
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static Box changedBox(const support::FrameCopy& a, const support::FrameCopy& b) {
        int x0 = SCREEN_WIDTH, y0 = SCREEN_HEIGHT, x1 = -1, y1 = -1;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (a[std::size_t(y) * SCREEN_WIDTH + x] != b[std::size_t(y) * SCREEN_WIDTH + x]) {
                    if (x < x0) x0 = x;
                    if (x > x1) x1 = x;
                    if (y < y0) y0 = y;
                    if (y > y1) y1 = y;
                }
        if (x1 < 0) return {};
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    platform::HeadlessHost host;
};
