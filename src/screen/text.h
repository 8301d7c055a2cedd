#pragma once
// Text in the program's own 8 x 8 font, placed in 8 x 12 cells; the lamp
// picture and picture scripts.

#include <cstdint>

// The font: 256 glyphs of 8 rows, bit 7 the leftmost pixel (code page 437 layout).
extern const uint8_t FONT_TABLE[2048];

inline constexpr uint8_t TEXT_EMBOSSED = 0x10;

void drawGlyph(uint8_t column, uint8_t row, uint8_t character, uint8_t colour, uint8_t pressed);
void drawGlyphAt(uint8_t column, uint8_t row, uint8_t character, uint8_t colour, uint8_t rowOffset);
void drawString(uint8_t column, uint8_t row, const char* text, uint8_t attribute);
void drawStringAt(uint8_t column, uint8_t row, const char* text, uint8_t colour, uint8_t rowOffset);
void drawStringN(uint8_t column, uint8_t row, const char* text, uint8_t count, uint8_t colour,
                 uint8_t rowOffset);
void drawHotString(uint8_t column, uint8_t row, const char* text, uint8_t colour, uint8_t pressed);
void drawLamp(int16_t x, int16_t y, uint8_t variant);
void drawScript(int16_t x0, int16_t y0, const char* script, uint8_t colour);

// The 10 x 10 lamp picture and its two colour maps.
extern const uint8_t LAMP_PICTURE[2 + 100];
extern const uint8_t LAMP_RED_MAP[16];
extern const uint8_t LAMP_GREEN_MAP[16];
