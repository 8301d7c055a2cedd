// Move Group/File and Move Tagged Groups/Files: a file goes to another
// group, a group's archive to another directory. A file is taken out of its
// archive into the scratch folder, added to the destination with its comment,
// checked there against a fresh listing, and only then deleted from where it
// was, so that a move cut short at any point leaves it whole in at least one
// of the two archives.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/tools.h"
#include "archiver/zip_crc.h"
#include "controls/ccfield.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/main_view.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "screen/input.h"
#include "screen/text.h"
#include "transfer/transfer_dialogs.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

constexpr uint8_t LIST_TREE = 1;
constexpr uint8_t BUTTON_OK = 2;
constexpr uint8_t BUTTON_CANCEL = 3;

bool isGroupLine(int16_t line) { return library.groupAt(line) != nullptr; }
bool isDirectoryLine(int16_t line) { return line == 1 || library.directoryAt(line) != nullptr; }

// The destination dialog: the library's tree, the current line preselected;
// the line chosen, 0 when cancelled. wantGroup asks for a group's line,
// otherwise a directory's or Root.
int16_t chooseDestination(const char* title, const char* prompt, bool wantGroup, int16_t start) {
    int16_t current = start >= 1 && start <= library.directoryLineCount ? start : int16_t(1);
    int16_t count = library.directoryLineCount;
    Window dialog(24, 3, 32, 34, title, WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawString(uint8_t(dialog.column + 2), uint8_t(dialog.row), prompt, 0);
    showPointer();
    dialog.addListField(LIST_TREE, 2, 2, "Directory", 26, 27, library.directoryLines, &count, &current);
    dialog.addButton(BUTTON_OK, 4, 31, "  &Ok  ");
    dialog.addButton(BUTTON_CANCEL, 18, 31, "&Cancel");
    for (;;) {
        dialog.waitControl();
        const bool doubleClick = dialog.source == LIST_TREE && (dialog.mouseButtons & MOUSE_DOUBLE);
        if (dialog.source == BUTTON_CANCEL || dialog.source == 0) return 0;
        if (dialog.source != BUTTON_OK && !doubleClick) continue;
        if (wantGroup ? isGroupLine(current) : isDirectoryLine(current)) return current;
        titledMessageBox(title, wantGroup ? "Choose a group !" : "Choose a directory or Root !",
                         ICON_EXCLAMATION, MB_OK);
    }
}

void showMoveFailed(const char* name, const char* why) {
    const std::string text = std::string("MOVE FAILED : ") + name + "\n" + why;
    titledMessageBox("Move", text.c_str(), ICON_EXCLAMATION, MB_OK);
}

// The archiver's status and its word on it, for a message.
std::string statusText(int16_t status) {
    const char* reason = transfer::failureReason(status);
    return "status " + std::to_string(unsigned(uint16_t(status))) + (*reason ? ": " : "") + reason;
}

FileNode* fileNamed(GroupNode* group, const char* name) {
    for (LibraryNode* node = group->child; node; node = node->next)
        if (dos::sameName(node->name, name)) return static_cast<FileNode*>(node);
    return nullptr;
}

GroupNode* groupNamed(DirectoryNode* directory, const char* name) {
    for (LibraryNode* node = directory ? directory->child : library.firstNode; node; node = node->next)
        if (node->kind() == NODE_GROUP && dos::sameName(node->name, name)) return static_cast<GroupNode*>(node);
    return nullptr;
}

// The catalogue after a file went from one group to another: the node
// changes groups (a file it replaced leaves), tags and totals with it.
void recordFileMove(GroupNode* from, FileNode* file, GroupNode* to) {
    if (FileNode* old = fileNamed(to, file->name)) library.removeNode(to, old);
    library.unlinkNode(from, file);
    library.appendNode(to, file);
    // A group is marked tagged only while all of its files are.
    if (!file->tagged) to->tagged = 0;
    updateArchiveSize(library, from);
    updateArchiveSize(library, to);
}

// The catalogue after a move that stopped once the destination held the
// file, whole or not: the destination lists it, and the source keeps its
// own.
void recordCopy(const FileNode* file, GroupNode* to) {
    FileNode* copy = fileNamed(to, file->name);
    if (!copy) {
        copy = new (std::nothrow) FileNode(file->name, file->sizeK);
        if (copy) library.addFile(to, copy);
    }
    if (copy) {
        copy->comment.assign(file->comment);
        if (!copy->tagged) to->tagged = 0;
    }
    updateArchiveSize(library, to);
}

enum class Moved { DONE, SKIPPED, FAILED };

// What one Move keeps from file to file.
struct MoveRun {
    dos::ScratchFolder scratch;
};

// One file on its way from one group's archive to another's. Each step
// runs only when the ones before it went well, and says why it did not in
// failure.
struct FileMove {
    FileMove(GroupNode* from, FileNode* file, GroupNode* to)
        : from(from), file(file), to(to), name(file->name), source(library, from), target(library, to) {}

    GroupNode* from;
    FileNode* file;
    GroupNode* to;
    const std::string name;
    const GroupArchive source;
    const GroupArchive target;
    std::string comment;
    // The copy as it came out of the source, to check the destination's by.
    std::vector<uint8_t> bytes;
    bool added = false;
    std::string failure;

    bool fail(const std::string& why) {
        failure = why;
        return false;
    }

    // The comment goes along whole: one that reaches the end of the
    // listing's line is read from the source first, before anything
    // changes.
    bool readComment() {
        comment = file->comment.c_str();
        if (comment.size() < FileNode::commentRoom()) return true;
        char why[160] = "";
        if (!source.readWholeComment(name.c_str(), comment, why, sizeof why))
            return fail("its comment cannot be read whole, " + std::string(why));
        if (comment.find('\0') != std::string::npos) return fail("its comment holds a NUL character");
        return true;
    }

    // Out of its archive into the scratch folder, whole: the archiver
    // checks its CRC on the way.
    bool takeOut(dos::ScratchFolder& scratch, const char* extracted) {
        const int16_t status = scratch.enter() ? source.extract(name.c_str()) : int16_t(-1);
        scratch.leave();
        if (status != 0) return fail("not taken out of " + std::string(from->name) + ", " + statusText(status));
        if (dos::readWholeFile(extracted, bytes) != 0) return fail("the copy cannot be read");
        return true;
    }

    bool addCopy(const char* extracted) {
        const int16_t status = target.add(extracted);
        added = status == 0;
        if (!added) return fail("not added to " + std::string(to->name) + ", " + statusText(status));
        return true;
    }

    bool setComment() {
        const int16_t status = target.setComment(name.c_str(), comment.c_str());
        if (status == ARCHIVE_NO_INPUT) return fail("its comment cannot be passed on");
        if (status != 0) return fail("its comment not set in " + std::string(to->name) + ", " + statusText(status));
        return true;
    }

    // Whole in the destination, as a fresh listing has it.
    bool copyIsWhole() {
        ListedEntry entry;
        if (!target.findEntry(name.c_str(), entry)) return fail("not in the listing of " + std::string(to->name));
        if (entry.size != bytes.size() || entry.crc != archiver::crc32(0, bytes.data(), bytes.size()))
            return fail("the copy in " + std::string(to->name) + " is not whole");
        return true;
    }

    // Only now out of the source.
    bool removeOriginal() {
        const int16_t status = source.remove(name.c_str());
        if (status != 0)
            return fail("it stays in " + std::string(from->name) + " as well, " + statusText(status));
        return true;
    }
};

Moved moveFile(MoveRun& run, GroupNode* from, FileNode* file, GroupNode* to) {
    if (from == to) return Moved::SKIPPED;
    FileMove move(from, file, to);
    const char* name = move.name.c_str();
    if (!move.source.locatedFromAnyDrive() || !move.target.located()) {
        showMoveFailed(name, "path too long");
        return Moved::FAILED;
    }
    if (fileNamed(to, name) && !transfer::askOverwrite(name)) return Moved::SKIPPED;
    if (!move.readComment()) {
        showMoveFailed(name, move.failure.c_str());
        return Moved::FAILED;
    }
    char extracted[16];
    if (!run.scratch.open() || !run.scratch.path(name, extracted, sizeof extracted)) {
        showMoveFailed(name, "no scratch folder");
        return Moved::FAILED;
    }

    selectPointer(POINTER_BUSY);
    bool moved = move.takeOut(run.scratch, extracted) && move.addCopy(extracted);
    dos::deleteFile(extracted);
    moved = moved && move.setComment() && move.copyIsWhole() && move.removeOriginal();
    selectPointer(POINTER_ARROW);

    if (moved) {
        recordFileMove(from, file, to);
        return Moved::DONE;
    }
    if (move.added) recordCopy(file, to);
    showMoveFailed(name, move.failure.c_str());
    return Moved::FAILED;
}

// "C:\LIB\DRUMS\NAME.ZIP" for a group's archive in a directory (none: the
// library root).
bool archiveIn(const DirectoryNode* directory, const char* name, char* out, std::size_t size) {
    out[0] = 0;
    return library.pathIn(out, size, directory, (std::string(name) + ".ZIP").c_str());
}

Moved moveGroup(GroupNode* group, DirectoryNode* to) {
    if (group->parent == to) return Moved::SKIPPED;
    char from[dos::PATH_SIZE], target[dos::PATH_SIZE];
    if (!archiveIn(group->parent, group->name, from, sizeof from) ||
        !archiveIn(to, group->name, target, sizeof target)) {
        showMoveFailed(group->name, "path too long");
        return Moved::FAILED;
    }
    GroupNode* old = groupNamed(to, group->name);
    const bool onDisk = dos::fileExists(target);
    if ((old || onDisk) && !transfer::askOverwrite((std::string(group->name) + ".ZIP").c_str())) return Moved::SKIPPED;

    // A group that was never imported into has no archive: only its node
    // moves.
    if (dos::fileExists(from)) {
        char spare[dos::PATH_SIZE] = "";
        if (onDisk) {
            // The archive replaced is kept aside until the new one is in its
            // place.
            std::snprintf(spare, sizeof spare, "%.*s$$$", int(std::strlen(target) - 3), target);
            if (dos::fileExists(spare)) dos::deleteFile(spare);
            if (!dos::renameFile(target, spare)) {
                showMoveFailed(group->name, dos::lastError());
                return Moved::FAILED;
            }
        }
        if (!dos::renameFile(from, target)) {
            const std::string why = dos::lastError();
            if (spare[0]) dos::renameFile(spare, target);
            showMoveFailed(group->name, why.c_str());
            return Moved::FAILED;
        }
        if (spare[0]) dos::deleteFile(spare);
    }
    if (old) library.removeNode(to, old);
    library.unlinkNode(group->parent, group);
    group->parent = to;
    library.appendNode(to, group);
    return Moved::DONE;
}

// The line of a node in the directory list as it is now, 0 when none.
int16_t lineOfNode(const LibraryNode* node) {
    for (int16_t line = 2; line <= library.directoryLineCount; ++line)
        if (library.groupAt(line) == node || library.directoryAt(line) == node) return line;
    return 0;
}

}  // namespace

void showTreeChange(Window& window, const LibraryNode* select) {
    library.buildDirectoryList();
    const int16_t line = select ? lineOfNode(select) : int16_t(0);
    if (line) directorySelection = line;
    if (directorySelection > library.directoryLineCount)
        directorySelection = library.directoryLineCount > 0 ? library.directoryLineCount : int16_t(1);
    redrawList(window, DIRECTORY_LIST);
    refreshFileList(window, directorySelection);
    shownSelection = directorySelection;
    if (fileSelection > library.fileLineCount)
        fileSelection = library.fileLineCount > 0 ? library.fileLineCount : int16_t(1);
    redrawList(window, FILE_LIST);
    library.drawTotals(window);
}

void moveCommand(Window* window, uint16_t) {
    if (!window || library.directoryLineCount == 0) return;
    if (window->focus == DIRECTORY_LIST) {
        GroupNode* group = library.groupAt(directorySelection);
        if (!group) return;
        const std::string prompt = std::string("Move ") + group->name + " to :";
        const int16_t line = chooseDestination("Move Group", prompt.c_str(), false, directorySelection);
        if (!line) return;
        if (moveGroup(group, library.directoryAt(line)) == Moved::DONE) showTreeChange(*window, group);
        return;
    }
    GroupNode* group = library.groupAt(directorySelection);
    FileNode* file = library.fileAt(directorySelection, fileSelection);
    if (!group || !file) return;
    const std::string prompt = std::string("Move ") + file->name + " to :";
    const int16_t line = chooseDestination("Move File", prompt.c_str(), true, directorySelection);
    if (!line) return;
    GroupNode* to = library.groupAt(line);
    if (to == group) return;
    MoveRun run;
    moveFile(run, group, file, to);
    showTreeChange(*window, group);
}

namespace {

// The destination of the tagged groups or files; when none is tagged that
// is said, and 0 given as for a cancelled dialog.
int16_t chooseForTagged(bool anyTagged, const char* title, const char* noneTagged, const char* prompt,
                        bool wantGroup) {
    if (!anyTagged) {
        titledMessageBox(title, noneTagged, ICON_EXCLAMATION, MB_OK);
        return 0;
    }
    return chooseDestination(title, prompt, wantGroup, directorySelection);
}

void moveTaggedGroups(Window& window) {
    std::vector<GroupNode*> groups;
    library.forEachGroup([&](GroupNode* group, int) {
        if (group->tagged) groups.push_back(group);
        return false;
    });
    const int16_t line = chooseForTagged(!groups.empty(), "Move Tagged Groups", "No group is tagged !",
                                         "Move the tagged groups to :", false);
    if (!line) return;
    DirectoryNode* to = library.directoryAt(line);
    GroupNode* current = library.groupAt(directorySelection);
    for (GroupNode* group : groups) {
        if (group->parent == to) continue;
        if (moveGroup(group, to) == Moved::FAILED) break;
    }
    showTreeChange(window, current);
}

void moveTaggedFiles(Window& window) {
    const std::vector<GroupFile> files = library.taggedFiles();
    const int16_t line = chooseForTagged(!files.empty(), "Move Tagged Files", "No file is tagged !",
                                         "Move the tagged files to :", true);
    if (!line) return;
    GroupNode* to = library.groupAt(line);
    GroupNode* current = library.groupAt(directorySelection);
    MoveRun run;
    {
        Window progress(28, 17, 24, 3, "Move Tagged Files", WF_FRAMED | WF_MODAL, 60);
        for (const GroupFile& tagged : files) {
            // The destination's own tagged files stay where they are.
            if (tagged.group == to) continue;
            transfer::drawProgress(progress, "Moving", tagged.file->name);
            if (moveFile(run, tagged.group, tagged.file, to) == Moved::FAILED) break;
        }
    }
    showTreeChange(window, current);
}

}  // namespace

void moveTaggedCommand(Window* window, uint16_t) {
    if (!window || library.directoryLineCount == 0) return;
    if (window->focus == DIRECTORY_LIST)
        moveTaggedGroups(*window);
    else
        moveTaggedFiles(*window);
}
