// Draws one screen with every drawing primitive and the whole font, and writes
// it as a PNG (the path given, or screen-demo.png), to look at by eye.

#include <cstdio>

#include "host/host.h"
#include "host/png_writer.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

// A raised box as the toolkit draws its faces: light edge top and left,
// shadow edge bottom and right, black outline.
void raisedBox(int16_t x, int16_t y, int16_t w, int16_t h) {
    fillRect(x, y, w, h, 11);
    drawRect(x, y, w, h, 0, PATTERN_SOLID);
    drawLine(int16_t(x + 1), int16_t(y + 1), int16_t(x + w - 2), int16_t(y + 1), 15, PATTERN_SOLID);
    drawLine(int16_t(x + 1), int16_t(y + 1), int16_t(x + 1), int16_t(y + h - 2), 15, PATTERN_SOLID);
    drawLine(int16_t(x + 1), int16_t(y + h - 2), int16_t(x + w - 2), int16_t(y + h - 2), 7, PATTERN_SOLID);
    drawLine(int16_t(x + w - 2), int16_t(y + 1), int16_t(x + w - 2), int16_t(y + h - 2), 7, PATTERN_SOLID);
}

void sunkenBox(int16_t x, int16_t y, int16_t w, int16_t h) {
    fillRect(x, y, w, h, 11);
    drawRect(x, y, w, h, 0, PATTERN_SOLID);
    drawLine(int16_t(x + 1), int16_t(y + 1), int16_t(x + w - 2), int16_t(y + 1), 7, PATTERN_SOLID);
    drawLine(int16_t(x + 1), int16_t(y + 1), int16_t(x + 1), int16_t(y + h - 2), 7, PATTERN_SOLID);
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "screen-demo.png";
    enterGraphicsMode();
    hidePointer();

    // Desktop and title line.
    fillCells(0, 0, 80, 40, 4);
    fillCells(0, 0, 80, 1, 6);
    drawString(2, 0, "Screen demo: primitives, text and the font", 15);

    // A window body with the whole font, 32 glyphs a row.
    raisedBox(8, 20, 8 * 36, 12 * 11);
    fillCells(1, 2, 34, 1, 6);
    drawString(2, 2, "Font table", 15);
    for (int c = 0; c < 256; ++c) drawGlyph(uint8_t(2 + c % 32), uint8_t(3 + c / 32), uint8_t(c), 0, 0);
    drawString(2, 11, "Embossed text on a face", 0x10 | 0);

    // Palette swatches with their numbers.
    for (int i = 0; i < 16; ++i) {
        fillCells(uint8_t(40 + 2 * i), 2, 2, 2, uint8_t(i));
        char number[3];
        std::snprintf(number, sizeof number, "%X", i);
        drawString(uint8_t(40 + 2 * i), 4, number, 0);
    }

    // Lines: a fan of solid lines, and dotted ones below.
    for (int i = 0; i <= 16; ++i) {
        drawLine(500, 180, int16_t(400 + 12 * i), 80, uint8_t(i), PATTERN_SOLID);
        drawLine(500, 180, int16_t(400 + 12 * i), 280, uint8_t(15 - i % 16), PATTERN_DOTTED);
    }
    drawLine(600, 100, 700, 200, 0, PATTERN_SOLID);  // runs off the right edge
    drawRect(340, 70, 60, 40, 0, PATTERN_SOLID);
    drawRect(344, 74, 52, 32, 15, PATTERN_DOTTED);

    // Buttons: a hot letter, normal and pressed; a focus mark in XOR.
    raisedBox(8 * 2, 12 * 14 - 2, 8 * 8, 16);
    drawHotString(2, 14, "  &OK  ", 0, 0);
    sunkenBox(8 * 12, 12 * 14 - 2, 8 * 8, 16);
    drawHotString(13, 14, "&Cancel", 0, 1);
    raisedBox(8 * 22, 12 * 14 - 2, 8 * 10, 16);
    drawHotString(23, 14, "&Yes &No", 0, 0);
    setRasterOp(RASTER_XOR);
    drawRect(8 * 22 + 3, 12 * 14 + 1, 8 * 10 - 6, 11, 11, PATTERN_DOTTED);
    setRasterOp(RASTER_REPLACE);

    // Lamps: as stored, red and green.
    fillCells(2, 17, 30, 2, 11);
    for (uint8_t v = 0; v < 3; ++v) {
        drawLamp(int16_t(8 * (2 + 8 * v)), int16_t(12 * 17 + 7), v);
        hidePointer();
        drawString(uint8_t(4 + 8 * v), 17, v == 0 ? "off" : v == 1 ? "red" : "green", 0);
    }

    // Text shifted by pixel rows, and a length-limited string.
    fillCells(2, 20, 36, 4, 15);
    for (uint8_t offset = 0; offset < 12; offset += 2)
        drawGlyphAt(uint8_t(2 + offset / 2), 20, 'A', 5, offset);
    drawStringAt(10, 20, "row offset 6", 10, 6);
    drawStringN(10, 22, "drawn only to here: not this", 19, 0, 0);

    // A picture script: a box crossed by two lines, scaled by 2, a label
    // half-way down a cell, and a small box at scale 1.
    fillCells(42, 20, 30, 8, 15);
    drawScript(8 * 42, 12 * 20, "#2B!!H0L!!H0L!0H!#1T(EPicture script$B%%)%", 0);

    // Saved areas: a popup saved, drawn and taken away again, and a failed
    // save that comes back black.
    fillCells(2, 26, 36, 8, 9);
    drawString(3, 26, "restored popup", 0);
    drawString(3, 30, "failed save comes back black", 0);
    AreaHandle saved = saveArea(20, 12 * 27 + 3, 150, 30);
    raisedBox(20, 12 * 27 + 3, 150, 30);
    drawString(4, 28, "a popup", 0);
    restoreArea(20, 12 * 27 + 3, 150, 30, saved);
    failNextAreaSave();
    saved = saveArea(21, 12 * 31 + 3, 151, 20);
    raisedBox(21, 12 * 31 + 3, 151, 20);
    restoreArea(21, 12 * 31 + 3, 151, 20, saved);

    // The pointer shapes, drawn as the host lays them over the screen.
    fillCells(42, 30, 20, 6, 11);
    drawString(43, 30, "pointers", 0);
    static uint8_t picture[platform::kFrameBytes];
    selectPointer(POINTER_ARROW);
    platform::compositePointer(platform::host().frameBuffer(), picture, platform::host().pointerShape(), 8 * 44, 12 * 32);
    selectPointer(POINTER_BUSY);
    static uint8_t both[platform::kFrameBytes];
    platform::compositePointer(picture, both, platform::host().pointerShape(), 8 * 50 + 5, 12 * 32 + 8);

    if (!platform::writePng(path, both, platform::kScreenWidth, platform::kScreenHeight, platform::host().palette())) {
        std::fprintf(stderr, "screen-demo: cannot write %s\n", path);
        return 1;
    }
    std::printf("%s\n", path);
    return 0;
}
