#pragma once
// Video mode, palette and the drawing primitives. They write the host's frame
// buffer directly, never hide the mouse pointer and never clip, except lines.

#include <cstdint>

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr int CELL_WIDTH = 8;
inline constexpr int CELL_HEIGHT = 12;
inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 40;

inline constexpr uint8_t RASTER_REPLACE = 0;
inline constexpr uint8_t RASTER_XOR = 3;

inline constexpr uint16_t PATTERN_SOLID = 0xFFFF;
inline constexpr uint16_t PATTERN_DOTTED = 0x0001;

// The program's palette: 16 entries of 6-bit DAC levels (red, green, blue).
extern const uint8_t PALETTE[16][3];

// A saved screen area: a block of run-length coded rows, plane by plane.
// AREA_NOT_SAVED is returned when no memory was left; it is not null.
using AreaHandle = uint8_t*;
extern const AreaHandle AREA_NOT_SAVED;

void enterGraphicsMode();
void restoreVideoMode();
void setRasterOp(uint8_t op);
uint8_t rasterOp();

void putPixel(int16_t x, int16_t y, uint8_t colour);
void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t pattern);
void drawRect(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour, uint16_t pattern);
void fillRect(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour);
void fillCells(uint8_t column, uint8_t row, uint8_t columns, uint8_t rows, uint8_t colour);
// picture: width byte, height byte, then one colour index per pixel row by row.
// map: 16 bytes replacing each stored colour, or nullptr.
void putPicture(int16_t x, int16_t y, const uint8_t* picture, const uint8_t* map);

AreaHandle saveArea(int16_t x, int16_t y, int16_t width, int16_t height);
void restoreArea(int16_t x, int16_t y, int16_t width, int16_t height, AreaHandle handle);

// Row encoding of saved areas, exposed for tests: encodes count bytes into
// out (which holds at least count * 4 / 3 + 2 bytes), returns the length.
int encodeAreaRow(const uint8_t* row, int count, uint8_t* out);

// Tests: make the next saveArea find no memory.
void failNextAreaSave();
