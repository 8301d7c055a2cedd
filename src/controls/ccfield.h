#pragma once
// The field family (the toolkit's module ccfield), declared together: the
// list field (ccfield_list.cpp), the edit field in its text and choice forms
// (ccfield_edit.cpp), the number field (ccfield_number.cpp), the picture
// field (ccfield_picture.cpp), and what they share (ccfield.cpp).

#include "controls/ccbar.h"
#include "controls/control.h"

inline constexpr uint16_t EF_EMBOSSED = 0x0001;
inline constexpr uint16_t EF_INVERSE = 0x0002;
inline constexpr uint16_t EF_CLICK_STEPS = 0x0004;
inline constexpr uint16_t EF_OVERWRITE = 0x0008;
inline constexpr uint16_t EF_PAD_STEP_KEYS = 0x4000;
inline constexpr uint16_t EF_NO_DROPDOWN = 0x8000;

class ListField : public Control {
public:
    ListField(uint8_t column, uint8_t row, const char* label, uint8_t visible, uint8_t rows,
              char** items, int16_t* count, int16_t* current, uint8_t offset);
    ~ListField() override;
    void draw() override;
    uint16_t toggleFocus() override;
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;
    // Scrolls the rows, three a notch, as the scroll bar does: the current
    // item stays.
    uint8_t handleWheel(int16_t notches) override;

    void refresh(bool redrawRows);
    // The rows drawn afresh after the number of items changed: the scroll
    // range follows it, the scroll position stays where the user had it
    // (within the new range).
    void followCount();
    // Scrolls, when the current item is out of view, so that it is the
    // first row shown (as far as the strings allow) and repaints.
    void scrollToCurrent();
    // Shows the rows from item first on (kept within the items) and
    // repaints, when that moves them.
    void scrollTo(int first);
    void drawRow(int i, bool highlighted);
    void drawRows();
    // Shows or removes the current item's mark (highlighted row, or the dotted
    // box around the first row when there is no current item).
    void markCurrent(bool on);

    uint8_t column;
    uint8_t row;
    uint8_t offset;
    const char* label;
    uint8_t visible;
    uint8_t rows;
    char** items;
    int16_t* count;
    int16_t* current;
    int16_t top = 0;
    int16_t range = 0;
    ScrollBar* scrollBar = nullptr;
    uint8_t focused = 0;
    uint8_t boxShown = 0;  // the dotted XOR box is on the screen
};

class EditField : public Control {
public:
    // Text form: edits buffer in place (at least maxLength + 1 bytes).
    EditField(uint8_t column, uint8_t row, const char* label, uint8_t visible, char* buffer,
              uint16_t maxLength, uint8_t digitsOnly, char** choices, int16_t* count,
              uint16_t options);
    // Choice form: *selection is the 1-based number of the chosen string.
    EditField(uint8_t column, uint8_t row, const char* label, uint8_t visible, int16_t* selection,
              char** choices, int16_t* count, uint16_t options);
    void draw() override;
    uint16_t toggleFocus() override;
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;
    uint8_t kindFlags() override;
    void blink() override;

    bool hasDropDown() const;
    int16_t textAreaWidth() const;
    void drawText();
    void drawCaret();
    void drawDropDownButton(bool pressed);
    void openDropDown();
    // Choice form: the chosen string (empty when the selection is out of range).
    char* chosenText() const;
    // Takes the focus mark off, moves the cursor, paints the text, puts it back.
    void repaintWithCursor(uint16_t newCursor);
    // Moves the shown part of a long text so that the cursor stays in it.
    void followCursor();

    uint8_t column;
    uint8_t row;
    const char* label;
    uint8_t visible;
    char* text;
    uint16_t maxLength;
    uint16_t cursor = 0;
    // Index of the first character shown: a text longer than the field
    // scrolls, and the shown part only moves when the caret would leave it.
    uint16_t firstShown = 0;
    uint8_t digitsOnly;
    uint8_t focused = 0;
    uint8_t caretShown = 0;
    uint16_t options;
    char** choices;
    int16_t* count;
    int16_t* selection;
};

inline constexpr uint16_t NF_EMBOSSED = 0x0001;
inline constexpr uint16_t NF_INVERSE = 0x0002;
inline constexpr uint16_t NF_CLICK_TO_TYPE = 0x0004;
inline constexpr uint16_t NF_SPIN = 0x1000;

class NumberField : public Control {
public:
    NumberField(uint8_t column, uint8_t row, const char* label, const char* mask, int16_t* value,
                int16_t minimum, int16_t maximum, uint16_t options);
    ~NumberField() override;
    void draw() override;
    uint16_t toggleFocus() override;
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;

    void drawValue();
    void invertTextArea();
    void endEntry();
    bool storeAtPosition(uint16_t key);
    uint16_t completeEntry();

    uint8_t column;
    uint8_t row;
    const char* label;
    const char* mask;
    char* editBuffer = nullptr;
    int16_t* value;
    int16_t minimum;
    int16_t maximum;
    uint8_t focused = 0;
    uint16_t options;
    char* entryPosition = nullptr;
    int16_t spinState = 0;
    uint32_t lastSpinPoll = 0;
    uint32_t nextSpinStep = 0;
    uint8_t entryHadFocus = 0;  // the highlight comes back when the entry ends
};

class PictureField : public Control {
public:
    PictureField(uint8_t column, uint8_t row, const char* label, uint8_t widthCells,
                 uint8_t heightCells, int16_t* value, char** pictures, int16_t* count,
                 uint16_t options);
    void draw() override;
    uint16_t toggleFocus() override;
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;

    void drawPicture();

    uint8_t column;
    uint8_t row;
    const char* label;
    uint8_t focused = 0;
    uint16_t options;
    char** pictures;
    int16_t* count;
    int16_t* value;
};

// The frame around a field's text area of the given width: sunken in the
// inverse look, else a black outline one pixel outside.
void drawFieldFrame(int16_t x, int16_t y, int16_t width, int16_t height, bool inverse);

// The focus mark of a field without a caret: the text area of the given
// width inverted in XOR, inside its margins. A second call takes it off.
void invertFieldText(int16_t x, int16_t y, int16_t textWidth);

// Draws a field label by the "^" rule: above the field at (column - 1, row - 1)
// when it starts with '^', else ending one cell left of column.
void drawFieldLabel(const char* label, uint8_t column, uint8_t row, bool embossed);
