#pragma once
// A rectangle of cells written like a page, with word wrap. Not a control.
// Nothing is drawn outside the rectangle: what does not fit is left out.

#include <cstdint>

// How a text written from a panel's top left lays out: the rows it takes
// and whether a word was wider than the panel (and broken at its edge).
struct TextLayout {
    int rows = 0;
    bool overflows = false;
};

class TextPanel {
public:
    TextPanel(uint8_t column, uint8_t row, uint8_t columns, uint8_t rows);
    void write(const char* text, uint8_t colour);
    void writeLine(const char* text, uint8_t colour);
    // One line without wrapping: what fits of the text (up to its first
    // line break) from the cursor to the panel's right edge; then the
    // cursor goes to the start of the next line.
    void writeCut(const char* text, uint8_t colour);
    // The layout write() would give the text in a fresh panel that wide,
    // for sizing a box around it.
    static TextLayout layout(const char* text, int columns);

    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    uint8_t column;
    uint8_t row;
    uint8_t columns;
    uint8_t rows;
    uint8_t cursorColumn = 0;
    uint8_t cursorLine = 0;

private:
    void drawInside(uint8_t glyph, int column, int line, uint8_t colour) const;
};
