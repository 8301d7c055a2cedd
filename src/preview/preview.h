#pragma once
// The preview command: takes the file selected in the main window's file
// list out of its group, shows what it is in the "Preview File" window and
// plays it from the "Pitch Play" window.

#include <cstdint>
#include <cstdio>

class Window;
class FileNode;
struct TyphoonWave;
class GroupNode;

// The menu handler: window is the main window (its focus tells which list
// the user is in); code is not used. With the directory list focused, or no
// file selected, it does nothing.
void previewCommand(Window* window, uint16_t code);
void previewCommand(Window& window, uint16_t code);

// Runs the preview window for a loaded wave (loaded_wave.h) until it is
// closed; the wave view reads the wave from its file, open as wave. A
// Typhoon wave (loaded from its played form) is given as read, for the
// values of its own. The wave view keeps an edited wave in the group: true
// when it did, and the window closed, its file being no longer the group's.
bool previewWindow(const FileNode* file, std::FILE* wave, const TyphoonWave* typhoon = nullptr,
                   GroupNode* group = nullptr);

// Runs the pitch window: a press over a column plays the loaded wave at that
// column's pitch for as long as the button is held there.
void pitchWindow();
