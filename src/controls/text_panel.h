#pragma once
// A rectangle of cells written like a page, with word wrap. Not a control.

#include <cstdint>

// How a text written from a panel's top left lays out: the rows it takes
// and whether a word runs past the right edge.
struct TextLayout {
    int rows = 0;
    bool overflows = false;
};

class TextPanel {
public:
    TextPanel(uint8_t column, uint8_t row, uint8_t columns, uint8_t rows);
    void write(const char* text, uint8_t colour);
    void writeLine(const char* text, uint8_t colour);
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
};
