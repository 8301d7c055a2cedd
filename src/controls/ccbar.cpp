// Bars: the scroll bar with its auto-repeating arrows, and the slider.

#include "controls/ccbar.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

// Draws and works two controls, a scroll bar and a slider, each showing and changing an int16_t of
// the caller's through a pointer. Whole arrows, thumbs and knobs come from pictures built in
// memory on first use. A mouse press or key changes the caller's number first, then drawThumb or
// drawValue turns it into a pixel offset. thumbOffset keeps the place last drawn, so that only
// that place is erased; draw has to come first, because it paints the frame and face that these
// partial redraws rely on. The slider can also print its number, through a printf format built
// once from its scale text.
inline void line(int x1, int y1, int x2, int y2, uint8_t colour) {
    drawLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), colour, PATTERN_SOLID);
}

// A picture of at most 10 x 10 pixels in the width, height, pixels format.
struct Picture {
    uint8_t bytes[2 + 100] = {};
    Picture(int w, int h) {
        bytes[0] = uint8_t(w);
        bytes[1] = uint8_t(h);
    }
    int w() const { return bytes[0]; }
    int h() const { return bytes[1]; }
    // Pixels lie row by row behind the two size bytes: in a picture 9 wide, column 3 of row 2 is
    // bytes[2 + 18 + 3]. Nothing is range-checked, so col and row must stay inside the size given
    // to the constructor.
    uint8_t& at(int col, int row) { return bytes[2 + row * w() + col]; }
};

// The light comes from the top left: colour 15 on the top and left edges, 7 on the bottom and
// right ones, 11 between. The top right and bottom left corners, where light and dark meet, take
// the face colour.
Picture raisedTile(int w, int h) {
    Picture p(w, h);
    for (int c = 0; c < w; ++c) p.at(c, 0) = c == w - 1 ? 11 : 15;
    for (int r = 1; r < h - 1; ++r)
        for (int c = 0; c < w; ++c) p.at(c, r) = c == 0 ? 15 : (c == w - 1 ? 7 : 11);
    for (int c = 0; c < w; ++c) p.at(c, h - 1) = c == 0 ? 11 : 7;
    return p;
}

// The inside of the up arrow (rows 1 to 8, columns 1 to 7): 1 black, 0 face.
constexpr const char* kUpInside[8] = {
    "...X...", "..XXX..", ".XXXXX.", "XXXXXXX", "..XXX..", "..XXX..", "..XXX..", ".......",
};

struct BarPictures {
    Picture up = raisedTile(9, 10);
    Picture down = raisedTile(9, 10);
    Picture left = raisedTile(10, 9);
    Picture right = raisedTile(10, 9);
    Picture thumbVertical = raisedTile(9, 10);
    Picture thumbHorizontal = raisedTile(10, 9);
    Picture flatVertical = Picture(9, 10);
    Picture flatHorizontal = Picture(10, 9);

    // The member initialisers have already made raised tiles, and the arrow loops overwrite just
    // their 8 by 7 inside, so the edges stay.
    BarPictures() {
        auto inside = [](int row, int col) -> uint8_t { return kUpInside[row][col] == 'X' ? 0 : 11; };
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 7; ++c) {
                up.at(1 + c, 1 + r) = inside(r, c);
                // Taking the rows from last to first turns the arrow over: its point, row 0 of the
                // table, lands in row 8 of the tile.
                down.at(1 + c, 1 + r) = inside(7 - r, c);
                // The horizontal arrows are the up arrow turned on its side.
                left.at(1 + r, 1 + c) = inside(r, c);
                // Column 8 - r mirrors the left arrow: the point goes to column 8, beside the
                // right edge, where the left arrow has it in column 1.
                right.at(8 - r, 1 + c) = inside(r, c);
            }
        // A flat thumb is a shorter raised tile between two lines of colour 0. It ends up as large
        // as the 3-D thumb, so drawThumb can erase either with the same rectangle.
        Picture tv = raisedTile(9, 8);
        for (int c = 0; c < 9; ++c) {
            flatVertical.at(c, 0) = 0;
            flatVertical.at(c, 9) = 0;
            for (int r = 0; r < 8; ++r) flatVertical.at(c, r + 1) = tv.at(c, r);
        }
        Picture th = raisedTile(8, 9);
        for (int r = 0; r < 9; ++r) {
            flatHorizontal.at(0, r) = 0;
            flatHorizontal.at(9, r) = 0;
            for (int c = 0; c < 8; ++c) flatHorizontal.at(c + 1, r) = th.at(c, r);
        }
    }
};

const BarPictures& barPictures() {
    static const BarPictures pictures;
    return pictures;
}

// A half-size arrow for a bar too short for two whole ones: a raised tile of
// the bar's width and the given depth with the arrow's head alone in it.
// first: the up (left) arrow, else the down (right) one.
Picture compactArrow(uint8_t orientation, int depth, bool first) {
    if (depth > 10) depth = 10;
    // A depth of 5 leaves 3 pixels inside, so three rows of the head are drawn from start 0; a
    // depth of 9 leaves 7, enough for all four rows from start 1.
    const int inside = depth - 2;
    const int rows = inside < 4 ? inside : 4;  // of the head, widest last
    const int start = (inside - rows) / 2;
    Picture p = orientation == 0 ? raisedTile(9, depth) : raisedTile(depth, 9);
    for (int k = 0; k < rows; ++k) {
        // Row k of the head (from its point) along the bar, k pixels either
        // side of the middle across it.
        int along = 1 + start + k;
        // Counting from the far end mirrors the head, so that its point faces the other way: at
        // depth 5 the point moves from 1 to 3.
        if (!first) along = depth - 1 - (1 + start + k);
        // Row k is 2k + 1 pixels wide around the middle, 4. The widest, k = 3, spans 1 to 7 and
        // leaves both edges of the 9-pixel tile whole.
        for (int across = 4 - k; across <= 4 + k; ++across) {
            if (orientation == 0)
                p.at(across, along) = 0;
            else
                p.at(along, across) = 0;
        }
    }
    return p;
}

// Slider knobs, one hexadecimal digit a pixel.
constexpr const char* kKnobVertical[8] = {
    "FFFFFFFFFF", "FFFFFFFFF7", "FBBBBBBBB7", "FB333333B7",
    "FB333333B7", "FBBBBBBBB7", "F777777777", "F777777777",
};
constexpr const char* kKnobHorizontal[10] = {
    "FFFFFFFF", "FFBBBB77", "FFB33B77", "FFB33B77", "FFB33B77",
    "FFB33B77", "FFB33B77", "FFB33B77", "FFBBBB77", "F7777777",
};

// Takes the digits 0 to 9 and capital letters only: 'B' gives 'B' - 'A' + 10 = 11, the face
// colour.
uint8_t hexDigit(char c) { return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); }

struct KnobPictures {
    Picture vertical = Picture(10, 8);
    Picture horizontal = Picture(8, 10);
    KnobPictures() {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 10; ++c) vertical.at(c, r) = hexDigit(kKnobVertical[r][c]);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 8; ++c) horizontal.at(c, r) = hexDigit(kKnobHorizontal[r][c]);
    }
};

const KnobPictures& knobPictures() {
    static const KnobPictures pictures;
    return pictures;
}

// Appends text with every percent sign doubled; false when out would overflow.
bool appendLiteral(const char* from, const char* to, char* out, int& len, int cap) {
    for (const char* p = from; p < to; ++p) {
        // The result is used as a printf format, where a single percent sign would start a
        // conversion. Both characters are counted before either is written, so a pair is never
        // split at the limit.
        const int need = *p == '%' ? 2 : 1;
        if (len + need > cap) return false;
        out[len++] = *p;
        if (*p == '%') out[len++] = '%';
    }
    return true;
}

}  // namespace

// The first run of x becomes an integer conversion of that width, and a point with more x behind
// it becomes zero-filled decimals. "xxx.xx" gives "%3d.%02d" and a divisor of 100; "xxx" gives
// "%3d" and a divisor of 0, which tells drawValue that there is one number to print instead of
// two.
bool buildScaleFormat(const char* scaleText, char* out, uint16_t* divisor) {
    constexpr int kCap = 15;  // characters, the terminator makes 16
    // Set ahead of the tests, so that every failure leaves an empty format and a divisor of 0. The
    // finished text is copied to out only once all of it has fitted.
    out[0] = '\0';
    *divisor = 0;
    if (scaleText == nullptr) return false;
    const char* run = std::strchr(scaleText, 'x');
    if (run == nullptr) return false;
    const char* p = run;
    while (*p == 'x') ++p;
    const int n = int(p - run);
    int m = 0;
    const char* trailing = p;
    // A point belongs to the number only with an x right behind it; in "xx." it stays ordinary
    // text.
    if (*p == '.' && p[1] == 'x') {
        const char* q = p + 1;
        while (*q == 'x') ++q;
        m = int(q - (p + 1));
        trailing = q;
    }
    // Both widths are written as one digit. Four decimals need a divisor of 10000; five would need
    // 100000, more than a uint16_t holds.
    if (n > 9 || m > 4) return false;

    char buf[64];
    int len = 0;
    if (!appendLiteral(scaleText, run, buf, len, kCap)) return false;
    len += std::snprintf(buf + len, sizeof buf - len, "%%%dd", n);
    if (m > 0) len += std::snprintf(buf + len, sizeof buf - len, ".%%0%dd", m);
    // Up to here len can reach 15 for the leading text plus 3 and 5 for the conversions. buf has
    // room for that, so testing after the writes is early enough.
    if (len > kCap) return false;
    if (!appendLiteral(trailing, trailing + std::strlen(trailing), buf, len, kCap)) return false;
    buf[len] = '\0';
    std::memcpy(out, buf, std::size_t(len) + 1);
    uint16_t d = 0;
    if (m > 0) {
        d = 1;
        for (int i = 0; i < m; ++i) d = uint16_t(d * 10);
    }
    *divisor = d;
    return true;
}

// A press at tick 100 steps at once and sets nextStep to 105; calls before that return false, and
// the one at 105 steps and sets 106. A late call counts from its own tick, so missed steps are not
// made up. The function never goes back to state 0: the caller has to reset it for a new press.
bool heldArrowSteps(int16_t& state, uint32_t& nextStep, uint32_t t) {
    switch (state) {
        case 0:
            nextStep = t + 5;
            state = 1;
            return true;
        case 1:
            if (t < nextStep) return false;
            state = 2;
            nextStep = t + 1;
            return true;
        default:
            if (t < nextStep) return false;
            nextStep = t + 1;
            return true;
    }
}

// ----------------------------------------------------------------- ScrollBar

ScrollBar::ScrollBar(int16_t x, int16_t y, int16_t length, uint8_t orientation, int16_t* position,
                     int16_t* count, int16_t active)
    : Control(x, y, orientation == 0 ? int16_t(11) : length, orientation == 0 ? length : int16_t(11),
              0),
      length(length),
      orientation(orientation),
      position(position),
      count(count),
      active(active) {}

void ScrollBar::draw() {
    const BarPictures& pics = barPictures();
    const int w = width;
    const int h = height;
    hidePointer();
    if (active) {
        if (orientation == 0) {
            line(x, y, x + w - 2, y, 7);
            line(x, y, x, y + h - 1, 7);
            line(x + w - 1, y, x + w - 1, y + h - 1, 15);
            line(x + w - 1, y + h - 1, x + 1, y + h - 1, 15);
        } else {
            line(x, y, x, y + h - 2, 7);
            line(x, y, x + w - 1, y, 7);
            line(x, y + h - 1, x + w - 1, y + h - 1, 15);
            line(x + w - 1, y + h - 1, x + w - 1, y + 1, 15);
        }
    } else {
        drawRect(x, y, width, height, 0, PATTERN_SOLID);
    }
    fillRect(int16_t(x + 1), int16_t(y + 1), int16_t(w - 2), int16_t(h - 2), active ? 11 : 9);
    if (compact()) {
        // Half the inside for each arrow; there is no track.
        const int depth = (length - 2) / 2;
        // With a depth under 3 the tile's two edges leave no pixel for an arrow head, so such a
        // bar shows only its frame and face.
        if (depth >= 3) {
            const Picture first = compactArrow(orientation, depth, true);
            const Picture second = compactArrow(orientation, depth, false);
            // A length of 12 gives a depth of 5: the first arrow covers 1 to 5 and the second 6 to
            // 10, up to the frame at 11. An odd length leaves one line of face between them.
            const int far = length - 1 - depth;
            putPicture(int16_t(x + 1), int16_t(y + 1), first.bytes, nullptr);
            if (orientation == 0)
                putPicture(int16_t(x + 1), int16_t(y + far), second.bytes, nullptr);
            else
                putPicture(int16_t(x + far), int16_t(y + 1), second.bytes, nullptr);
        }
        showPointer();
        return;
    }
    // The flat look marks off the arrows with a line at 11 from either end, just outside the
    // arrow's pixels 1 to 10.
    if (!active) {
        if (orientation == 0) {
            line(x, y + 11, x + 10, y + 11, 0);
            line(x, y + h - 12, x + 10, y + h - 12, 0);
        } else {
            line(x + 11, y + 1, x + 11, y + 10, 0);
            line(x + w - 12, y + 1, x + w - 12, y + 10, 0);
        }
    }
    // The arrows have to follow the separator lines: in a bar of 22 the lines fall at 11 and 10,
    // inside the arrows, and are painted over here.
    if (orientation == 0) {
        putPicture(int16_t(x + 1), int16_t(y + 1), pics.up.bytes, nullptr);
        putPicture(int16_t(x + 1), int16_t(y + h - 11), pics.down.bytes, nullptr);
    } else {
        putPicture(int16_t(x + 1), int16_t(y + 1), pics.left.bytes, nullptr);
        putPicture(int16_t(x + w - 11), int16_t(y + 1), pics.right.bytes, nullptr);
    }
    drawThumb();
    showPointer();
}

void ScrollBar::drawThumb() {
    // Between two arrows that touch there is no track to run on.
    if (!hasThumb()) return;
    const BarPictures& pics = barPictures();
    const uint8_t track = active ? 11 : 9;
    // 34 is 12 pixels at each end for frame, arrow and separator, plus the thumb's own 10.
    // Position 0 maps to offset 0 and count - 1 to travel: length 134, count 11 and position 5
    // give 5 * 100 / 10 = 50.
    const int travel = length - 34;
    // thumbOffset still holds the place last drawn, so the erase must come before the new offset
    // is worked out.
    hidePointer();
    if (orientation == 0)
        fillRect(int16_t(x + 1), int16_t(y + 12 + thumbOffset), 9, 10, track);
    else
        fillRect(int16_t(x + 12 + thumbOffset), int16_t(y + 1), 10, 9, track);
    // Nothing to scroll, or no track to run on: the thumb rests at the start.
    if (*count > 1 && travel > 0 && *position > 0)
        thumbOffset = int16_t(uint32_t(*position) * uint32_t(travel) / uint32_t(*count - 1));
    else
        thumbOffset = 0;
    if (orientation == 0) {
        putPicture(int16_t(x + 1), int16_t(y + 12 + thumbOffset),
                   (active ? pics.thumbVertical : pics.flatVertical).bytes, nullptr);
    } else {
        putPicture(int16_t(x + 12 + thumbOffset), int16_t(y + 1),
                   (active ? pics.thumbHorizontal : pics.flatHorizontal).bytes, nullptr);
    }
    showPointer();
}

// Handles one sample of a press and is meant to be called repeatedly while the button is down; the
// tick count decides which of the calls move an arrow. It returns 1 only when the position has
// changed.
uint8_t ScrollBar::handleMouse(int16_t px, int16_t py, uint8_t buttons) {
    if (buttons & (MOUSE_SHIFT | MOUSE_CTRL)) return 0;
    const int d = orientation == 0 ? py - y : px - x;
    const uint32_t t = tickCount();
    // A gap of more than one tick between calls counts as a new press, which then steps at once
    // and does not inherit the old repeat rate.
    if (t - lastTick > 1) repeatState = 0;
    lastTick = t;

    const int16_t before = *position;
    const int step = arrowZone(d);

    if (step == 0 && !hasThumb()) return 0;  // no track between the arrows
    if (step != 0) {
        if (!heldArrowSteps(repeatState, nextStepTime, t)) return 0;
        if (step < 0) {
            if (*position > 0) --*position;
        } else if (*position < *count - 1) {
            ++*position;
        }
    } else {
        // Without positions there is nothing the track could select.
        if (*count <= 0) return 0;
        const int travel = length - 34;
        // 16 is the 12 pixels before the track plus nearly half the thumb, which brings the thumb
        // under the pointer. With length 134 and count 11, a press at 66 gives dd = 50 and
        // position 5, and the thumb then covers 62 to 71.
        const int dd = d - 16;
        // At length 34 travel is 0 and there is nothing to divide by: a press at 12 to 15 picks
        // the first position, one at 16 to 22 the last.
        if (dd < 0)
            *position = 0;
        else if (dd > travel || travel <= 0)
            *position = int16_t(*count - 1);
        else
            *position = int16_t(uint32_t(dd) * uint32_t(*count - 1) / uint32_t(travel));
    }
    // An arrow held at the end of the range still gets its steps, but the position stays put and
    // nothing needs drawing.
    if (*position == before) return 0;
    drawThumb();
    return 1;
}

int ScrollBar::arrowZone(int d) const {
    if (compact()) return d < length / 2 ? -1 : 1;
    // In a bar of 100, 0 to 11 is the first arrow, 12 to 88 the track and 89 to 99 the second
    // arrow. Between 22 and 33 pixels the middle can still yield 0, which is why handleMouse also
    // asks hasThumb.
    if (d < 12) return -1;
    if (d > length - 12) return 1;
    return 0;
}

// -------------------------------------------------------------------- Slider

Slider::Slider(uint8_t column, uint8_t row, const char* label, int16_t length, uint8_t orientation,
               int16_t* value, int16_t minimum, int16_t maximum, const char* scaleText)
    : Control(int16_t(8 * column - (orientation == 0 ? 2 : 0)), int16_t(12 * row),
              orientation == 0 ? int16_t(12) : length, orientation == 0 ? length : int16_t(12), 0),
      label(label),
      length(length),
      orientation(orientation),
      value(value),
      minimum(minimum),
      maximum(maximum) {
    // Each early return leaves valueFormat null, the sign for draw and drawValue to leave out the
    // value and its box.
    if (scaleText == nullptr) return;
    fieldLength = uint8_t(std::strlen(scaleText));
    char format[16];
    uint16_t d = 0;
    // A scale text that breaks the rules shows no value rather than a wrong one.
    if (!buildScaleFormat(scaleText, format, &d)) return;
    char* block = toolkitNewChars(std::strlen(format) + 1);
    if (block == nullptr) {
        onMemoryFailure("ccbar", 458);
        return;
    }
    // format lives on the stack, so the slider keeps a copy of its own and frees it in the
    // destructor.
    std::memcpy(block, format, std::strlen(format) + 1);
    valueFormat = block;
    divisor = d;
    if (orientation == 0) {
        // The 2 makes up for the 2 taken off x, so valueX is a multiple of 8 and converts back to
        // a text column exactly. Column 10 with 6 characters: 78 - 24 + 2 = 56, column 7.
        valueX = int16_t(x - 8 * (fieldLength / 2) + 2);
        // The first text row starting below the bar: y = 24 and length = 100 give 12 * 10 + 12 =
        // 132.
        valueY = int16_t(12 * ((y + length) / 12) + 12);
    } else {
        valueX = int16_t(((x + width) / 8) * 8 + 8);
        valueY = y;
    }
}

Slider::~Slider() { delete[] valueFormat; }

void Slider::draw() {
    hidePointer();
    fillRect(int16_t(x + 1), int16_t(y + 1), int16_t(width - 1), int16_t(height - 1), 11);
    if (label != nullptr) {
        const int len = int(std::strlen(label));
        // A vertical slider has its label centred on its column: at column 10, x is 78, and a
        // label of 4 starts at 9 - 2 + 1 = 8.
        const int col = orientation == 0 ? x / 8 - len / 2 + 1 : x / 8;
        drawString(uint8_t(col), uint8_t(y / 12 - 1), label, 0);
    }
    if (orientation == 0) {
        fillRect(int16_t(x + 5), int16_t(y + 4), 2, int16_t(length - 8), 0);
        line(x, y, x + 11, y, 7);
        line(x, y, x, y + length - 1, 7);
        line(x + 1, y + length - 1, x + 11, y + length - 1, 15);
        line(x + 11, y + length - 1, x + 11, y + 1, 15);
    } else {
        fillRect(int16_t(x + 4), int16_t(y + 5), int16_t(length - 8), 2, 0);
        line(x, y, x + length - 1, y, 7);
        line(x, y, x, y + 11, 7);
        line(x + 2, y + 11, x + length - 1, y + 11, 15);
        line(x + length - 1, y + 11, x + length - 1, y + 1, 15);
    }
    if (valueFormat != nullptr)
        drawRect(int16_t(valueX - 1), valueY, int16_t(8 * fieldLength + 2), 11, 7, PATTERN_SOLID);
    // The face fill above has wiped the knob: a redraw must put it back.
    thumbOffset = -1;
    drawValue();
    showPointer();
}

void Slider::drawValue() {
    // The knob's 8 pixels and a frame pixel at each end make up the 10.
    const int travel = length - 10;
    // The value must not lie below minimum: the difference is taken as unsigned and would wrap to
    // a huge number.
    const uint32_t v = uint32_t(int32_t(*value) - minimum);
    const int32_t r = int32_t(maximum) - minimum;
    // An empty range has one place: the minimum's.
    const int scaled = r > 0 ? int(v * uint32_t(travel) / uint32_t(r)) : 0;
    // A vertical slider has its maximum at the top. With length 110, range 0 to 50 and value 20,
    // scaled is 40: a horizontal knob sits at 40, a vertical one at 60.
    const int offset = orientation == 0 ? travel - scaled : scaled;
    hidePointer();
    // Neighbouring values can share a pixel. The knob is then left alone, while the printed value
    // below is still renewed.
    if (offset != thumbOffset) {
        if (thumbOffset != -1) {
            if (orientation == 0) {
                fillRect(int16_t(x + 1), int16_t(y + thumbOffset + 1), 10, 8, 11);
                // Erasing the knob also cuts the groove behind it, so the groove is drawn again
                // before the new knob goes on top.
                fillRect(int16_t(x + 5), int16_t(y + 4), 2, int16_t(length - 8), 0);
            } else {
                fillRect(int16_t(x + thumbOffset + 1), int16_t(y + 1), 8, 10, 11);
                fillRect(int16_t(x + 4), int16_t(y + 5), int16_t(length - 8), 2, 0);
            }
        }
        const KnobPictures& knobs = knobPictures();
        if (orientation == 0)
            putPicture(int16_t(x + 1), int16_t(y + offset + 1), knobs.vertical.bytes, nullptr);
        else
            putPicture(int16_t(x + offset + 1), int16_t(y + 1), knobs.horizontal.bytes, nullptr);
        thumbOffset = int16_t(offset);
    }
    if (valueFormat != nullptr) {
        fillRect(valueX, int16_t(valueY + 1), int16_t(8 * fieldLength), 9, 11);
        char text[64];
        if (divisor == 0) {
            std::snprintf(text, sizeof text, valueFormat, int(*value));
        } else if (*value >= 0) {
            std::snprintf(text, sizeof text, valueFormat, int(*value / divisor),
                          int(*value % divisor));
        } else {
            // A negative value keeps its sign: the integer part goes in as text
            // through the same field width.
            char format[24];
            int o = 0;
            bool done = false;
            for (const char* p = valueFormat; *p && o < int(sizeof format) - 1; ++p) {
                // A doubled percent sign is copied as a pair; otherwise it would be taken for the
                // conversion that is to be changed.
                if (!done && *p == '%' && p[1] == '%') {
                    format[o++] = *p++;
                    format[o++] = *p;
                    continue;
                }
                if (!done && *p == '%') {
                    format[o++] = *p++;
                    while (*p >= '0' && *p <= '9' && o < int(sizeof format) - 2) format[o++] = *p++;
                    // Only the integer conversion changes, "%3d.%02d" to "%3s.%02d". The loop's
                    // own increment then skips the old d.
                    format[o++] = 's';
                    done = true;
                    continue;
                }
                format[o++] = *p;
            }
            format[o] = '\0';
            const int magnitude = -int(*value);
            char integer[16];
            // Integer division would lose the sign of a small value: -5 with divisor 100 has the
            // integer part 0. Written as the text "-0" it comes out as " -0.05".
            std::snprintf(integer, sizeof integer, "-%d", magnitude / divisor);
            std::snprintf(text, sizeof text, format, integer, magnitude % divisor);
        }
        text[sizeof text - 1] = '\0';
        drawString(uint8_t(valueX / 8), uint8_t(valueY / 12), text, 0);
    }
    showPointer();
}

// The dotted frame is XORed one pixel outside the slider, so a second call takes it off again. No
// state is kept here: the calls must come in pairs.
uint16_t Slider::toggleFocus() {
    hidePointer();
    setRasterOp(RASTER_XOR);
    drawRect(int16_t(x - 1), int16_t(y - 1), int16_t(width + 2), int16_t(height + 2), 12,
             PATTERN_DOTTED);
    setRasterOp(RASTER_REPLACE);
    showPointer();
    return 1;
}

uint16_t Slider::handleKey(uint16_t key) {
    int step = 0;
    if (orientation == 0) {
        if (key == KEY_UP) step = 1;
        if (key == KEY_DOWN) step = -1;
    } else {
        if (key == KEY_RIGHT) step = 1;
        if (key == KEY_LEFT) step = -1;
    }
    if (step == 0) return 0;
    if (step > 0 && *value < maximum) ++*value;
    if (step < 0 && *value > minimum) --*value;
    drawValue();
    // The direction is returned even when the value was already at its limit, so the key still
    // counts as used. A step down comes back as 65535.
    return uint16_t(int16_t(step));
}

uint8_t Slider::handleMouse(int16_t px, int16_t py, uint8_t buttons) {
    if (buttons & (MOUSE_SHIFT | MOUSE_CTRL)) return 0;
    const int d = orientation == 0 ? py - y : px - x;
    // 5 is the frame pixel plus half the knob, which puts the knob's middle under the pointer.
    const int e = d - 5;
    const uint32_t r = uint32_t(int32_t(maximum) - minimum);
    const uint32_t travel = uint32_t(length - 10);
    int32_t v;
    if (e < 0) {
        v = orientation == 0 ? maximum : minimum;
    } else if (e > length - 11) {
        v = orientation == 0 ? minimum : maximum;
    } else if (travel == 0) {
        v = minimum;
    } else if (orientation == 0) {
        // length - d - 5 equals travel - e, the inverse of drawValue. With length 110 and range 0
        // to 50, a press at 65 gives 50 * 40 / 100 = 20, whose knob offset is 60, equal to e.
        v = int32_t(r * uint32_t(length - d - 5) / travel) + minimum;
    } else {
        v = int32_t(r * uint32_t(e) / travel) + minimum;
    }
    if (int16_t(v) == *value) return 0;
    *value = int16_t(v);
    drawValue();
    return 1;
}
