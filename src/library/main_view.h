#pragma once
// What the main window shows of the catalogue, shared by the application's
// commands and the transfer commands.

#include <cstdint>

class Window;

// The main window's two list controls (slots 1 and 2): the commands act on
// the current group or directory while the first has the focus, otherwise
// on the current file.
inline constexpr uint8_t DIRECTORY_LIST = 1;
inline constexpr uint8_t FILE_LIST = 2;

// New file lines for a directory-list line and a new comment strip above the
// file list (client row 0 from client column 30). The file list itself is not
// redrawn here; callers redraw or refresh it afterwards.
void refreshFileList(Window& window, int16_t line);
// Repaints one of the main window's lists: all rows, or only the current
// item's highlight.
void refreshList(Window& window, uint8_t slot, bool redrawRows);
