#include "screen/text.h"

#include "screen/input.h"
#include "screen/video.h"

// clang-format off
const uint8_t LAMP_PICTURE[2 + 100] = {
    10, 10,
    11, 11, 11,  0,  0,  0,  0, 11, 11, 11,
    11,  0,  0,  7,  7,  7,  7,  0,  0, 11,
    11,  0,  7, 15, 15,  7,  7,  7,  0, 11,
     0,  7, 15, 15,  7,  7,  7,  7,  3,  0,
     0,  7, 15,  7,  7,  7,  7,  7,  3,  0,
     0,  7,  7,  7,  7,  7,  7,  7,  3,  0,
     0,  7,  7,  7,  7,  7,  7,  7,  3,  0,
    11,  0,  7,  7,  7,  7,  7,  3,  0, 11,
    11,  0,  0,  3,  3,  3,  3,  0,  0, 11,
    11, 11, 11,  0,  0,  0,  0, 11, 11, 11,
};
const uint8_t LAMP_RED_MAP[16] = {0, 1, 2, 6, 4, 5, 6, 10, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t LAMP_GREEN_MAP[16] = {0, 1, 2, 7, 4, 5, 6, 12, 8, 9, 10, 11, 12, 13, 14, 15};
// clang-format on

namespace {

// Only the set bits of each glyph row are written; the rest of the cell keeps
// what was there. pressed shifts right inside the cell and down a row.
void glyph(uint8_t column, uint8_t row, uint8_t character, uint8_t colour, int pressed, int rowOffset) {
    const int x = CELL_WIDTH * column;
    const int y = CELL_HEIGHT * row + 2 + pressed + rowOffset;
    const uint8_t* bits = FONT_TABLE + 8 * character;
    for (int i = 0; i < 8; ++i) {
        const uint8_t mask = uint8_t(bits[i] >> pressed);
        for (int b = 0; b < 8; ++b)
            if (mask & (0x80 >> b)) putPixel(int16_t(x + b), int16_t(y + i), colour);
    }
}

// Draws up to count characters (negative: no limit) from column onwards.
void string(uint8_t column, uint8_t row, const char* text, int count, uint8_t colour, int rowOffset) {
    if (!text) return;
    // The row ends at the screen's right edge: a column past 255 would come
    // back round onto the row's start.
    for (int i = 0; text[i] != '\0' && (count < 0 || i < count) && column + i < SCREEN_COLUMNS; ++i)
        glyph(uint8_t(column + i), row, uint8_t(text[i]), colour, 0, rowOffset);
}

}  // namespace

void drawGlyph(uint8_t column, uint8_t row, uint8_t character, uint8_t colour, uint8_t pressed) {
    glyph(column, row, character, colour, pressed ? 1 : 0, 0);
}

void drawGlyphAt(uint8_t column, uint8_t row, uint8_t character, uint8_t colour, uint8_t rowOffset) {
    glyph(column, row, character, colour, 0, rowOffset);
}

void drawString(uint8_t column, uint8_t row, const char* text, uint8_t attribute) {
    if (!text) return;
    const uint8_t colour = attribute & 0x0F;
    for (int i = 0; text[i] != '\0' && column + i < SCREEN_COLUMNS; ++i) {
        const uint8_t c = uint8_t(column + i);
        if (attribute & TEXT_EMBOSSED) glyph(c, row, uint8_t(text[i]), 15, 1, 0);
        glyph(c, row, uint8_t(text[i]), colour, 0, 0);
    }
}

void drawStringAt(uint8_t column, uint8_t row, const char* text, uint8_t colour, uint8_t rowOffset) {
    string(column, row, text, -1, colour, rowOffset);
}

void drawStringN(uint8_t column, uint8_t row, const char* text, uint8_t count, uint8_t colour,
                 uint8_t rowOffset) {
    string(column, row, text, count, colour, rowOffset);
}

void drawHotString(uint8_t column, uint8_t row, const char* text, uint8_t colour, uint8_t pressed) {
    if (!text) return;
    const int p = pressed ? 1 : 0;
    uint8_t c = column;
    for (int i = 0; text[i] != '\0' && c < SCREEN_COLUMNS; ++i) {
        if (text[i] == '&') {
            // The mark takes no cell: it underlines the cell of the next letter.
            const int16_t ux = int16_t(CELL_WIDTH * c + p);
            const int16_t uy = int16_t(CELL_HEIGHT * row + p + 10);
            drawLine(ux, uy, int16_t(ux + 7), uy, colour, PATTERN_SOLID);
            continue;
        }
        glyph(c, row, uint8_t(text[i]), colour, p, 0);
        ++c;
    }
}

void drawLamp(int16_t x, int16_t y, uint8_t variant) {
    hidePointer();
    const uint8_t* map = variant == 0 ? nullptr : variant == 1 ? LAMP_RED_MAP : LAMP_GREEN_MAP;
    putPicture(x, y, LAMP_PICTURE, map);
    showPointer();
}

void drawScript(int16_t x0, int16_t y0, const char* script, uint8_t colour) {
    if (!script) return;
    int scale = 1;
    const char* s = script;
    // Reads the n value bytes of a command; false when the script ends first.
    auto values = [&s](int* out, int n) {
        for (int i = 0; i < n; ++i) {
            if (s[i] == '\0') return false;
            out[i] = int(uint8_t(s[i])) - 32;
        }
        s += n;
        return true;
    };
    while (*s != '\0') {
        const char command = *s++;
        int v[4];
        switch (command) {
            case '#':
                if (*s == '\0') return;
                scale = int(uint8_t(*s++)) - 48;
                break;
            case 'B':
                if (!values(v, 4)) return;
                drawRect(int16_t(x0 + scale * v[0]), int16_t(y0 + scale * v[1]), int16_t(scale * v[2]),
                         int16_t(scale * v[3]), colour, PATTERN_SOLID);
                break;
            case 'L':
                if (!values(v, 4)) return;
                drawLine(int16_t(x0 + scale * v[0]), int16_t(y0 + scale * v[1]), int16_t(x0 + scale * v[2]),
                         int16_t(y0 + scale * v[3]), colour, PATTERN_SOLID);
                break;
            case 'T': {
                if (!values(v, 2)) return;
                const int px = x0 + scale * v[0];
                const int py = y0 + scale * v[1];
                const char* text = s;
                int length = 0;
                while (text[length] != '\0' && text[length] != '$') ++length;
                // A text without its closing "$" is drawn up to the script's end.
                string(uint8_t(px / 8), uint8_t(py / 12), text, length, colour, py % 12);
                s = text + length;
                if (*s == '$') ++s;
                break;
            }
            default:
                break;
        }
    }
}
