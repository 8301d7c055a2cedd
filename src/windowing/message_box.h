#pragma once
// Message boxes: short modal questions centred on the screen.

#include <array>
#include <cstdint>

inline constexpr uint8_t MB_OK = 0;
inline constexpr uint8_t MB_OKCANCEL = 1;
inline constexpr uint8_t MB_YESNO = 2;

inline constexpr uint8_t ICON_NONE = 0;
inline constexpr uint8_t ICON_EXCLAMATION = 1;
inline constexpr uint8_t ICON_HOURGLASS = 2;

inline constexpr int MESSAGE_PICTURE_SIZE = 35;
using MessagePicture = std::array<uint8_t, 2 + MESSAGE_PICTURE_SIZE * MESSAGE_PICTURE_SIZE>;

extern const MessagePicture EXCLAMATION_PICTURE;
extern const MessagePicture HOURGLASS_PICTURE;

// width and height: the interior in cells. picture 0 the exclamation mark,
// otherwise the hourglass. 1 for Ok or Yes, else 0.
uint8_t messageBox(uint8_t width, uint8_t height, uint8_t picture, const char* text,
                   uint8_t buttons);
// Size follows the text; icon ICON_NONE, ICON_HOURGLASS, anything else the
// exclamation mark. 1 for Ok or Yes, else 0.
uint8_t titledMessageBox(const char* title, const char* text, uint8_t icon, uint8_t buttons);
// Up to three buttons, labels ending at the first null. The number of the
// button pressed, or 0 for Esc and the close box.
uint8_t choiceBox(const char* title, const char* text, uint8_t icon, const char* label1,
                  const char* label2, const char* label3, const char* label4);
