// What the transfer commands share: small questions of the disk, text
// that must fit, whole files, a file added to a group, the files a command
// works on.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "dos/dos.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "setup/setup.h"
#include "typhoon/typhoon_object.h"
#include "windowing/cwindow.h"
#include "screen/input.h"
#include "windowing/message_box.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"

namespace transfer {

// Directories can be asked for because a root directory has no "." or ".." entries, which would
// make any other directory look occupied. The volume label is not among the attributes, so a label
// alone does not make the disk count as full.
bool diskIsEmpty(char drive) {
    const char pattern[] = {drive, ':', '\\', '*', '.', '*', 0};
    dos::FindData found;
    const bool any = dos::findFirst(pattern, dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, found);
    dos::findClose(found);
    return !any;
}

bool append(char* buffer, std::size_t size, const char* text) {
    std::size_t length = std::strlen(buffer);
    std::size_t extra = std::strlen(text);
    // The 1 is for the closing zero. With size 8 and "ABC" in the buffer, "DEFG" just fits (3 + 4
    // + 1 = 8) and "DEFGH" is refused before a byte is written.
    if (length + extra + 1 > size) return false;
    std::memcpy(buffer + length, text, extra + 1);
    return true;
}

bool listedName(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (dos::sameName(n.c_str(), name.c_str())) return true;
    return false;
}

bool readWhole(const char* dosPath, std::vector<uint8_t>& bytes) { return dos::readWholeFile(dosPath, bytes) == 0; }

bool writeWhole(const char* dosPath, const std::vector<uint8_t>& bytes) {
    return dos::writeWholeFile(dosPath, bytes.data(), bytes.size()) == 0;
}

// The arrow comes back whatever the status, and the status is returned unchanged, so a caller can
// pass it to showTransferFailed.
int16_t addToArchive(const GroupArchive& archive, const char* source) {
    selectPointer(POINTER_BUSY);
    const int16_t status = archive.add(source);
    selectPointer(POINTER_ARROW);
    return status;
}

namespace {

// The cast relies on every child of a group being a FileNode; addFiles relies on it too.
bool anyTagged(const GroupNode* group) {
    for (const LibraryNode* node = group->child; node; node = node->next)
        if (static_cast<const FileNode*>(node)->tagged) return true;
    return false;
}

// Adds to files without clearing it, so calls for several groups gather into one list, each file
// paired with its own group.
void addFiles(GroupNode* group, bool taggedOnly, std::vector<ChosenFile>& files) {
    for (LibraryNode* node = group->child; node; node = node->next) {
        auto* file = static_cast<FileNode*>(node);
        if (!taggedOnly || file->tagged) files.push_back({group, file});
    }
}

}  // namespace

std::vector<ChosenFile> chosenFiles(const Window& window, bool& alone) {
    alone = false;
    std::vector<ChosenFile> files;
    GroupNode* current = library.groupAt(directorySelection);
    if (!current) return files;
    if (window.focus == DIRECTORY_LIST) {
        // The callback returns false for each group, so that the walk goes on and tagged files are
        // gathered from the whole library.
        library.forEachGroup([&](GroupNode* group, int) {
            addFiles(group, true, files);
            return false;
        });
        // This must wait until the walk is over: one tagged file in any group keeps the untagged
        // files of the current group out.
        if (files.empty()) addFiles(current, false, files);
    } else if (anyTagged(current)) {
        addFiles(current, true, files);
    } else if (FileNode* file = library.fileAt(directorySelection, fileSelection)) {
        files.push_back({current, file});
        // Set only for the untagged current file; a single tagged file leaves alone false.
        alone = true;
    }
    return files;
}

void showFileMessage(const char* name, const char* text) {
    const std::string message = std::string(name) + "\n" + text;
    messageBox(40, 6, 0, message.c_str(), MB_OK);
}

}  // namespace transfer

// The setup test comes first, so a name that both tests would catch is called a setup's file. Null
// means only that these two tests found nothing against the name.
const char* noWaveByName(const char* name) {
    if (setupKind(name) != SETUP_NONE) return "A SETUP'S FILE, NOT A WAVE";
    if (typhoonKindOfName(name) == TYPHOON_FILTER_TABLE) return "A FILTER TABLE, NOT A WAVE";
    return nullptr;
}
