// Adding and deleting directories, groups and files: the disk and the
// catalogue change together, without a new catalogue run.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "controls/control.h"
#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/program_state.h"
#include "platform/dos.h"
#include "screen/input.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

constexpr std::size_t PATH_SIZE = dos::PATH_SIZE;

// The library's path and the directory chain down to directory (none: the
// library's root).
bool directoryPath(const Library& lib, const DirectoryNode* directory, char* path) {
    path[0] = 0;
    return append(path, PATH_SIZE, lib.path) &&
           (!directory || lib.appendDirectoryPath(path, PATH_SIZE, directory));
}

bool childPath(const Library& lib, const DirectoryNode* parent, const char* name,
               const char* extension, char* path) {
    return directoryPath(lib, parent, path) && append(path, PATH_SIZE, "\\") &&
           append(path, PATH_SIZE, name) && append(path, PATH_SIZE, extension);
}

void upperCase(char* name) {
    for (; *name; ++name) *name = char(std::toupper(uint8_t(*name)));
}

LibraryNode* firstChild(const Library& lib, const DirectoryNode* parent) {
    return parent ? parent->child : lib.firstNode;
}

// The directory lines changed: the list, and the file list, which may now
// belong to another line.
void afterTreeChange(Window& window) {
    library.buildDirectoryList();
    if (directorySelection > library.directoryLineCount)
        directorySelection = library.directoryLineCount > 0 ? library.directoryLineCount : int16_t(1);
    redrawList(window, DIRECTORY_LIST);
    refreshFileList(window, directorySelection);
    if (Control* files = window.controlAt(FILE_LIST)) files->draw();
}

bool confirmDelete(const char* title, const char* name) {
    char text[64];
    std::snprintf(text, sizeof text, "Delete %s. Are You Sure ?", name);
    return titledMessageBox(title, text, ICON_EXCLAMATION, MB_YESNO) == 1;
}

}  // namespace

bool askName(const char* title, char* name) {
    name[0] = 0;
    Window window(31, 17, 18, 6, title, WF_FRAMED | WF_MODAL, 60);
    window.addEditField(1, 1, 2, "^Name", 12, name, 12, 0, nullptr, nullptr, 0);
    window.addButton(2, 1, 5, "  &Ok  ");
    window.addButton(3, 11, 5, "&Cancel");
    for (;;) {
        if (window.waitEvent() != EV_CONTROL) continue;
        pauseAfterControl();
        if (window.source == 2) return true;
        if (window.source == 3 || window.source == 0) return false;
    }
}

bool acceptDirectoryName(char* name) {
    upperCase(name);
    return dos::isShortName(name);
}

bool acceptGroupName(char* name) {
    upperCase(name);
    return dos::isShortName(name) && !std::strchr(name, '.');
}

bool createDirectory(Library& lib, DirectoryNode* parent, const char* name) {
    char path[PATH_SIZE];
    if (!childPath(lib, parent, name, "", path) || !dos::makeDirectory(path)) return false;
    auto* node = new (std::nothrow) DirectoryNode(name, parent);
    if (!node) return false;
    lib.appendNode(parent, node);
    return true;
}

bool createGroup(Library& lib, DirectoryNode* parent, const char* name) {
    // Two groups of one name would share one archive: one that is in the
    // catalogue or on the disk already is not added again.
    for (LibraryNode* node = firstChild(lib, parent); node; node = node->next)
        if (node->kind() == NODE_GROUP && dos::sameName(node->name, name)) return false;
    char path[PATH_SIZE];
    if (!childPath(lib, parent, name, ".ZIP", path)) return false;
    if (fileExists(path)) return false;
    auto* node = new (std::nothrow) GroupNode(name, parent, 1);
    if (!node) return false;
    lib.appendNode(parent, node);
    return true;
}

bool removeDirectory(Library& lib, DirectoryNode* directory) {
    char path[PATH_SIZE];
    if (!directory || !directoryPath(lib, directory, path) || !dos::removeDirectory(path))
        return false;
    lib.unlinkNode(directory->parent, directory);
    lib.releaseNode(directory);
    return true;
}

bool removeGroup(Library& lib, GroupNode* group) {
    char path[PATH_SIZE] = "";
    if (!group || !lib.archivePath(path, PATH_SIZE, group) || !append(path, PATH_SIZE, ".zip") ||
        !dos::deleteFile(path))
        return false;
    lib.unlinkNode(group->parent, group);
    lib.releaseNode(group);
    return true;
}

bool removeFile(Library& lib, GroupNode* group, FileNode* file) {
    char archive[LIBRARY_PATH_SIZE] = "";
    if (!group || !file || !lib.archivePath(archive, group)) return false;
    const char* arguments[] = {archive, "-d", file->name, nullptr};
    selectPointer(POINTER_BUSY);
    const int16_t status = runArchiver(false, "PKZIP.EXE", arguments);
    selectPointer(POINTER_ARROW);
    if (status != 0) return false;
    lib.unlinkNode(group, file);
    lib.releaseNode(file);
    return true;
}

void addCommand(Window* window, uint16_t code) {
    if (window) addCommand(*window, code);
}

void addCommand(Window& window, uint16_t) {
    if (window.focus != DIRECTORY_LIST) return;
    // Without a catalogue there is no library to add to.
    if (library.directoryLineCount == 0 || library.path[0] == 0) return;
    DirectoryNode* parent = library.directoryAt(directorySelection);
    if (!parent && directorySelection != 1) return;
    const uint8_t choice = choiceBox("VOKA", "Add Directory or Group ?", ICON_NONE, "&Directory",
                                     "&Group", nullptr, nullptr);
    if (choice != 1 && choice != 2) return;
    const char* title = choice == 1 ? "Add Directory" : "Add Group";
    char name[NAME_BUFFER_SIZE];
    if (!askName(title, name)) return;
    // The name goes into paths and archiver arguments as it stands.
    if (!(choice == 1 ? acceptDirectoryName(name) : acceptGroupName(name))) {
        titledMessageBox(title, "Not a valid name !", ICON_EXCLAMATION, MB_OK);
        return;
    }
    const bool added = choice == 1 ? createDirectory(library, parent, name)
                                   : createGroup(library, parent, name);
    if (added) afterTreeChange(window);
}

void deleteCurrentCommand(Window* window, uint16_t code) {
    if (window) deleteCurrentCommand(*window, code);
}

void deleteCurrentCommand(Window& window, uint16_t) {
    if (window.focus == DIRECTORY_LIST) {
        if (directorySelection <= 1) return;
        if (DirectoryNode* directory = library.directoryAt(directorySelection)) {
            if (directory->child) {
                titledMessageBox("Delete Directory", "Directory is not empty !", ICON_EXCLAMATION,
                                 MB_OK);
                return;
            }
            if (removeDirectory(library, directory)) afterTreeChange(window);
        } else if (GroupNode* group = library.groupAt(directorySelection)) {
            if (!confirmDelete("Delete Group", group->name)) return;
            if (removeGroup(library, group)) afterTreeChange(window);
        }
        return;
    }
    GroupNode* group = library.groupAt(directorySelection);
    FileNode* file = library.fileAt(directorySelection, fileSelection);
    if (!group || !file) return;
    if (!confirmDelete("Delete File", file->name)) return;
    if (removeFile(library, group, file)) {
        refreshFileList(window, directorySelection);
        redrawList(window, FILE_LIST);
    }
}

void deleteTaggedCommand(Window* window, uint16_t code) {
    if (window) deleteTaggedCommand(*window, code);
}

void deleteTaggedCommand(Window& window, uint16_t) {
    if (titledMessageBox("Delete Tagged Files", "Delete all tagged files. Are You Sure ?",
                         ICON_EXCLAMATION, MB_YESNO) == 1) {
        // Only files go: the walk over the directories and groups is not
        // disturbed.
        library.forEachGroup([](GroupNode* group, int) {
            for (LibraryNode* node = group->child; node;) {
                LibraryNode* next = node->next;
                auto* file = static_cast<FileNode*>(node);
                if (file->tagged && !removeFile(library, group, file)) return true;
                node = next;
            }
            return false;
        });
    }
    refreshFileList(window, directorySelection);
    redrawList(window, FILE_LIST);
}
