#pragma once
// Bars: the scroll bar and the slider.

#include "controls/control.h"

// The shortest scroll bar with room for two whole arrows, and for the thumb
// between them.
inline constexpr int16_t SCROLLBAR_FULL_ARROWS = 22;
inline constexpr int16_t SCROLLBAR_THUMB_ROOM = 34;

class ScrollBar : public Control {
public:
    // orientation 0 vertical, 1 horizontal; active 1 the 3-D look, 0 flat.
    ScrollBar(int16_t x, int16_t y, int16_t length, uint8_t orientation, int16_t* position,
              int16_t* count, int16_t active);
    void draw() override;
    uint16_t toggleFocus() override { return 0; }
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;

    void drawThumb();
    // Which part of the bar a press at d pixels along it hits: -1 the first
    // arrow, 1 the second, 0 the track.
    int arrowZone(int d) const;
    // A bar shorter than the arrows and the thumb need: both arrows drawn
    // half size (one row of a list), no thumb (a bar of up to two rows).
    bool compact() const { return length < SCROLLBAR_FULL_ARROWS; }
    bool hasThumb() const { return length >= SCROLLBAR_THUMB_ROOM; }

    int16_t length;
    uint8_t orientation;
    int16_t* position;
    int16_t* count;
    int16_t thumbOffset = 0;
    int16_t active;
    int16_t repeatState = 0;
    uint32_t lastTick = 0;
    uint32_t nextStepTime = 0;
};

class Slider : public Control {
public:
    Slider(uint8_t column, uint8_t row, const char* label, int16_t length, uint8_t orientation,
           int16_t* value, int16_t minimum, int16_t maximum, const char* scaleText);
    ~Slider() override;
    void draw() override;
    uint16_t toggleFocus() override;
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;

    void drawValue();

    const char* label;
    int16_t length;
    uint8_t orientation;
    int16_t* value;
    int16_t minimum;
    int16_t maximum;
    int16_t thumbOffset = -1;
    char* valueFormat = nullptr;
    uint16_t divisor = 0;
    uint8_t fieldLength = 0;
    int16_t valueX = 0;
    int16_t valueY = 0;
};

// The auto-repeat of a held arrow (scroll bar arrows, spin arrows), for a
// press seen at tick t: true when it steps now. state is 0 idle, 1 waiting
// for the first repeat, 2 repeating; nextStep is the tick the next step is
// due. The press steps at once, again 5 ticks later, then once a tick.
bool heldArrowSteps(int16_t& state, uint32_t& nextStep, uint32_t t);

// Builds the printf format of a scale text into out (16 bytes); sets divisor.
// Returns false when the scale text does not fit the rules.
bool buildScaleFormat(const char* scaleText, char* out, uint16_t* divisor);
