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

// Where the group's comment strip starts: client row 0 from this client column
// to the interior's right edge.
inline constexpr int COMMENT_STRIP_COLUMN = 30;

// New file lines for a directory-list line and a new comment strip above the
// file list. The file list itself is not redrawn here; callers redraw or
// refresh it afterwards.
void refreshFileList(Window& window, int16_t line);
// Repaints one of the main window's lists: all rows, or only the current
// item's highlight.
void refreshList(Window& window, uint8_t slot, bool redrawRows);
// Draws one of the main window's lists afresh after its number of lines
// changed: its scroll range follows, its scroll position stays.
void redrawList(Window& window, uint8_t slot);

// What the main window's two lists point at, by name, so that a catalogue
// run that rebuilds and re-sorts the tree can show the same group (or
// directory) and file again.
struct ListPlace {
    // The names from the library root down to the node, each after a '\\';
    // a group's ends in '*'. Empty for Root.
    char node[256] = "";
    char file[16] = "";
};
ListPlace currentPlace();
// Sets directorySelection and fileSelection to the place's lines in the
// catalogue as it is now: its node, else the nearest directory above it
// that is still there, else Root; its file, else the group's first.
void selectPlace(const ListPlace& place);
