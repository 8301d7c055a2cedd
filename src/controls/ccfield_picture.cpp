// The picture field (PictureField): one of a list of pictures, stepped
// through by key or click.

#include "controls/ccfield.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

// Shows one picture out of a list and steps through the list by key or click. The value counts
// from 1 and is written straight to the application's variable. Focus is shown by inverting the
// whole area with XOR, so the same call sets and removes it, and each repaint has to be followed
// by another inversion while focused.
void invertPictureArea(const PictureField& f) {
    hidePointer();
    setRasterOp(RASTER_XOR);
    fillRect(f.x, f.y, f.width, f.height, 15);
    setRasterOp(RASTER_REPLACE);
    showPointer();
}

}  // namespace

PictureField::PictureField(uint8_t column, uint8_t row, const char* label, uint8_t widthCells,
                           uint8_t heightCells, int16_t* value, char** pictures, int16_t* count,
                           uint16_t options)
    : Control(int16_t(8 * column), int16_t(12 * row), int16_t(8 * widthCells),
              int16_t(12 * heightCells), 0),
      column(column),
      row(row),
      label(label),
      options(options),
      pictures(pictures),
      count(count),
      value(value) {}

void PictureField::drawPicture() {
    hidePointer();
    fillRect(x, y, width, height, 15);
    const int n = *value;
    // A value outside the list, or a null entry, leaves the area blank.
    if (pictures != nullptr && n >= 1 && n <= *count && pictures[n - 1] != nullptr)
        drawScript(x, y, pictures[n - 1], 0);
    showPointer();
}

void PictureField::draw() {
    hidePointer();
    if (options & 0x0001)
        drawRect(int16_t(x - 1), int16_t(y - 1), int16_t(width + 2), int16_t(height + 2), 0,
                 PATTERN_SOLID);
    fillRect(x, y, width, height, 15);
    drawFieldLabel(label, column, row, false);
    drawPicture();
    if (focused) invertPictureArea(*this);
    showPointer();
}

uint16_t PictureField::toggleFocus() {
    invertPictureArea(*this);
    focused ^= 1;
    return 1;
}

// Keys stop at both ends of the list and return 1 even when the picture stays the same.
uint16_t PictureField::handleKey(uint16_t key) {
    int n = *value;
    if (key == KEY_UP || key == KEY_PAD_MINUS) {
        if (n > 1) --n;
    } else if (key == KEY_DOWN || key == KEY_PAD_PLUS) {
        if (n < *count) ++n;
    } else {
        return 0;
    }
    *value = int16_t(n);
    hidePointer();
    if (focused) invertPictureArea(*this);
    drawPicture();
    if (focused) invertPictureArea(*this);
    showPointer();
    return 1;
}

uint8_t PictureField::handleMouse(int16_t, int16_t, uint8_t buttons) {
    if (buttons & (MOUSE_SHIFT | MOUSE_CTRL)) return 0;
    // The value steps only if the field already has the focus. Clicks wrap round, unlike keys:
    // with 3 pictures, 3 goes to 1.
    if (!focused) return 1;
    *value = int16_t(*value >= *count ? 1 : *value + 1);
    hidePointer();
    invertPictureArea(*this);
    drawPicture();
    invertPictureArea(*this);
    showPointer();
    // Holding here until release makes one press one step.
    trackUntilReleaseOrLeave(*this);
    return 1;
}
