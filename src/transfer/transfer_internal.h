#pragma once
// What the transfer commands share among themselves (their dialogs, which
// the application's commands use too, are in transfer_dialogs.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/main_view.h"
#include "transfer/transfer.h"
#include "wave/typhoon_wave.h"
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

// Whether names holds name, as DOS compares names.
bool listedName(const std::vector<std::string>& names, const std::string& name);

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

// A stock wave's bytes made into a Typhoon wave's (.C##: AIFF-C, DWVW), as
// Convert to Typhoon and an export to a Typhoon drive make them: a loop
// from the first sample starts at the second (loopMoved says so). NOT_A_WAVE
// for bytes that are no TX16W wave, REFUSED with the first of the
// Typhoon's limits the wave breaks.
enum class StockToTyphoon { DONE, NOT_A_WAVE, REFUSED };
StockToTyphoon typhoonOfStock(const std::vector<uint8_t>& stock, std::vector<uint8_t>& typhoon, bool& loopMoved,
                              TyphoonEncodeResult& limit);
// A text in capitals, as the messages about files say it.
std::string capitals(const char* text);

// The name a file goes onto a drive under: on a Typhoon drive its blanks
// as "_" (the Typhoon's names have none), unless it is one of the stock
// system's own (a wave NAME.W##, a setup's file), which keeps its name as
// the stock system writes it; on any other drive the name itself.
std::string diskNameFor(char drive, const char* name);

// The Typhoon's voices, performances and setups among chosen (files of the
// group), each onto one disk with every file of its group it refers to,
// through their references too; handled gets every file that went with
// one, so none goes again apart from it. false when the export must stop.
bool exportTyphoonObjects(const char* title, const char* archive, const GroupNode* group,
                          const std::vector<std::string>& chosen, bool overwriteAll, char drive, ExportRun& run,
                          std::vector<std::string>& handled);
// A stock wave on its way to a Typhoon drive made into a Typhoon wave (the
// export asked once whether to): named for its base name with "_" for
// blanks and the lowest two digits the disk has free for it (a wave of its
// name that is this very one is kept), put on the disk whole or on the
// next. AS_IT_IS when it cannot be one (said): it goes as a stock wave.
enum class ConvertedExport { DONE, AS_IT_IS, STOP };
ConvertedExport exportConverted(const char* title, const char* archive, const char* name, bool overwriteAll,
                                char drive, ExportRun& run);

}  // namespace transfer
