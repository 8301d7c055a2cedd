// Drives that are sets of disk images: the next disk put in when one is
// full, and the dialog that shows the set and puts the chosen disk in.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/ccfield.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"
#include "windowing/filebox.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

// The line of one disk: file name, label and free kilobytes ("system" for
// the Typhoon's system disk, which takes nothing), or what is wrong with
// it.
std::string diskLine(const dos::Disk& disk) {
    char line[64];
    if (!disk.problem.empty())
        std::snprintf(line, sizeof line, "%-12.12s %.30s", disk.name.c_str(), disk.problem.c_str());
    else if (disk.typhoonSystem)
        std::snprintf(line, sizeof line, "%-12.12s %-11.11s system", disk.name.c_str(),
                      disk.label.empty() ? "(no label)" : disk.label.c_str());
    else
        std::snprintf(line, sizeof line, "%-12.12s %-11.11s %5lluk", disk.name.c_str(),
                      disk.label.empty() ? "(no label)" : disk.label.c_str(),
                      static_cast<unsigned long long>(disk.freeBytes / 1024));
    return line;
}

// The label dialog for the image at a position of the drive: the label as
// it is, to be typed anew; true once the image has the new one, false when
// cancelled or refused (said).
bool askLabel(char drive, int position, const dos::Disk& disk) {
    const std::size_t length = dos::labelLength(drive - 'A');
    char label[16];
    std::snprintf(label, sizeof label, "%s", disk.label.c_str());
    bool given = false;
    {
        char title[32];
        std::snprintf(title, sizeof title, "Label %.12s", disk.name.c_str());
        Window window(22, 15, 36, 8, title, WF_FRAMED | WF_MODAL, 60);
        window.addEditField(1, 1, 2, "^Label", 12, label, uint16_t(length), 0, nullptr, nullptr, 0);
        hidePointer();
        drawString(uint8_t(window.column + 1), uint8_t(window.row + 4),
                   length == dos::TYPHOON_LABEL_LENGTH ? "8 letters at most, _ for a blank" : "11 letters at most, or none", 0);
        showPointer();
        window.addButton(2, 5, 6, "  &Ok  ");
        window.addButton(3, 21, 6, "&Cancel");
        for (;;) {
            window.waitControl();
            if (window.source == 2) {
                given = true;
                break;
            }
            if (window.source == 3 || window.source == 0) break;
        }
    }
    if (!given) return false;
    if (dos::setDiskLabel(drive - 'A', position, label)) return true;
    const std::string text = std::string("LABEL NOT GIVEN : ") + disk.name + "\n" + dos::lastError();
    messageBox(44, 6, 0, text.c_str(), MB_OK);
    return false;
}

void showCannotChange(char drive) {
    std::string text = std::string("Cannot Change Disk in ") + drive + ": (" + dos::driveProblem(drive - 'A') + ")";
    messageBox(48, 5, 0, text.c_str(), MB_OK);
}

// The image drive the command works on (a set, or a single image, whose
// label can be given): the only one, else the one chosen.
char imageDrive() {
    char only = NO_DRIVE;
    int images = 0;
    for (int drive = 0; drive < dos::DRIVE_COUNT; ++drive)
        if (dos::isImageDrive(drive)) {
            only = char('A' + drive);
            ++images;
        }
    if (images == 0) {
        messageBox(40, 5, 0, "No Drive Is A Disk Image", MB_OK);
        return NO_DRIVE;
    }
    if (images == 1) return only;
    const char drive = chooseDrive("Change Disk");
    if (drive < 'A') return NO_DRIVE;
    if (!dos::isImageDrive(drive - 'A')) {
        messageBox(40, 5, 0, "That Drive Is No Disk Image", MB_OK);
        return NO_DRIVE;
    }
    return drive;
}

}  // namespace

bool insertNextDisk(char drive) {
    if (!dos::isDiskSet(drive - 'A')) return true;
    if (dos::nextDisk(drive - 'A')) return true;
    showCannotChange(drive);
    return false;
}

bool askNextDisk(char drive, bool systemDisk) {
    // A set's next image is named: the one the drive takes on Ok.
    std::string text = systemDisk ? "The Typhoon System Disk Is Never Written\nPlease Insert Next Disk"
                                  : "DISK FULL! Please Insert Next Disk";
    bool blank = false;
    const std::string next = dos::nextDiskName(drive - 'A', blank);
    if (!next.empty()) text += "\nNext: " + next + (blank ? " (a new blank disk)" : "");
    return messageBox(42, 5, 0, text.c_str(), MB_OKCANCEL) == 1 && insertNextDisk(drive);
}

bool chooseDisk(char drive) {
    std::vector<dos::Disk> disks;
    int current = -1;
    if (!dos::driveImages(drive - 'A', disks, current)) return false;
    // The list holds as many lines as a file list.
    if (disks.size() > FILE_LIST_SIZE) disks.resize(FILE_LIST_SIZE);
    std::vector<std::string> lines;
    for (const dos::Disk& disk : disks) lines.push_back(diskLine(disk));
    std::vector<char*> items;
    for (std::string& line : lines) items.push_back(line.data());
    int16_t count = int16_t(items.size());
    int16_t selection = current >= 0 && current < count ? int16_t(current + 1) : int16_t(count > 0 ? 1 : 0);
    bool chosen = false;
    {
        char title[32];
        std::snprintf(title, sizeof title, "Change Disk %c:", drive);
        Window window(17, 10, 46, 14, title, WF_FRAMED | WF_MODAL, 60);
        window.addListField(1, 2, 2, "Disk         Label        Free", 36, 9, items.data(), &count, &selection);
        window.addButton(2, 4, 12, "  &Ok  ");
        window.addButton(4, 18, 12, " &Label ");
        window.addButton(3, 32, 12, "&Cancel");
        for (bool done = false; !done;) {
            window.waitControl();
            if (window.source == 1) {
                if (window.mouseButtons & MOUSE_DOUBLE) done = chosen = true;
                continue;
            }
            if (window.source == 4) {
                // The chosen disk's label, and the list as the disks are now.
                if (selection >= 1 && selection <= count &&
                    askLabel(drive, selection - 1, disks[std::size_t(selection - 1)])) {
                    std::vector<dos::Disk> now;
                    int inDrive = -1;
                    if (dos::driveImages(drive - 'A', now, inDrive))
                        for (std::size_t i = 0; i < now.size() && i < disks.size(); ++i) {
                            disks[i] = now[i];
                            lines[i] = diskLine(now[i]);
                            items[i] = lines[i].data();
                        }
                    refreshList(window, 1, true);
                }
                continue;
            }
            chosen = window.source == 2;
            done = true;
        }
    }
    if (!chosen || selection < 1 || selection > count) return false;
    if (selection - 1 == current || !dos::isDiskSet(drive - 'A')) return true;
    if (!dos::insertDisk(drive - 'A', selection - 1)) {
        showCannotChange(drive);
        return false;
    }
    return true;
}

void changeDiskCommand(Window& window, uint16_t) {
    const char drive = imageDrive();
    if (drive < 'A') return;
    if (!chooseDisk(drive)) return;
    // The status line's free space is the current drive's, which may be
    // the one whose disk changed.
    library.updateFreeSpace();
    library.drawTotals(window);
}
