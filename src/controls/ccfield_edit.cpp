// The edit field (EditField): one-line text entry, and the choice form with
// its drop-down.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/ccfield.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

inline void line(int x1, int y1, int x2, int y2, uint8_t colour) {
    drawLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), colour, PATTERN_SOLID);
}

char emptyText[1] = {'\0'};

// The drop-down arrow, black on the face colour.
struct ArrowPicture {
    uint8_t bytes[2 + 63];
    ArrowPicture() {
        static const char* rows[9] = {"ooXXXoo", "ooXXXoo", "ooXXXoo", "XXXXXXX", "oXXXXXo",
                                      "ooXXXoo", "oooXooo", "ooooooo", "XXXXXXX"};
        bytes[0] = 7;
        bytes[1] = 9;
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 7; ++c) bytes[2 + r * 7 + c] = rows[r][c] == 'X' ? 0 : 11;
    }
};
const ArrowPicture kArrow;

void waitRelease() {
    for (;;) {
        int16_t mx = 0;
        int16_t my = 0;
        if ((readMouse(&mx, &my) & 0x07) == 0) return;
    }
}

}  // namespace

EditField::EditField(uint8_t column, uint8_t row, const char* label, uint8_t visible, char* buffer,
                     uint16_t maxLength, uint8_t digitsOnly, char** choices, int16_t* count,
                     uint16_t options)
    : Control(int16_t(8 * column - 4), int16_t(12 * row - 1),
              int16_t(8 * visible + 8 + (choices != nullptr ? 10 : 0)), 13, 0),
      column(column),
      row(row),
      label(label),
      visible(visible),
      text(buffer != nullptr ? buffer : emptyText),
      maxLength(buffer != nullptr ? maxLength : 0),
      digitsOnly(digitsOnly),
      options(options),
      choices(choices),
      count(count),
      selection(nullptr) {}

EditField::EditField(uint8_t column, uint8_t row, const char* label, uint8_t visible,
                     int16_t* selection, char** choices, int16_t* count, uint16_t options)
    : Control(int16_t(8 * column - 4), int16_t(12 * row - 1),
              int16_t(8 * visible + 8 + ((options & EF_NO_DROPDOWN) ? 0 : 10)), 13, 0),
      column(column),
      row(row),
      label(label),
      visible(visible),
      text(emptyText),
      maxLength(0),
      digitsOnly(0),
      options(options),
      choices(choices),
      count(count),
      selection(selection) {
    text = chosenText();
}

char* EditField::chosenText() const {
    if (selection == nullptr || choices == nullptr || count == nullptr) return text;
    const int n = *selection;
    if (n < 1 || n > *count || choices[n - 1] == nullptr) return emptyText;
    return choices[n - 1];
}

bool EditField::hasDropDown() const {
    if (selection != nullptr) return !(options & EF_NO_DROPDOWN);
    return choices != nullptr;
}

int16_t EditField::textAreaWidth() const { return int16_t(hasDropDown() ? width - 10 : width); }

uint8_t EditField::kindFlags() { return selection == nullptr ? KIND_BLINK : 0; }

void EditField::draw() {
    const int16_t area = textAreaWidth();
    hidePointer();
    drawFieldFrame(x, y, width, height, (options & EF_INVERSE) != 0);
    fillRect(x, y, area, 13, (options & EF_INVERSE) ? 0 : 15);
    drawFieldLabel(label, column, row, (options & EF_EMBOSSED) != 0);
    if (selection != nullptr) text = chosenText();
    // A drawn field starts at its beginning; the text shown is the text the
    // caret stands in.
    cursor = 0;
    firstShown = 0;
    drawText();
    if (hasDropDown()) drawDropDownButton(false);
    if (focused) {
        if (selection == nullptr) {
            drawCaret();
            caretShown = 1;
        } else {
            invertFieldText(x, y, area);
        }
    }
    showPointer();
}

void EditField::drawText() {
    const bool inverse = (options & EF_INVERSE) != 0;
    hidePointer();
    fillRect(x, y, int16_t(textAreaWidth() - 1), 11, inverse ? 0 : 15);
    if (int(std::strlen(text)) >= firstShown)
        drawStringN(column, row, text + firstShown, visible, inverse ? 12 : 0, 0);
    showPointer();
}

void EditField::followCursor() {
    if (cursor < firstShown)
        firstShown = cursor;
    else if (cursor > firstShown + visible)
        firstShown = uint16_t(cursor - visible);
    // A text that got shorter pulls the shown part back, so that no column
    // stays empty while characters are hidden on the left.
    const int len = int(std::strlen(text));
    const int last = len > visible ? len - visible : 0;
    if (firstShown > last) firstShown = uint16_t(last);
}

void EditField::drawCaret() {
    const int shown = cursor - firstShown;
    const int p = shown < 0 ? 0 : (shown > visible ? visible : shown);
    const int cx = x + 2 + 8 * p;
    hidePointer();
    setRasterOp(RASTER_XOR);
    line(cx, y + 1, cx, y + 10, 15);
    line(cx + 1, y + 1, cx + 1, y + 10, 15);
    setRasterOp(RASTER_REPLACE);
    showPointer();
}

void EditField::blink() {
    if (selection != nullptr) return;  // the choice form has no caret
    drawCaret();
    caretShown ^= 1;
}

uint16_t EditField::toggleFocus() {
    if (selection == nullptr) {
        if (!focused) {
            drawCaret();
            caretShown = 1;
        } else if (caretShown) {
            drawCaret();
            caretShown = 0;
        }
    } else {
        invertFieldText(x, y, textAreaWidth());
    }
    focused ^= 1;
    return 1;
}

void EditField::drawDropDownButton(bool pressed) {
    const int r = x + width;
    hidePointer();
    fillRect(int16_t(r - 8), int16_t(y + 1), 10, 12, 11);
    if (pressed)
        putPicture(int16_t(r - 7), int16_t(y + 3), kArrow.bytes, nullptr);
    else
        putPicture(int16_t(r - 8), int16_t(y + 2), kArrow.bytes, nullptr);
    line(r - 9, y - 1, r - 1, y - 1, 0);
    line(r - 9, y + 13, r - 1, y + 13, 0);
    line(r - 10, y, r - 10, y + 12, 0);
    line(r, y, r, y + 12, 0);
    const uint8_t light = pressed ? 11 : 15;
    const uint8_t dark = pressed ? 11 : 7;
    line(r - 9, y, r - 1, y, light);
    line(r - 9, y, r - 9, y + 12, light);
    line(r - 1, y + 12, r - 8, y + 12, dark);
    line(r - 1, y + 12, r - 1, y + 1, dark);
    showPointer();
}

void EditField::repaintWithCursor(uint16_t newCursor) {
    // Only a focused field carries a mark to take off and put back.
    const bool wasFocused = focused != 0;
    hidePointer();
    if (wasFocused) toggleFocus();
    cursor = newCursor;
    followCursor();
    drawText();
    if (wasFocused) toggleFocus();
    showPointer();
}

namespace {

// What a key did to an edit field: nothing (it goes on to the window), or
// it was taken, with the text repainted for the cursor's new place or (the
// drop-down, which draws itself) without.
enum class KeyUse { IGNORED, TAKEN, REPAINT };

// The text form: a character typed (inserted, or over the one at the
// cursor in overwrite mode) where the field takes it.
KeyUse typeCharacter(EditField& f, uint16_t key, uint16_t& newCursor) {
    // Code page 437 has letters above 0x7F too (é, ü, ß): they are typed
    // like any other character.
    if (key < 0x20 || key > 0xFF) return KeyUse::IGNORED;
    const char c = char(key);
    if (f.digitsOnly && !(std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && f.cursor == 0)))
        return KeyUse::IGNORED;
    char* text = f.text;
    const int len = int(std::strlen(text));
    const int cursor = f.cursor;
    if (f.options & EF_OVERWRITE) {
        if (cursor < len) {
            text[cursor] = c;
            newCursor = uint16_t(cursor + 1);
        }
    } else if (len < f.maxLength) {
        std::memmove(text + cursor + 1, text + cursor, std::size_t(len - cursor + 1));
        text[cursor] = c;
        newCursor = uint16_t(cursor + 1);
    }
    return KeyUse::REPAINT;
}

// The text form's editing keys: the cursor's moves, the deletions, typing.
KeyUse editText(EditField& f, uint16_t key, uint16_t& newCursor) {
    char* text = f.text;
    const int len = int(std::strlen(text));
    const int cursor = f.cursor;
    const bool overwrite = (f.options & EF_OVERWRITE) != 0;
    switch (key) {
        case KEY_BACKSPACE:
            if (cursor > 0) {
                newCursor = uint16_t(cursor - 1);
                if (!overwrite) std::memmove(text + newCursor, text + cursor, std::size_t(len - cursor + 1));
            }
            return KeyUse::REPAINT;
        case KEY_HOME:
            newCursor = 0;
            return KeyUse::REPAINT;
        case KEY_LEFT:
            if (cursor > 0) newCursor = uint16_t(cursor - 1);
            return KeyUse::REPAINT;
        case KEY_RIGHT:
            if (cursor < len) newCursor = uint16_t(cursor + 1);
            return KeyUse::REPAINT;
        case KEY_END:
            newCursor = uint16_t(len);
            return KeyUse::REPAINT;
        case KEY_DEL:
            if (!overwrite && cursor < len) std::memmove(text + cursor, text + cursor + 1, std::size_t(len - cursor));
            return KeyUse::REPAINT;
        default:
            return typeCharacter(f, key, newCursor);
    }
}

// The step keys (Up and Down, or the keypad's - and + where the field asks
// for them): the choice form without a drop-down steps through its
// choices, a field with one opens it (Down), a number field counts up or
// down.
KeyUse stepKey(EditField& f, uint16_t key, bool up, uint16_t& newCursor) {
    if (f.selection != nullptr && (f.options & EF_NO_DROPDOWN)) {
        int n = *f.selection;
        if (up && n > 1) --n;
        if (!up && n < *f.count) ++n;
        *f.selection = int16_t(n);
        f.text = f.chosenText();
        newCursor = 0;
        return KeyUse::REPAINT;
    }
    if (!up && f.choices != nullptr) {
        f.openDropDown();
        return KeyUse::TAKEN;
    }
    if (f.selection == nullptr && f.digitsOnly && f.choices == nullptr) {
        const int delta = (key == KEY_UP || key == KEY_PAD_PLUS) ? 1 : -1;
        const int16_t v = int16_t(int16_t(std::atol(f.text)) + delta);
        char number[16];
        std::snprintf(number, sizeof number, "%d", int(v));
        number[f.maxLength < sizeof number - 1 ? f.maxLength : sizeof number - 1] = '\0';
        std::memcpy(f.text, number, std::strlen(number) + 1);
        newCursor = 0;
        return KeyUse::REPAINT;
    }
    return KeyUse::IGNORED;
}

// The choice form without a drop-down: a letter chooses the next choice
// that begins with it, from the one after the current when that begins
// with it too.
KeyUse jumpToLetter(EditField& f, uint16_t key, uint16_t& newCursor) {
    const int letter = std::toupper(int(key));
    const int n = *f.selection;
    const char* now = f.chosenText();
    const int start = (std::toupper(static_cast<unsigned char>(now[0])) == letter) ? n : 0;
    for (int i = start; i < *f.count; ++i) {
        if (f.choices[i] != nullptr && std::toupper(static_cast<unsigned char>(f.choices[i][0])) == letter) {
            *f.selection = int16_t(i + 1);
            f.text = f.chosenText();
            newCursor = 0;
            return KeyUse::REPAINT;
        }
    }
    return KeyUse::IGNORED;
}

}  // namespace

uint16_t EditField::handleKey(uint16_t key) {
    uint16_t newCursor = cursor;
    KeyUse use = selection == nullptr ? editText(*this, key, newCursor) : KeyUse::IGNORED;
    const bool padSteps = (options & EF_PAD_STEP_KEYS) != 0;
    const uint16_t stepUp = padSteps ? KEY_PAD_MINUS : KEY_UP;
    const uint16_t stepDown = padSteps ? KEY_PAD_PLUS : KEY_DOWN;
    if (use == KeyUse::IGNORED && (key == stepUp || key == stepDown))
        use = stepKey(*this, key, key == stepUp, newCursor);
    else if (use == KeyUse::IGNORED && selection != nullptr && (options & EF_NO_DROPDOWN) &&
             std::isalpha(static_cast<unsigned char>(key & 0xFF)) && key < 0x80)
        use = jumpToLetter(*this, key, newCursor);
    if (use == KeyUse::REPAINT) repaintWithCursor(newCursor);
    return use == KeyUse::IGNORED ? 0 : 1;
}

uint8_t EditField::handleMouse(int16_t px, int16_t py, uint8_t buttons) {
    (void)py;
    if (buttons & (MOUSE_SHIFT | MOUSE_CTRL)) return 0;
    if (hasDropDown() && px > x + width - 11) {
        drawDropDownButton(true);
        // The press holds while the pointer stays on the button, the last 10
        // pixel columns of the field.
        trackUntilReleaseOrLeave(Control(int16_t(x + width - 10), y, 10, height, 0));
        drawDropDownButton(false);
        openDropDown();
        return 1;
    }
    if (selection != nullptr) {
        if (options & EF_CLICK_STEPS) {
            const int n = *count > 0 ? (*selection >= *count ? 1 : *selection + 1) : *selection;
            *selection = int16_t(n);
            text = chosenText();
            repaintWithCursor(0);
            trackUntilReleaseOrLeave(*this);
        }
        return 1;
    }
    const int len = int(std::strlen(text));
    int index = (px - x) / 8 + firstShown;
    if (index > len) index = len;
    if (index < 0) index = 0;
    if (index == cursor) return 1;
    repaintWithCursor(uint16_t(index));
    trackUntilReleaseOrLeave(*this);
    return 1;
}

namespace {

// Owns the drop-down's list and the screen saved under it: both go when the
// drop-down ends, however it ends (a test host's script running out unwinds
// through here too).
struct DropDownScope {
    int16_t x, y, width, height;
    AreaHandle saved = nullptr;
    ListField* list = nullptr;
    ~DropDownScope() {
        delete list;
        if (saved != nullptr) {
            hidePointer();
            restoreArea(x, y, width, height, saved);
            showPointer();
        }
    }
};

}  // namespace

void EditField::openDropDown() {
    if (choices == nullptr || count == nullptr || *count <= 0) return;
    const bool wasFocused = focused != 0;
    if (wasFocused) toggleFocus();
    const int rows = *count < 8 ? *count : 8;
    int16_t working = selection != nullptr ? *selection : int16_t(1);
    bool accepted = false;
    {
        DropDownScope scope{x, int16_t(y + 13), width, int16_t(12 * rows + 2)};
        hidePointer();
        scope.saved = saveArea(scope.x, scope.y, scope.width, scope.height);
        showPointer();

        scope.list = toolkitNew<ListField>(column, uint8_t(row + 1), "", visible, uint8_t(rows),
                                           choices, count, &working, uint8_t(1));
        if (scope.list == nullptr) onMemoryFailure("ccfield", 313);
        ListField* list = scope.list;
        if (list != nullptr) {
            list->draw();
            list->toggleFocus();
            for (;;) {
                // The open list does nothing by the clock: its polls may sleep.
                idleUntilInput();
                if (keyReady()) {
                    const uint16_t key = readKey();
                    if (key == KEY_ESC) break;
                    if (key == KEY_ENTER) {
                        accepted = true;
                        break;
                    }
                    list->handleKey(key);
                    continue;
                }
                int16_t mx = 0;
                int16_t my = 0;
                if ((readMouse(&mx, &my) & 0x07) == 0) {
                    if (const int16_t notches = readWheel()) list->handleWheel(notches);
                    continue;
                }
                bool done = true;
                if (list->contains(mx, my)) {
                    list->handleMouse(mx, my, 1);
                    // A row accepts at once; the scroll bar only scrolls.
                    if (mx < x + width - 13)
                        accepted = true;
                    else
                        done = false;
                }
                waitRelease();
                if (done) break;
            }
        }
    }

    if (accepted && working >= 1 && working <= *count) {
        if (selection != nullptr) {
            *selection = working;
            text = chosenText();
        } else if (choices[working - 1] != nullptr) {
            const char* choice = choices[working - 1];
            std::size_t n = std::strlen(choice);
            if (n > maxLength) n = maxLength;
            std::memcpy(text, choice, n);
            text[n] = '\0';
            if (cursor > n) cursor = uint16_t(n);
            followCursor();
        }
        drawText();
    }
    if (wasFocused) toggleFocus();
}
