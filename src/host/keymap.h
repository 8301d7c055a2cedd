#pragma once
// The PC keyboard as the BIOS enhanced keyboard service sees it: each key
// position (a USB HID usage number, which is also what the window system's
// scancodes are) with the 16-bit code it delivers plain, with Shift, Ctrl and
// Alt. Pure functions, so the whole table can be checked without a display.

#include <cstdint>

#include "host/code_page.h"

namespace platform {

// USB HID usages of the keys the table knows (keyboard page 7).
namespace usage {
inline constexpr unsigned kA = 4;       // letters run on to kZ = 29
inline constexpr unsigned kZ = 29;
inline constexpr unsigned k1 = 30;      // digits 1..9, then 0
inline constexpr unsigned k0 = 39;
inline constexpr unsigned kEnter = 40;
inline constexpr unsigned kEscape = 41;
inline constexpr unsigned kBackspace = 42;
inline constexpr unsigned kTab = 43;
inline constexpr unsigned kSpace = 44;
inline constexpr unsigned kMinus = 45;
inline constexpr unsigned kEquals = 46;
inline constexpr unsigned kLeftBracket = 47;
inline constexpr unsigned kRightBracket = 48;
inline constexpr unsigned kBackslash = 49;
inline constexpr unsigned kNonUsHash = 50;
inline constexpr unsigned kSemicolon = 51;
inline constexpr unsigned kApostrophe = 52;
inline constexpr unsigned kGrave = 53;
inline constexpr unsigned kComma = 54;
inline constexpr unsigned kPeriod = 55;
inline constexpr unsigned kSlash = 56;
inline constexpr unsigned kCapsLock = 57;
inline constexpr unsigned kF1 = 58;     // F1..F12 are 58..69
inline constexpr unsigned kF11 = 68;
inline constexpr unsigned kF12 = 69;
inline constexpr unsigned kPrintScreen = 70;
inline constexpr unsigned kScrollLock = 71;
inline constexpr unsigned kPause = 72;
inline constexpr unsigned kInsert = 73;
inline constexpr unsigned kHome = 74;
inline constexpr unsigned kPageUp = 75;
inline constexpr unsigned kDelete = 76;
inline constexpr unsigned kEnd = 77;
inline constexpr unsigned kPageDown = 78;
inline constexpr unsigned kRight = 79;
inline constexpr unsigned kLeft = 80;
inline constexpr unsigned kDown = 81;
inline constexpr unsigned kUp = 82;
inline constexpr unsigned kNumLock = 83;
inline constexpr unsigned kPadDivide = 84;
inline constexpr unsigned kPadMultiply = 85;
inline constexpr unsigned kPadMinus = 86;
inline constexpr unsigned kPadPlus = 87;
inline constexpr unsigned kPadEnter = 88;
inline constexpr unsigned kPad1 = 89;   // keypad 1..9 are 89..97
inline constexpr unsigned kPad9 = 97;
inline constexpr unsigned kPad0 = 98;
inline constexpr unsigned kPadPeriod = 99;
inline constexpr unsigned kNonUsBackslash = 100;
inline constexpr unsigned kLeftCtrl = 224;
inline constexpr unsigned kLeftShift = 225;
inline constexpr unsigned kLeftAlt = 226;
inline constexpr unsigned kRightCtrl = 228;
inline constexpr unsigned kRightShift = 229;
inline constexpr unsigned kRightAlt = 230;
}  // namespace usage

// Modifier state for a key press.
inline constexpr unsigned kModShift = 0x01;
inline constexpr unsigned kModCtrl = 0x02;
inline constexpr unsigned kModAlt = 0x04;
inline constexpr unsigned kModNumLock = 0x08;
inline constexpr unsigned kModCapsLock = 0x10;

// The BIOS code of a key press, or 0 when the BIOS puts nothing into its
// buffer (modifier keys, Ctrl with most digits, Alt with keypad digits...).
// Alt wins over Ctrl, Ctrl over Shift, as in the BIOS. layoutKey is the
// unshifted character the user's layout puts on the key: when it is a letter,
// Ctrl and Alt give that letter's codes wherever the key sits, because hot
// keys are letters.
uint16_t biosKeyCode(unsigned usage, unsigned mods, char32_t layoutKey = 0);

// Set-1 scan code of a key position (the high byte of its plain code), 0 for
// keys the table does not know.
uint8_t scanCodeOf(unsigned usage);

// Keys whose character comes from the user's layout (typed text) when neither
// Ctrl nor Alt is held: letters, digits, punctuation and the space bar.
bool isTypedKey(unsigned usage);

// 0..9 for the keypad digit keys, -1 for every other key (Alt plus keypad
// digits enters a character code).
int keypadDigit(unsigned usage);

}  // namespace platform
