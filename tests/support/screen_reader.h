#pragma once
// Reads back the characters drawn in the 80 x 40 text cells of a frame buffer,
// so tests can assert on what a user sees.
//
// A glyph drawn in a cell fills pixel rows 12r + 2 to 12r + 9 of it. A cell
// reads as character g when, for one colour c in that 8 x 8 box, the pixels of
// colour c are exactly g's set pixels. Colours other than the box's most common
// one are tried first, most pixels first, which reads plain text on any
// background, embossed text (the white copy below and right of it is ignored)
// and highlighted rows (white on black) alike. Text drawn with the pressed
// offset (one pixel lower and right) is read too, and so is the character
// under an edit field's caret (two pixel columns XORed with colour 15). A box
// of one colour reads as ' '; a box that matches no glyph reads as
// kUnknownCell.
//
// Text need not sit on the cell grid: window titles and some fields are drawn
// a few pixel rows lower (a row offset). Reading a row takes an offset (0..11
// pixel rows below the cell's own glyph place), and searches look at the grid
// first and then at every other pixel row.
//
// Characters come back as their font codes (code page 437 bytes). Where two
// codes have the same picture, printable ASCII is what comes back.

#include <cstdint>
#include <string>

namespace support {

inline constexpr char kUnknownCell = '?';

class ScreenReader {
public:
    // frame: 640 x 480 colour indices, or nullptr for the installed host's
    // frame buffer (looked up on every call). font: 2048 bytes, or nullptr for
    // the program's font.
    explicit ScreenReader(const uint8_t* frame = nullptr, const uint8_t* font = nullptr);

    char cell(int column, int row, int offset = 0) const;
    std::string row(int row, int offset = 0) const;
    // length cells from (column, row), stopping at the row's end.
    std::string text(int column, int row, int length, int offset = 0) const;
    bool contains(const std::string& text) const;
    // Where text appears within one row: on the grid first (top to bottom,
    // left to right), then at the other offsets from the top of the screen.
    // row may come back as -1 for text in the top two pixel rows.
    bool find(const std::string& text, int* column, int* row, int* offset = nullptr) const;
    // The whole screen as 40 numbered lines, for failure messages: codes outside
    // printable ASCII are shown as '.'. Then any text found off the grid (three
    // letters or digits in a row at least), one line per pixel row.
    std::string dump() const;

private:
    const uint8_t* frame() const;
    const uint8_t* frame_;
    const uint8_t* font_;
};

// The same on the installed host's frame buffer with the program's font (or
// the one given to setReaderFont).
char screenChar(int column, int row);
std::string screenRow(int row, int offset = 0);
std::string screenText(int column, int row, int length, int offset = 0);
bool screenContains(const std::string& text);
bool findOnScreen(const std::string& text, int* column, int* row, int* offset = nullptr);
std::string screenDump();

// Replaces the font the free functions read with (nullptr: the program's).
void setReaderFont(const uint8_t* font);

}  // namespace support
