#pragma once
// The librarian's tools as menu handlers: finding a text, finding waves of
// the same sound, the printed library, moving and renaming, and loops made
// for the tagged waves.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class Window;
class LibraryNode;
class DirectoryNode;
class GroupNode;
class DuplicateFinder;

void findCommand(Window* window, uint16_t code);          // "Find"
void findNextCommand(Window* window, uint16_t code);      // "Find Next"
// Forgets the text of the last Find, as a program just started has none
// (for a process that runs the program more than once: the tests).
void forgetLastFind();
void findDuplicatesCommand(Window* window, uint16_t code);  // "Find Duplicates"
void printLibraryCommand(Window* window, uint16_t code);  // "Print Library"
void moveCommand(Window* window, uint16_t code);          // "Move Group/File"
void moveTaggedCommand(Window* window, uint16_t code);    // "Move Tagged Groups/Files"
void renameCommand(Window* window, uint16_t code);        // "Rename"
void autoLoopTaggedCommand(Window* window, uint16_t code); // "Auto Loop Tagged"

// The catalogue as the printed library: a tree of 80 columns, the totals
// last. false when it could not be written whole.
bool writeLibraryReport(std::FILE* out);

// Find Duplicates' reading: every file of every group taken out through the
// archiver into the scratch folder, one run for each group, with a progress
// window that Esc cancels; the sound of each wave goes to the finder and the
// copy is deleted once read. unread counts the files the archiver could not
// give, why (when given) receives the first failing run's message.
enum class Reading { DONE, CANCELLED, FAILED };
Reading readWaves(DuplicateFinder& finder, long& unread, std::string* why = nullptr);

// Selects a directory-list line in the main window and, with fileLine from
// 1, that file of its group, both scrolled into view; the focus goes to the
// list that shows the choice.
void showInMainWindow(Window& window, int16_t line, int16_t fileLine);

// Both lists and the totals after a change of the tree or of a group's
// files (a move, a rename); the directory list's selection on the node
// given (when it is still listed).
void showTreeChange(Window& window, const LibraryNode* select);

// Where a group or directory lies in the library, as the tools show it:
// "DRUMS\KICKS" (no leading backslash, the library root itself ""), cut at
// the front with "..." to at most width characters. out holds width + 1.
void libraryPlace(const DirectoryNode* directory, const GroupNode* group, char* out,
                  std::size_t width);
