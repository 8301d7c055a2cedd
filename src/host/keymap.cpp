#include "host/keymap.h"

#include <cstddef>

namespace platform {

namespace {

enum class Kind : uint8_t {
    Letter,  // Caps Lock swaps the plain and the Shift column; typed text
    Typed,   // digits, punctuation, space: typed text
    Keypad,  // Num Lock swaps the plain (cursor) and the Shift (digit) column
    Other,   // everything else: the code comes from the table alone
};

struct Row {
    uint8_t usage;
    Kind kind;
    uint16_t plain;
    uint16_t shift;
    uint16_t ctrl;
    uint16_t alt;
};

// The enhanced BIOS (INT 16h function 10h) codes by key position. 0 means
// the BIOS stores nothing for that combination.
constexpr Row kRows[] = {
    // Letters.
    {4, Kind::Letter, 0x1E61, 0x1E41, 0x1E01, 0x1E00},  // A
    {5, Kind::Letter, 0x3062, 0x3042, 0x3002, 0x3000},  // B
    {6, Kind::Letter, 0x2E63, 0x2E43, 0x2E03, 0x2E00},  // C
    {7, Kind::Letter, 0x2064, 0x2044, 0x2004, 0x2000},  // D
    {8, Kind::Letter, 0x1265, 0x1245, 0x1205, 0x1200},  // E
    {9, Kind::Letter, 0x2166, 0x2146, 0x2106, 0x2100},  // F
    {10, Kind::Letter, 0x2267, 0x2247, 0x2207, 0x2200},  // G
    {11, Kind::Letter, 0x2368, 0x2348, 0x2308, 0x2300},  // H
    {12, Kind::Letter, 0x1769, 0x1749, 0x1709, 0x1700},  // I
    {13, Kind::Letter, 0x246A, 0x244A, 0x240A, 0x2400},  // J
    {14, Kind::Letter, 0x256B, 0x254B, 0x250B, 0x2500},  // K
    {15, Kind::Letter, 0x266C, 0x264C, 0x260C, 0x2600},  // L
    {16, Kind::Letter, 0x326D, 0x324D, 0x320D, 0x3200},  // M
    {17, Kind::Letter, 0x316E, 0x314E, 0x310E, 0x3100},  // N
    {18, Kind::Letter, 0x186F, 0x184F, 0x180F, 0x1800},  // O
    {19, Kind::Letter, 0x1970, 0x1950, 0x1910, 0x1900},  // P
    {20, Kind::Letter, 0x1071, 0x1051, 0x1011, 0x1000},  // Q
    {21, Kind::Letter, 0x1372, 0x1352, 0x1312, 0x1300},  // R
    {22, Kind::Letter, 0x1F73, 0x1F53, 0x1F13, 0x1F00},  // S
    {23, Kind::Letter, 0x1474, 0x1454, 0x1414, 0x1400},  // T
    {24, Kind::Letter, 0x1675, 0x1655, 0x1615, 0x1600},  // U
    {25, Kind::Letter, 0x2F76, 0x2F56, 0x2F16, 0x2F00},  // V
    {26, Kind::Letter, 0x1177, 0x1157, 0x1117, 0x1100},  // W
    {27, Kind::Letter, 0x2D78, 0x2D58, 0x2D18, 0x2D00},  // X
    {28, Kind::Letter, 0x1579, 0x1559, 0x1519, 0x1500},  // Y
    {29, Kind::Letter, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},  // Z
    // Digit row: Ctrl gives a character only on 2 (NUL), 6 (RS) and - (US).
    {30, Kind::Typed, 0x0231, 0x0221, 0, 0x7800},       // 1 !
    {31, Kind::Typed, 0x0332, 0x0340, 0x0300, 0x7900},  // 2 @
    {32, Kind::Typed, 0x0433, 0x0423, 0, 0x7A00},       // 3 #
    {33, Kind::Typed, 0x0534, 0x0524, 0, 0x7B00},       // 4 $
    {34, Kind::Typed, 0x0635, 0x0625, 0, 0x7C00},       // 5 %
    {35, Kind::Typed, 0x0736, 0x075E, 0x071E, 0x7D00},  // 6 ^
    {36, Kind::Typed, 0x0837, 0x0826, 0, 0x7E00},       // 7 &
    {37, Kind::Typed, 0x0938, 0x092A, 0, 0x7F00},       // 8 *
    {38, Kind::Typed, 0x0A39, 0x0A28, 0, 0x8000},       // 9 (
    {39, Kind::Typed, 0x0B30, 0x0B29, 0, 0x8100},       // 0 )
    {40, Kind::Other, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {41, Kind::Other, 0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {42, Kind::Other, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {43, Kind::Other, 0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {44, Kind::Typed, 0x3920, 0x3920, 0x3920, 0x3920},  // Space
    {45, Kind::Typed, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // - _
    {46, Kind::Typed, 0x0D3D, 0x0D2B, 0, 0x8300},       // = +
    {47, Kind::Typed, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // [ {
    {48, Kind::Typed, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // ] }
    {49, Kind::Typed, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // \ |
    {50, Kind::Typed, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // the same position on ISO boards
    {51, Kind::Typed, 0x273B, 0x273A, 0, 0x2700},       // ; :
    {52, Kind::Typed, 0x2827, 0x2822, 0, 0x2800},       // ' "
    {53, Kind::Typed, 0x2960, 0x297E, 0, 0x2900},       // ` ~
    {54, Kind::Typed, 0x332C, 0x333C, 0, 0x3300},       // , <
    {55, Kind::Typed, 0x342E, 0x343E, 0, 0x3400},       // . >
    {56, Kind::Typed, 0x352F, 0x353F, 0, 0x3500},       // / ?
    {100, Kind::Typed, 0x565C, 0x567C, 0, 0},           // the 102nd key, left of Z
    // Function keys.
    {58, Kind::Other, 0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {59, Kind::Other, 0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {60, Kind::Other, 0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {61, Kind::Other, 0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {62, Kind::Other, 0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {63, Kind::Other, 0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {64, Kind::Other, 0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {65, Kind::Other, 0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {66, Kind::Other, 0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {67, Kind::Other, 0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {68, Kind::Other, 0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {69, Kind::Other, 0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {70, Kind::Other, 0, 0, 0x7200, 0},                 // Print Screen (Ctrl-PrtSc only)
    // The grey editing and cursor block: character 0xE0, Alt forms with 0.
    {73, Kind::Other, 0x52E0, 0x52E0, 0x92E0, 0xA200},  // Ins
    {74, Kind::Other, 0x47E0, 0x47E0, 0x77E0, 0x9700},  // Home
    {75, Kind::Other, 0x49E0, 0x49E0, 0x84E0, 0x9900},  // PgUp
    {76, Kind::Other, 0x53E0, 0x53E0, 0x93E0, 0xA300},  // Del
    {77, Kind::Other, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // End
    {78, Kind::Other, 0x51E0, 0x51E0, 0x76E0, 0xA100},  // PgDn
    {79, Kind::Other, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {80, Kind::Other, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {81, Kind::Other, 0x50E0, 0x50E0, 0x91E0, 0xA000},  // Down
    {82, Kind::Other, 0x48E0, 0x48E0, 0x8DE0, 0x9800},  // Up
    // Keypad operators.
    {84, Kind::Other, 0xE02F, 0xE02F, 0x9500, 0xA400},  // keypad /
    {85, Kind::Other, 0x372A, 0x372A, 0x9600, 0x3700},  // keypad *
    {86, Kind::Other, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // keypad -
    {87, Kind::Other, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // keypad +
    {88, Kind::Other, 0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    // Keypad digits: the plain column is Num Lock off, the Shift column the
    // digit. Alt with them enters a character code, so the table has none.
    {89, Kind::Keypad, 0x4F00, 0x4F31, 0x7500, 0},  // 1 End
    {90, Kind::Keypad, 0x5000, 0x5032, 0x9100, 0},  // 2 Down
    {91, Kind::Keypad, 0x5100, 0x5133, 0x7600, 0},  // 3 PgDn
    {92, Kind::Keypad, 0x4B00, 0x4B34, 0x7300, 0},  // 4 Left
    {93, Kind::Keypad, 0x4C00, 0x4C35, 0x8F00, 0},  // 5
    {94, Kind::Keypad, 0x4D00, 0x4D36, 0x7400, 0},  // 6 Right
    {95, Kind::Keypad, 0x4700, 0x4737, 0x7700, 0},  // 7 Home
    {96, Kind::Keypad, 0x4800, 0x4838, 0x8D00, 0},  // 8 Up
    {97, Kind::Keypad, 0x4900, 0x4939, 0x8400, 0},  // 9 PgUp
    {98, Kind::Keypad, 0x5200, 0x5230, 0x9200, 0},  // 0 Ins
    {99, Kind::Keypad, 0x5300, 0x532E, 0x9300, 0},  // . Del
};

const Row* findRow(unsigned usage) {
    for (const Row& row : kRows)
        if (row.usage == usage) return &row;
    return nullptr;
}

}  // namespace

uint16_t biosKeyCode(unsigned usage, unsigned mods, char32_t layoutKey) {
    const Row* row = findRow(usage);
    if (!row) return 0;
    if (layoutKey >= 'A' && layoutKey <= 'Z') layoutKey += 'a' - 'A';
    if ((mods & (kModCtrl | kModAlt)) && layoutKey >= 'a' && layoutKey <= 'z' &&
        (row->kind == Kind::Letter || row->kind == Kind::Typed)) {
        // The letter the key is labelled with, wherever the layout puts it.
        const Row* letter = findRow(usage::kA + unsigned(layoutKey - 'a'));
        return (mods & kModAlt) ? letter->alt : letter->ctrl;
    }
    if (mods & kModAlt) return row->alt;
    if (mods & kModCtrl) return row->ctrl;
    bool shifted = (mods & kModShift) != 0;
    if (row->kind == Kind::Letter && (mods & kModCapsLock)) shifted = !shifted;
    if (row->kind == Kind::Keypad && (mods & kModNumLock)) shifted = !shifted;
    return shifted ? row->shift : row->plain;
}

uint8_t scanCodeOf(unsigned usage) {
    const Row* row = findRow(usage);
    return row ? uint8_t(row->plain >> 8) : 0;
}

bool isTypedKey(unsigned usage) {
    const Row* row = findRow(usage);
    return row && (row->kind == Kind::Letter || row->kind == Kind::Typed);
}

int keypadDigit(unsigned usage) {
    if (usage == usage::kPad0) return 0;
    if (usage >= usage::kPad1 && usage <= usage::kPad9) return int(usage - usage::kPad1) + 1;
    return -1;
}

}  // namespace platform
