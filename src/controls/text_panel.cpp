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

// The cursor is counted in full numbers while a text is laid out and kept
// in its byte fields at most 255: a text of thousands of lines must not
// wrap the count round to the panel's top.
uint8_t held(int value) { return uint8_t(value > 255 ? 255 : value); }

// The word wrap of a panel: calls place(glyph, column, line) for every
// character, moving the panel's cursor as it goes. A wrapped word never
// takes the panel's last column; a word too wide for the others starts a
// new line and is broken before that column, so that all of it can be
// shown. Returns whether a word had to be broken.
template <typename Place>
bool wrap(const char* text, int columns, uint8_t& cursorColumn, uint8_t& cursorLine, Place place) {
    int col = cursorColumn;
    int line = cursorLine;
    bool broken = false;
    const char* p = text;
    while (*p != '\0') {
        if (*p == '\n') {
            col = 0;
            ++line;
            ++p;
            continue;
        }
        int wordLength = 0;
        while (p[wordLength] != '\0' && p[wordLength] != ' ' && p[wordLength] != '\n') ++wordLength;
        if (col + wordLength >= columns && (col > 0 || wordLength < columns)) {
            col = 0;
            ++line;
        }
        const int widest = columns > 1 ? columns - 1 : columns;
        for (int i = 0; i < wordLength; ++i) {
            if (col >= widest && widest > 0) {
                col = 0;
                ++line;
                broken = true;
            }
            place(uint8_t(p[i]), col, line);
            ++col;
        }
        p += wordLength;
        while (*p == ' ') {
            ++col;
            ++p;
        }
    }
    cursorColumn = held(col);
    cursorLine = held(line);
    return broken;
}

}  // namespace

void TextPanel::drawInside(uint8_t glyph, int col, int line, uint8_t colour) const {
    // What does not fit the panel is not drawn: nothing of a long text
    // lands outside it, on the window's frame or beyond.
    if (col < 0 || col >= columns || line < 0 || line >= rows) return;
    const int c = column + col;
    const int r = row + line;
    if (c < SCREEN_COLUMNS && r < SCREEN_ROWS) drawGlyph(uint8_t(c), uint8_t(r), glyph, colour, 0);
}

void TextPanel::write(const char* text, uint8_t colour) {
    if (text == nullptr) return;
    hidePointer();
    wrap(text, columns, cursorColumn, cursorLine,
         [&](uint8_t glyph, int col, int line) { drawInside(glyph, col, line, uint8_t(colour & 0x0F)); });
    showPointer();
}

void TextPanel::writeCut(const char* text, uint8_t colour) {
    if (text != nullptr) {
        hidePointer();
        int col = cursorColumn;
        for (const char* p = text; *p != '\0' && *p != '\n' && col < columns; ++p, ++col)
            if (*p != ' ') drawInside(uint8_t(*p), col, cursorLine, uint8_t(colour & 0x0F));
        showPointer();
    }
    cursorColumn = 0;
    cursorLine = held(cursorLine + 1);
}

TextLayout TextPanel::layout(const char* text, int columns) {
    TextLayout result;
    if (text == nullptr) return result;
    uint8_t col = 0;
    uint8_t line = 0;
    int rows = 0;
    result.overflows = wrap(text, columns, col, line, [&](uint8_t, int, int l) {
        if (l + 1 > rows) rows = l + 1;
    });
    result.rows = rows;
    return result;
}

void TextPanel::writeLine(const char* text, uint8_t colour) {
    write(text, colour);
    cursorColumn = 0;
    cursorLine = held(cursorLine + 1);
}
