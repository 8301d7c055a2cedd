#include "windowing/menu.h"

#include <cstring>

#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cdesktop.h"

MenuItem::MenuItem(const char* label, const char* keyText, uint16_t keyCode, MenuHandler handler)
    : label(label),
      keyText(keyText),
      keyTextLength(keyText ? static_cast<uint8_t>(std::strlen(keyText)) : 0),
      keyCode(keyCode),
      enabled(1),
      handler(handler),
      checkFlag(nullptr),
      submenu(nullptr) {}

// The null label is what marks a separator: drawing, arrow keys and the final choice all test for
// it.
MenuItem::MenuItem()
    : label(nullptr),
      keyText(nullptr),
      keyTextLength(0),
      keyCode(0),
      enabled(0),
      handler(nullptr),
      checkFlag(nullptr),
      submenu(nullptr) {}

PullDown::PullDown(const char* title, uint8_t column, MenuItem* items, uint8_t itemCount)
    : title(title), column(column), row(barRow), textColumn(column), itemCount(itemCount), items(items) {
    uint8_t longestLabel = 0;
    uint8_t widestKey = 0;
    for (uint8_t i = 0; i < itemCount; ++i) {
        const MenuItem& item = items[i];
        if (!item.label) continue;
        uint8_t length = static_cast<uint8_t>(std::strlen(item.label));
        if (length > longestLabel) longestLabel = length;
        uint8_t keyPart = item.keyTextLength ? item.keyTextLength + 1 : 0;
        if (keyPart > widestKey) widestKey = keyPart;
    }
    textWidth = longestLabel + widestKey;
    x = static_cast<int16_t>(8 * (column - 1));
    y = static_cast<int16_t>(12 * (row + 1));
    width = static_cast<int16_t>(8 * (textWidth + 2));
    height = static_cast<int16_t>(12 * itemCount + 1);
    if (x + width > SCREEN_WIDTH) {
        x = static_cast<int16_t>(SCREEN_WIDTH - width > 0 ? SCREEN_WIDTH - width : 0);
        textColumn = static_cast<uint8_t>(x / 8 + 1);
    }
    // A title without a hot letter simply has no hot key.
    const char* amp = title ? std::strchr(title, '&') : nullptr;
    if (amp) {
        char letter = amp[1];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter >= 'A' && letter <= 'Z') hotKey = altKeyFor(letter);
    }
}

// The ampersand is counted too. The painted title band and titleHit both use this length, so they
// stay in step.
uint8_t PullDown::titleLength() const {
    return title ? static_cast<uint8_t>(std::strlen(title)) : 0;
}

void PullDown::drawTitle(uint8_t background) {
    fillCells(static_cast<uint8_t>(column - 1), barRow, static_cast<uint8_t>(titleLength() + 1), 1,
              background);
    if (title) drawHotString(column, barRow, title, 0, 0);
    if (background == 11 && column <= 1) drawDesktopEdge();
}

void PullDown::draw() {
    if (row == barRow) drawTitle(7);
    fillRect(x, y, width, height, 11);
    const int16_t right = static_cast<int16_t>(x + width - 1);
    const int16_t bottom = static_cast<int16_t>(y + height - 1);
    drawLine(x, y, right, y, 15, PATTERN_SOLID);
    drawLine(x, y, x, bottom, 15, PATTERN_SOLID);
    // These edges start one pixel in, so the light top and left lines keep their end pixels.
    drawLine(right, bottom, static_cast<int16_t>(x + 1), bottom, 7, PATTERN_SOLID);
    drawLine(right, bottom, right, static_cast<int16_t>(y + 1), 7, PATTERN_SOLID);
    for (uint8_t i = 0; i < itemCount; ++i) {
        if (items[i].label) {
            drawItem(i, false, true);
        } else {
            // A separator is a groove in the middle of its band: with y at 24, item 2 gets lines
            // at 54 and 55.
            const int16_t lineY = static_cast<int16_t>(y + 12 * i + 6);
            drawLine(static_cast<int16_t>(x + 5), lineY, static_cast<int16_t>(x + width - 6), lineY,
                     7, PATTERN_SOLID);
            drawLine(static_cast<int16_t>(x + 5), static_cast<int16_t>(lineY + 1),
                     static_cast<int16_t>(x + width - 6), static_cast<int16_t>(lineY + 1), 15,
                     PATTERN_SOLID);
        }
    }
}

void PullDown::drawItem(uint8_t index, bool highlighted, bool textOnly) {
    const MenuItem& item = items[index];
    if (!item.label) return;
    if (!textOnly) {
        const uint8_t band = highlighted ? 2 : 11;
        // The first band leaves the top border line alone.
        if (index == 0)
            fillRect(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1),
                     static_cast<int16_t>(width - 2), 11, band);
        else
            fillRect(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 12 * index),
                     static_cast<int16_t>(width - 2), 12, band);
    }
    uint8_t colour = highlighted ? 15 : 0;
    if (!item.enabled) colour = 7;
    const uint8_t textRow = static_cast<uint8_t>(row + 1 + index);
    drawString(textColumn, textRow, item.label, colour);
    if (item.keyCode != 0 && item.keyText && item.keyTextLength)
        drawString(static_cast<uint8_t>(textColumn + textWidth - item.keyTextLength), textRow,
                   item.keyText, colour);
}

namespace {

constexpr int SEL_NONE = -1;
constexpr int SEL_LEFT = -2;
constexpr int SEL_RIGHT = -3;

// An open pull-down: the item selected (or SEL_NONE, SEL_LEFT, SEL_RIGHT),
// the item drawn highlighted, and what the mouse has done.
struct Tracking {
    int selected = SEL_NONE;
    int shown = SEL_NONE;
    bool pressed = false;
    uint8_t buttons = 0;
    bool done = false;
};

// One look at the mouse: a button held over an item selects it, releasing
// one ends the menu, a press outside the box and the title closes it.
void followMouse(const PullDown& menu, Tracking& t) {
    int16_t mx = 0;
    int16_t my = 0;
    t.buttons = readMouse(&mx, &my);
    readWheel();  // turned over a menu, it would scroll the list after it
    if (t.buttons != 0) {
        t.pressed = true;
    } else if (t.pressed) {
        t.done = true;  // releasing a button ends the menu
        return;
    }
    if (my < menu.y && menu.titleHit(mx)) {
        // Holding or releasing over the title keeps the menu open.
        t.pressed = false;
    } else if (mx >= menu.x && mx < menu.x + menu.width && my >= menu.y && my < menu.y + menu.height - 1) {
        t.selected = (my - menu.y) / 12;
    } else if (t.buttons != 0) {
        t.done = true;
    }
}

// A key waiting: Enter chooses, Up and Down step over the separators, Left
// and Right go to the pull-down beside. Esc and every other key close the
// menu and stay waiting for the window.
void followKey(const PullDown& menu, Tracking& t) {
    int& s = t.selected;
    switch (peekKey()) {
        case KEY_ENTER:
            readKey();
            t.done = true;
            break;
        case KEY_UP:
            readKey();
            if (s > 0) {
                if (menu.items[s - 1].label)
                    s -= 1;
                else if (s > 1)
                    s -= 2;
            }
            break;
        case KEY_DOWN:
            readKey();
            if (s == SEL_NONE) {
                s = 0;
            } else if (s < menu.itemCount - 1) {
                if (menu.items[s + 1].label)
                    s += 1;
                else if (s < menu.itemCount - 2)
                    s += 2;
            }
            break;
        case KEY_LEFT:
            readKey();
            s = t.shown = SEL_LEFT;
            t.done = true;
            break;
        case KEY_RIGHT:
            readKey();
            s = t.shown = SEL_RIGHT;
            t.done = true;
            break;
        default:
            s = t.shown = SEL_NONE;
            t.done = true;
            break;
    }
}

// The highlight moved to the item selected.
void showSelection(PullDown& menu, Tracking& t) {
    if (t.selected == t.shown) return;
    hidePointer();
    if (t.shown >= 0) menu.drawItem(static_cast<uint8_t>(t.shown), false, false);
    if (t.selected >= 0) menu.drawItem(static_cast<uint8_t>(t.selected), true, false);
    showPointer();
    t.shown = t.selected;
}

}  // namespace

int8_t PullDown::track(Window* window, uint8_t number) {
    hidePointer();
    AreaHandle saved = saveArea(x, y, width, height);
    draw();
    showPointer();

    Tracking t;
    while (!t.done) {
        // An open menu does nothing by the clock: its polls may sleep.
        idleUntilInput();
        followMouse(*this, t);
        if (!t.done && keyReady()) followKey(*this, t);
        showSelection(*this, t);
    }

    hidePointer();
    restoreArea(x, y, width, height, saved);
    if (row == barRow) drawTitle(11);
    showPointer();

    const int s = t.selected;
    if (s == SEL_LEFT) return TRACK_LEFT;
    if (s == SEL_RIGHT) return TRACK_RIGHT;
    if (s == SEL_NONE) return 0;
    if (t.buttons != 0) return 0;  // closed by a press, or Enter with a button held
    if (s >= itemCount) return 0;
    const MenuItem& item = items[s];
    if (!item.label || !item.enabled) return 0;
    if (item.handler) item.handler(window, static_cast<uint16_t>(number * 256 + s + 1));
    return static_cast<int8_t>(s + 1);
}

// Letters are folded to upper case, so an item's own letter code must be upper case to match. The
// first match wins, and disabled items are found too.
uint8_t PullDown::findByKey(uint16_t key) const {
    if (key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 'a' + 'A');
    for (uint8_t i = 0; i < itemCount; ++i)
        if (items[i].keyCode != 0 && items[i].keyCode == key) return static_cast<uint8_t>(i + 1);
    return 0;
}

uint8_t PullDown::titleHit(int16_t px) const {
    // The title's own cells, wherever the box stands.
    const int16_t left = static_cast<int16_t>(8 * (column - 1));
    if (px < left) return 0;
    const uint16_t right = static_cast<uint16_t>(left + 8 * (titleLength() + 1));
    return static_cast<uint16_t>(px) <= right ? 1 : 0;
}
