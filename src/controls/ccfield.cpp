// What the fields of the family share: the frame, the focus mark of a field
// without a caret, the label. The fields themselves: ccfield_edit.cpp,
// ccfield_list.cpp, ccfield_number.cpp, ccfield_picture.cpp.

#include <cstring>

#include "controls/ccfield.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

inline void line(int x1, int y1, int x2, int y2, uint8_t colour) {
    drawLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), colour, PATTERN_SOLID);
}

}  // namespace

void drawFieldFrame(int16_t x, int16_t y, int16_t width, int16_t height, bool inverse) {
    if (inverse) {
        // Grey top and left with white bottom and right make the field look sunken; the last line
        // ends at y - 1, so the top right corner is white.
        line(x - 1, y - 1, x + width - 1, y - 1, 7);
        line(x - 1, y - 1, x - 1, y + height - 1, 7);
        line(x - 1, y + height, x + width, y + height, 15);
        line(x + width, y + height, x + width, y - 1, 15);
    } else {
        drawRect(int16_t(x - 1), int16_t(y - 1), int16_t(width + 2), int16_t(height + 2), 0, PATTERN_SOLID);
    }
}

void invertFieldText(int16_t x, int16_t y, int16_t textWidth) {
    hidePointer();
    // The raster mode outlasts this call, so it must return to replace or later drawing would XOR
    // too. Text repainted between two calls would leave the second one inverting the wrong pixels.
    setRasterOp(RASTER_XOR);
    fillRect(int16_t(x + 2), int16_t(y + 1), int16_t(textWidth - 4), 10, 15);
    setRasterOp(RASTER_REPLACE);
    showPointer();
}

void drawFieldLabel(const char* label, uint8_t column, uint8_t row, bool embossed) {
    if (label == nullptr || label[0] == '\0') return;
    const uint8_t attribute = embossed ? TEXT_EMBOSSED : 0;
    if (label[0] == '^') {
        drawString(uint8_t(column - 1), uint8_t(row - 1), label + 1, attribute);
    } else {
        const int len = int(std::strlen(label));
        // A 5-character label at column 10 starts at 4 and ends at 8, leaving cell 9 blank. The
        // column must exceed the length, since a negative start would wrap in uint8_t.
        drawString(uint8_t(column - len - 1), row, label, attribute);
    }
}
