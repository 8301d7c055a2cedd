#pragma once
// Windows: a framed, titled rectangle over the desktop holding controls and
// text panels, saving the screen under itself, and routing input.

#include <array>
#include <cstdint>

#include "controls/control.h"
#include "screen/video.h"

class TextPanel;

inline constexpr uint8_t EV_MENU = 0;
inline constexpr uint8_t EV_CONTROL = 1;
inline constexpr uint8_t EV_KEY = 2;
inline constexpr uint8_t EV_CLICK = 3;
inline constexpr uint8_t EV_IDLE = 4;

inline constexpr uint16_t WF_FRAMED = 1;
inline constexpr uint16_t WF_MODAL = 2;

inline constexpr uint8_t WINDOW_PANELS = 4;

// The close picture of the title bar: 12 x 12, format of putPicture.
extern const std::array<uint8_t, 2 + 12 * 12> CLOSE_PICTURE;

// Shared by all windows: when the focused control is next given a blink.
extern uint32_t nextBlinkTime;

// The pause a dialog loop makes after each control event, before it acts
// on it: 10 ms through the host.
void pauseAfterControl();

struct WindowSlot {
    Control* control;
    uint8_t keep;
};

class Window {
public:
    // A cell rectangle of the interior; the frame and title bar lie around it
    // (the interior starts one row below the given row).
    Window(uint8_t column, uint8_t row, uint8_t width, uint8_t height, const char* title,
           uint16_t flags, uint8_t slotCount);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Positions are cells relative to the interior's top-left cell.
    void addControl(uint8_t index, Control* control, uint8_t keep);
    void addButton(uint8_t index, uint8_t column, uint8_t row, const char* label);
    void addEditField(uint8_t index, uint8_t column, uint8_t row, const char* label, uint8_t visible,
                      char* buffer, uint16_t maxLength, uint8_t digitsOnly, char** choices,
                      int16_t* count, uint16_t options);
    void addChoiceField(uint8_t index, uint8_t column, uint8_t row, const char* label,
                        uint8_t visible, int16_t* selection, char** choices, int16_t* count,
                        uint16_t options);
    void addListField(uint8_t index, uint8_t column, uint8_t row, const char* label,
                      uint8_t visible, uint8_t rows, char** items, int16_t* count,
                      int16_t* current);
    void addTextPanel(uint8_t index, uint8_t column, uint8_t row, uint8_t width, uint8_t height);
    void writePanel(uint8_t index, const char* text, uint8_t colour);
    void drawPicture(int16_t dx, int16_t dy, const uint8_t* picture);

    void redraw();
    void moveFocus(uint16_t key);
    uint8_t pollOnce();
    // Lets the polls of the next pass wait until input or the next thing
    // the window does by the clock (a caret blink, the end of the double-
    // click window); none while a button is held. waitEvent does it before
    // every pass; a loop of its own around pollOnce that does nothing else
    // may do the same.
    void allowIdle();
    uint8_t waitEvent();
    // A dialog's wait: the next event that comes from a control (the
    // others pass), then pauseAfterControl; the control's slot (source,
    // 0 for the close box).
    uint8_t waitControl();
    // A view's wait: until the control of that slot is pressed or the
    // window is closed.
    void waitFor(uint8_t slot);
    Control* controlAt(uint8_t index) const;
    // The window created last of those that exist, and the one it lies
    // over: windows stack in the order they were made.
    static Window* topmost();
    Window* below() const { return below_; }

    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    uint8_t column;
    uint8_t row;
    AreaHandle savedBackground = nullptr;
    const char* title;
    uint16_t flags;
    WindowSlot* slots = nullptr;
    uint8_t slotCount;
    uint8_t focus = 0;
    uint8_t defaultButton = 0;
    TextPanel* panels[WINDOW_PANELS] = {};
    uint16_t menuResult = 0;
    uint8_t source = 0;
    uint16_t lastKey = 0;
    int16_t mouseX = 0;
    int16_t mouseY = 0;
    uint8_t mouseButtons = 0;

private:
    Window* below_ = nullptr;
    bool isButton(uint8_t index) const;
    void toggle(uint8_t index);
    uint8_t routeKey();
    uint8_t routeMouse();
    void routeWheel(int16_t notches);
    uint8_t mapMenuResult(uint8_t unhandled) const;
};
