/*
 * Lays text out in a rectangle of character cells, breaking lines between words. One wrapping
 * routine serves both uses: write() gives it a callback that draws each glyph, layout() one that
 * only records how far the text reaches, so a measured text and a drawn one break at the same
 * places. The cursor stays in the panel between writes, so a second write() goes on where the
 * first ended.
 */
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

namespace {

// The word wrap of a panel: calls place(glyph, column, line) for every
// character, moving the panel's cursor as it goes.
template <typename Place>
void wrap(const char* text, int columns, uint8_t& cursorColumn, uint8_t& cursorLine, Place place) {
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
        // The test is >=, so a word that would just fill the line moves down too: with 10 columns
        // and the cursor at 6, a word of 4 wraps and a word of 3 stays.
        if (cursorColumn + wordLength >= columns) {
            cursorColumn = 0;
            ++cursorLine;
        }
        for (int i = 0; i < wordLength; ++i) {
            place(uint8_t(p[i]), int(cursorColumn), int(cursorLine));
            ++cursorColumn;
        }
        p += wordLength;
        while (*p == ' ') {
            ++cursorColumn;
            ++p;
        }
    }
}

}  // namespace

void TextPanel::write(const char* text, uint8_t colour) {
    if (text == nullptr) return;
    hidePointer();
    wrap(text, columns, cursorColumn, cursorLine, [&](uint8_t glyph, int col, int line) {
        const int c = column + col;
        const int r = row + line;
        // Text beyond the panel is drawn there, but never off the screen.
        if (c < SCREEN_COLUMNS && r < SCREEN_ROWS)
            drawGlyph(uint8_t(c), uint8_t(r), glyph, uint8_t(colour & 0x0F), 0);
    });
    showPointer();
}

TextLayout TextPanel::layout(const char* text, int columns) {
    TextLayout result;
    if (text == nullptr) return result;
    uint8_t col = 0;
    uint8_t line = 0;
    wrap(text, columns, col, line, [&](uint8_t, int c, int l) {
        if (l + 1 > result.rows) result.rows = l + 1;
        // Only a word longer than the whole line gets here, since wrap() has already moved it to
        // column 0.
        if (c >= columns) result.overflows = true;
    });
    return result;
}

void TextPanel::writeLine(const char* text, uint8_t colour) {
    write(text, colour);
    cursorColumn = 0;
    ++cursorLine;
}
