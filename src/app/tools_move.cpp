// Move Group/File and Move Tagged Groups/Files: a file goes to another
// group, a group's archive to another directory. A file is taken out of its
// archive into the scratch folder, added to the destination with its comment,
// checked there against a fresh listing, and only then deleted from where it
// was, so that a move cut short at any point leaves it whole in at least one
// of the two archives.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/program.h"
#include "app/tools.h"
#include "controls/ccfield.h"
#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/main_view.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

constexpr uint8_t LIST_TREE = 1;
constexpr uint8_t BUTTON_OK = 2;
constexpr uint8_t BUTTON_CANCEL = 3;

uint32_t crcTable(uint32_t index) {
    uint32_t c = index;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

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
    transfer::updateArchiveSize(library, from);
    transfer::updateArchiveSize(library, to);
}

enum class Moved { DONE, SKIPPED, FAILED };

// What one Move keeps from file to file.
struct MoveRun {
    transfer::ScratchFolder scratch;
};

Moved moveFile(MoveRun& run, GroupNode* from, FileNode* file, GroupNode* to) {
    const std::string name = file->name;
    if (from == to) return Moved::SKIPPED;
    char fromArchive[dos::PATH_SIZE] = "", toArchive[dos::PATH_SIZE] = "", source[dos::PATH_SIZE];
    char extracted[16];
    if (!library.archivePath(fromArchive, from) || !library.archivePath(toArchive, to) ||
        !qualifiedPath(fromArchive, source, sizeof source)) {
        showMoveFailed(name.c_str(), "path too long");
        return Moved::FAILED;
    }
    if (fileNamed(to, name.c_str()) && !transfer::askOverwrite(name.c_str())) return Moved::SKIPPED;
    // The comment goes along whole: one that reaches the end of the listing's
    // line is read from the source first, before anything changes.
    std::string comment = file->comment.c_str();
    if (comment.size() >= FileNode::commentRoom()) {
        char why[160] = "";
        if (!readWholeComment(fromArchive, name.c_str(), comment, why, sizeof why)) {
            showMoveFailed(name.c_str(), ("its comment cannot be read whole, " + std::string(why)).c_str());
            return Moved::FAILED;
        }
        if (comment.find('\0') != std::string::npos) {
            showMoveFailed(name.c_str(), "its comment holds a NUL character");
            return Moved::FAILED;
        }
    }
    if (!run.scratch.open() || !run.scratch.path(name.c_str(), extracted, sizeof extracted)) {
        showMoveFailed(name.c_str(), "no scratch folder");
        return Moved::FAILED;
    }

    selectPointer(POINTER_BUSY);
    // Out of its archive, whole: the archiver checks its CRC on the way.
    int16_t status = -1;
    if (run.scratch.enter()) {
        const char* arguments[] = {source, "-e", name.c_str(), nullptr};
        status = runArchiver(false, "PKUNZIP.EXE", arguments);
    }
    run.scratch.leave();
    std::vector<uint8_t> bytes;
    std::string failure;
    if (status != 0) failure = "not taken out of " + std::string(from->name) + ", " + statusText(status);
    else if (!transfer::readWhole(extracted, bytes)) failure = "the copy cannot be read";

    // Into the destination, with its comment.
    bool added = false;
    if (failure.empty()) {
        const char* arguments[] = {toArchive, "-a", extracted, nullptr};
        status = runArchiver(false, "PKZIP.EXE", arguments);
        added = status == 0;
        if (!added) failure = "not added to " + std::string(to->name) + ", " + statusText(status);
    }
    dos::deleteFile(extracted);
    if (added) {
        if (!writeCommentInput(comment.c_str())) {
            failure = "its comment cannot be passed on";
        } else {
            const char* arguments[] = {toArchive, "-c", name.c_str(), nullptr};
            status = runArchiver(true, "PKZIP.EXE", arguments);
            if (status != 0) failure = "its comment not set in " + std::string(to->name) + ", " + statusText(status);
        }
    }
    // Whole in the destination, as a fresh listing has it.
    if (failure.empty()) {
        ListedEntry entry;
        const char* arguments[] = {toArchive, "-vcb", nullptr};
        status = runArchiver(false, "PKZIP.EXE", arguments);
        std::FILE* listing = status == 0 ? dos::openFile(startDirectoryFile("stdout.fil"), "r") : nullptr;
        const bool listed = listing && findListedEntry(listing, name.c_str(), entry);
        if (listing) std::fclose(listing);
        if (!listed) failure = "not in the listing of " + std::string(to->name);
        else if (entry.size != bytes.size() || entry.crc != crc32Of(bytes.data(), bytes.size()))
            failure = "the copy in " + std::string(to->name) + " is not whole";
    }
    // Only now out of the source.
    bool deleted = false;
    if (failure.empty()) {
        const char* arguments[] = {fromArchive, "-d", name.c_str(), nullptr};
        status = runArchiver(false, "PKZIP.EXE", arguments);
        deleted = status == 0;
        if (!deleted)
            failure = "it stays in " + std::string(from->name) + " as well, " + statusText(status);
    }
    selectPointer(POINTER_ARROW);

    if (deleted) {
        recordFileMove(from, file, to);
        return Moved::DONE;
    }
    if (added) {
        // The destination holds it now, whole or not: the catalogue says so,
        // and the source keeps its own.
        FileNode* copy = fileNamed(to, name.c_str());
        if (!copy) {
            copy = new (std::nothrow) FileNode(name.c_str(), file->sizeK);
            if (copy) library.addFile(to, copy);
        }
        if (copy) {
            copy->comment.assign(file->comment);
            if (!copy->tagged) to->tagged = 0;
        }
        transfer::updateArchiveSize(library, to);
    }
    showMoveFailed(name.c_str(), failure.c_str());
    return Moved::FAILED;
}

// "C:\LIB\DRUMS\NAME.ZIP" for a group's archive in a directory (none: the
// library root).
bool archiveIn(const DirectoryNode* directory, const char* name, char* out, std::size_t size) {
    out[0] = 0;
    return transfer::append(out, size, library.path) && library.appendDirectoryPath(out, size, directory) &&
           transfer::append(out, size, "\\") && transfer::append(out, size, name) &&
           transfer::append(out, size, ".ZIP");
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
    const bool onDisk = transfer::fileExists(target);
    if ((old || onDisk) && !transfer::askOverwrite((std::string(group->name) + ".ZIP").c_str())) return Moved::SKIPPED;

    // A group that was never imported into has no archive: only its node
    // moves.
    if (transfer::fileExists(from)) {
        char spare[dos::PATH_SIZE] = "";
        if (onDisk) {
            // The archive replaced is kept aside until the new one is in its
            // place.
            std::snprintf(spare, sizeof spare, "%.*s$$$", int(std::strlen(target) - 3), target);
            if (transfer::fileExists(spare)) dos::deleteFile(spare);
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

struct Tagged {
    GroupNode* group;
    FileNode* file;
};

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

uint32_t crc32Of(const uint8_t* bytes, std::size_t size) {
    static uint32_t table[256];
    static const bool filled = [] {
        for (uint32_t i = 0; i < 256; ++i) table[i] = crcTable(i);
        return true;
    }();
    (void)filled;
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool findListedEntry(std::FILE* listing, const char* name, ListedEntry& entry) {
    char line[LISTING_LINE_LENGTH + 2];
    std::size_t nameColumn = 0;
    bool header = false;
    while (std::fgets(line, sizeof line, listing)) {
        line[std::strcspn(line, "\r\n")] = 0;
        if (!header) {
            const char* at = std::strstr(line, "Name");
            if (at && std::strstr(line, "CRC-32")) {
                nameColumn = std::size_t(at - line);
                header = true;
            }
            continue;
        }
        if (std::strlen(line) <= nameColumn || line[nameColumn] == '-') continue;
        if (!dos::sameName(line + nameColumn, name)) continue;
        // Before the name: the length first, the CRC and the attributes last.
        std::vector<std::string> fields;
        for (std::size_t i = 0; i < nameColumn;) {
            while (i < nameColumn && line[i] == ' ') ++i;
            const std::size_t start = i;
            while (i < nameColumn && line[i] != ' ') ++i;
            if (i > start) fields.emplace_back(line + start, i - start);
        }
        if (fields.size() < 3) return false;
        char* end = nullptr;
        entry.size = std::strtoull(fields.front().c_str(), &end, 10);
        if (*end) return false;
        const std::string& crc = fields[fields.size() - 2];
        entry.crc = uint32_t(std::strtoul(crc.c_str(), &end, 16));
        return crc.size() == 8 && !*end;
    }
    return false;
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

void moveTaggedCommand(Window* window, uint16_t) {
    if (!window || library.directoryLineCount == 0) return;
    if (window->focus == DIRECTORY_LIST) {
        std::vector<GroupNode*> groups;
        library.forEachGroup([&](GroupNode* group, int) {
            if (group->tagged) groups.push_back(group);
            return false;
        });
        if (groups.empty()) {
            titledMessageBox("Move Tagged Groups", "No group is tagged !", ICON_EXCLAMATION, MB_OK);
            return;
        }
        const int16_t line = chooseDestination("Move Tagged Groups", "Move the tagged groups to :", false,
                                               directorySelection);
        if (!line) return;
        DirectoryNode* to = library.directoryAt(line);
        GroupNode* current = library.groupAt(directorySelection);
        for (GroupNode* group : groups) {
            if (group->parent == to) continue;
            if (moveGroup(group, to) == Moved::FAILED) break;
        }
        showTreeChange(*window, current);
        return;
    }
    std::vector<Tagged> files;
    library.forEachGroup([&](GroupNode* group, int) {
        for (LibraryNode* node = group->child; node; node = node->next)
            if (static_cast<FileNode*>(node)->tagged) files.push_back({group, static_cast<FileNode*>(node)});
        return false;
    });
    if (files.empty()) {
        titledMessageBox("Move Tagged Files", "No file is tagged !", ICON_EXCLAMATION, MB_OK);
        return;
    }
    const int16_t line = chooseDestination("Move Tagged Files", "Move the tagged files to :", true,
                                           directorySelection);
    if (!line) return;
    GroupNode* to = library.groupAt(line);
    GroupNode* current = library.groupAt(directorySelection);
    MoveRun run;
    {
        Window progress(28, 17, 24, 3, "Move Tagged Files", WF_FRAMED | WF_MODAL, 60);
        for (const Tagged& tagged : files) {
            // The destination's own tagged files stay where they are.
            if (tagged.group == to) continue;
            transfer::drawProgress(progress, "Moving", tagged.file->name);
            if (moveFile(run, tagged.group, tagged.file, to) == Moved::FAILED) break;
        }
    }
    showTreeChange(*window, current);
}
