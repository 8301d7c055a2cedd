// Find Duplicates: every wave of the library read once through the archiver
// into the scratch folder, the sets of waves of one sound listed, and all
// but the first of each set tagged on request.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/tools.h"
#include "app/tools_progress.h"
#include "controls/ccfield.h"
#include "library/archiver_runner.h"
#include "library/duplicates.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/main_view.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "transfer/transfer.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

constexpr const char* TITLE = "Find Duplicates";
constexpr std::size_t PLACE_WIDTH = 26;

constexpr uint8_t LIST_SETS = 1;
constexpr uint8_t BUTTON_GO = 2;
constexpr uint8_t BUTTON_TAG = 3;
constexpr uint8_t BUTTON_CLOSE = 4;
const char SETS_LABEL[] = "Set  Group                      File";

struct Progress {
    RunProgress panel{TITLE, "Reading", "Esc cancels"};
    long done = 0;
    long total = 0;

    bool drawn = false;
    uint32_t drawnAt = 0;

    // At most once a tick: the count moves faster than anyone reads it.
    void update(const char* name) {
        const uint32_t now = tickCount();
        if (drawn && now == drawnAt) return;
        drawn = true;
        drawnAt = now;
        panel.draw(name, done, total);
    }
};

// Esc waiting in the keyboard: taken, and the run stops. Other keys wait
// for the windows that follow. A look at the keyboard that finds nothing
// waits a little for input, so it is taken at the start and then about
// every fifth of a second, not before every file.
constexpr uint32_t TICKS_BETWEEN_LOOKS = 4;

struct CancelWatch {
    bool looked = false;
    uint32_t lastLook = 0;

    bool asked() {
        const uint32_t now = tickCount();
        if (looked && now - lastLook < TICKS_BETWEEN_LOOKS) return false;
        looked = true;
        lastLook = now;
        if (!keyReady() || peekKey() != KEY_ESC) return false;
        readKey();
        return true;
    }
};

long fileTotal() {
    long total = 0;
    library.forEachGroup([&](GroupNode* group, int) {
        for (const LibraryNode* node = group->child; node; node = node->next) ++total;
        return false;
    });
    return total;
}

// What one run of the archiver takes out of a group: the waves when every
// file of the group is named as one, else every file (a wave may have been
// named otherwise, and the reading looks at what each file holds).
const char* groupPattern(const GroupNode* group) {
    for (const LibraryNode* node = group->child; node; node = node->next)
        if (!dos::matchPattern("*.W??", node->name)) return "*.*";
    return "*.W??";
}

// Empties the scratch folder of whatever a run left there: the files of an
// archive that the catalogue does not know, which another group's files of
// the same names must not be taken for.
void emptyScratch(const dos::ScratchFolder& scratch) {
    char pattern[16];
    if (!scratch.path("*.*", pattern, sizeof pattern)) return;
    std::vector<std::string> names;
    dos::FindData found;
    for (bool more = dos::findFirst(pattern, 0, found); more; more = dos::findNext(found)) names.push_back(found.name);
    char file[16];
    for (const std::string& name : names)
        if (scratch.path(name.c_str(), file, sizeof file)) dos::deleteFile(file);
}

}  // namespace

Reading readWaves(DuplicateFinder& finder, long& unread, std::string* why) {
    dos::ScratchFolder scratch;
    if (!scratch.open()) return Reading::FAILED;
    Progress progress;
    progress.total = fileTotal();
    // The run looks for Esc between files: those looks must not wait for
    // input as the main window's did.
    idleBriefly();
    bool cancelled = false;
    CancelWatch watch;
    library.forEachGroup([&](GroupNode* group, int line) {
        if (!group->child) return false;
        if (watch.asked()) return cancelled = true;
        progress.update(group->child->name);
        // One run takes out every file of the group into the scratch folder;
        // a file it could not give is missing there, and the others are
        // whole (the archiver writes a file whole or not at all).
        const GroupArchive archive(library, group);
        const bool located = archive.locatedFromAnyDrive();
        auto extract = [&](const char* pattern) {
            int16_t status = -1;
            if (scratch.enter()) {
                status = archive.extract(pattern);
                if (status != 0 && why && why->empty()) *why = takeArchiverMessage(status);
            }
            scratch.leave();
            return status;
        };
        int16_t groupStatus = -1;
        if (located) {
            emptyScratch(scratch);
            groupStatus = extract(groupPattern(group));
        }
        int16_t fileLine = 0;
        for (LibraryNode* node = group->child; node; node = node->next) {
            auto* file = static_cast<FileNode*>(node);
            ++fileLine;
            if (watch.asked()) return cancelled = true;
            progress.update(file->name);
            ++progress.done;
            if (noWaveByName(file->name)) continue;
            char copy[16];
            std::vector<uint8_t> bytes;
            const bool named = located && scratch.path(file->name, copy, sizeof copy);
            bool read = named && dos::readWholeFile(copy, bytes) == 0;
            // A file imported under a name that the archive lists under an
            // alias (one beginning with '-') came out under the alias: it
            // is asked for by its own name. After a run that failed, the
            // missing files are the ones it could not give.
            if (named && !read && groupStatus == 0)
                read = extract(file->name) == 0 && dos::readWholeFile(copy, bytes) == 0;
            if (named) dos::deleteFile(copy);
            if (!read) {
                ++unread;
                continue;
            }
            WaveSound sound;
            if (soundOf(bytes.data(), bytes.size(), sound))
                finder.add(sound, DuplicateMember{group, file, int16_t(line), fileLine});
        }
        return false;
    });
    return cancelled ? Reading::CANCELLED : Reading::DONE;
}

namespace {

std::string memberLine(int set, bool first, const DuplicateMember& member) {
    char place[PLACE_WIDTH + 1];
    libraryPlace(nullptr, member.group, place, PLACE_WIDTH);
    char number[8] = "";
    if (first) std::snprintf(number, sizeof number, "%d", set);
    char line[96];
    std::snprintf(line, sizeof line, "%-4s %-*s %-12s %s", number, int(PLACE_WIDTH), place,
                  member.file->name, first ? "first" : "copy");
    return line;
}

// Tags every member of every set but its first; returns how many files
// were newly tagged.
long tagCopies(const std::vector<std::vector<DuplicateMember>>& sets) {
    long tagged = 0;
    for (const auto& set : sets)
        for (std::size_t i = 1; i < set.size(); ++i) {
            if (set[i].file->tagged) continue;
            library.tagFile(set[i].line, set[i].fileLine, true);
            if (set[i].file->tagged) ++tagged;
        }
    return tagged;
}

// The list of sets. Go To shows the current member in the main window, Tag
// Copies tags the copies; either closes the list.
void showSets(Window& main, const std::vector<std::vector<DuplicateMember>>& sets, long waves) {
    std::vector<std::string> lines;
    std::vector<const DuplicateMember*> members;
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (std::size_t i = 0; i < sets[s].size(); ++i) {
            lines.push_back(memberLine(int(s + 1), i == 0, sets[s][i]));
            members.push_back(&sets[s][i]);
        }
    // The list counts its lines in 16 bits.
    if (lines.size() > std::size_t(LIBRARY_MAX_LINES)) {
        lines.resize(std::size_t(LIBRARY_MAX_LINES));
        members.resize(lines.size());
    }
    std::vector<char*> items;
    for (std::string& line : lines) items.push_back(line.data());
    int16_t count = int16_t(items.size());
    int16_t current = 1;

    long copies = 0;
    for (const auto& set : sets) copies += long(set.size()) - 1;
    char heading[80];
    std::snprintf(heading, sizeof heading, "%ld waves read, %zu sets, %ld copies", waves, sets.size(),
                  copies);
    uint8_t chosen = 0;
    {
        Window window(3, 5, 74, 25, TITLE, WF_FRAMED | WF_MODAL, 60);
        hidePointer();
        drawString(uint8_t(window.column + 1), window.row, heading, 0);
        showPointer();
        window.addListField(LIST_SETS, 1, 2, SETS_LABEL, 68, 20, items.data(), &count, &current);
        window.addButton(BUTTON_GO, 12, 23, " &Go To ");
        window.addButton(BUTTON_TAG, 30, 23, "&Tag Copies");
        window.addButton(BUTTON_CLOSE, 52, 23, "&Close");
        for (;;) {
            window.waitControl();
            const bool doubleClick = window.source == LIST_SETS && (window.mouseButtons & MOUSE_DOUBLE);
            if (window.source == BUTTON_GO || doubleClick) chosen = BUTTON_GO;
            if (window.source == BUTTON_TAG) chosen = BUTTON_TAG;
            if (chosen || window.source == BUTTON_CLOSE || window.source == 0) break;
        }
    }
    if (chosen == BUTTON_GO && current >= 1 && current <= count) {
        const DuplicateMember& member = *members[std::size_t(current - 1)];
        showInMainWindow(main, member.line, member.fileLine);
        return;
    }
    if (chosen != BUTTON_TAG) return;
    const long tagged = tagCopies(sets);
    refreshList(main, DIRECTORY_LIST, true);
    refreshList(main, FILE_LIST, true);
    library.drawTotals(main);
    const std::string text = std::to_string(tagged) + (tagged == 1 ? " copy tagged" : " copies tagged");
    titledMessageBox(TITLE, text.c_str(), ICON_NONE, MB_OK);
}

}  // namespace

void findDuplicatesCommand(Window* window, uint16_t) {
    if (!window) return;
    DuplicateFinder finder;
    long unread = 0;
    std::string why;
    selectPointer(POINTER_BUSY);
    const Reading reading = readWaves(finder, unread, &why);
    selectPointer(POINTER_ARROW);
    if (reading == Reading::CANCELLED) return;
    if (reading == Reading::FAILED) {
        titledMessageBox(TITLE, "No scratch folder for the waves", ICON_EXCLAMATION, MB_OK);
        return;
    }
    if (unread > 0) {
        const std::string text = std::to_string(unread) + (unread == 1 ? " file" : " files") +
                                 " could not be read" + (why.empty() ? "" : ": " + why);
        titledMessageBox(TITLE, text.c_str(), ICON_EXCLAMATION, MB_OK);
    }
    const auto sets = finder.sets();
    if (sets.empty()) {
        const std::string text =
            "No duplicate waves among the " + std::to_string(finder.waveCount()) + " read";
        titledMessageBox(TITLE, text.c_str(), ICON_NONE, MB_OK);
        return;
    }
    showSets(*window, sets, long(finder.waveCount()));
}
