#include "controls/text_panel.h"

#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

TextPanel::TextPanel(uint8_t column, uint8_t row, uint8_t columns, uint8_t rows)
    : x(int16_t(8 * column)),
      y(int16_t(12 * row)),
      width(int16_t(8 * columns)),
      height(int16_t(12 * rows)),
      column(column),
      row(row),
      columns(columns),
      rows(rows) {}

void TextPanel::write(const char* text, uint8_t colour) {
    if (text == nullptr) return;
    hidePointer();
    const char* p = text;
    while (*p != '\0') {
        if (*p == '\n') {
            cursorColumn = 0;
            ++cursorLine;
            ++p;
            continue;
        }
        int wordLength = 0;
        while (p[wordLength] != '\0' && p[wordLength] != ' ' && p[wordLength] != '\n') ++wordLength;
        if (cursorColumn + wordLength >= columns) {
            cursorColumn = 0;
            ++cursorLine;
        }
        for (int i = 0; i < wordLength; ++i) {
            const int c = column + cursorColumn;
            const int r = row + cursorLine;
            // Text beyond the panel is drawn there, but never off the screen.
            if (c < SCREEN_COLUMNS && r < SCREEN_ROWS)
                drawGlyph(uint8_t(c), uint8_t(r), uint8_t(p[i]), uint8_t(colour & 0x0F), 0);
            ++cursorColumn;
        }
        p += wordLength;
        while (*p == ' ') {
            ++cursorColumn;
            ++p;
        }
    }
    showPointer();
}

void TextPanel::writeLine(const char* text, uint8_t colour) {
    write(text, colour);
    cursorColumn = 0;
    ++cursorLine;
}
