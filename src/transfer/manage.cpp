// Adding and deleting directories, groups and files: the disk and the
// catalogue change together, without a new catalogue run.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "controls/control.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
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
    path[0] = 0;
    return lib.pathIn(path, PATH_SIZE, parent, (std::string(name) + extension).c_str());
}

void upperCase(char* name) {
    for (; *name; ++name) *name = char(std::toupper(uint8_t(*name)));
}

LibraryNode* firstChild(const Library& lib, const DirectoryNode* parent) {
    return parent ? parent->child : lib.firstNode;
}

// True when the directory holds any entry at all on the disk.
bool holdsEntries(const char* directory) {
    char pattern[PATH_SIZE];
    std::snprintf(pattern, sizeof pattern, "%s", directory);
    if (!append(pattern, sizeof pattern, "\\*.*")) return false;
    dos::FindData found;
    const bool any = dos::findFirst(
        pattern, dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, found);
    dos::findClose(found);
    return any;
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
    library.drawTotals(window);
}

// The file lines changed: the list, with its selection kept on a line that
// is there, and the totals.
void afterFilesChange(Window& window) {
    refreshFileList(window, directorySelection);
    if (fileSelection > library.fileLineCount)
        fileSelection = library.fileLineCount > 0 ? library.fileLineCount : int16_t(1);
    redrawList(window, FILE_LIST);
    library.drawTotals(window);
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
        window.waitControl();
        if (window.source == 2) return true;
        if (window.source == 3 || window.source == 0) return false;
    }
}

// Typed names take no blanks, as DOS's own commands do not, though a disk
// may hold names with blanks inside.
bool acceptDirectoryName(char* name) {
    upperCase(name);
    return dos::isShortName(name) && !std::strchr(name, ' ');
}

bool acceptGroupName(char* name) {
    upperCase(name);
    return dos::isShortName(name) && !std::strchr(name, '.') && !std::strchr(name, ' ');
}

bool acceptFileName(char* name) {
    upperCase(name);
    const char* dot = std::strchr(name, '.');
    return dos::isShortName(name) && !(dot && std::strchr(dot, ' '));
}

bool nameTaken(const Library& lib, const DirectoryNode* parent, const char* name, bool group) {
    const uint16_t kind = group ? NODE_GROUP : NODE_DIRECTORY;
    for (LibraryNode* node = firstChild(lib, parent); node; node = node->next)
        if (node->kind() == kind && dos::sameName(node->name, name)) return true;
    char path[PATH_SIZE];
    if (!childPath(lib, parent, name, group ? ".ZIP" : "", path)) return false;
    std::string shown;
    return dos::entryName(path, shown);
}

bool createDirectory(Library& lib, DirectoryNode* parent, const char* name) {
    char path[PATH_SIZE];
    if (nameTaken(lib, parent, name, false) || !childPath(lib, parent, name, "", path) ||
        !dos::makeDirectory(path))
        return false;
    auto* node = new (std::nothrow) DirectoryNode(name, parent);
    if (!node) return false;
    lib.addNode(parent, node);
    return true;
}

bool createGroup(Library& lib, DirectoryNode* parent, const char* name) {
    // Two groups of one name would share one archive: one that is in the
    // catalogue or on the disk already is not added again.
    char path[PATH_SIZE];
    if (nameTaken(lib, parent, name, true) || !childPath(lib, parent, name, ".ZIP", path))
        return false;
    auto* node = new (std::nothrow) GroupNode(name, parent, 1);
    if (!node) return false;
    lib.addNode(parent, node);
    return true;
}

bool removeDirectory(Library& lib, DirectoryNode* directory) {
    char path[PATH_SIZE];
    if (!directory || !directoryPath(lib, directory, path)) return false;
    if (!dos::removeDirectory(path)) {
        // The catalogue shows only directories and groups: what else is in
        // the directory is news to the user.
        titledMessageBox("Delete Directory",
                         holdsEntries(path) ? "Directory holds other files !"
                                            : "Directory cannot be removed !",
                         ICON_EXCLAMATION, MB_OK);
        return false;
    }
    lib.removeNode(directory->parent, directory);
    return true;
}

bool removeGroup(Library& lib, GroupNode* group) {
    char path[PATH_SIZE] = "";
    if (!group || !lib.archivePath(path, PATH_SIZE, group) || !append(path, PATH_SIZE, ".ZIP"))
        return false;
    // A group that was never imported into has no archive: it only leaves
    // the tree.
    if (dos::fileExists(path) && !dos::deleteFile(path)) {
        titledMessageBox("Delete Group", "The group's archive cannot be deleted !",
                         ICON_EXCLAMATION, MB_OK);
        return false;
    }
    lib.removeNode(group->parent, group);
    return true;
}

bool removeFile(Library& lib, GroupNode* group, FileNode* file) {
    const GroupArchive archive(lib, group);
    if (!group || !file || !archive.located()) return false;
    selectPointer(POINTER_BUSY);
    const int16_t status = archive.remove(file->name);
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        showTransferFailed(status);
        return false;
    }
    lib.removeNode(group, file);
    updateArchiveSize(lib, group);
    return true;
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
    if (nameTaken(library, parent, name, choice == 2)) {
        titledMessageBox(title, choice == 1 ? "Directory already exists !" : "Group already exists !",
                         ICON_EXCLAMATION, MB_OK);
        return;
    }
    const bool added = choice == 1 ? createDirectory(library, parent, name)
                                   : createGroup(library, parent, name);
    if (added) afterTreeChange(window);
    else
        titledMessageBox(title, choice == 1 ? "Directory cannot be made !" : "Group cannot be added !",
                         ICON_EXCLAMATION, MB_OK);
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
    if (removeFile(library, group, file)) afterFilesChange(window);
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
    afterFilesChange(window);
}
