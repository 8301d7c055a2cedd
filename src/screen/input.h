#pragma once
// Keyboard and mouse: key codes, the mouse state byte, the pointer.

#include <cstdint>

inline constexpr uint16_t KEY_ENTER = 0x1C0D;
inline constexpr uint16_t KEY_ESC = 0x011B;
inline constexpr uint16_t KEY_TAB = 0x0F09;
inline constexpr uint16_t KEY_SHIFT_TAB = 0x0F00;
inline constexpr uint16_t KEY_BACKSPACE = 0x0E08;
inline constexpr uint16_t KEY_UP = 0x48E0;
inline constexpr uint16_t KEY_DOWN = 0x50E0;
inline constexpr uint16_t KEY_LEFT = 0x4BE0;
inline constexpr uint16_t KEY_RIGHT = 0x4DE0;
inline constexpr uint16_t KEY_HOME = 0x47E0;
inline constexpr uint16_t KEY_END = 0x4FE0;
inline constexpr uint16_t KEY_PGUP = 0x49E0;
inline constexpr uint16_t KEY_PGDN = 0x51E0;
inline constexpr uint16_t KEY_INS = 0x52E0;
inline constexpr uint16_t KEY_DEL = 0x53E0;
inline constexpr uint16_t KEY_CTRL_DEL = 0x93E0;
inline constexpr uint16_t KEY_PAD_MINUS = 0x4A2D;
inline constexpr uint16_t KEY_PAD_PLUS = 0x4E2B;
inline constexpr uint16_t KEY_ALT_X = 0x2D00;
inline constexpr uint16_t KEY_ALT_F3 = 0x6A00;

inline constexpr uint8_t MOUSE_LEFT = 0x01;
inline constexpr uint8_t MOUSE_RIGHT = 0x02;
inline constexpr uint8_t MOUSE_MIDDLE = 0x04;
inline constexpr uint8_t MOUSE_CTRL = 0x20;
inline constexpr uint8_t MOUSE_SHIFT = 0x40;
inline constexpr uint8_t MOUSE_DOUBLE = 0x80;

inline constexpr uint8_t POINTER_ARROW = 0;
inline constexpr uint8_t POINTER_BUSY = 1;

// Converts a raw BIOS code as readKey does (full table) or as peekKey does
// (only the first nine whole-code entries).
uint16_t convertKey(uint16_t raw);
uint16_t convertPeekedKey(uint16_t raw);

uint16_t readKey();
uint8_t keyReady();
uint16_t peekKey();
uint16_t shiftState();
uint16_t altKeyFor(char letter);
uint32_t tickCount();

uint8_t readMouse(int16_t* x, int16_t* y);
// Wheel notches since the last call (positive: down the list); the count
// gathered by the mouse polls.
int16_t readWheel();
// The first tick at which a press no longer makes a double click.
uint32_t doubleClickEnd();
// The polls may wait for input until that tick (or until input): the caller
// has nothing to do before.
void idleUntilTick(uint32_t tick);
void idleUntilInput();
// The polls wait briefly again (the caller watches the clock).
void idleBriefly();

void showPointer();
void hidePointer();
void selectPointer(uint8_t shape);
bool pointerShown();

// Forgets the previous buttons, the last position and the double-click
// deadline (tests start each session from the power-on state).
void resetMouseMemory();
// The next press starts a click of its own, never the second of a double.
void forgetDoubleClick();
