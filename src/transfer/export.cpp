// Export: files taken out of their archives onto another drive, wave files
// renumbered to a free number on the way, the next disk asked for when one
// is full.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/program_state.h"
#include "platform/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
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
    return transfer::fileExists(full);
}

// What is to happen to one file on the disk now in the drive: its name
// there, and the file already there that is to give way to it.
struct Placement {
    char target[NAME_BUFFER_SIZE] = {};
    char found[FOUND_SIZE] = {};
    bool replace = false;
};

// false when the user keeps the file that is there (the file is skipped).
bool place(const char* name, bool wave, bool overwriteAll, char drive, const ExportRun& run,
           Placement& p) {
    selectPointer(POINTER_BUSY);
    if (wave) renumber(name, p.target, nextWaveNumber(drive));
    else std::snprintf(p.target, sizeof p.target, "%s", name);
    // A wave file this export has just written is another sample that shares
    // the base name: the two sit side by side under their own numbers.
    std::vector<std::string> skip;
    if (wave)
        for (const std::string& w : run.written)
            if (!dos::sameName(w.c_str(), p.target)) skip.push_back(w);
    // A file of the very name being extracted is the one the extraction would
    // replace, so it is the one asked about.
    p.replace = (wave && findExisting(drive, name, false, p.found, &skip)) ||
                findExisting(drive, name, wave, p.found, wave ? &skip : nullptr);
    selectPointer(POINTER_ARROW);
    if (!p.replace || overwriteAll) return true;
    std::string question = std::string(p.target) + " File Exists. Overwrite ?";
    return messageBox(45, 5, 0, question.c_str(), MB_YESNO) == 1;
}

// A free name in the current directory to hold a file for a moment.
bool spareName(char drive, char* out, std::size_t size) {
    for (int i = 0; i < 100; ++i) {
        std::snprintf(out, size, "TOVANEL.$%02d", i);
        if (!fileExists(drive, out)) return true;
    }
    return false;
}

}  // namespace

bool isWaveName(const char* name) {
    const char* dot = std::strchr(name, '.');
    return dot && dot[1] == 'W' && isDigit(dot[2]) && isDigit(dot[3]);
}

int nextWaveNumber(char drive) {
    bool used[WAVE_NUMBERS + 1] = {};
    const char pattern[] = {drive, ':', '\\', '*', '.', 'W', '?', '?', 0};
    dos::FindData found;
    for (bool more = dos::findFirst(pattern, 0, found); more; more = dos::findNext(found)) {
        // Case does not tell files apart on the disk, so a lower-case name
        // holds its number as well.
        const char* dot = std::strchr(found.name, '.');
        if (!dot || std::toupper(uint8_t(dot[1])) != 'W' || !isDigit(dot[2]) || !isDigit(dot[3]))
            continue;
        int number = (dot[2] - '0') * 10 + (dot[3] - '0');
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
                char drive, ExportRun* run) {
    ExportRun single;
    if (!run) run = &single;
    const bool wave = isWaveName(name);
    // The archiver runs on the destination drive.
    char source[dos::PATH_SIZE];
    if (!qualifiedPath(archive, source, sizeof source)) {
        showPathTooLong();
        return false;
    }
    Placement p;
    if (!place(name, wave, overwriteAll, drive, *run, p)) return true;

    Window progress(28, 17, 24, 3, title, WF_FRAMED | WF_MODAL, 60);
    drawProgress(progress, "Exporting", p.target);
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
    for (bool done = false; !done && !failed;) {
        selectPointer(POINTER_BUSY);
        if (p.replace) dos::deleteFile(p.found);
        const bool renaming = wave && !dos::sameName(name, p.target);
        // A file written earlier in this export under the name being
        // extracted steps aside, so that the extraction does not replace it.
        char aside[NAME_BUFFER_SIZE] = {};
        const bool movedAside = renaming && fileExists(drive, name) &&
                                spareName(drive, aside, sizeof aside) &&
                                dos::renameFile(name, aside);
        const char* arguments[] = {source, "-e", name, nullptr};
        const int16_t status = runArchiver(false, "PKUNZIP.EXE", arguments);
        if (status == 0) {
            // A name already taken leaves the file under its own name.
            const bool renamed = renaming && dos::renameFile(name, p.target);
            run->written.push_back(renamed || !renaming ? p.target : name);
        }
        if (movedAside) dos::renameFile(aside, name);
        selectPointer(POINTER_ARROW);

        if (status == 0) {
            done = true;
        } else if (status == 50) {
            if (messageBox(42, 5, 0, "DISK FULL! Please Insert Next Disk", MB_OKCANCEL) != 1) {
                failed = true;
            } else {
                // Another disk: its own numbers and its own files decide,
                // and it is asked about again.
                run->written.clear();
                if (!place(name, wave, overwriteAll, drive, *run, p)) done = true;
                else drawProgress(progress, "Exporting", p.target);
            }
        } else {
            showTransferFailed(status);
            failed = true;
        }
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
    for (LibraryNode* node = group->child; node; node = node->next) {
        auto* file = static_cast<FileNode*>(node);
        if (!allFiles && !file->tagged) continue;
        if (!exportFile(title, archive, file->name, overwriteAll, drive, run)) return false;
    }
    return true;
}

namespace {

bool askOverwriteAll() {
    return messageBox(34, 5, 0, "Overwrite Existing Files ?", MB_YESNO) == 1;
}

}  // namespace

void exportCurrentCommand(Window* window, uint16_t code) {
    if (window) exportCurrentCommand(*window, code);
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
    exportFile("Export File", archive, file->name, false, drive);
}

void exportTaggedCommand(Window* window, uint16_t code) {
    if (window) exportTaggedCommand(*window, code);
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
