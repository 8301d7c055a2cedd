#pragma once
// The base of everything a window holds in its slots.

#include <cstdint>

class Control {
public:
    Control() = default;
    Control(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t hotKey)
        : x(x), y(y), width(width), height(height), hotKey(hotKey) {}

    // The seven operations, in slot order.
    virtual void draw() {}
    virtual uint16_t toggleFocus() { return 0; }
    virtual uint16_t handleKey(uint16_t) { return 0; }
    virtual uint8_t handleMouse(int16_t, int16_t, uint8_t) { return 1; }
    virtual uint8_t kindFlags() { return 0; }
    virtual void blink() {}
    // The mouse wheel turned over the control (or with the focus on it): 1
    // when the control used it.
    virtual uint8_t handleWheel(int16_t) { return 0; }
    virtual ~Control() = default;

    uint8_t matchesKey(uint16_t key) const { return key == hotKey ? 1 : 0; }
    uint8_t contains(int16_t px, int16_t py) const {
        return (x <= px && px < x + width && y <= py && py < y + height) ? 1 : 0;
    }

    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t hotKey = 0;
};

// Polls the mouse until no button is down or the pointer leaves c: how a
// pressed control holds the pointer. Every poll goes through the host, so
// this never spins.
void trackUntilReleaseOrLeave(const Control& c);

inline constexpr uint8_t KIND_BUTTON = 0x80;
inline constexpr uint8_t KIND_BLINK = 0x40;
