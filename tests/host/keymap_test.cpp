/*
 * Checks how a key press becomes the 16-bit code the BIOS would return, and how typed text becomes
 * code page 437 characters. A table of presses runs through biosKeyCode, and a second test repeats
 * the letters in a loop to tie the Alt codes, the Ctrl codes and the layout override to one list.
 * The remaining tests cover key classes, scan codes and keypad digits, then the two steps for
 * text: UTF-8 bytes to code points, and code points to code page bytes. The tests share constant
 * data only, so they can run in any order.
 */
#include "host/keymap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

// One key press and the code it must give. Rows name a key by its distance from a named one, so kA
// + 12 is M, kF1 + 9 is F10 and kPad1 + 6 is keypad 7.
struct Press {
    const char* name;
    unsigned usage;
    unsigned mods;
    // The letter the user's layout puts on the key, or 0 for none. The last rows of the table fix
    // its limits: it counts only with Ctrl or Alt, only if it is a letter of either case, and not
    // on a function key.
    char32_t layout;
    // Scan code in the high byte, character in the low byte: 0x1E61 is scan code 0x1E with 'a'
    // (0x61). A low byte of 0 means a key without a character, and 0 as a whole means that nothing
    // is stored.
    uint16_t expected;
};

// Turns a code into four hex digits, so a failed comparison prints 1E61 and not 7777. The fixed
// width keeps the comparison exact, and four digits with the terminator fit the buffer.
std::string hex(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// Short names keep the rows on one line, and rows join them with |. L is Caps Lock, since C is
// Ctrl.
constexpr unsigned S = kModShift, C = kModCtrl, A = kModAlt, N = kModNumLock, L = kModCapsLock;

// Raw codes as INT 16h function 10h returns them (before the key read reduces
// ordinary keys to their character).
const Press kPresses[] = {
    {"a", usage::kA, 0, 0, 0x1E61},
    {"Shift-A", usage::kA, S, 0, 0x1E41},
    {"Ctrl-A", usage::kA, C, 0, 0x1E01},
    {"Caps a", usage::kA, L, 0, 0x1E41},
    {"Caps Shift-A", usage::kA, L | S, 0, 0x1E61},
    {"Ctrl-M", usage::kA + 12, C, 0, 0x320D},
    {"Ctrl-Z", usage::kZ, C, 0, 0x2C1A},
    {"Alt-X", usage::kA + 23, A, 0, 0x2D00},
    {"Ctrl-Alt-X (Alt wins)", usage::kA + 23, C | A, 0, 0x2D00},
    {"1", usage::k1, 0, 0, 0x0231},
    {"Shift-2", usage::k1 + 1, S, 0, 0x0340},
    {"Ctrl-2", usage::k1 + 1, C, 0, 0x0300},
    {"Ctrl-6", usage::k1 + 5, C, 0, 0x071E},
    {"Ctrl-1 (nothing)", usage::k1, C, 0, 0},
    {"Alt-1", usage::k1, A, 0, 0x7800},
    {"Alt-0", usage::k0, A, 0, 0x8100},
    {"Caps 1 (digits ignore Caps)", usage::k1, L, 0, 0x0231},
    {"Ctrl-minus", usage::kMinus, C, 0, 0x0C1F},
    {"Alt-=", usage::kEquals, A, 0, 0x8300},
    {"Shift-[", usage::kLeftBracket, S, 0, 0x1A7B},
    {"Ctrl-\\", usage::kBackslash, C, 0, 0x2B1C},
    {"Shift-;", usage::kSemicolon, S, 0, 0x273A},
    {"Shift-/", usage::kSlash, S, 0, 0x353F},
    {"Space", usage::kSpace, 0, 0, 0x3920},
    {"Ctrl-Space", usage::kSpace, C, 0, 0x3920},
    {"Enter", usage::kEnter, 0, 0, 0x1C0D},
    {"Ctrl-Enter", usage::kEnter, C, 0, 0x1C0A},
    {"Alt-Enter", usage::kEnter, A, 0, 0x1C00},
    {"Esc", usage::kEscape, 0, 0, 0x011B},
    {"Shift-Esc", usage::kEscape, S, 0, 0x011B},
    {"Alt-Esc", usage::kEscape, A, 0, 0x0100},
    {"Backspace", usage::kBackspace, 0, 0, 0x0E08},
    {"Ctrl-Backspace", usage::kBackspace, C, 0, 0x0E7F},
    {"Tab", usage::kTab, 0, 0, 0x0F09},
    {"Shift-Tab", usage::kTab, S, 0, 0x0F00},
    {"Ctrl-Tab", usage::kTab, C, 0, 0x9400},
    {"Alt-Tab", usage::kTab, A, 0, 0xA500},
    // Function keys.
    {"F1", usage::kF1, 0, 0, 0x3B00},
    {"F10", usage::kF1 + 9, 0, 0, 0x4400},
    {"F11", usage::kF11, 0, 0, 0x8500},
    {"F12", usage::kF12, 0, 0, 0x8600},
    {"Shift-F1", usage::kF1, S, 0, 0x5400},
    {"Shift-F10", usage::kF1 + 9, S, 0, 0x5D00},
    {"Ctrl-F1", usage::kF1, C, 0, 0x5E00},
    {"Ctrl-F10", usage::kF1 + 9, C, 0, 0x6700},
    {"Alt-F1", usage::kF1, A, 0, 0x6800},
    {"Alt-F3", usage::kF1 + 2, A, 0, 0x6A00},
    {"Alt-F10", usage::kF1 + 9, A, 0, 0x7100},
    {"Shift-F11", usage::kF11, S, 0, 0x8700},
    {"Shift-F12", usage::kF12, S, 0, 0x8800},
    {"Ctrl-F11", usage::kF11, C, 0, 0x8900},
    {"Ctrl-F12", usage::kF12, C, 0, 0x8A00},
    {"Alt-F11", usage::kF11, A, 0, 0x8B00},
    {"Alt-F12", usage::kF12, A, 0, 0x8C00},
    // The grey block, its Ctrl and Alt forms; Num Lock and Shift change nothing.
    {"Ins", usage::kInsert, 0, 0, 0x52E0},
    {"Del", usage::kDelete, 0, 0, 0x53E0},
    {"Home", usage::kHome, 0, 0, 0x47E0},
    {"End", usage::kEnd, 0, 0, 0x4FE0},
    {"PgUp", usage::kPageUp, 0, 0, 0x49E0},
    {"PgDn", usage::kPageDown, 0, 0, 0x51E0},
    {"Up", usage::kUp, 0, 0, 0x48E0},
    {"Down", usage::kDown, 0, 0, 0x50E0},
    {"Left", usage::kLeft, 0, 0, 0x4BE0},
    {"Right", usage::kRight, 0, 0, 0x4DE0},
    {"Up with Num Lock and Shift", usage::kUp, N | S, 0, 0x48E0},
    {"Ctrl-Ins", usage::kInsert, C, 0, 0x92E0},
    {"Ctrl-Del", usage::kDelete, C, 0, 0x93E0},
    {"Ctrl-Home", usage::kHome, C, 0, 0x77E0},
    {"Ctrl-End", usage::kEnd, C, 0, 0x75E0},
    {"Ctrl-PgUp", usage::kPageUp, C, 0, 0x84E0},
    {"Ctrl-PgDn", usage::kPageDown, C, 0, 0x76E0},
    {"Ctrl-Up", usage::kUp, C, 0, 0x8DE0},
    {"Ctrl-Down", usage::kDown, C, 0, 0x91E0},
    {"Ctrl-Left", usage::kLeft, C, 0, 0x73E0},
    {"Ctrl-Right", usage::kRight, C, 0, 0x74E0},
    {"Alt-Del", usage::kDelete, A, 0, 0xA300},
    {"Alt-Up", usage::kUp, A, 0, 0x9800},
    {"Alt-End", usage::kEnd, A, 0, 0x9F00},
    // Keypad: Num Lock off gives the cursor codes with character 0.
    {"pad 7 Home", usage::kPad1 + 6, 0, 0, 0x4700},
    {"pad 8 Up", usage::kPad1 + 7, 0, 0, 0x4800},
    {"pad 9 PgUp", usage::kPad9, 0, 0, 0x4900},
    {"pad 4 Left", usage::kPad1 + 3, 0, 0, 0x4B00},
    {"pad 5", usage::kPad1 + 4, 0, 0, 0x4C00},
    {"pad 6 Right", usage::kPad1 + 5, 0, 0, 0x4D00},
    {"pad 1 End", usage::kPad1, 0, 0, 0x4F00},
    {"pad 2 Down", usage::kPad1 + 1, 0, 0, 0x5000},
    {"pad 3 PgDn", usage::kPad1 + 2, 0, 0, 0x5100},
    {"pad 0 Ins", usage::kPad0, 0, 0, 0x5200},
    {"pad . Del", usage::kPadPeriod, 0, 0, 0x5300},
    {"pad 7 Num Lock", usage::kPad1 + 6, N, 0, 0x4737},
    {"pad 8 Num Lock", usage::kPad1 + 7, N, 0, 0x4838},
    {"pad 5 Num Lock", usage::kPad1 + 4, N, 0, 0x4C35},
    {"pad 0 Num Lock", usage::kPad0, N, 0, 0x5230},
    {"pad . Num Lock", usage::kPadPeriod, N, 0, 0x532E},
    {"Shift pad 8 (digit)", usage::kPad1 + 7, S, 0, 0x4838},
    {"Shift pad 8 Num Lock (cursor)", usage::kPad1 + 7, N | S, 0, 0x4800},
    {"Ctrl pad 7", usage::kPad1 + 6, C, 0, 0x7700},
    {"Ctrl pad 7 Num Lock", usage::kPad1 + 6, C | N, 0, 0x7700},
    {"Ctrl pad 5", usage::kPad1 + 4, C, 0, 0x8F00},
    {"Ctrl pad .", usage::kPadPeriod, C, 0, 0x9300},
    {"pad /", usage::kPadDivide, 0, 0, 0xE02F},
    {"pad *", usage::kPadMultiply, 0, 0, 0x372A},
    {"pad -", usage::kPadMinus, 0, 0, 0x4A2D},
    {"pad +", usage::kPadPlus, 0, 0, 0x4E2B},
    {"pad + Num Lock", usage::kPadPlus, N, 0, 0x4E2B},
    {"pad Enter", usage::kPadEnter, 0, 0, 0xE00D},
    {"Ctrl pad Enter", usage::kPadEnter, C, 0, 0xE00A},
    {"Alt pad Enter", usage::kPadEnter, A, 0, 0xA600},
    {"Ctrl pad *", usage::kPadMultiply, C, 0, 0x9600},
    {"Alt pad -", usage::kPadMinus, A, 0, 0x4A00},
    // What the BIOS stores nothing for.
    {"Left Shift", usage::kLeftShift, S, 0, 0},
    {"Caps Lock", usage::kCapsLock, 0, 0, 0},
    {"Alt pad 5 (code entry)", usage::kPad1 + 4, A, 0, 0},
    {"unknown key", 200, 0, 0, 0},
    // Ctrl and Alt follow the letter on the key in the user's layout.
    {"AZERTY: Alt on the key labelled A", usage::kA + 16, A, U'a', 0x1E00},
    {"AZERTY: Ctrl on the key labelled A", usage::kA + 16, C, U'a', 0x1E01},
    {"AZERTY: Alt-M beside L", usage::kSemicolon, A, U'm', 0x3200},
    {"QWERTZ: Alt-Z on the Y position", usage::kA + 24, A, U'z', 0x2C00},
    {"upper-case layout letter", usage::kA + 23, A, U'X', 0x2D00},
    {"layout non-letter keeps the position", usage::k1 + 1, A, U'\u00E9', 0x7900},
    {"layout letter without Ctrl or Alt keeps the table", usage::kA + 16, 0, U'a', 0x1071},
    {"a layout letter never moves a function key", usage::kF1, A, U'a', 0x6800},
};

// EXPECT lets the loop go on after a failure, so one run reports every wrong row by its name. Some
// rows matter as pairs: Caps Lock and Shift cancel on A (0x1E61), and Shift reverses Num Lock on
// keypad 8, giving 0x4838 with it off and 0x4800 with it on.
TEST(Keymap, EveryRowGivesTheBiosCode) {
    for (const Press& p : kPresses)
        EXPECT_EQ(hex(biosKeyCode(p.usage, p.mods, p.layout)), hex(p.expected)) << p.name;
}

TEST(Keymap, AltLetterTableMatchesHotKeys) {
    // Indexed by letter, A to Z. The low bytes are all 0, so the Ctrl check below can OR the
    // control character in.
    const uint16_t expected[26] = {0x1E00, 0x3000, 0x2E00, 0x2000, 0x1200, 0x2100, 0x2200,
                                   0x2300, 0x1700, 0x2400, 0x2500, 0x2600, 0x3200, 0x3100,
                                   0x1800, 0x1900, 0x1000, 0x1300, 0x1F00, 0x1400, 0x1600,
                                   0x2F00, 0x1100, 0x2D00, 0x1500, 0x2C00};
    // For M, i is 12: Alt gives 0x3200, and Ctrl gives 0x3200 | 13 = 0x320D. The check in between
    // presses the 1 key, which gives 0x7800 with Alt alone, so a right answer there can only come
    // from the layout letter.
    for (unsigned i = 0; i < 26; ++i) {
        const char letter = char('A' + i);
        EXPECT_EQ(hex(biosKeyCode(usage::kA + i, kModAlt)), hex(expected[i])) << letter;
        // The same code whichever key the layout puts the letter on.
        EXPECT_EQ(hex(biosKeyCode(usage::k1, kModAlt, char32_t('a' + i))), hex(expected[i])) << letter;
        // Ctrl gives the control character with the letter's scan code.
        EXPECT_EQ(hex(biosKeyCode(usage::kA + i, kModCtrl)), hex(uint16_t(expected[i] | (i + 1))))
            << letter;
    }
}

TEST(Keymap, KeyClasses) {
    EXPECT_TRUE(isTypedKey(usage::kA));
    EXPECT_TRUE(isTypedKey(usage::k0));
    EXPECT_TRUE(isTypedKey(usage::kSpace));
    EXPECT_TRUE(isTypedKey(usage::kNonUsBackslash));
    // Enter does have a character, 0x0D, yet it does not count as typed.
    EXPECT_FALSE(isTypedKey(usage::kEnter));
    EXPECT_FALSE(isTypedKey(usage::kPad1));
    EXPECT_FALSE(isTypedKey(usage::kF1));
    EXPECT_FALSE(isTypedKey(usage::kLeftShift));

    // The same value as the high byte of the key's plain code, 0x1E61.
    EXPECT_EQ(scanCodeOf(usage::kA), 0x1E);
    // Shares its scan code with the backslash key, whose Ctrl code above is 0x2B1C.
    EXPECT_EQ(scanCodeOf(usage::kNonUsHash), 0x2B);
    EXPECT_EQ(scanCodeOf(usage::kNonUsBackslash), 0x56);
    EXPECT_EQ(scanCodeOf(usage::kPad1 + 6), 0x47);
    // 0 stands for no scan code, in line with the Left Shift row that stores nothing.
    EXPECT_EQ(scanCodeOf(usage::kLeftShift), 0);

    // Keypad 0 needs its own check: in the USB key numbering it follows keypad 9, so counting up
    // from keypad 1 would make it 10.
    EXPECT_EQ(keypadDigit(usage::kPad0), 0);
    EXPECT_EQ(keypadDigit(usage::kPad1), 1);
    EXPECT_EQ(keypadDigit(usage::kPad9), 9);
    // The result for no digit is -1, because 0 is a real digit. The 1 of the main row below is
    // refused too: only keypad keys count.
    EXPECT_EQ(keypadDigit(usage::kPadPeriod), -1);
    EXPECT_EQ(keypadDigit(usage::k1), -1);
}

TEST(Keymap, CodePage437) {
    const struct {
        char32_t in;
        // An int, so that -1 for "not in the code page" stays apart from 0xFF, the byte of the
        // no-break space. Control codes such as tab, 0x7F and 0x85 give -1 as well; 0x85 here is a
        // code point, not a code page byte.
        int out;
    } cases[] = {{U'A', 0x41},      {U'~', 0x7E},      {U' ', 0x20},      {U'\u00E9', 0x82},
                 {U'\u00C7', 0x80}, {U'\u00DF', 0xE1}, {U'\u00A3', 0x9C}, {U'\u2591', 0xB0},
                 {U'\u00A0', 0xFF}, {U'\u20AC', -1},   {U'\t', -1},       {0x7F, -1},
                 {0x85, -1},        {U'\U0001F600', -1}};
    // The cast makes the message show the input as a hex number.
    for (const auto& c : cases) EXPECT_EQ(codePage437(c.in), c.out) << std::hex << unsigned(c.in);
}

TEST(Keymap, Utf8Decoding) {
    // Characters of one, two, three and four bytes in a row. Each call moves the pointer on, so
    // the order of the checks matters. For the second, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(nextUtf8(text), U'a');
    EXPECT_EQ(nextUtf8(text), U'\u00E9');
    EXPECT_EQ(nextUtf8(text), U'\u20AC');
    EXPECT_EQ(nextUtf8(text), U'\U0001F600');
    // The terminator gives 0, which marks the end of the text.
    EXPECT_EQ(nextUtf8(text), 0u);

    // Broken input: never reads past the terminator, always moves on.
    const char* cut = "\xE2\x82";
    // E2 announces three bytes but the text ends after two. The call gives the replacement
    // character and moves on by one byte, so 82 then counts as a stray byte of its own before the
    // end is reached.
    EXPECT_EQ(nextUtf8(cut), 0xFFFDu);
    EXPECT_EQ(nextUtf8(cut), 0xFFFDu);
    EXPECT_EQ(nextUtf8(cut), 0u);
    // C0 AF would spell '/' (0x2F) in two bytes where one is enough, which UTF-8 forbids. Here
    // both bytes go with a single replacement character, unlike the cut sequence above. The x also
    // ends the hex escape; a letter from a to f would be read as part of it.
    const char* overlong = "\xC0\xAFx";
    EXPECT_EQ(nextUtf8(overlong), 0xFFFDu);
    EXPECT_EQ(nextUtf8(overlong), U'x');
    const char* stray = "\x80y";
    // A continuation byte cannot start a character. It costs one byte only, so the y behind it
    // survives.
    EXPECT_EQ(nextUtf8(stray), 0xFFFDu);
    EXPECT_EQ(nextUtf8(stray), U'y');
}

}  // namespace
}  // namespace platform
