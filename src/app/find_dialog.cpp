// Find and Find Next: a text looked for in the names and comments of the
// whole catalogue, the hits listed to choose from, the choice shown in the
// main window's lists.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/tools.h"
#include "controls/ccfield.h"
#include "library/library.h"
#include "library/main_view.h"
#include "library/program_state.h"
#include "library/search.h"
#include "dos/dos.h"
#include "screen/input.h"
#include "screen/text.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

// The text looked for: as much as the dialog's field shows.
constexpr std::size_t FIND_TEXT_SIZE = 29;
constexpr std::size_t PLACE_WIDTH = 26;

// The text of the last Find, which Find Next looks for again.
char lastFindText[FIND_TEXT_SIZE] = "";

constexpr uint8_t FIELD_TEXT = 1;
constexpr uint8_t BUTTON_OK = 2;
constexpr uint8_t BUTTON_CANCEL = 3;

constexpr uint8_t LIST_HITS = 1;
constexpr uint8_t BUTTON_SELECT = 2;
constexpr uint8_t BUTTON_CLOSE = 3;
const char HITS_LABEL[] = "Group                      File         Comment";

// The text dialog; true when confirmed with a text to look for.
bool askFindText(char* text) {
    text[0] = 0;
    Window dialog(20, 16, 40, 6, "Find", WF_FRAMED | WF_MODAL, 60);
    dialog.addEditField(FIELD_TEXT, 8, 1, "Text : ", 28, text, uint8_t(FIND_TEXT_SIZE - 1), 0,
                        nullptr, nullptr, 0);
    dialog.addButton(BUTTON_OK, 7, 4, "  &Ok  ");
    dialog.addButton(BUTTON_CANCEL, 25, 4, "&Cancel");
    for (;;) {
        dialog.waitControl();
        if (dialog.source == BUTTON_OK) return text[0] != 0;
        if (dialog.source == BUTTON_CANCEL || dialog.source == 0) return false;
    }
}

void showNotFound(const char* text) {
    const std::string message = std::string("Not found : ") + text;
    titledMessageBox("Find", message.c_str(), ICON_EXCLAMATION, MB_OK);
}

// The hit's line in the list: where, which file, and the comment of what
// matched.
std::string hitLine(const SearchHit& hit) {
    char place[PLACE_WIDTH + 1];
    const char* name = "";
    const char* comment = "";
    switch (hit.node->kind()) {
        case NODE_DIRECTORY:
            libraryPlace(static_cast<const DirectoryNode*>(hit.node), nullptr, place, PLACE_WIDTH);
            break;
        case NODE_GROUP:
            libraryPlace(nullptr, hit.group, place, PLACE_WIDTH);
            comment = hit.group->comment.c_str();
            break;
        default:
            libraryPlace(nullptr, hit.group, place, PLACE_WIDTH);
            name = hit.node->name;
            comment = static_cast<const FileNode*>(hit.node)->comment.c_str();
            break;
    }
    char line[PLACE_WIDTH + 1 + 12 + 1 + 40];
    std::snprintf(line, sizeof line, "%-*s %-12s %s", int(PLACE_WIDTH), place, name, comment);
    return line;
}

// The list of hits; true with chosen set when one was chosen.
bool chooseHit(const char* text, const std::vector<SearchHit>& hits, SearchHit& chosen) {
    std::vector<std::string> lines;
    lines.reserve(hits.size());
    for (const SearchHit& hit : hits) lines.push_back(hitLine(hit));
    std::vector<char*> items;
    items.reserve(lines.size());
    for (std::string& line : lines) items.push_back(line.data());
    int16_t count = int16_t(items.size());
    int16_t current = 1;

    char heading[80];
    std::snprintf(heading, sizeof heading, "%d found for :", int(count));
    Window window(3, 5, 74, 25, "Find", WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawString(uint8_t(window.column + 1), window.row, heading, 0);
    drawString(uint8_t(window.column + 2 + std::strlen(heading)), window.row, text, 10);
    showPointer();
    window.addListField(LIST_HITS, 1, 2, HITS_LABEL, 68, 20, items.data(), &count, &current);
    window.addButton(BUTTON_SELECT, 22, 23, " &Select ");
    window.addButton(BUTTON_CLOSE, 44, 23, "&Cancel");
    for (;;) {
        window.waitControl();
        const bool doubleClick = window.source == LIST_HITS && (window.mouseButtons & MOUSE_DOUBLE);
        if (window.source == BUTTON_SELECT || doubleClick) break;
        if (window.source == BUTTON_CLOSE || window.source == 0) return false;
    }
    if (current < 1 || current > count) return false;
    chosen = hits[std::size_t(current - 1)];
    return true;
}

ListField* listAt(Window& window, uint8_t slot) {
    return static_cast<ListField*>(window.controlAt(slot));
}

// The list's current item in view: where it already shows the list stays,
// otherwise it scrolls so that the item stands in the middle of the rows.
void scrollIntoView(ListField& list) {
    const int count = *list.count;
    const int current = *list.current;
    list.range = count > list.rows ? int16_t(count - list.rows + 1) : int16_t(0);
    if (list.range == 0) {
        list.top = 0;
    } else if (current >= 1 && (current - 1 < list.top || current - list.top > list.rows)) {
        int top = current - 1 - list.rows / 2;
        if (top > list.range - 1) top = list.range - 1;
        list.top = int16_t(top < 0 ? 0 : top);
    } else if (list.top > list.range - 1) {
        list.top = int16_t(list.range - 1);
    }
    hidePointer();
    if (list.scrollBar) list.scrollBar->draw();
    list.drawRows();
    if (list.focused) list.markCurrent(true);
    showPointer();
}

SearchText lastSearch() { return SearchText(lastFindText); }

}  // namespace

void libraryPlace(const DirectoryNode* directory, const GroupNode* group, char* out,
                  std::size_t width) {
    char path[dos::PATH_SIZE] = "";
    bool whole = library.appendDirectoryPath(path, group ? group->parent : directory);
    if (whole && group) {
        const std::size_t length = std::strlen(path);
        whole = length + 1 + std::strlen(group->name) < sizeof path;
        if (whole) std::snprintf(path + length, sizeof path - length, "\\%s", group->name);
    }
    // The path's own first backslash says nothing in a list of places in
    // the library.
    const char* shown = whole ? (path[0] == '\\' ? path + 1 : path) : (group ? group->name : "");
    const std::size_t length = std::strlen(shown);
    if (length <= width) {
        std::memcpy(out, shown, length + 1);
    } else if (width >= 3) {
        std::memcpy(out, "...", 3);
        std::memcpy(out + 3, shown + length - (width - 3), width - 3 + 1);
    } else {
        std::memcpy(out, shown + length - width, width + 1);
    }
}

void showInMainWindow(Window& window, int16_t line, int16_t fileLine) {
    ListField* directories = listAt(window, DIRECTORY_LIST);
    ListField* files = listAt(window, FILE_LIST);
    if (!directories || !files || line < 1 || line > library.directoryLineCount) return;
    // The focus mark comes off while the current items are still the old
    // ones, so that no old row stays highlighted.
    if (Control* focused = window.controlAt(window.focus)) focused->toggleFocus();

    directorySelection = line;
    refreshFileList(window, line);
    shownSelection = line;
    fileSelection = fileLine >= 1 && fileLine <= library.fileLineCount ? fileLine : int16_t(1);
    files->draw();
    scrollIntoView(*directories);
    scrollIntoView(*files);

    window.focus = fileLine >= 1 ? FILE_LIST : DIRECTORY_LIST;
    if (Control* focused = window.controlAt(window.focus)) focused->toggleFocus();
}

void findCommand(Window* window, uint16_t) {
    if (!window) return;
    char text[FIND_TEXT_SIZE];
    if (!askFindText(text)) return;
    std::memcpy(lastFindText, text, sizeof lastFindText);
    const SearchText search = lastSearch();
    selectPointer(POINTER_BUSY);
    const std::vector<SearchHit> hits = findAll(library, search, std::size_t(LIBRARY_MAX_LINES));
    selectPointer(POINTER_ARROW);
    if (hits.empty()) {
        showNotFound(lastFindText);
        return;
    }
    SearchHit chosen;
    if (chooseHit(lastFindText, hits, chosen)) showInMainWindow(*window, chosen.line, chosen.fileLine);
}

void forgetLastFind() { lastFindText[0] = 0; }

void findNextCommand(Window* window, uint16_t code) {
    if (!window) return;
    // Nothing looked for yet: Find Next is a Find.
    if (!lastFindText[0]) {
        findCommand(window, code);
        return;
    }
    // On the file list the position is the current file; on the directory
    // list, the current line, whose files come next.
    const bool onFile = window->focus == FILE_LIST &&
                        library.fileAt(directorySelection, fileSelection) != nullptr;
    SearchHit hit;
    if (!findNext(library, lastSearch(), directorySelection, onFile ? fileSelection : 0, hit)) {
        showNotFound(lastFindText);
        return;
    }
    showInMainWindow(*window, hit.line, hit.fileLine);
}
