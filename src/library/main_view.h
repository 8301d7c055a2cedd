#pragma once
// What the main window shows of the catalogue, shared by the application's
// commands and the transfer commands.

#include <cstdint>

class Window;

// New file lines for a directory-list line and a new comment strip above the
// file list (client row 0 from client column 30). The file list itself is not
// redrawn here; callers redraw or refresh it afterwards.
void refreshFileList(Window& window, int16_t line);
