// The commands of the main screen: tagging, comments, the catalogue run, the
// DOS shell, the placeholders and Exit.

#include "app/commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "controls/ccfield.h"
#include "library/archiver_runner.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "library/settings_file.h"
#include "dos/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

void refreshBothLists(Window* window) {
    refreshList(*window, DIRECTORY_LIST, true);
    refreshList(*window, FILE_LIST, true);
}

bool directoryListFocused(const Window* window) { return window->focus == DIRECTORY_LIST; }

// The longest first line the comment field takes: the most an archive's
// comment can hold.
constexpr std::size_t COMMENT_FIELD_ROOM = 65535;

// The dialog of Edit Comment; true when the user pressed Ok. comment is
// edited in place, at most room characters (28 of them visible, the field
// scrolls).
bool askComment(const char* kindText, uint8_t kindColumn, const char* name, char* comment,
                uint16_t room) {
    Window dialog(18, 17, 43, 8, "Edit Comment", WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawString(uint8_t(dialog.column + kindColumn), uint8_t(dialog.row + 1), kindText, 0);
    drawString(uint8_t(dialog.column + 11), uint8_t(dialog.row + 1), name, 10);
    showPointer();
    dialog.addEditField(1, 12, 3, "Comment : ", 28, comment, room, 0, nullptr, nullptr, 0);
    dialog.addButton(2, 7, 6, "  &Ok  ");
    dialog.addButton(3, 29, 6, "&Cancel");
    for (;;) {
        dialog.waitControl();
        if (dialog.source != 1) break;
    }
    return dialog.source == 2;
}

}  // namespace

void tagCommand(Window* window, uint16_t code) {
    const bool tag = tagFlagFor(code);
    if (directoryListFocused(window)) {
        library.tagGroup(directorySelection, tag);
        refreshList(*window, DIRECTORY_LIST, false);
        refreshList(*window, FILE_LIST, true);
    } else {
        library.tagFile(directorySelection, fileSelection, tag);
        refreshList(*window, FILE_LIST, false);
        // Untagging a file also clears its group's mark.
        if (!tag) refreshList(*window, DIRECTORY_LIST, true);
    }
    library.drawTotals(*window);
}

void tagAllCommand(Window* window, uint16_t code) {
    const bool tag = tagFlagFor(code);
    if (directoryListFocused(window)) {
        library.forEachGroup([tag](GroupNode* group, int line) {
            library.tagGroup(group, line, tag);
            return false;
        });
    } else {
        library.tagGroup(directorySelection, tag);
    }
    refreshBothLists(window);
    library.drawTotals(*window);
}

namespace {

// A comment change that did not happen: the typed text is not kept, and the
// user is told so and why.
void showCommentNotSaved(const char* reason) {
    char text[192];
    std::snprintf(text, sizeof text, "COMMENT NOT SAVED%s%s", *reason ? "\n" : "", reason);
    titledMessageBox("Edit Comment", text, ICON_EXCLAMATION, MB_OK);
}

}  // namespace

void editCommentCommand(Window* window, uint16_t) {
    GroupNode* group = library.groupAt(directorySelection);
    FileNode* file = nullptr;
    NodeText* target = nullptr;
    std::size_t room = 0;
    if (directoryListFocused(window)) {
        if (group) {
            target = &group->comment;
            room = group->commentRoom();
        }
    } else {
        file = library.fileAt(directorySelection, fileSelection);
        if (file) {
            target = &file->comment;
            room = FileNode::commentRoom();
        }
    }
    if (!target) return;

    // The whole comment is edited: nothing the user did not change is cut.
    // One that reaches the end of the listing's line may go on past it, and
    // is asked for whole; it may then grow as far as the archive allows.
    const GroupArchive archive(library, group);
    const bool archived = archive.located();
    std::string whole = target->c_str();
    if (whole.size() >= room) {
        char failure[160] = "";
        if (!archived)
            std::snprintf(failure, sizeof failure, "path too long");
        else if (archive.readWholeComment(file ? file->name : nullptr, whole, failure, sizeof failure) &&
                 whole.find('\0') != std::string::npos)
            std::snprintf(failure, sizeof failure, "it holds a NUL character, which cannot be edited");
        if (failure[0]) {
            char text[224];
            std::snprintf(text, sizeof text, "COMMENT CANNOT BE EDITED\n%s", failure);
            titledMessageBox("Edit Comment", text, ICON_EXCLAMATION, MB_OK);
            return;
        }
        room = COMMENT_FIELD_ROOM;
    }
    if (room < whole.size()) room = whole.size();
    if (room > COMMENT_FIELD_ROOM) room = COMMENT_FIELD_ROOM;
    std::vector<char> field(room + 1, '\0');
    whole.copy(field.data(), room);
    char* comment = field.data();
    const bool ok = file ? askComment("File : ", 4, file->name, comment, uint16_t(room))
                         : askComment("Group : ", 3, group->name, comment, uint16_t(room));
    // An unchanged comment is not rewritten: the archive keeps it as it is.
    if (!ok || whole == comment) return;

    selectPointer(POINTER_BUSY);
    char failure[160] = "";
    const int16_t status = archived ? archive.setComment(file ? file->name : nullptr, comment) : int16_t(-1);
    if (!archived) {
        std::snprintf(failure, sizeof failure, "path too long");
    } else if (status == ARCHIVE_NO_INPUT) {
        // The archiver must not read a stale or cut comment.
        std::snprintf(failure, sizeof failure, "%s cannot be written", startDirectoryFile("stdin.fil"));
    } else if (status != 0) {
        std::snprintf(failure, sizeof failure, "status %u%s%s", unsigned(uint16_t(status)),
                      *archiverMessage() ? ": " : "", archiverMessage());
    } else {
        // The archive changed size (or came into being, for a group that
        // had none): the totals count it as it now is.
        updateArchiveSize(library, group);
        if (file) library.fileTextChanged();
        // Held as the listing gives it, as the next catalogue run has it:
        // the lists, the preview and the search see the same text before
        // and after that run.
        const std::size_t listed = file ? FileNode::commentRoom() : group->commentRoom();
        const std::size_t length = std::strlen(comment);
        if (!target->assign(comment, length < listed ? length : listed)) {
            // Saved in the archive; the catalogue learns it at the next run.
            std::snprintf(failure, sizeof failure, "no memory left to show it");
        }
    }
    library.drawTotals(*window);
    selectPointer(POINTER_ARROW);
    refreshFileList(*window, directorySelection);
    refreshList(*window, FILE_LIST, true);
    if (failure[0]) showCommentNotSaved(failure);
}

void logLibraryCommand(Window* window, uint16_t) {
    // The run re-sorts the tree: the lists show the same group and file
    // again, wherever they now are.
    const ListPlace place = currentPlace();
    library.log(nullptr);
    selectPlace(place);
    shownSelection = directorySelection;
    refreshFileList(*window, directorySelection);
    // The new catalogue may have fewer lines than the lists are scrolled
    // past: a full draw brings their scroll range up to date and shows them
    // from the first line, where a refresh would show empty rows.
    window->controlAt(DIRECTORY_LIST)->draw();
    window->controlAt(FILE_LIST)->draw();
    for (uint8_t slot : {DIRECTORY_LIST, FILE_LIST})
        if (auto* list = static_cast<ListField*>(window->controlAt(slot))) list->scrollToCurrent();
    library.drawTotals(*window);
}

void dosShellCommand(Window* window, uint16_t) {
    hidePointer();
    restoreVideoMode();
    const char* const noArguments[] = {nullptr};
    const int status = dos::runProgram("COMMAND.COM", noArguments);
    enterGraphicsMode();
    desktop.draw();
    showPointer();
    window->redraw();
    // The desktop's clearing took the comment strip with it.
    refreshFileList(*window, directorySelection);
    library.drawTotals(*window);
    // Started without a terminal, the shell needs a terminal window.
    if (status == dos::RUN_NO_TERMINAL)
        titledMessageBox("DOS Shell", "No terminal window to run the shell in (install xterm)", ICON_EXCLAMATION, MB_OK);
}

void reportStartProblems(uint8_t configuration, bool libraryEntered) {
    char text[1024] = "";
    auto add = [&text](const char* line) {
        const std::size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "%s%s", used ? "\n" : "", line);
    };
    char line[dos::PATH_SIZE + 96];
    switch (configuration) {
        case CONFIGURATION_MISSING:
            std::snprintf(line, sizeof line, "No voka.ini in %s: it names the library with a line such as LibraryPath=C:\\LIBRARY",
                          startDirectory);
            add(line);
            break;
        case CONFIGURATION_NO_KEY:
            add("voka.ini does not begin with LibraryPath= and the library's path.");
            break;
        case CONFIGURATION_TOO_LONG:
            std::snprintf(line, sizeof line, "The LibraryPath in voka.ini is longer than %d characters.",
                          int(dos::PATH_SIZE) - 1);
            add(line);
            break;
        default:
            if (!libraryEntered) {
                std::snprintf(line, sizeof line, "The library %s cannot be entered: %s", libraryPath,
                              library.pathFailure);
                add(line);
            }
            break;
    }
    for (const dos::DriveTableError& error : dos::driveTableErrors()) {
        std::snprintf(line, sizeof line, "%s: %s: %s", error.source.c_str(), error.entry.c_str(), error.reason.c_str());
        add(line);
    }
    if (text[0]) titledMessageBox("VOKA", text, ICON_EXCLAMATION, MB_OK);
}

void exitCommand(Window*, uint16_t) { exitRequested = 1; }
