#pragma once
// The librarian's tools as menu handlers: finding a text, finding waves of
// the same sound, and the printed library.

#include <cstddef>
#include <cstdint>

class Window;
class LibraryNode;
class DirectoryNode;
class GroupNode;

void findCommand(Window* window, uint16_t code);          // "Find"
void findNextCommand(Window* window, uint16_t code);      // "Find Next"
void findDuplicatesCommand(Window* window, uint16_t code);  // "Find Duplicates"
void printLibraryCommand(Window* window, uint16_t code);  // "Print Library"

// Selects a directory-list line in the main window and, with fileLine from
// 1, that file of its group, both scrolled into view; the focus goes to the
// list that shows the choice.
void showInMainWindow(Window& window, int16_t line, int16_t fileLine);

// Where a group or directory lies in the library, as the tools show it:
// "DRUMS\KICKS" (no leading backslash, the library root itself ""), cut at
// the front with "..." to at most width characters. out holds width + 1.
void libraryPlace(const DirectoryNode* directory, const GroupNode* group, char* out,
                  std::size_t width);
