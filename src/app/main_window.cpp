// The entry function: start-up, the main window and its loop, the tear-down.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/commands.h"
#include "app/program.h"
#include "controls/ccfield.h"
#include "dos/dos_scratch.h"
#include "library/library.h"
#include "library/program_state.h"
#include "library/settings_file.h"
#include "host/host.h"
#include "preview/preview.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "transfer/transfer.h"
#include "windowing/cwindow.h"

namespace {

// Runs of the menu table that the six pull-downs take, in bar order.
struct PullDownEntry {
    const char* title;
    uint8_t itemCount;
};
constexpr PullDownEntry PULL_DOWNS[] = {
    {"&Library", 6}, {"&Manager", 9}, {"&Import/Export", 8},
    {"&Tag", 4},     {"&Comment", 1}, {"&Preview", 1}, {"&Search", 3},
};

constexpr int menuItemsTaken() {
    int n = 0;
    for (const PullDownEntry& entry : PULL_DOWNS) n += entry.itemCount;
    return n;
}
static_assert(menuItemsTaken() == MENU_ITEM_COUNT, "the pull-downs take the whole menu table");

void addMenus() {
    int first = 0;
    for (const PullDownEntry& entry : PULL_DOWNS) {
        desktop.addPullDown(entry.title, &menuItems[first], entry.itemCount);
        first += entry.itemCount;
    }
}

// Closing the host window ends the program as Exit does: whatever dialog is
// open, the video mode is put back and the status is 0.
void quitFromHost() {
    hidePointer();
    restoreVideoMode();
    std::exit(0);
}

// The mouse shortcuts of the main window, after a control acted on a press.
void mouseShortcut(Window& window) {
    if (window.mouseButtons & MOUSE_DOUBLE) {
        previewCommand(window, 0);
        return;
    }
    const uint16_t shift = shiftState();
    if (shift & (platform::kShiftRight | platform::kShiftLeft))
        tagCommand(&window, 0x0401);
    else if (shift & platform::kShiftCtrl)
        tagCommand(&window, 0x0403);
}

// The DOS services on the drive table (TOVANEL_DRIVES, else the settings'
// drive lines); false, said on the terminal, when not even drive C: can be
// had. A drive that could not be mapped is left out; the terminal hears why
// (and the program says so again in its window).
bool startDrives(const std::vector<dos::DriveLine>& driveLines) {
    if (!dos::init(driveLines)) {
        std::fprintf(stderr, "tovanel: no drive C: (the directory it was started in cannot be read)\n");
        return false;
    }
    for (const dos::DriveTableError& error : dos::driveTableErrors())
        std::fprintf(stderr, "tovanel: %s: %s: %s%s\n", error.source.c_str(), error.entry.c_str(),
                     error.reason.c_str(), error.mapped ? "" : "; starting without that drive");
    return true;
}

}  // namespace

int16_t shownSelection = 1;

int tovanelMain() {
    // The settings, read once: the library's path, and the drive lines the
    // DOS services start on.
    std::vector<dos::DriveLine> driveLines;
    const ConfigurationResult configuration = readConfiguration(&driveLines);
    if (!startDrives(driveLines)) return 1;
    platform::host().setQuitHandler(quitFromHost);
    recordStartDirectory();
    dos::removeAbandonedScratch();
    enterGraphicsMode();
    selectPointer(POINTER_ARROW);
    addMenus();
    desktop.draw();
    showPointer();
    {
        Window window(1, 3, 78, 35, "Library", WF_FRAMED, 60);
        const bool entered = library.log(libraryPath);
        refreshFileList(window, directorySelection);
        window.addListField(DIRECTORY_LIST, 1, 1, "Directory", 26, 32, library.directoryLines,
                            &library.directoryLineCount, &directorySelection);
        window.addListField(FILE_LIST, 30, 1, "", 46, 32, library.fileLines, &library.fileLineCount,
                            &fileSelection);
        library.drawTotals(window);
        reportStartProblems(configuration, entered);
        shownSelection = directorySelection;

        while (!exitRequested) {
            const uint8_t event = window.waitEvent();
            if (event == EV_CONTROL) {
                // The pointer stays visible through the wait: nothing is
                // drawn here that would need it hidden.
                pauseAfterControl();
                // Only presses on the lists are shortcuts: a double click on
                // the close picture is not a request to preview.
                const bool onList = window.source == DIRECTORY_LIST || window.source == FILE_LIST;
                if (window.mouseButtons != 0 && onList) mouseShortcut(window);
            }
            if (directorySelection != shownSelection) {
                refreshFileList(window, directorySelection);
                // The new group's list starts with a file of its own current,
                // not the number the last group's list had got to.
                const int16_t files = library.fileLineCount;
                if (fileSelection > files) fileSelection = files;
                if (fileSelection < 1) fileSelection = 1;
                window.controlAt(FILE_LIST)->draw();
                shownSelection = directorySelection;
            }
        }
    }
    hidePointer();
    restoreVideoMode();
    platform::host().setQuitHandler(nullptr);
    return 0;
}
