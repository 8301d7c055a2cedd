// The drive dialog, the file dialog and the import of files into a group.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/ccfield.h"
#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/program_state.h"
#include "platform/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"
#include "windowing/filebox.h"

using namespace transfer;

int16_t driveChoice = 1;

int listDrives(char names[MAX_DRIVES][3]) {
    const int remembered = dos::currentDrive();
    int found = 0;
    for (int drive = 0; drive < dos::DRIVE_COUNT && found < MAX_DRIVES; ++drive) {
        dos::selectDrive(drive);
        if (dos::currentDrive() == drive) {
            names[found][0] = char('A' + drive);
            names[found][1] = ':';
            names[found][2] = 0;
            ++found;
        }
    }
    dos::selectDrive(remembered);
    return found;
}

char chooseDrive(const char* title) {
    char names[MAX_DRIVES][3];
    char* choices[MAX_DRIVES];
    int16_t count = int16_t(listDrives(names));
    if (count == 0) return NO_DRIVE;
    for (int i = 0; i < count; ++i) choices[i] = names[i];
    // A drive that has gone since the last choice: start from the first.
    if (driveChoice < 1 || driveChoice > count) driveChoice = 1;
    // The field works on a copy, so that a cancelled dialog leaves the
    // remembered choice as it was.
    int16_t selection = driveChoice;
    {
        Window window(24, 14, 30, 6, title, WF_FRAMED | WF_MODAL, 60);
        window.addChoiceField(1, 17, 1, "Source Drive : ", 10, &selection, choices, &count, 0);
        window.addButton(2, 4, 4, "  &Ok  ");
        window.addButton(3, 20, 4, "&Cancel");
        for (;;) {
            if (window.waitEvent() != EV_CONTROL) continue;
            pauseAfterControl();
            if (window.source == 1) continue;
            if (window.source != 2) selection = 0;
            break;
        }
    }
    if (selection < 1 || selection > count) return NO_DRIVE;
    driveChoice = selection;
    return names[selection - 1][0];
}

namespace {

// The list shows copies of the names, so a chosen name can carry its mark
// (a diamond in place of its dot, or after a name that has none) while the
// names themselves stay as listed.
class ChoiceList {
public:
    ChoiceList(char** names, uint16_t count, uint8_t* flags)
        : names_(names), flags_(flags), lines_(count), count_(int16_t(count)) {
        for (uint16_t i = 0; i < count; ++i) {
            lines_[i] = names[i] ? names[i] : "";
            pointers_[i] = lines_[i].data();
        }
    }

    char** items() { return pointers_; }
    int16_t* count() { return &count_; }

    void mark(int16_t entry, bool chosen) {
        if (entry < 1 || entry > count_) return;
        std::string& line = lines_[std::size_t(entry - 1)];
        std::size_t at = line.find_first_of(std::string(".\x04", 2));
        const char* name = names_[entry - 1] ? names_[entry - 1] : "";
        if (std::strchr(name, '.')) line[at] = chosen ? TAG_MARK : '.';
        else line = chosen ? std::string(name) + TAG_MARK : std::string(name);
        pointers_[entry - 1] = line.data();
        flags_[entry - 1] = chosen ? 1 : 0;
    }

private:
    char** names_;
    uint8_t* flags_;
    std::vector<std::string> lines_;
    char* pointers_[FILE_LIST_SIZE] = {};
    int16_t count_;
};

}  // namespace

bool chooseFiles(const char* title, char drive, uint8_t* flags, char** names, uint16_t* count) {
    std::memset(flags, 0, FILE_LIST_SIZE);
    const char pattern[] = {drive, ':', '*', '.', '*', 0};
    selectPointer(POINTER_BUSY);
    listFiles(pattern, names, count);
    selectPointer(POINTER_ARROW);

    ChoiceList list(names, *count, flags);
    int16_t current = 1;
    bool cancelled = false;
    {
        Window window(24, 14, 29, 13, title, WF_FRAMED | WF_MODAL, 60);
        window.addListField(1, 2, 2, "Drive A:", 13, 10, list.items(), list.count(), &current);
        window.addButton(2, 20, 2, " C&opy ");
        window.addButton(3, 20, 5, "&Cancel");
        auto* field = static_cast<ListField*>(window.controlAt(1));
        for (bool done = false; !done;) {
            const uint8_t event = window.waitEvent();
            if (event == EV_CONTROL) {
                pauseAfterControl();
                if (window.source == 1) {
                    if (window.mouseButtons & MOUSE_DOUBLE) {
                        list.mark(current, true);
                        done = true;
                    }
                } else {
                    done = true;
                    cancelled = window.source != 2;
                }
            } else if (event == EV_KEY && *list.count() > 0) {
                const uint16_t key = window.lastKey;
                if (key == 'T' || key == 't' || key == 'U' || key == 'u') {
                    list.mark(current, key == 'T' || key == 't');
                    field->refresh(true);
                }
            }
        }
    }
    if (cancelled) {
        std::memset(flags, 0, FILE_LIST_SIZE);
        return false;
    }
    bool any = false;
    for (uint16_t i = 0; i < *count; ++i) any = any || flags[i];
    // Copy with nothing chosen takes the current name, when there is one.
    if (!any && current >= 1 && current <= int16_t(*count)) flags[current - 1] = 1;
    return true;
}

bool importFile(Library& lib, GroupNode* group, char drive, const char* name) {
    char source[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    char archive[LIBRARY_PATH_SIZE] = "";
    // A name or path that does not fit would name another file.
    if (!group || !append(source, sizeof source, name) || !lib.archivePath(archive, group)) {
        showPathTooLong();
        return false;
    }
    // The size the file will have in the group, known before it goes in.
    int16_t sizeK = 1;
    {
        dos::FindData found;
        if (dos::findFirst(source, 0, found)) sizeK = bytesToSizeK(found.size);
        dos::findClose(found);
    }
    int16_t status;
    {
        Window window(28, 17, 24, 3, "Import Files", WF_FRAMED | WF_MODAL, 60);
        drawProgress(window, "Importing", name);
        const char* arguments[] = {archive, "-a", source, nullptr};
        selectPointer(POINTER_BUSY);
        status = runArchiver(false, "PKZIP.EXE", arguments);
        selectPointer(POINTER_ARROW);
    }
    if (status != 0) {
        showTransferFailed(status);
        return false;
    }
    // The archive grew (or came into being): its size as it is now.
    {
        char zip[dos::PATH_SIZE] = "";
        dos::FindData found;
        if (append(zip, sizeof zip, archive) && append(zip, sizeof zip, ".ZIP") &&
            dos::findFirst(zip, 0, found))
            lib.setArchiveSize(group, bytesToSizeK(found.size));
        dos::findClose(found);
    }
    // The archive replaced a file of the same name: the group keeps its one
    // entry for it rather than listing it twice.
    for (LibraryNode* node = group->child; node; node = node->next) {
        if (!dos::sameName(node->name, name)) continue;
        lib.setFileSize(static_cast<FileNode*>(node), sizeK);
        return true;
    }
    FileNode* file = new (std::nothrow) FileNode(name, sizeK);
    if (!file) return false;
    lib.addFile(group, file);
    return true;
}

void importCommand(Window* window, uint16_t code) {
    if (window) importCommand(*window, code);
}

void importCommand(Window& window, uint16_t) {
    if (window.focus != FILE_LIST) return;
    GroupNode* group = library.groupAt(directorySelection);
    if (!group) return;
    const char drive = chooseDrive("Source Drive");
    if (drive < 'A') return;
    char* names[FILE_LIST_SIZE] = {};
    uint8_t flags[FILE_LIST_SIZE] = {};
    uint16_t count = 0;
    if (chooseFiles("Import Files", drive, flags, names, &count)) {
        for (uint16_t i = 0; i < count; ++i)
            if (flags[i] && !importFile(library, group, drive, names[i])) break;
    }
    freeFileNames(names);
    refreshFileList(window, directorySelection);
    redrawList(window, FILE_LIST);
    library.drawTotals(window);
}
