#pragma once
// What the transfer commands share among themselves (their dialogs, which
// the application's commands use too, are in transfer_dialogs.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/main_view.h"
#include "dos/dos_scratch.h"
#include "transfer/transfer_dialogs.h"

class Window;
class GroupArchive;

namespace transfer {

// True when the disk in the drive holds nothing at all in its root, not
// even a hidden file or a directory.
bool diskIsEmpty(char drive);
// True when an ordinary file matches the DOS path or pattern.
bool fileExists(const char* dosPath);
// Appends text to buffer (size bytes in all); false, with the buffer left
// as it was, when it does not fit.
bool append(char* buffer, std::size_t size, const char* text);

// The whole of a file, and a file written whole (false when any of it could
// not be written).
bool readWhole(const char* dosPath, std::vector<uint8_t>& bytes);
bool writeWhole(const char* dosPath, const std::vector<uint8_t>& bytes);

// The transfers' scratch folder (tovanel-transfer-...), mapped as a drive:
// the wave made from an audio file before the archiver adds it, the wave
// the archiver extracts before it becomes a WAV file.
class ScratchFolder : public dos::ScratchFolder {
public:
    // One file of an archive taken out into the folder by the archiver,
    // read whole and deleted again. The archiver's status (bytes hold the
    // file on 0 alone), or -1 when the folder or the copy could not be had.
    int16_t takeOut(const GroupArchive& archive, const char* name, std::vector<uint8_t>& bytes);
};

}  // namespace transfer
