// The number field (NumberField): masked entry, spin arrows.

#include <cstring>
#include <new>

#include "controls/ccfield.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

// Shows a number through a mask and lets the user type a new one place by place, or step it with
// the pad keys or the spin arrows. In the mask these two characters stand for a digit and a sign;
// the others are shown as they are. An entry works on editBuffer, a copy of the mask, and a
// non-null entryPosition means that one is open. The value changes only when the last place is
// filled and the number is in range. The field gives up its focus flag while an entry is open, and
// endEntry brings it back.
constexpr char kDigitPlace = '-';
constexpr char kSignPlace = char(0xF1);

inline bool isDigitKey(uint16_t key) { return key >= '0' && key <= '9'; }

// The spin arrows: a raised up button above a raised down button.
struct SpinPicture {
    // Width and height come first, then one byte for each pixel, row by row.
    uint8_t bytes[2 + 8 * 15];
    SpinPicture() {
        static const char* rows[15] = {"00000000", "FFFFFFB0", "FBB0BB70", "FB000B70", "F0000070",
                                       "FBBBBB70", "B7777770", "00000000", "FFFFFFB0", "FBBBBB70",
                                       "F0000070", "FB000B70", "FBB0BB70", "B7777770", "00000000"};
        bytes[0] = 8;
        bytes[1] = 15;
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 8; ++c) {
                const char h = rows[r][c];
                // Each character is one hexadecimal digit, in upper case, so 'B' gives 11.
                bytes[2 + r * 8 + c] = uint8_t(h <= '9' ? h - '0' : h - 'A' + 10);
            }
    }
};
const SpinPicture kSpin;

bool maskHasSign(const char* mask) { return std::strchr(mask, kSignPlace) != nullptr; }

}  // namespace

// The width allows 8 pixels a mask character, 8 for the margin and 9 for the arrows: a mask of 4
// with arrows takes 49. A null mask becomes an empty string, so the other methods can measure it
// without a test.
NumberField::NumberField(uint8_t column, uint8_t row, const char* label, const char* mask,
                         int16_t* value, int16_t minimum, int16_t maximum, uint16_t options)
    : Control(int16_t(8 * column - 4), int16_t(12 * row - 1),
              int16_t(8 * int(mask ? std::strlen(mask) : 0) + 8 + ((options & NF_SPIN) ? 9 : 0)),
              13, 0),
      column(column),
      row(row),
      label(label),
      mask(mask ? mask : ""),
      value(value),
      minimum(minimum),
      maximum(maximum),
      options(options) {}

NumberField::~NumberField() { delete[] editBuffer; }

static int16_t textArea(const NumberField& f) {
    return int16_t((f.options & NF_SPIN) ? f.width - 9 : f.width);
}

void NumberField::invertTextArea() { invertFieldText(x, y, textArea(*this)); }

// Draws the open entry if there is one, otherwise the value. The fill wipes the focus highlight,
// so callers that keep the focus invert the text area again.
void NumberField::drawValue() {
    const bool inverse = (options & NF_INVERSE) != 0;
    const uint8_t ink = inverse ? 12 : 0;
    hidePointer();
    fillRect(x, y, int16_t(textArea(*this) - 1), 11, inverse ? 0 : 15);
    if (entryPosition != nullptr) {
        drawString(column, row, editBuffer, ink);
        showPointer();
        return;
    }
    const std::size_t len = std::strlen(mask);
    char shown[40];
    // The mask and its terminator must fit in shown; a mask of 40 characters or more leaves the
    // area blank.
    if (len < sizeof shown) {
        std::memcpy(shown, mask, len + 1);
        int n = *value;
        const bool negative = n < 0;
        // A negative number without a sign place stays negative, and the next test leaves the
        // field blank.
        if (negative && maskHasSign(mask)) n = -n;
        if (n >= 0) {
            // Places are filled from the right, so leading places get zeros: -42 in a sign and
            // three digit places shows as -042.
            for (int i = int(len) - 1; i >= 0; --i) {
                if (shown[i] == kSignPlace) {
                    shown[i] = negative ? '-' : ' ';
                } else if (shown[i] == kDigitPlace) {
                    shown[i] = char('0' + n % 10);
                    n /= 10;
                }
            }
            drawString(column, row, shown, ink);
        }
    }
    showPointer();
}

void NumberField::draw() {
    const int t = textArea(*this);
    hidePointer();
    drawFieldFrame(x, y, int16_t(t), height, (options & NF_INVERSE) != 0);
    fillRect(x, y, int16_t(t), 13, (options & NF_INVERSE) ? 0 : 15);
    if (options & NF_SPIN) putPicture(int16_t(x + width - 8), int16_t(y - 1), kSpin.bytes, nullptr);
    drawFieldLabel(label, column, row, (options & NF_EMBOSSED) != 0);
    drawValue();
    // A redraw keeps the focus highlight, as the other fields do.
    if (focused && entryPosition == nullptr) invertTextArea();
    showPointer();
}

void NumberField::endEntry() {
    // This must come first: drawValue then shows the value instead of the buffer, and toggleFocus
    // takes its ordinary path instead of cancelling.
    entryPosition = nullptr;
    drawValue();
    if (entryHadFocus && !(options & NF_CLICK_TO_TYPE)) toggleFocus();
    entryHadFocus = 0;
    delete[] editBuffer;
    editBuffer = nullptr;
}

uint16_t NumberField::toggleFocus() {
    if (entryPosition != nullptr) {
        // Losing the focus cancels the entry.
        entryPosition = nullptr;
        delete[] editBuffer;
        editBuffer = nullptr;
        entryHadFocus = 0;
        drawValue();
        focused = 0;
        return 1;
    }
    // A click-to-type field takes no highlight and no focus flag here, yet still reports success.
    if (options & NF_CLICK_TO_TYPE) return 1;
    invertTextArea();
    focused ^= 1;
    return 1;
}

// Stores a key at the entry position and moves on to the next digit place. A
// sign place takes '-', or a blank for a digit, which then goes on to the next
// place. Returns false for a key the place cannot take.
bool NumberField::storeAtPosition(uint16_t key) {
    if (*entryPosition == kSignPlace) {
        if (key == '-') {
            *entryPosition = '-';
            // The stored '-' is the same character as a digit place, so the position has to step
            // past it before the search for the next place.
            ++entryPosition;
        } else if (isDigitKey(key)) {
            *entryPosition = ' ';
            ++entryPosition;
            while (*entryPosition && *entryPosition != kDigitPlace) ++entryPosition;
            if (*entryPosition) *entryPosition++ = char(key);
        } else {
            return false;
        }
    } else if (isDigitKey(key)) {
        *entryPosition++ = char(key);
    } else {
        return false;
    }
    while (*entryPosition && *entryPosition != kDigitPlace) ++entryPosition;
    return true;
}

uint16_t NumberField::handleKey(uint16_t key) {
    if (entryPosition != nullptr) {
        if (key == KEY_ESC) {
            endEntry();
            return 1;
        }
        // A key that the current place cannot take is reported as unused, and the entry stays
        // open.
        if (!isDigitKey(key) && !(key == '-' && *entryPosition == kSignPlace)) return 0;
        storeAtPosition(key);
        if (*entryPosition != '\0') {
            drawValue();
            return 1;
        }
        return completeEntry();
    }

    const bool sign = maskHasSign(mask);
    if (isDigitKey(key) || (key == '-' && sign)) {
        const std::size_t len = std::strlen(mask);
        const char* first = mask;
        while (*first && *first != kDigitPlace && *first != kSignPlace) ++first;
        if (*first == '\0') return 0;  // a mask without places takes no entry
        // The buffer is obtained before anything else changes, so a failure leaves the value and
        // the focus as they were.
        char* buffer = toolkitNewChars(len + 1);
        if (buffer == nullptr) {
            onMemoryFailure("ccfield", 1244);
            return 0;
        }
        // The focus is noted and dropped before entryPosition is set; after that, toggleFocus
        // would cancel the entry.
        entryHadFocus = focused;
        if (focused) toggleFocus();
        std::memcpy(buffer, mask, len + 1);
        editBuffer = buffer;
        entryPosition = buffer + (first - mask);
        // With click-to-type the opening key is not stored, and the entry waits at its first
        // place.
        if (!(options & NF_CLICK_TO_TYPE)) {
            storeAtPosition(key);
            if (*entryPosition == '\0') {
                // A single place: the entry is complete at once.
                return completeEntry();
            }
        }
        drawValue();
        return 1;
    }
    if (key == KEY_PAD_PLUS || key == KEY_PAD_MINUS) {
        const int16_t before = *value;
        if (key == KEY_PAD_PLUS && *value < maximum) ++*value;
        if (key == KEY_PAD_MINUS && *value > minimum) --*value;
        if (*value != before) {
            hidePointer();
            drawValue();
            if (focused) invertTextArea();
            showPointer();
        }
        return 1;
    }
    return 0;
}

// Every place is filled: read the number back; outside the range it is dropped.
uint16_t NumberField::completeEntry() {
    long long number = 0;
    int sign = 1;
    const std::size_t len = std::strlen(mask);
    for (std::size_t i = 0; i < len; ++i) {
        // The mask tells which characters count, so a digit that belongs to the mask's own text is
        // not read. With a sign and two digit places, "-42" gives 4, then 42, then -42.
        if (mask[i] == kSignPlace) {
            if (editBuffer[i] == '-') sign = -1;
        } else if (mask[i] == kDigitPlace) {
            const char c = editBuffer[i];
            // Digits stop adding up at seven figures. Such a number is already beyond any 16-bit
            // limit, so it is refused below.
            if (number < 1000000) number = number * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
        }
    }
    number *= sign;
    // The range is tested on the wide number, before it is narrowed to 16 bits.
    if (number >= minimum && number <= maximum) *value = int16_t(number);
    endEntry();
    return 1;
}

uint8_t NumberField::handleMouse(int16_t px, int16_t py, uint8_t buttons) {
    if (buttons & (MOUSE_SHIFT | MOUSE_CTRL)) return 0;
    if ((options & NF_SPIN) && px > x + width - 10) {
        const uint32_t t = tickCount();
        // More than one tick since the last poll counts as a new press. The unsigned difference
        // stays right when the tick counter wraps.
        if (t - lastSpinPoll > 1) spinState = 0;
        lastSpinPoll = t;
        if (!heldArrowSteps(spinState, nextSpinStep, t)) return 0;
        const int16_t before = *value;
        // The upper seven pixel rows step up and the rest step down, stopping at the limits.
        if (py < y + 7) {
            if (*value < maximum) ++*value;
        } else if (*value > minimum) {
            --*value;
        }
        if (*value != before) {
            hidePointer();
            drawValue();
            if (focused && entryPosition == nullptr) invertTextArea();
            showPointer();
        }
        return 1;
    }
    // If no entry can be opened, entryPosition stays null and the keyboard is not read.
    if ((options & NF_CLICK_TO_TYPE) && entryPosition == nullptr) {
        // Opens the entry as a typed 0 would (nothing stored), then reads the
        // keyboard until the entry ends.
        handleKey('0');
        while (entryPosition != nullptr) handleKey(readKey());
    }
    return 1;
}
