// Rename: a file in its group's archive (the archiver renames the entry in
// place, its data and comment untouched), a group's archive, a directory.
// A wave keeps its number, and a setup of its group whose table names it
// in its slot is changed to name it so again; a setup's file takes the
// setup's other files with it. The names typed follow the
// rules of Add; a name that is taken is asked about for a file (it replaces
// the other one) and refused for a group or a directory.

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/tools.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/main_view.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "screen/input.h"
#include "screen/text.h"
#include "setup/setup.h"
#include "transfer/transfer.h"
#include "transfer/transfer_dialogs.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

constexpr uint8_t FIELD_NAME = 1;
constexpr uint8_t BUTTON_OK = 2;
constexpr uint8_t BUTTON_CANCEL = 3;

// The dialog's geometry: labels from client column 1, values (and the field's text) from 14.
constexpr uint8_t DIALOG_WIDTH = 38;
constexpr uint8_t VALUE_COLUMN = 14;
constexpr std::size_t PLACE_WIDTH = DIALOG_WIDTH - VALUE_COLUMN - 1;

// What the dialog shows and edits.
struct RenameRequest {
    const char* title;      // "Rename File"
    const char* kind;       // "File", "Group", "Directory"
    const char* oldName;
    const char* place;      // where it is: a group's or directory's path, "Root"
    const char* fixedTail;  // shown after the field and not edited (a wave's ".W03"), or null
};

// The new name, edited in place in name (NAME_BUFFER_SIZE bytes, holding the
// old one at first; at most room characters). true on Ok.
bool askNewName(const RenameRequest& request, char* name, uint16_t room) {
    Window dialog(21, 16, DIALOG_WIDTH, 8, request.title, WF_FRAMED | WF_MODAL, 60);
    char label[16];
    hidePointer();
    std::snprintf(label, sizeof label, "%-10s:", request.kind);
    drawString(uint8_t(dialog.column + 1), uint8_t(dialog.row + 1), label, 0);
    drawString(uint8_t(dialog.column + VALUE_COLUMN), uint8_t(dialog.row + 1), request.oldName, 10);
    drawString(uint8_t(dialog.column + 1), uint8_t(dialog.row + 2), "In        :", 0);
    drawString(uint8_t(dialog.column + VALUE_COLUMN), uint8_t(dialog.row + 2), request.place, 10);
    if (request.fixedTail)
        drawString(uint8_t(dialog.column + VALUE_COLUMN + room + 2), uint8_t(dialog.row + 4), request.fixedTail, 0);
    showPointer();
    dialog.addEditField(FIELD_NAME, VALUE_COLUMN, 4, "New Name  : ", uint8_t(room), name, room, 0, nullptr,
                        nullptr, 0);
    dialog.addButton(BUTTON_OK, 6, 6, "  &Ok  ");
    dialog.addButton(BUTTON_CANCEL, 24, 6, "&Cancel");
    for (;;) {
        dialog.waitControl();
        if (dialog.source == BUTTON_OK) return true;
        if (dialog.source == BUTTON_CANCEL || dialog.source == 0) return false;
    }
}

void refused(const char* title, const char* text) { titledMessageBox(title, text, ICON_EXCLAMATION, MB_OK); }

void failed(const char* title, const char* text) {
    const std::string message = std::string(text) + "\n" + dos::lastError();
    titledMessageBox(title, message.c_str(), ICON_EXCLAMATION, MB_OK);
}

FileNode* otherFileNamed(GroupNode* group, const FileNode* self, const char* name) {
    for (LibraryNode* node = group->child; node; node = node->next)
        if (node != self && dos::sameName(node->name, name)) return static_cast<FileNode*>(node);
    return nullptr;
}

void placeOf(const DirectoryNode* directory, const GroupNode* group, char* out) {
    libraryPlace(directory, group, out, PLACE_WIDTH);
    if (!out[0]) std::snprintf(out, PLACE_WIDTH + 1, "Root");
}

// A setup of the group whose table names the wave being renamed, and the
// entry that names it.
struct NamingSetup {
    const FileNode* file;
    SetupFile table;
    int entry;
};

// The setups (.S01) of the group whose table takes the wave for one of its
// entries, as the setup view and Export take it: its slot's entry of its
// name, or, when the group lacks that entry's own file, an entry of its
// name under another number. false, said, when one of them would then name
// two slots alike. A setup that cannot be read is told of in unread.
bool setupsNaming(const GroupNode* group, const GroupArchive& archive, const FileNode* wave, const std::string& newBase,
                  dos::ScratchFolder& scratch, std::vector<NamingSetup>& naming, std::vector<std::string>& unread) {
    const std::vector<std::string> names = group->fileNames();
    for (const LibraryNode* node = group->child; node; node = node->next) {
        if (setupKind(node->name) != SETUP_TABLE) continue;
        const auto* file = static_cast<const FileNode*>(node);
        std::vector<uint8_t> bytes;
        NamingSetup setup{file, {}, -1};
        const int16_t status = archive.takeOut(scratch, file->name, bytes);
        if (status != 0) {
            unread.push_back(std::string(file->name) + " not read, status " + std::to_string(unsigned(uint16_t(status))));
            continue;
        }
        if (SetupProblem problem = setup.table.read(bytes.data(), bytes.size()); problem != SETUP_READ) {
            unread.push_back(std::string(file->name) + " not read: " + setupProblemText(problem));
            continue;
        }
        const std::array<EntryWave, SETUP_SLOTS> waves = entryWaves(setup.table, names);
        for (int k = 0; k < SETUP_SLOTS && setup.entry < 0; ++k)
            if (dos::sameName(waves[std::size_t(k)].file.c_str(), wave->name)) setup.entry = k;
        if (setup.entry < 0) continue;
        for (int other = 0; other < SETUP_SLOTS; ++other) {
            if (other == setup.entry || !dos::sameName(setup.table.name(other).c_str(), newBase.c_str())) continue;
            const std::string text = std::string(file->name) + " names " + setupPrintable(newBase) + " as wave " +
                                     std::to_string(other + 1) + " already:\nit would name two waves alike";
            refused("Rename File", text.c_str());
            return false;
        }
        naming.push_back(std::move(setup));
    }
    return true;
}

// Writes the setups back into the archive with the wave's entry renamed;
// what was done (or not), a line for each, added to told.
void renameInSetups(GroupNode* group, const GroupArchive& archive, const std::string& newBase,
                    dos::ScratchFolder& scratch, std::vector<NamingSetup>& naming, std::vector<std::string>& told) {
    for (NamingSetup& setup : naming) {
        char copy[dos::PATH_SIZE];
        int16_t status = -1;
        if (setup.table.rename(setup.entry, newBase) && scratch.path(setup.file->name, copy, sizeof copy)) {
            const std::vector<uint8_t>& table = setup.table.bytes();
            if (dos::writeWholeFile(copy, table.data(), table.size()) == 0) status = archive.add(copy);
            dos::deleteFile(copy);
        }
        told.push_back(std::string(setup.file->name) +
                       (status == 0 ? " names it as wave " + std::to_string(setup.entry + 1) + " now"
                                    : " still names the old name, status " + std::to_string(unsigned(uint16_t(status)))));
    }
    updateArchiveSize(library, group);
}

// The other files of a setup (NAME.S01, NAME.V01, NAME.U01 go together: the
// sampler loads them by the one name) that a renamed one of them takes
// with it, when it stays a file of the setup's kind. Empty when a file of
// a new name is taken (said, and nothing is renamed) or there are none.
struct Partner {
    FileNode* file;
    std::string newName;
};

bool setupPartners(GroupNode* group, const FileNode* file, const char* newName, std::vector<Partner>& partners) {
    const SetupKind kind = setupKind(file->name);
    if (kind == SETUP_NONE || setupKind(newName) != kind) return true;
    const std::string oldBase = setupBaseName(file->name), newBase = setupBaseName(newName);
    for (LibraryNode* node = group->child; node; node = node->next) {
        const SetupKind other = setupKind(node->name);
        if (node == file || other == SETUP_NONE || other == kind ||
            !dos::sameName(setupBaseName(node->name).c_str(), oldBase.c_str()))
            continue;
        Partner partner{static_cast<FileNode*>(node), setupFileName(newBase, other)};
        if (otherFileNamed(group, partner.file, partner.newName.c_str())) {
            const std::string text = partner.newName + " exists: " + node->name +
                                     " would no longer\ngo with its setup. Nothing is renamed.";
            refused("Rename File", text.c_str());
            return false;
        }
        partners.push_back(std::move(partner));
    }
    return true;
}

// Renames the setup's other files as the first one was; a line each for told.
void renamePartners(GroupNode* group, const GroupArchive& archive, std::vector<Partner>& partners,
                    std::vector<std::string>& told) {
    for (Partner& partner : partners) {
        const int16_t status = archive.renameEntry(partner.file->name, partner.newName.c_str(), false);
        if (status == 0) {
            told.push_back(std::string(partner.file->name) + " is " + partner.newName + " now");
            std::snprintf(partner.file->name, sizeof partner.file->name, "%s", partner.newName.c_str());
        } else {
            told.push_back(std::string(partner.file->name) + " kept its name, status " +
                           std::to_string(unsigned(uint16_t(status))));
        }
    }
    library.fileTextChanged();
    updateArchiveSize(library, group);
}

void renameFile(Window& window, GroupNode* group, FileNode* file) {
    constexpr const char* title = "Rename File";
    // A wave keeps its number: only the part before it is edited.
    const bool wave = isWaveName(file->name);
    const char* dot = std::strchr(file->name, '.');
    const std::string tail = wave ? std::string(dot) : std::string();
    char name[NAME_BUFFER_SIZE];
    std::snprintf(name, sizeof name, "%.*s", int(wave ? dot - file->name : int(std::strlen(file->name))),
                  file->name);
    char place[PLACE_WIDTH + 1];
    placeOf(nullptr, group, place);
    const RenameRequest request{title, "File", file->name, place, wave ? tail.c_str() : nullptr};
    if (!askNewName(request, name, wave ? 8 : 12)) return;
    char newName[NAME_BUFFER_SIZE];
    if (std::snprintf(newName, sizeof newName, "%s%s", name, tail.c_str()) >= int(sizeof newName) ||
        !acceptFileName(newName)) {
        refused(title, "Not a valid name !");
        return;
    }
    if (dos::sameName(newName, file->name)) return;
    FileNode* other = otherFileNamed(group, file, newName);
    std::vector<Partner> partners;
    if (!setupPartners(group, file, newName, partners)) return;
    if (other && !transfer::askOverwrite(newName)) return;

    const GroupArchive archive(library, group);
    if (!archive.locatedFromAnyDrive()) {
        transfer::showPathTooLong();
        return;
    }
    dos::ScratchFolder scratch;
    std::vector<NamingSetup> naming;
    std::vector<std::string> told, unread;
    const std::string oldName = file->name, newBase = setupBaseName(newName);
    selectPointer(POINTER_BUSY);
    const bool go = !wave || setupsNaming(group, archive, file, newBase, scratch, naming, unread);
    const int16_t status = go ? archive.renameEntry(file->name, newName, other != nullptr) : int16_t(-1);
    selectPointer(POINTER_ARROW);
    if (!go) return;
    if (status != 0) {
        transfer::showTransferFailed(status);
        return;
    }
    if (other) library.removeNode(group, other);
    std::snprintf(file->name, sizeof file->name, "%s", newName);
    library.fileTextChanged();
    updateArchiveSize(library, group);
    if (!naming.empty() || !partners.empty()) {
        selectPointer(POINTER_BUSY);
        if (!naming.empty()) renameInSetups(group, archive, newBase, scratch, naming, told);
        if (!partners.empty()) renamePartners(group, archive, partners, told);
        selectPointer(POINTER_ARROW);
    }
    showTreeChange(window, group);
    told.insert(told.end(), unread.begin(), unread.end());
    if (!told.empty()) {
        // The setups a line each, as many as the screen holds well.
        constexpr std::size_t LINES = 8;
        std::string text = oldName + " is " + newName + " now.";
        for (std::size_t i = 0; i < told.size() && i < LINES; ++i) text += "\n" + told[i];
        if (told.size() > LINES) text += "\nand " + std::to_string(told.size() - LINES) + " more";
        titledMessageBox(title, text.c_str(), ICON_NONE, MB_OK);
    }
}

// A group (its archive) or a directory: the rules of Add, a name that is
// taken refused.
void renameInTree(Window& window, LibraryNode* node, DirectoryNode* parent) {
    const bool group = node->kind() == NODE_GROUP;
    const char* title = group ? "Rename Group" : "Rename Directory";
    char name[NAME_BUFFER_SIZE];
    std::snprintf(name, sizeof name, "%s", node->name);
    char place[PLACE_WIDTH + 1];
    placeOf(parent, nullptr, place);
    if (!askNewName({title, group ? "Group" : "Directory", node->name, place, nullptr}, name, group ? 8 : 12))
        return;
    if (!(group ? acceptGroupName(name) : acceptDirectoryName(name))) {
        refused(title, "Not a valid name !");
        return;
    }
    if (dos::sameName(name, node->name)) return;
    if (nameTaken(library, parent, name, group)) {
        refused(title, group ? "Group already exists !" : "Directory already exists !");
        return;
    }
    const char* extension = group ? ".ZIP" : "";
    const std::string from = std::string(node->name) + extension, to = std::string(name) + extension;
    char fromPath[dos::PATH_SIZE] = "", toPath[dos::PATH_SIZE] = "";
    if (!library.pathIn(fromPath, parent, from.c_str()) || !library.pathIn(toPath, parent, to.c_str())) {
        transfer::showPathTooLong();
        return;
    }
    // A group that was never imported into has no archive yet: only its
    // name changes. An archive keeps its comment, the node its tags.
    const bool onDisk = !group || dos::fileExists(fromPath);
    if (onDisk && !dos::renameFile(fromPath, toPath)) {
        failed(title, group ? "Group cannot be renamed !" : "Directory cannot be renamed !");
        return;
    }
    std::snprintf(node->name, sizeof node->name, "%s", name);
    showTreeChange(window, node);
}

}  // namespace

void renameCommand(Window* window, uint16_t) {
    if (!window || library.directoryLineCount == 0 || library.path[0] == 0) return;
    if (window->focus == DIRECTORY_LIST) {
        if (directorySelection <= 1) return;
        if (DirectoryNode* directory = library.directoryAt(directorySelection))
            renameInTree(*window, directory, directory->parent);
        else if (GroupNode* group = library.groupAt(directorySelection))
            renameInTree(*window, group, group->parent);
        return;
    }
    GroupNode* group = library.groupAt(directorySelection);
    FileNode* file = library.fileAt(directorySelection, fileSelection);
    if (group && file) renameFile(*window, group, file);
}
