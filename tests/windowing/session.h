#pragma once
// A headless session for the toolkit tests, and a control whose every call
// is counted, so the window's routing can be watched without real controls.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "controls/control.h"
#include "host/headless_host.h"
#include "screen/input.h"
#include "screen/video.h"
#include "windowing/cwindow.h"

namespace wintest {

constexpr uint16_t RAW_ENTER = 0x1C0D;
constexpr uint16_t RAW_ESC = 0x011B;
constexpr uint16_t RAW_TAB = 0x0F09;
constexpr uint16_t RAW_SHIFT_TAB = 0x0F00;
constexpr uint16_t RAW_UP = 0x48E0;
constexpr uint16_t RAW_DOWN = 0x50E0;
constexpr uint16_t RAW_LEFT = 0x4BE0;
constexpr uint16_t RAW_RIGHT = 0x4DE0;

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHost(&host);
        resetMouseMemory();
        nextBlinkTime = 0;
    }
    void TearDown() override { platform::setHost(nullptr); }

    uint8_t pixel(int x, int y) const { return host.frameBuffer()[y * SCREEN_WIDTH + x]; }
    std::vector<uint8_t> frame() const {
        return std::vector<uint8_t>(host.frameBuffer(), host.frameBuffer() + platform::kFrameBytes);
    }

    platform::HeadlessHost host;
};

// Records what the window asks of it. Focus marks are a flag that each
// toggle flips, as the XOR marks of real controls do.
class FakeControl : public Control {
public:
    FakeControl(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t kind = 0, bool focusable = true,
                uint16_t hotKey = 0)
        : Control(x, y, w, h, hotKey), kind(kind), focusable(focusable) {}

    void draw() override { ++draws; }
    uint16_t toggleFocus() override {
        if (!focusable) return 0;
        marked = !marked;
        return 1;
    }
    uint16_t handleKey(uint16_t key) override {
        keys.push_back(key);
        for (uint16_t k : takes)
            if (k == key) return 1;
        return 0;
    }
    uint8_t handleMouse(int16_t, int16_t, uint8_t) override {
        ++presses;
        return mouseResult;
    }
    uint8_t kindFlags() override { return kind; }
    void blink() override { ++blinks; }
    uint8_t handleWheel(int16_t notches) override {
        wheel.push_back(notches);
        return wheelResult;
    }

    uint8_t kind;
    bool focusable;
    bool marked = false;
    std::vector<uint16_t> takes;  // keys handleKey accepts
    std::vector<uint16_t> keys;   // keys offered
    uint8_t mouseResult = 1;
    uint8_t wheelResult = 1;
    std::vector<int16_t> wheel;  // wheel notches offered
    int draws = 0;
    int presses = 0;
    int blinks = 0;
};

}  // namespace wintest
