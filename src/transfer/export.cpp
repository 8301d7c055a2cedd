// Export: files taken out of their archives onto another drive, wave files
// renumbered to a free number on the way, the next disk asked for when one
// is full.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "setup/setup.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "typhoon/typhoon_object.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

constexpr std::size_t FOUND_SIZE = NAME_BUFFER_SIZE + 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool listed(const std::vector<std::string>& names, const char* name) {
    for (const std::string& n : names)
        if (dos::sameName(n.c_str(), name)) return true;
    return false;
}

bool fileExists(char drive, const char* name) {
    char full[FOUND_SIZE];
    std::snprintf(full, sizeof full, "%c:%s", drive, name);
    return dos::fileExists(full);
}

// The number of a wave name; 0 for other names.
int waveNumber(const char* name) {
    if (!isWaveName(name)) return 0;
    const char* dot = std::strchr(name, '.');
    return (dot[2] - '0') * 10 + (dot[3] - '0');
}

// What is to happen to one file on the disk now in the drive: its name
// there, and the file already there that is to give way to it (empty when
// none).
struct Placement {
    char target[NAME_BUFFER_SIZE] = {};
    char found[NAME_BUFFER_SIZE] = {};
};

enum class Place { WRITE, SKIP, NO_NUMBER };

// Where the file goes on this disk. SKIP when the user keeps the file that
// is there; NO_NUMBER when a wave needs a number and none is free.
Place place(const char* name, bool wave, bool overwriteAll, char drive, const ExportRun& run,
            Placement& p) {
    p = Placement{};
    selectPointer(POINTER_BUSY);
    // Waves this export has written are other samples that share the base
    // name, never files that were there before: the two sit side by side.
    const std::vector<std::string>* skip = wave ? &run.written : nullptr;
    // A file of the very name being extracted is the one it replaces first.
    const std::string diskName = diskNameFor(drive, name);
    char found[FOUND_SIZE] = {};
    const bool exists = findExisting(drive, diskName.c_str(), false, found, skip) ||
                        (wave && findExisting(drive, name, true, found, skip));
    if (exists) std::snprintf(p.found, sizeof p.found, "%s", found + 2);
    int number = 0;
    if (wave) {
        // A wave that replaces one of its base name takes its slot, so that a
        // disk exported to again keeps its numbers.
        const int old = exists ? waveNumber(p.found) : 0;
        number = old >= 1 && old <= WAVE_NUMBERS ? old : nextWaveNumber(drive, &run.reserved);
    }
    selectPointer(POINTER_ARROW);
    if (wave && number == 0) return Place::NO_NUMBER;
    if (wave) renumber(name, p.target, number);
    else std::snprintf(p.target, sizeof p.target, "%s", diskName.c_str());
    if (!exists || overwriteAll) return Place::WRITE;
    // The question names the file that would go.
    return askOverwrite(p.found) ? Place::WRITE : Place::SKIP;
}

// A free name in the current directory to hold a file for a moment.
bool spareName(char drive, char* out, std::size_t size) {
    for (int i = 0; i < 100; ++i) {
        std::snprintf(out, size, "TOVANEL.$%02d", i);
        if (!fileExists(drive, out)) return true;
    }
    return false;
}

// Extracts name from the archive (source) onto the disk in the drive, the
// current drive, as p.target; the status of the extraction. The file that
// gives way goes only when the new one is whole: it takes the name being
// extracted first, so that the archiver replaces it as it replaces any file
// of that name (and counts its room as free), and it gets its own name back
// when the extraction fails.
int16_t extractOnto(const GroupArchive& source, const char* name, char drive, const Placement& p,
                    ExportRun& run) {
    selectPointer(POINTER_BUSY);
    const bool renaming = !dos::sameName(name, p.target);
    const bool replacing = p.found[0] != 0;
    const bool foundIsName = replacing && dos::sameName(p.found, name);
    // A file this export wrote under the name being extracted steps aside,
    // so that the extraction does not replace it.
    char aside[NAME_BUFFER_SIZE] = {};
    bool movedAside = false;
    if (!foundIsName && fileExists(drive, name)) {
        movedAside = spareName(drive, aside, sizeof aside) && dos::renameFile(name, aside);
        if (!movedAside) {
            selectPointer(POINTER_ARROW);
            return -1;
        }
    }
    const bool intoPlace = replacing && !foundIsName && dos::renameFile(p.found, name);
    const int16_t status = source.extract(name);
    if (status == 0) {
        // A file that could not take the name goes now that the new one is
        // whole.
        if (replacing && !foundIsName && !intoPlace) dos::deleteFile(p.found);
        // A name already taken leaves the file under its own name.
        const bool renamed = renaming && dos::renameFile(name, p.target);
        run.written.push_back(renamed || !renaming ? p.target : name);
    } else if (intoPlace) {
        dos::renameFile(name, p.found);
    }
    if (movedAside) dos::renameFile(aside, name);
    selectPointer(POINTER_ARROW);
    return status;
}

// A file that no disk in this drive takes: the disk in it holds nothing at
// all, or the file is larger than the drive's whole capacity.
bool tooLargeForTheDisk(char drive, int16_t sizeK) {
    const uint64_t capacity = dos::driveCapacity(drive - 'A');
    if (capacity && sizeK > 0 && uint64_t(sizeK) * 1024 > capacity) return true;
    return diskIsEmpty(drive);
}

}  // namespace

bool isWaveName(const char* name) {
    const char* dot = std::strchr(name, '.');
    // Case does not tell names apart on a disk: kick.w01 is a wave as well.
    return dot && (dot[1] == 'W' || dot[1] == 'w') && isDigit(dot[2]) && isDigit(dot[3]);
}

int nextWaveNumber(char drive, const std::vector<int>* reserved) {
    bool used[WAVE_NUMBERS + 1] = {};
    if (reserved)
        for (int number : *reserved)
            if (number >= 1 && number <= WAVE_NUMBERS) used[number] = true;
    // The directory the files are written to: the drive's current one.
    const char pattern[] = {drive, ':', '*', '.', 'W', '?', '?', 0};
    dos::FindData found;
    for (bool more = dos::findFirst(pattern, 0, found); more; more = dos::findNext(found)) {
        const int number = waveNumber(found.name);
        if (number >= 1 && number <= WAVE_NUMBERS) used[number] = true;
    }
    for (int number = 1; number <= WAVE_NUMBERS; ++number)
        if (!used[number]) return number;
    return 0;
}

void renumber(const char* name, char* out, int number) {
    std::snprintf(out, NAME_BUFFER_SIZE, "%s", name);
    if (!isWaveName(out)) return;
    char* dot = std::strchr(out, '.');
    dot[2] = char('0' + number / 10 % 10);
    dot[3] = char('0' + number % 10);
}

bool findExisting(char drive, const char* name, bool anyExtension, char* out,
                  const std::vector<std::string>* skip) {
    char pattern[4 + NAME_BUFFER_SIZE] = {drive, ':'};
    if (!append(pattern, sizeof pattern, name)) return false;
    if (anyExtension) {
        if (char* dot = std::strchr(pattern, '.')) {
            dot[1] = '*';
            dot[2] = 0;
        }
    }
    dos::FindData found;
    for (bool more = dos::findFirst(pattern, 0, found); more; more = dos::findNext(found)) {
        if (skip && listed(*skip, found.name)) continue;
        std::snprintf(out, FOUND_SIZE, "%c:%s", drive, found.name);
        dos::findClose(found);
        return true;
    }
    return false;
}

bool exportFile(const char* title, const char* archive, const char* name, bool overwriteAll,
                char drive, ExportRun* run, int16_t sizeK) {
    ExportRun single;
    if (!run) run = &single;
    const bool wave = isWaveName(name);
    if (wave && dos::isTyphoonDrive(drive - 'A')) {
        if (run->conversion == ExportRun::UNASKED)
            run->conversion = askConvertToTyphoon() ? ExportRun::CONVERT : ExportRun::AS_THEY_ARE;
        if (run->conversion == ExportRun::CONVERT) {
            const ConvertedExport converted = exportConverted(title, archive, name, overwriteAll, drive, *run);
            if (converted != ConvertedExport::AS_IT_IS) return converted == ConvertedExport::DONE;
        }
    }
    // The archiver runs on the destination drive.
    const GroupArchive source(archive);
    if (!source.locatedFromAnyDrive()) {
        showPathTooLong();
        return false;
    }
    Placement p;
    Place placed = place(name, wave, overwriteAll, drive, *run, p);
    if (placed == Place::SKIP) return true;

    Window progress(28, 17, 24, 3, title, WF_FRAMED | WF_MODAL, 60);
    drawProgress(progress, "Exporting", placed == Place::WRITE ? p.target : name);
    const int remembered = dos::currentDrive();
    dos::selectDrive(drive - 'A');
    // Extracting anywhere but on the destination would write where the user
    // did not ask.
    if (dos::currentDrive() != drive - 'A') {
        dos::selectDrive(remembered);
        showTransferFailed(-1);
        return false;
    }
    bool failed = false;
    for (;;) {
        // A disk on which no number is free is full for a wave; the
        // Typhoon's system disk takes nothing.
        const bool systemDisk = dos::isTyphoonSystemDisk(drive - 'A');
        const int16_t status =
            placed == Place::WRITE && !systemDisk ? extractOnto(source, name, drive, p, *run) : int16_t(50);
        if (status == 0) break;
        if (status != 50) {
            showTransferFailed(status);
            failed = true;
            break;
        }
        // Another disk would not take it either: the export goes on without it.
        if (placed == Place::WRITE && !systemDisk && tooLargeForTheDisk(drive, sizeK)) {
            showTooLarge(name);
            break;
        }
        if (!askNextDisk(drive, systemDisk)) {
            failed = true;
            break;
        }
        // Another disk: its own numbers and its own files decide, and it is
        // asked about again.
        run->written.clear();
        run->reserved.clear();
        placed = place(name, wave, overwriteAll, drive, *run, p);
        if (placed == Place::SKIP) break;
        drawProgress(progress, "Exporting", placed == Place::WRITE ? p.target : name);
    }
    dos::selectDrive(remembered);
    return !failed;
}

bool exportGroupFiles(Library& lib, const char* title, char drive, GroupNode* group, bool allFiles,
                      bool overwriteAll, ExportRun* run) {
    char archive[LIBRARY_PATH_SIZE] = "";
    if (!group) return true;
    if (!lib.archivePath(archive, group)) {
        showPathTooLong();
        return false;
    }
    ExportRun single;
    if (!run) run = &single;
    // Setups first, each as a unit with the waves it names, so that the
    // numbers of their slots are still free; then whatever no setup took.
    std::vector<std::string> setups;
    for (LibraryNode* node = group->child; node; node = node->next) {
        auto* file = static_cast<FileNode*>(node);
        if (!allFiles && !file->tagged) continue;
        if (setupKind(file->name) == SETUP_NONE) continue;
        const std::string base = setupBaseName(file->name);
        bool seen = false;
        for (const std::string& s : setups) seen = seen || dos::sameName(s.c_str(), base.c_str());
        if (!seen) setups.push_back(base);
    }
    std::vector<std::string> handled;
    for (const std::string& base : setups)
        if (exportSetup(title, archive, group, base, overwriteAll, drive, *run, &handled) == SetupExport::STOP)
            return false;
    std::vector<std::string> chosen;
    for (LibraryNode* node = group->child; node; node = node->next)
        if (allFiles || static_cast<FileNode*>(node)->tagged) chosen.emplace_back(node->name);
    if (!exportTyphoonObjects(title, archive, group, chosen, overwriteAll, drive, *run, handled)) return false;
    for (LibraryNode* node = group->child; node; node = node->next) {
        auto* file = static_cast<FileNode*>(node);
        if (!allFiles && !file->tagged) continue;
        bool taken = false;
        for (const std::string& h : handled) taken = taken || dos::sameName(h.c_str(), file->name);
        if (taken) continue;
        if (!exportFile(title, archive, file->name, overwriteAll, drive, run, file->sizeK))
            return false;
    }
    return true;
}

void exportCurrentCommand(Window& window, uint16_t) {
    GroupNode* group = library.groupAt(directorySelection);
    if (!group) return;
    if (window.focus == DIRECTORY_LIST) {
        const char drive = chooseDrive("Destination Drive");
        if (drive < 'A') return;
        const bool overwriteAll = askOverwriteAll();
        ExportRun run;
        exportGroupFiles(library, "Export Group", drive, group, true, overwriteAll, &run);
        return;
    }
    FileNode* file = library.fileAt(directorySelection, fileSelection);
    if (!file) return;
    const char drive = chooseDrive("Destination Drive");
    if (drive < 'A') return;
    char archive[LIBRARY_PATH_SIZE] = "";
    if (!library.archivePath(archive, group)) {
        showPathTooLong();
        return;
    }
    // A file of a setup takes the whole setup with it; a Typhoon object what
    // it refers to.
    if (setupKind(file->name) != SETUP_NONE) {
        ExportRun run;
        exportSetup("Export File", archive, group, setupBaseName(file->name), false, drive, run);
        return;
    }
    if (refersToOthers(typhoonKindOfName(file->name))) {
        ExportRun run;
        std::vector<std::string> handled;
        exportTyphoonObjects("Export File", archive, group, {file->name}, false, drive, run, handled);
        return;
    }
    exportFile("Export File", archive, file->name, false, drive, nullptr, file->sizeK);
}

void exportTaggedCommand(Window& window, uint16_t) {
    GroupNode* current = library.groupAt(directorySelection);
    if (!current) return;
    const char drive = chooseDrive("Destination Drive");
    if (drive < 'A') return;
    const bool overwriteAll = askOverwriteAll();
    ExportRun run;
    if (window.focus != DIRECTORY_LIST) {
        exportGroupFiles(library, "Export Tagged Files", drive, current, false, overwriteAll, &run);
        return;
    }
    library.forEachGroup([&](GroupNode* group, int) {
        return !exportGroupFiles(library, "Export Tagged Files", drive, group, false, overwriteAll,
                                 &run);
    });
}
