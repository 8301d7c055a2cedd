#include "library/main_view.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/ccfield.h"
#include "dos/dos_scratch.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "library/typhoon_group.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"

namespace {

// The own names of a group's Typhoon voices, performances and setups, read
// from their files (one archiver run for each kind) the first time the
// group's list shows them; a file that could not be read, or holds no
// name, is not asked again.
void readTyphoonNames(GroupNode* group) {
    std::vector<FileNode*> files;
    std::vector<std::string> names;
    for (LibraryNode* node = group ? group->child : nullptr; node; node = node->next) {
        auto* file = static_cast<FileNode*>(node);
        if (file->typhoonNameRead || !refersToOthers(typhoonKindOfName(file->name))) continue;
        files.push_back(file);
        names.emplace_back(file->name);
    }
    if (files.empty()) return;
    selectPointer(POINTER_BUSY);
    const GroupArchive archive(library, group);
    dos::ScratchFolder scratch(dos::ScratchUse::Preview);
    std::vector<TyphoonItem> items;
    std::vector<std::vector<uint8_t>> contents;
    if (archive.locatedFromAnyDrive()) readTyphoonGroup(archive, scratch, names, items, &contents);
    scratch.close();
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i]->typhoonNameRead = 1;
        TyphoonObject object;
        if (i < contents.size() && readTyphoonObject(contents[i].data(), contents[i].size(), object) !=
                                       TYPHOON_OBJECT_NOT_FORM && object.hasName)
            files[i]->typhoonName.assign(object.name.c_str());
    }
    library.fileTextChanged();
    selectPointer(POINTER_ARROW);
}

}  // namespace

void refreshFileList(Window& window, int16_t line) {
    readTyphoonNames(library.groupAt(line));
    library.buildFileList(line);
    // The strip runs from above the file list to the interior's right edge:
    // all of it is cleared, and a comment longer than it is cut there
    // rather than drawn over the frame.
    const int stripColumns = window.width / 8 - COMMENT_STRIP_COLUMN;
    if (stripColumns <= 0) return;
    hidePointer();
    fillRect(int16_t(window.x + 8 * COMMENT_STRIP_COLUMN), window.y, int16_t(8 * stripColumns), 11, 11);
    if (const GroupNode* group = library.groupAt(line))
        drawStringN(uint8_t(window.column + COMMENT_STRIP_COLUMN), window.row, group->comment,
                    uint8_t(stripColumns > 255 ? 255 : stripColumns), 0, 0);
    showPointer();
}

void refreshList(Window& window, uint8_t slot, bool redrawRows) {
    // The cast is unchecked: slot must hold a list; null is skipped.
    if (auto* list = static_cast<ListField*>(window.controlAt(slot))) list->refresh(redrawRows);
}

void redrawList(Window& window, uint8_t slot) {
    if (auto* list = static_cast<ListField*>(window.controlAt(slot))) list->followCount();
}

namespace {

// The names from the root down to directory, each after a '\\'; false when
// they do not fit.
bool appendNames(char* out, std::size_t size, const DirectoryNode* directory) {
    if (!directory) return true;
    if (!appendNames(out, size, directory->parent)) return false;
    const std::size_t used = std::strlen(out);
    const int n = std::snprintf(out + used, size - used, "\\%s", directory->name);
    return n > 0 && std::size_t(n) < size - used;
}

// The place of a directory-list line, "" for Root and for a line that shows
// no node (or whose names do not fit).
void placeOf(int line, char* out, std::size_t size) {
    out[0] = '\0';
    if (const GroupNode* group = library.groupAt(line)) {
        if (!appendNames(out, size, group->parent)) { out[0] = '\0'; return; }
        const std::size_t used = std::strlen(out);
        const int n = std::snprintf(out + used, size - used, "\\%s*", group->name);
        if (n <= 0 || std::size_t(n) >= size - used) out[0] = '\0';
    } else if (const DirectoryNode* directory = library.directoryAt(line)) {
        if (!appendNames(out, size, directory)) out[0] = '\0';
    }
}

}  // namespace

ListPlace currentPlace() {
    ListPlace place;
    placeOf(directorySelection, place.node, sizeof place.node);
    if (const FileNode* file = library.fileAt(directorySelection, fileSelection))
        std::snprintf(place.file, sizeof place.file, "%s", file->name);
    return place;
}

void selectPlace(const ListPlace& place) {
    char wanted[sizeof place.node];
    std::snprintf(wanted, sizeof wanted, "%s", place.node);
    int found = 1;
    // The node itself, then each directory above it, up to Root.
    while (wanted[0] != '\0' && found == 1) {
        char shown[sizeof wanted];
        for (int line = 2; line <= library.directoryLineCount; ++line) {
            placeOf(line, shown, sizeof shown);
            if (std::strcmp(shown, wanted) == 0) {
                found = line;
                break;
            }
        }
        if (found == 1) *std::strrchr(wanted, '\\') = '\0';
    }
    directorySelection = int16_t(found);
    fileSelection = 1;
    const GroupNode* group = library.groupAt(found);
    if (!group || place.file[0] == '\0') return;
    // Counted as the file list's lines are, in the group's order.
    int fileLine = 1;
    for (const LibraryNode* node = group->child; node; node = node->next, ++fileLine) {
        if (node->kind() == NODE_FILE && std::strcmp(node->name, place.file) == 0) {
            fileSelection = int16_t(fileLine);
            break;
        }
    }
}
