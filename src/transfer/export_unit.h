#pragma once
// Export of files that go onto one disk together or not at all: a setup
// with its waves, a Typhoon object with what it refers to, a wave made on
// its way. The whole unit is checked against the disk in the drive before
// anything is written (directory entries, clusters, the files that give
// way), written as a whole or not at all, and put on the next disk when
// this one does not take it whole.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transfer/transfer.h"

class Window;
class GroupArchive;

namespace dos {
class ScratchFolder;
}

namespace transfer {

// One file of a unit.
struct UnitFile {
    std::string source;  // as the group has it
    std::string target;  // on the disk
    std::vector<uint8_t> bytes;
    // A setup's wave: its table entry (before any move); a file an object
    // refers to: its place in the unit. They are written first, in their
    // order; the files of -1 after them, last first.
    int entry = -1;
    std::string found;   // the disk's file of the target's name, which gives way; "" when none
    uint32_t foundSize = 0;
    bool keep = false;   // the disk's file stays: the user keeps it, or it is this very file
};

std::string onDrive(char drive, const std::string& name);
// The ordinary files in the drive's current directory, where a unit goes.
std::vector<std::string> diskFiles(char drive);
// Takes the named files of the archive into memory through the scratch
// folder; the archiver's status (0 when all came out).
int16_t extractAll(dos::ScratchFolder& scratch, const GroupArchive& source, std::vector<UnitFile*> files);

enum class UnitPut { DONE, TOO_LARGE, STOP };
enum class UnitPlace { PLACED, NO_ROOM, FAILED };

// Puts the unit on the disk in the drive, or on the next one it fits whole.
// For each disk, place sets every file's target (and bytes, when they
// depend on the disk) and says whether the unit can go there at all
// (NO_ROOM: none of its kind, the disk counts as full; FAILED: the export
// stops, "TRANSFER FAILED" said). A file of the target's
// name on the disk gives way, asked about unless overwriteAll; one this
// export wrote there already means another disk, unless keepSame and it
// holds the very bytes, when it stays as it is, as does any file already
// there byte for byte. TOO_LARGE when no disk of the drive would take it
// whole (the caller says so); STOP when the export must end (said).
// On DONE the run knows what was written.
UnitPut putUnit(Window& progress, const std::string& shown, char drive, std::vector<UnitFile>& unit,
                bool overwriteAll, ExportRun& run, bool keepSame, const std::function<UnitPlace()>& place);

}  // namespace transfer
