// The catalogue run with its progress window, the free space and the status
// line of totals.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "library/library.h"
#include "library/program_state.h"
#include "platform/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

// Selects the drive named by a path's first character and enters the path.
bool enter(const char* path) {
    dos::selectDrive(path[0] - 'A');
    return dos::changeDirectory(path);
}

}  // namespace

void Library::log(const char* newPath) {
    if (newPath) {
        // A path cut to fit would name another directory: an empty one
        // names none.
        const std::size_t length = std::strlen(newPath);
        if (length < sizeof path) std::memcpy(path, newPath, length + 1);
        else path[0] = '\0';
    }
    reset();
    if (!enter(path)) {
        // Later commands run in the start directory whatever happened here.
        enter(startDirectory);
        return;
    }

    logWindow = new Window(25, 17, 30, 3, "Log Library", WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawString(uint8_t(logWindow->column + 2), uint8_t(logWindow->row + 1), "Logging Library......", 0);
    showPointer();
    showProgress();

    selectPointer(POINTER_BUSY);
    const bool scanned = scanDirectory(nullptr);
    selectPointer(POINTER_ARROW);

    delete logWindow;
    logWindow = nullptr;

    if (!scanned) messageBox(16, 5, 1, "Log Failed (Out Of Memory?)", MB_OK);
    buildDirectoryList();
    updateFreeSpace();
    enter(startDirectory);
}

void Library::showProgress() {
    if (!logWindow) return;
    char counter[8];
    std::snprintf(counter, sizeof counter, "%5d", int(fileCount));
    const uint8_t column = uint8_t(logWindow->column + 23);
    const uint8_t row = uint8_t(logWindow->row + 1);
    hidePointer();
    fillCells(column, row, 5, 1, 11);
    drawString(column, row, counter, 10);
    showPointer();
}

void Library::drawTotals(Window& window) {
    char totals[64];
    char free[32];
    char tagged[48];
    std::snprintf(totals, sizeof totals, "Total %d Files %ldk/%ldk", int(fileCount), long(totalFileK),
                  long(totalArchiveK));
    std::snprintf(free, sizeof free, "\xB3 Free %ldk", long(freeK));
    std::snprintf(tagged, sizeof tagged, "\xB3 %d Files Tagged %ldk", int(taggedCount), long(taggedK));
    // The fields stand at columns 1, 35 and 50. Today's disks give free
    // space of more digits than the columns allow for: a field then moves
    // right, one blank behind the one before it, rather than being drawn
    // over it.
    const int totalsColumn = 1;
    const int freeColumn = std::max(35, totalsColumn + int(std::strlen(totals)) + 1);
    const int taggedColumn = std::max(50, freeColumn + int(std::strlen(free)) + 1);
    const uint8_t row = uint8_t(window.row + 33);
    hidePointer();
    fillRect(window.x, int16_t(window.y + 404), 624, 12, 7);
    drawStringAt(uint8_t(window.column + totalsColumn), row, totals, 11, 8);
    drawStringAt(uint8_t(window.column + freeColumn), row, free, 11, 8);
    drawStringAt(uint8_t(window.column + taggedColumn), row, tagged, 11, 8);
    showPointer();
}

void Library::updateFreeSpace() {
    // Counted in 64 bits: the DOS product of clusters, sectors and bytes
    // overflows 32 bits on today's disks. What freeK cannot hold is shown as
    // the largest value it can.
    const uint64_t k = dos::freeBytes(dos::currentDrive()) / 1024;
    freeK = k > 0x7FFFFFFFull ? 0x7FFFFFFF : int32_t(k);
}
