#pragma once
// The main screen's commands, as menu handlers: each is called with the main
// window and its command code (pull-down number * 256 + item number).

#include <cstdint>

class Window;

// "Tag Group/File" (code low byte below 3) and "Untag Group/File".
void tagCommand(Window* window, uint16_t code);
// "Tag All" and "Untag All", told apart the same way.
void tagAllCommand(Window* window, uint16_t code);
void editCommentCommand(Window* window, uint16_t code);
void logLibraryCommand(Window* window, uint16_t code);
void dosShellCommand(Window* window, uint16_t code);
void exitCommand(Window* window, uint16_t code);

// At start, after the first catalogue run: one message for whatever keeps
// the library from showing (no voka.ini, no LibraryPath line, a path that
// cannot be entered) and the TOVANEL_DRIVES entries that could not be
// mapped. Nothing when all is well.
void reportStartProblems(uint8_t configuration, bool libraryEntered);

// The tag flag of a tag command code.
inline bool tagFlagFor(uint16_t code) { return (code & 0xFF) < 3; }
