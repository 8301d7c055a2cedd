// The list field: application strings in rows, a current item, a scroll bar.

#include <cstring>

#include "controls/ccfield.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

// Shows application strings in rows and lets keys, clicks and the wheel move through them. The
// strings, their count and the current item are reached through pointers. The field itself keeps
// top, the zero-based index of the first row shown, and range, the number of positions top can
// take. The scroll bar works on those same two variables, so they must be right before it draws.
// The current item is counted from 1, and 0 means none. Repainting the rows wipes the highlight,
// so a focused field marks the current item again afterwards.
ListField::ListField(uint8_t column, uint8_t row, const char* label, uint8_t visible, uint8_t rows,
                     char** items, int16_t* count, int16_t* current, uint8_t offset)
    : Control(int16_t(8 * column - 4), int16_t(12 * row + offset), int16_t(8 * visible + 18),
              int16_t(12 * rows), 0),
      column(column),
      row(row),
      offset(offset),
      label(label),
      visible(visible),
      rows(rows),
      items(items),
      count(count),
      current(current) {
    // A list that fits starts at its first item. Otherwise the current item goes on the first row,
    // unless that leaves rows blank at the end: with 10 items, 5 rows and current 8, top is 7,
    // then cut to 5.
    if (*count <= rows) {
        top = 0;
    } else {
        top = *current > 0 ? int16_t(*current - 1) : int16_t(0);
        if (top > *count - rows) top = int16_t(*count - rows);
    }
    range = *count > rows ? int16_t(*count - rows + 1) : int16_t(0);
    scrollBar = toolkitNew<ScrollBar>(int16_t(x + width - 10), y, height, uint8_t(0), &top, &range,
                                      int16_t(1));
    if (scrollBar == nullptr) onMemoryFailure("ccfield", 756);
}

ListField::~ListField() { delete scrollBar; }

void ListField::drawRow(int i, bool highlighted) {
    // Item positions are full numbers: lists longer than 256 strings work.
    const int n = top + i;
    fillRect(x, int16_t(y + 12 * i), int16_t(width - 10), 12, highlighted ? 0 : 15);
    if (i == 0) boxShown = 0;  // the fill has wiped the dotted box
    if (n >= 0 && n < *count && items[n] != nullptr)
        drawStringN(column, uint8_t(row + i), items[n], visible, highlighted ? 15 : 0, offset);
}

void ListField::drawRows() {
    hidePointer();
    for (int i = 0; i < rows; ++i) drawRow(i, false);
    showPointer();
}

// Without a current item the mark is a dotted box on the first row, drawn by XOR so that a second
// drawing removes it; boxShown keeps a repeated call from doing that. Otherwise the item's row is
// redrawn if it is in view.
void ListField::markCurrent(bool on) {
    hidePointer();
    if (*current == 0) {
        if (boxShown != (on ? 1 : 0)) {
            setRasterOp(RASTER_XOR);
            drawRect(x, y, int16_t(width - 10), 12, 15, PATTERN_DOTTED);
            setRasterOp(RASTER_REPLACE);
            boxShown = on ? 1 : 0;
        }
    } else if (top < *current && *current <= top + rows && *current <= *count) {
        // A current line past the items (an empty list) has no bar.
        drawRow(*current - 1 - top, on);
    }
    showPointer();
}

void ListField::draw() {
    hidePointer();
    if (label != nullptr) drawStringAt(column, uint8_t(row - 1), label, 0, offset);
    drawRect(int16_t(x - 1), int16_t(y - 1), int16_t(width + 2), int16_t(height + 2), 0,
             PATTERN_SOLID);
    range = *count > rows ? int16_t(*count - rows + 1) : int16_t(0);
    top = 0;
    if (scrollBar != nullptr) scrollBar->draw();
    drawRows();
    if (focused) {
        // toggleFocus flips the flag, so it is cleared first to come out set, with the mark drawn.
        focused = 0;
        toggleFocus();
    }
    showPointer();
}

uint16_t ListField::toggleFocus() {
    focused ^= 1;
    markCurrent(focused != 0);
    return 1;
}

void ListField::refresh(bool redrawRows) {
    hidePointer();
    if (redrawRows) drawRows();
    if (focused) markCurrent(true);
    showPointer();
}

// Fits the view to a changed count: 10 items cut to 6 in 4 rows give range 3, so a top of 6 drops
// to 2.
void ListField::followCount() {
    hidePointer();
    range = *count > rows ? int16_t(*count - rows + 1) : int16_t(0);
    if (range == 0) top = 0;
    else if (top > range - 1) top = int16_t(range - 1);
    if (scrollBar) scrollBar->draw();
    refresh(true);
    showPointer();
}

void ListField::scrollToCurrent() {
    const int cur = *current;
    if (cur < 1 || (top < cur && cur <= top + rows)) return;
    scrollTo(cur - 1);
}

void ListField::scrollTo(int first) {
    // The upper limit comes first: 3 items in 5 rows give -2, which the next test lifts to 0.
    if (first > *count - rows) first = *count - rows;
    if (first < 0) first = 0;
    if (first == top) return;
    hidePointer();
    top = int16_t(first);
    if (scrollBar != nullptr) scrollBar->draw();
    drawRows();
    if (focused) markCurrent(true);
    showPointer();
}

uint16_t ListField::handleKey(uint16_t key) {
    const int n = *count;
    const int before = *current;
    int cur = before;
    uint16_t result = 0;
    switch (key) {
        case KEY_HOME:
            if (cur > 1) cur = 1;
            result = cur != before;
            break;
        case KEY_UP:
            if (cur > 1) --cur;
            result = cur != before;
            break;
        // The page keys return 1 even when nothing moves; the other keys return whether the item
        // changed.
        case KEY_PGUP:
            if (n > 0) cur = cur - rows < 1 ? 1 : cur - rows;
            result = 1;
            break;
        case KEY_END:
            if (cur < n) cur = n;
            result = cur != before;
            break;
        case KEY_DOWN:
            if (cur < n) ++cur;
            result = cur != before;
            break;
        case KEY_PGDN:
            if (n > 0) cur = cur + rows > n ? n : cur + rows;
            result = 1;
            break;
        default:
            return 0;
    }
    hidePointer();
    // The old mark must go while *current still names the old item, since markCurrent finds the
    // row from it.
    if (focused) markCurrent(false);
    *current = int16_t(cur);
    const int16_t oldTop = top;
    if (cur > 0) {
        // Scrolls just far enough: with 5 rows and top 0, going to item 6 makes top 1.
        if (cur - top > rows)
            top = int16_t(cur - rows);
        else if (cur - 1 < top)
            top = int16_t(cur - 1);
    }
    if (top != oldTop) {
        if (scrollBar != nullptr) scrollBar->draw();
        drawRows();
    }
    if (focused) markCurrent(true);
    showPointer();
    return result;
}

uint8_t ListField::handleMouse(int16_t px, int16_t py, uint8_t buttons) {
    if (scrollBar != nullptr && scrollBar->contains(px, py)) {
        if (range > 0) {
            if (scrollBar->handleMouse(px, py, buttons)) {
                hidePointer();
                drawRows();
                if (focused) markCurrent(true);
                showPointer();
            }
            return 0;
        }
        // Nothing to scroll: the arrow ends of the bar step the current item.
        const int d = py - y;
        int zone = 0;
        if (scrollBar->compact())
            zone = scrollBar->arrowZone(d);  // the half-size arrows' halves
        else if (d < 10)
            zone = -1;
        else if (d > height - 10)
            zone = 1;
        if (zone < 0) return uint8_t(handleKey(KEY_UP));
        if (zone > 0) return uint8_t(handleKey(KEY_DOWN));
        return 0;
    }
    // Rows are 12 pixels high: 30 pixels down with top 4 gives index 6, stored as item 7.
    const int n = (py - y) / 12 + top;
    if (n == *current - 1 || n >= *count || n < 0) return 1;
    hidePointer();
    if (focused) markCurrent(false);
    *current = int16_t(n + 1);
    if (focused) markCurrent(true);
    showPointer();
    return 1;
}

uint8_t ListField::handleWheel(int16_t notches) {
    if (range <= 0 || notches == 0) return 0;
    // Three rows a notch; the current item stays, even when it scrolls out of view.
    scrollTo(top + 3 * notches);
    return 1;
}
