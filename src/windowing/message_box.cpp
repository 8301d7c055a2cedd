#include "windowing/message_box.h"

#include <cstring>

#include "controls/text_panel.h"
#include "screen/input.h"
#include "windowing/cwindow.h"

namespace {

constexpr int N = MESSAGE_PICTURE_SIZE;
constexpr uint8_t BODY = 11;

// Geometry in doubled coordinates around the centre pixel (17, 17), so that
// half-pixel radii stay integers.
constexpr int dx2(int c) { return 2 * c - (N - 1); }
constexpr int dy2(int r) { return 2 * r - (N - 1); }
constexpr bool inDisc(int c, int r, int doubledRadius) {
    return dx2(c) * dx2(c) + dy2(r) * dy2(r) <= doubledRadius * doubledRadius;
}

// A round picture on the body colour: a rim 2 pixels wide around a green
// disc, and over it what sign paints (given each pixel's column, row and
// colour so far, it gives the pixel's colour).
template <typename Sign>
constexpr MessagePicture makeRoundPicture(uint8_t rim, Sign sign) {
    MessagePicture p{};
    p[0] = N;
    p[1] = N;
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            uint8_t colour = BODY;
            if (inDisc(c, r, 35)) colour = rim;
            if (inDisc(c, r, 31)) colour = 2;
            p[2 + r * N + c] = sign(c, r, colour);
        }
    }
    return p;
}

constexpr MessagePicture makeExclamation() {
    return makeRoundPicture(3, [](int c, int r, uint8_t colour) -> uint8_t {
        // The stroke: rounded at the top, narrowing from 7 to 3 pixels.
        if (r >= 6 && r <= 21) {
            const int halfWidth = 6 - (r - 6) * 4 / 15;
            bool on = dx2(c) >= -halfWidth && dx2(c) <= halfWidth;
            if (r == 6 && (dx2(c) == -halfWidth || dx2(c) == halfWidth)) on = false;
            if (on) colour = 15;
        }
        // The dot.
        const int dotX = dx2(c);
        const int dotY = 2 * r - 52;
        if (dotX * dotX + dotY * dotY <= 26) colour = 15;
        return colour;
    });
}

constexpr MessagePicture makeHourglass() {
    return makeRoundPicture(15, [](int c, int r, uint8_t colour) -> uint8_t {
        // Two triangles meeting point to point at the centre: the upper
        // one's base on row 8, the lower one's on row 26, both well inside
        // the rim.
        const int ax = dx2(c) < 0 ? -dx2(c) : dx2(c);
        const int ay = dy2(r) < 0 ? -dy2(r) : dy2(r);
        if (r >= 8 && r <= 26 && r != 17 && ax <= ay * 9 / 10) colour = r < 17 ? 1 : 3;
        return colour;
    });
}

}  // namespace

const MessagePicture EXCLAMATION_PICTURE = makeExclamation();
const MessagePicture HOURGLASS_PICTURE = makeHourglass();

namespace {

const char* const OK_LABEL = "  &Ok  ";
const char* const CANCEL_LABEL = "&Cancel";
const char* const YES_LABEL = " &Yes ";
const char* const NO_LABEL = "  &No  ";

uint8_t centredColumn(int width) { return static_cast<uint8_t>((80 - width) / 2); }
uint8_t centredRow(int height) { return static_cast<uint8_t>((40 - height) / 2); }

void showPicture(Window& window, int16_t dx, int16_t dy, const MessagePicture& picture) {
    hidePointer();
    window.drawPicture(dx, dy, picture.data());
    showPointer();
}

const MessagePicture& iconPicture(uint8_t icon) {
    return icon == ICON_HOURGLASS ? HOURGLASS_PICTURE : EXCLAMATION_PICTURE;
}

// Shared loop of messageBox and titledMessageBox.
uint8_t answer(Window& window, uint8_t buttons) {
    for (;;) {
        const uint8_t event = window.waitEvent();
        if (event == EV_CONTROL) return window.source == 1 ? 1 : 0;
        if (event == EV_KEY && buttons == MB_YESNO) {
            const uint16_t key = window.lastKey;
            if (key == 'N' || key == 'n') return 0;
            if (key == 'Y' || key == 'y') return 1;
        }
    }
}

int textLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// The width a title needs on the bar: its text beside the close picture,
// which takes the bar's first two cells.
int titleWidth(const char* title) { return textLength(title) + 2; }

// The tallest box the screen holds, frame and title bar included.
constexpr int TALLEST_BOX = 36;

// The text of a box starts on interior row 1; the buttons' outlines and
// focus marks reach into the row above theirs, so the text ends a row above
// that. The rows a box needs beside its text, by where its buttons stand.
constexpr int ROWS_BESIDE_TEXT_BUTTONS_SECOND_LAST = 4;  // messageBox
constexpr int ROWS_BESIDE_TEXT_BUTTONS_LAST = 3;         // titled and choice boxes

// Whether the text, wrapped in a panel that wide, ends above the buttons of
// a box that high.
bool textFits(const char* text, int panelColumns, int height, int rowsBesideText) {
    const TextLayout layout = TextPanel::layout(text, panelColumns);
    return !layout.overflows && layout.rows + rowsBesideText <= height;
}

// The height a box needs for its text: the given height where it fits.
int heightFor(const char* text, int panelColumns, int height, int rowsBesideText) {
    const int needed = TextPanel::layout(text, panelColumns).rows + rowsBesideText;
    if (needed > height) height = needed > TALLEST_BOX ? TALLEST_BOX : needed;
    return height;
}

// Column arithmetic is 8-bit, as the window adds its own column: a small
// negative offset still lands left of the interior's first cell.
uint8_t cell(int value) { return static_cast<uint8_t>(value); }

// A button's column: its outline and focus mark reach a pixel or two left
// of its first cell, so a button in the interior's first column would be
// drawn over the frame; it stands one column in (the narrowest boxes).
uint8_t buttonColumn(int value) { return cell(value < 1 ? 1 : value); }

// The size of a titled or choice box: the text beside the icon (indent
// columns in), as wide as wanted but at least the title and at most 60
// columns, as high as the text needs.
struct BoxSize {
    int indent;
    int width;
    int height;
};

BoxSize titledBoxSize(const char* title, const char* text, uint8_t icon, int wanted) {
    BoxSize box{icon != ICON_NONE ? 6 : 0, wanted, icon != ICON_NONE ? 6 : 5};
    if (box.width < titleWidth(title)) box.width = titleWidth(title);
    if (box.width > 60) box.width = 60;
    box.height = heightFor(text, box.width - box.indent + 1, box.height, ROWS_BESIDE_TEXT_BUTTONS_LAST);
    return box;
}

// The icon and the text of such a box, once its buttons are in.
void writeTitledBox(Window& window, const BoxSize& box, const char* text, uint8_t icon) {
    window.addTextPanel(0, cell(box.indent), 1, cell(box.width - box.indent + 1),
                        cell(box.height - ROWS_BESIDE_TEXT_BUTTONS_LAST));
    if (icon != ICON_NONE) showPicture(window, 1, 1, iconPicture(icon));
    window.writePanel(0, text, 0);
}

}  // namespace

uint8_t messageBox(uint8_t givenWidth, uint8_t givenHeight, uint8_t picture, const char* text,
                   uint8_t buttons) {
    // The size asked for where the text fits in it; else wider, up to 60
    // columns (or the width asked for), and then taller, so that the text
    // never runs over the buttons or out of the box.
    constexpr int beside = ROWS_BESIDE_TEXT_BUTTONS_SECOND_LAST;
    int wide = givenWidth;
    const int widest = givenWidth > 60 ? givenWidth : 60;
    while (wide < widest && !textFits(text, wide - 7, givenHeight, beside)) ++wide;
    const uint8_t width = cell(wide);
    const uint8_t height = cell(heightFor(text, wide - 7, givenHeight, beside));
    Window window(centredColumn(width), centredRow(height), width, height, "",
                  WF_FRAMED | WF_MODAL, 60);
    const uint8_t buttonRow = cell(height - 2);
    if (buttons == MB_OK) {
        window.addButton(1, buttonColumn(width / 2 - 4), buttonRow, OK_LABEL);
    } else if (buttons == MB_OKCANCEL) {
        window.addButton(1, buttonColumn(width / 3 - 4), buttonRow, OK_LABEL);
        window.addButton(2, cell(width - width / 3 - 2), buttonRow, CANCEL_LABEL);
    } else if (buttons == MB_YESNO) {
        window.addButton(1, buttonColumn(width / 3 - 4), buttonRow, YES_LABEL);
        window.addButton(2, cell(width - width / 3 - 2), buttonRow, NO_LABEL);
    }
    // As many rows as the text may take above the buttons: a text cut to
    // the tallest box ends there too.
    window.addTextPanel(0, 7, 1, cell(width - 7), cell(height - beside));
    // Arithmetic halving: a box lower than the picture puts it above the top.
    const int16_t dy = static_cast<int16_t>((12 * height - 52) >> 1);
    showPicture(window, 8, dy, picture == 0 ? EXCLAMATION_PICTURE : HOURGLASS_PICTURE);
    window.writePanel(0, text, 0);
    return answer(window, buttons);
}

uint8_t titledMessageBox(const char* title, const char* text, uint8_t icon, uint8_t buttons) {
    int wanted = textLength(text) + (icon != ICON_NONE ? 6 : 0);
    const int minimum = buttons == MB_OK ? 9 : buttons == MB_OKCANCEL ? 21 : buttons == MB_YESNO ? 20 : 0;
    if (wanted < minimum) wanted = minimum;
    const BoxSize box = titledBoxSize(title, text, icon, wanted);
    const int width = box.width, height = box.height;

    Window window(centredColumn(width), centredRow(height), cell(width), cell(height), title,
                  WF_FRAMED | WF_MODAL, 60);
    const uint8_t buttonRow = cell(height - 1);
    if (buttons == MB_OK) {
        window.addButton(1, buttonColumn(width / 2 - 4), buttonRow, OK_LABEL);
    } else if (buttons == MB_OKCANCEL) {
        window.addButton(1, buttonColumn(width / 2 - 8), buttonRow, OK_LABEL);
        window.addButton(2, cell(width / 2 + 3), buttonRow, CANCEL_LABEL);
    } else if (buttons == MB_YESNO) {
        window.addButton(1, buttonColumn(width / 2 - 8), buttonRow, YES_LABEL);
        window.addButton(2, cell(width / 2 + 2), buttonRow, NO_LABEL);
    }
    writeTitledBox(window, box, text, icon);
    return answer(window, buttons);
}

uint8_t choiceBox(const char* title, const char* text, uint8_t icon, const char* label1,
                  const char* label2, const char* label3, const char* label4) {
    (void)label4;  // the list always ends by the fourth position
    const char* labels[3] = {label1, label2, label3};
    int labelCount = 0;
    while (labelCount < 3 && labels[labelCount]) ++labelCount;

    int wanted = textLength(text) + (icon != ICON_NONE ? 6 : 0);
    int sum = 0;
    for (int i = 0; i < labelCount; ++i) sum += textLength(labels[i]) + 4;
    if (sum > wanted) wanted = sum;
    const BoxSize box = titledBoxSize(title, text, icon, wanted);
    const int width = box.width, height = box.height;

    Window window(centredColumn(width), centredRow(height), cell(width), cell(height), title,
                  WF_FRAMED | WF_MODAL, 60);
    int column = (width - (sum - 4)) / 2;
    for (int i = 0; i < labelCount; ++i) {
        window.addButton(static_cast<uint8_t>(i + 1), buttonColumn(column), cell(height - 1), labels[i]);
        column += textLength(labels[i]) + 4;
    }
    writeTitledBox(window, box, text, icon);
    for (;;)
        if (window.waitEvent() == EV_CONTROL) return window.source;
}
