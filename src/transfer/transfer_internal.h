#pragma once
// What the transfer commands share among themselves (their dialogs, which
// the application's commands use too, are in transfer_dialogs.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/main_view.h"
#include "transfer/transfer_dialogs.h"

class GroupArchive;
class Library;
class GroupNode;
class FileNode;
class Window;

namespace transfer {

// True when the disk in the drive holds nothing at all in its root, not
// even a hidden file or a directory.
bool diskIsEmpty(char drive);
// Appends text to buffer (size bytes in all); false, with the buffer left
// as it was, when it does not fit.
bool append(char* buffer, std::size_t size, const char* text);

// The whole of a file, and a file written whole (false when any of it could
// not be written).
bool readWhole(const char* dosPath, std::vector<uint8_t>& bytes);
bool writeWhole(const char* dosPath, const std::vector<uint8_t>& bytes);

// Runs the archiver that adds source (a DOS path) to the archive, inside the
// caller's progress window, with the busy pointer; its status.
int16_t addToArchive(const GroupArchive& archive, const char* source);
// The catalogue after the archiver added a file: recordAddedFile
// (library/group_archive.h).
// The files a command on the main window's files works on: from the file
// list the tagged files of the current group, or, none tagged, the current
// file (alone then true); from the directory list the tagged files of the
// whole library, or, none tagged, every file of the current group. Empty
// when there is no group or file there.
struct ChosenFile {
    GroupNode* group;
    FileNode* file;
};
std::vector<ChosenFile> chosenFiles(const Window& window, bool& alone);

// A message about one file: its name, and under it the text.
void showFileMessage(const char* name, const char* text);

}  // namespace transfer
