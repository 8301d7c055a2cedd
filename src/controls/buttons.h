#pragma once
// Push buttons, option buttons (check boxes and radio groups), image buttons.

#include "controls/control.h"

// What push and image buttons share: a look drawn up or pressed, the solid
// focus frame, and their keys (the hot key, or Enter with the focus).
class PressButton : public Control {
public:
    using Control::Control;
    void draw() override { drawLook(false); }
    uint16_t toggleFocus() override;
    uint8_t kindFlags() override { return KIND_BUTTON; }

    // The button drawn up or pressed: its face, the black outline, the
    // bevel.
    void drawLook(bool pressed);

protected:
    bool pressedBy(uint16_t key) const;
    // What the face shows (the label, the picture), up or pressed.
    virtual void drawFace(bool pressed) = 0;
    // The bevel's lines, in the look's light and dark colours.
    virtual void drawBevel(uint8_t light, uint8_t dark) = 0;
};

class PushButton : public PressButton {
public:
    PushButton(uint8_t column, uint8_t row, const char* label);
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;

    // Only the pointer is kept, so the text must outlive the button.
    const char* label;
    uint8_t column;
    uint8_t row;

protected:
    void drawFace(bool pressed) override;
    void drawBevel(uint8_t light, uint8_t dark) override;
};

class OptionButton : public Control {
public:
    // groupRole: 0 check box, 1 first button of a radio group, 2 further member.
    OptionButton(uint8_t column, uint8_t row, const char* label, int16_t* variable, int16_t value,
                 uint8_t groupRole, uint16_t style);
    ~OptionButton() override;
    void draw() override;
    uint16_t toggleFocus() override;
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;

    void drawMark(bool on);
    void select();

    const char* label;
    // Null for a check box; the first button of a group points to itself.
    OptionButton* groupHead;
    // Kept up to date only in the group head.
    OptionButton* currentMember = nullptr;
    // Belongs to the caller and is shared by the whole group.
    int16_t* variable;
    int16_t value;
    uint16_t style;
    uint8_t column;
    uint8_t row;
};

class ImageButton : public PressButton {
public:
    ImageButton(int16_t x, int16_t y, int16_t width, int16_t height, int16_t pictureX,
                int16_t pictureY, const uint8_t* picture, uint16_t options, uint16_t hotKey);
    uint16_t handleKey(uint16_t key) override;
    uint8_t handleMouse(int16_t x, int16_t y, uint8_t buttons) override;
    void setEnabled(uint8_t on);

    int16_t pictureX;
    int16_t pictureY;
    const uint8_t* picture;
    uint8_t enabled = 1;
    // Bit 0 brings the button back up after a press, bit 1 skips mouse tracking.
    uint16_t options;

protected:
    void drawFace(bool pressed) override;
    void drawBevel(uint8_t light, uint8_t dark) override;
};

// Solid XOR focus frame shared by push and image buttons.
void drawButtonFocusMark(const Control& c);
