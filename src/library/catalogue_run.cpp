// The catalogue run with its progress window, the free space and the status
// line of totals.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "host/host.h"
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

// Every node of the tree, files included, in pre-order.
template <typename Visit>
void walkTree(LibraryNode* first, Visit& visit) {
    for (LibraryNode* node = first; node; node = node->next) {
        visit(node);
        walkTree(node->child, visit);
    }
}

// The end-of-run message, built in one buffer: a long list is cut, never
// the buffer overrun.
class Report {
public:
    void add(const char* text) {
        const std::size_t length = std::strlen(text);
        if (used_ + length >= sizeof text_) return;
        std::memcpy(text_ + used_, text, length + 1);
        used_ += length;
    }
    // A path shown by its end when it is wider than the box.
    void addPath(const char* path) {
        constexpr std::size_t WIDEST = 50;
        const std::size_t length = std::strlen(path);
        if (length > WIDEST) {
            add("...");
            add(path + length - (WIDEST - 3));
        } else {
            add(path);
        }
        add("\n");
    }
    bool empty() const { return used_ == 0; }
    const char* text() const { return text_; }

private:
    char text_[2048] = "";
    std::size_t used_ = 0;
};

constexpr int NAMES_SHOWN = 10;

// The window closed while the run went on: honoured once the run is done.
bool quitDuringRun = false;
void rememberQuit() { quitDuringRun = true; }

}  // namespace

void Library::reportUnread() {
    Report report;
    int unreadable = 0;
    int cutGroups = 0;
    auto visit = [&](LibraryNode* node) {
        const uint16_t kind = node->kind();
        if (kind == NODE_FILE) return;
        const bool directory = kind == NODE_DIRECTORY;
        if (!directory) {
            int files = 0;
            for (LibraryNode* file = node->child; file; file = file->next) ++files;
            if (files > LIBRARY_MAX_LINES) ++cutGroups;
        }
        if (directory ? !static_cast<DirectoryNode*>(node)->unreadable
                      : !static_cast<GroupNode*>(node)->unreadable)
            return;
        if (++unreadable > NAMES_SHOWN) return;
        if (unreadable == 1) report.add("Could not be read (marked ! in the list):\n");
        // Shown from the library's root: the name and the folders above it.
        char shown[dos::PATH_SIZE] = "";
        const DirectoryNode* above = directory ? static_cast<DirectoryNode*>(node)
                                               : static_cast<GroupNode*>(node)->parent;
        appendDirectoryPath(shown, above);
        if (!directory)
            std::snprintf(shown + std::strlen(shown), sizeof shown - std::strlen(shown), "\\%s.ZIP",
                          node->name);
        report.addPath(shown[0] == '\\' ? shown + 1 : shown);
    };
    walkTree(firstNode, visit);
    char line[96];
    if (unreadable > NAMES_SHOWN) {
        std::snprintf(line, sizeof line, "and %d more\n", unreadable - NAMES_SHOWN);
        report.add(line);
    }
    if (directoryListCut) {
        std::snprintf(line, sizeof line, "The directory list holds only its first %d lines.\n",
                      int(LIBRARY_MAX_LINES));
        report.add(line);
    }
    if (cutGroups > 0) {
        std::snprintf(line, sizeof line, "%d group%s: the file list holds only the first %d files.\n",
                      cutGroups, cutGroups == 1 ? "" : "s", int(LIBRARY_MAX_LINES));
        report.add(line);
    }
    if (!report.empty()) titledMessageBox("Log Library", report.text(), ICON_EXCLAMATION, MB_OK);
}

bool Library::log(const char* newPath) {
    if (newPath) {
        // A path cut to fit would name another directory: an empty one
        // names none.
        const std::size_t length = std::strlen(newPath);
        if (length < sizeof path) std::memcpy(path, newPath, length + 1);
        else path[0] = '\0';
    }
    reset();
    pathFailure[0] = '\0';
    dos::clearError();
    if (!enter(path)) {
        std::snprintf(pathFailure, sizeof pathFailure, "%s",
                      *dos::lastError() ? dos::lastError() : "cannot be entered");
        // Later commands run in the start directory whatever happened here.
        enter(startDirectory);
        return false;
    }

    logWindow = new Window(25, 17, 30, 3, "Log Library", WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawString(uint8_t(logWindow->column + 2), uint8_t(logWindow->row + 1), "Logging Library......", 0);
    showPointer();

    platform::Host& host = platform::host();
    const platform::Host::QuitHandler quit = host.quitHandler();
    quitDuringRun = false;
    host.setQuitHandler(rememberQuit);
    selectPointer(POINTER_BUSY);
    showProgress();
    progressTick_ = host.ticks();
    const bool scanned = scanLibrary();
    selectPointer(POINTER_ARROW);
    host.setQuitHandler(quit);

    delete logWindow;
    logWindow = nullptr;
    if (quitDuringRun) {
        enter(startDirectory);
        if (quit) quit();
        host.setGraphicsMode(false);
        std::exit(0);
    }

    // The scan stops only when no memory is left; what it could not read
    // it marked and went on.
    if (!scanned) messageBox(16, 5, 1, "Log Failed (Out Of Memory?)", MB_OK);
    buildDirectoryList();
    if (scanned) reportUnread();
    updateFreeSpace();
    enter(startDirectory);
    return true;
}

void Library::showProgress() {
    if (!logWindow) return;
    char counter[16];
    const int digits = std::snprintf(counter, sizeof counter, "%5ld", long(fileCount));
    const uint8_t column = uint8_t(logWindow->column + 23);
    const uint8_t row = uint8_t(logWindow->row + 1);
    hidePointer();
    fillCells(column, row, uint8_t(std::max(5, digits)), 1, 11);
    drawString(column, row, counter, 10);
    showPointer();
}

void Library::showProgressIfDue() {
    if (!logWindow) return;
    const uint32_t tick = platform::host().ticks();
    if (tick == progressTick_) return;
    progressTick_ = tick;
    showProgress();
    // A poll puts the picture on the screen and takes the window's events:
    // it can be moved and answers while the run goes on.
    platform::host().keyAvailable();
}

void Library::drawTotals(Window& window) {
    char totals[64];
    char free[32];
    char tagged[64];
    std::snprintf(totals, sizeof totals, "Total %ld Files %ldk/%ldk", long(fileCount), long(totalFileK),
                  long(totalArchiveK));
    std::snprintf(free, sizeof free, "\xB3 Free %ldk", long(freeK));
    std::snprintf(tagged, sizeof tagged, "\xB3 %ld Files Tagged %ldk", long(taggedCount), long(taggedK));
    // The fields stand at columns 1, 35 and 50. Today's disks give free
    // space of more digits than the columns allow for: a field then moves
    // right, one blank behind the one before it, rather than being drawn
    // over it. The band is 78 columns wide: a tagged field that would pass
    // its end moves left, and the free field with it, as far as one blank
    // behind the field before; what still does not fit is cut at the band's
    // end rather than drawn past the window's frame.
    constexpr int BAND_COLUMNS = 624 / 8;
    const int totalsColumn = 1;
    const int totalsEnd = totalsColumn + int(std::strlen(totals));
    const int freeLength = int(std::strlen(free));
    const int taggedLength = int(std::strlen(tagged));
    int freeColumn = std::max(35, totalsEnd + 1);
    int taggedColumn = std::max(50, freeColumn + freeLength + 1);
    const int over = taggedColumn + taggedLength - BAND_COLUMNS;
    if (over > 0) {
        taggedColumn -= std::min(over, taggedColumn - (freeColumn + freeLength + 1));
        const int still = taggedColumn + taggedLength - BAND_COLUMNS;
        if (still > 0) {
            const int shift = std::min(still, freeColumn - (totalsEnd + 1));
            freeColumn -= shift;
            taggedColumn -= shift;
        }
    }
    const int taggedRoom = std::max(0, BAND_COLUMNS - taggedColumn);
    if (taggedLength > taggedRoom) tagged[taggedRoom] = '\0';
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
