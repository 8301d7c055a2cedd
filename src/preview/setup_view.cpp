/*
 * Turns a setup taken from its group into lines of text and shows them in a modal window.
 * setupPreview makes the whole run: it picks the setup's files by name, has them extracted, gives
 * their bytes to readGroupSetup, then passes the texts of setupViewTexts to setupViewWindow. The
 * text builders only read the GroupSetup and draw nothing, while the window knows nothing but the
 * texts. Arrays over the setup's files hold table, voices and performances in that order, and the
 * loops that pair them by index depend on it.
 */
#include "preview/setup_view.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "library/library.h"
#include "dos/dos.h"
#include "preview/preview_internal.h"
#include "screen/input.h"
#include "screen/text.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

// Ids of the window's controls, each different; setupViewWindow waits for CONTROL_OK by its id.
constexpr uint8_t LIST_PROBLEMS = 1;
constexpr uint8_t LIST_TABLE = 2;
constexpr uint8_t LIST_VOICES = 3;
constexpr uint8_t CONTROL_OK = 4;

// Cells of the interior.
constexpr uint8_t PROBLEMS_ROW = 4, PROBLEMS_ROWS = 4, PROBLEMS_WIDTH = 74;
constexpr uint8_t LISTS_ROW = 10, LISTS_ROWS = 20;
constexpr uint8_t TABLE_COLUMN = 1, TABLE_WIDTH = 31;
constexpr uint8_t VOICES_COLUMN = 35, VOICES_WIDTH = 41;
constexpr uint8_t FILES_COLUMNS[3] = {1, 27, 53};
constexpr uint8_t OK_COLUMN = 35, OK_ROW = 31;

// The headings are spaced by hand to match the patterns in tableLines and voiceLines: "Name"
// stands at offset 5, after "%2d" and three blanks. A width changed there must be changed here
// too.
const char TABLE_LABEL[] = "Slot Name     In the Group";
const char VOICES_LABEL[] = "Voice Timbre Wave         Keys       Root";

// A 720K disk's room for files: 713 clusters of 1024 bytes.
constexpr long DISK_CLUSTERS = 713;

// The order of the tests matters: a part with no name was not found in the group, one with a name
// but no bytes could not be extracted, and only after both is problem looked at.
const char* partState(const SetupPart& part) {
    if (part.name.empty()) return "missing";
    if (!part.had) return "unreadable";
    switch (part.problem) {
    case SETUP_READ: return part.version == 2 ? "version 2" : "version 1";
    case SETUP_WRONG_SIZE: return "wrong size";
    case SETUP_UNKNOWN_VERSION: return "unknown version";
    default: return "not TX16W";
    }
}

// The attribute has the compiler check the arguments against the pattern. It stands on a
// declaration of its own because GCC does not accept it in this place on a definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // vsnprintf cuts a result at 159 characters, so text of unbounded length should be joined as
    // strings instead.
    char line[160];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return line;
}


// Gives at least one line in every case: the reason when no table could be read, or a sentence
// when no slot is in use.
std::vector<std::string> tableLines(const GroupSetup& setup) {
    std::vector<std::string> lines;
    if (!setup.tableRead()) {
        const std::string name = setupPrintable(setupFileName(setup.base, SETUP_TABLE));
        lines.push_back(setup.table.name.empty() ? "No " + name + " in the group" : "No table: " + name + " " +
                                                                                        partState(setup.table));
        return lines;
    }
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        const EntryWave& wave = setup.waves[std::size_t(k)];
        // Unused slots are left out, so a line's place in the list is not its slot: with only
        // slots 1 and 3 used, slot 3 is on the second line.
        if (wave.place == WAVE_NO_ENTRY) continue;
        std::string state = wave.place == WAVE_IN_PLACE ? "ok" : "missing";
        if (wave.place == WAVE_OTHER_NUMBER)
            state = "other number: W" + format("%02d", waveFileNumber(wave.file));
        // Slots count from 0 in the code and from 1 on screen. With a name of 8 characters, "other
        // number: W07" brings the line to 5 + 8 + 1 + 17 = 31 characters, just TABLE_WIDTH.
        lines.push_back(format("%2d   %-8s %s", k + 1, setupPrintable(setup.tableFile.name(k)).c_str(), state.c_str()));
    }
    if (lines.empty()) lines.push_back("The table names no wave");
    return lines;
}

// "W03 KICK", "W06 empty", or "W03" with no table to name it.
std::string waveText(const GroupSetup& setup, uint8_t entry) {
    // The bound is tested first because entry comes from the voice file and is used below to index
    // the table.
    if (entry >= SETUP_SLOTS) return "none";
    std::string text = format("W%02d", entry + 1);
    if (!setup.tableRead()) return text;
    return text + " " + (setup.tableFile.used(entry) ? setupPrintable(setup.tableFile.name(entry)) : "empty");
}

std::vector<std::string> voiceLines(const GroupSetup& setup) {
    std::vector<std::string> lines;
    if (!setup.voicesRead()) {
        const std::string name = setupPrintable(setupFileName(setup.base, SETUP_VOICES_FILE));
        lines.push_back(setup.voices.name.empty() ? "No " + name + " in the group"
                                                  : "No voices: " + name + " " + partState(setup.voices));
        return lines;
    }
    const VoiceFile& file = setup.voicesFile;
    for (const Voice& voice : file.voices()) {
        // Voices without timbres are skipped; if that leaves no line at all, the sentence at the
        // end stands in.
        if (voice.references.empty()) continue;
        const std::size_t n = voice.references.size();
        lines.push_back(format("%2d %-10s %zu %s", voice.number + 1, setupPrintable(voice.name).c_str(), n,
                               n == 1 ? "timbre" : "timbres"));
        // The key range belongs to the reference, the wave and root pitch to the timbre: a timbre
        // used twice shows the same wave and root but may show other keys.
        for (const TimbreReference& ref : voice.references)
            lines.push_back(format("       %3d   %-12s %4s..%-4s %s", ref.timbre + 1,
                                   waveText(setup, file.timbreWave(ref.timbre)).c_str(),
                                   midiNoteName(keyCodeToMidi(ref.lowKey)).c_str(),
                                   midiNoteName(keyCodeToMidi(ref.highKey)).c_str(),
                                   midiNoteName(keyCodeToMidi(file.timbrePitch(ref.timbre))).c_str()));
    }
    if (lines.empty()) lines.push_back("No voice plays a timbre");
    return lines;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// Lines broken at blanks to fit width, each line after the first of a text
// indented: a long list of names stays whole in the list.
std::vector<std::string> wrapped(const std::vector<std::string>& texts, std::size_t width) {
    // width must be more than 2, the indent of later lines, or there would be no room left and
    // rest would never get shorter. An empty text gives no line.
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        std::string rest = text;
        bool first = true;
        while (!rest.empty()) {
            const std::string lead = first ? "" : "  ";
            const std::size_t room = width - lead.size();
            if (rest.size() <= room) {
                lines.push_back(lead + rest);
                break;
            }
            // The search starts at room itself, so a blank just after the last fitting character
            // counts: at width 10, "alpha beta gamma" is cut at 10 into "alpha beta" and "
            // gamma".
            std::size_t cut = rest.rfind(' ', room);
            // A word longer than the room is split. A blank at 0 is no use as a cut, since it
            // would put out an empty line.
            if (cut == std::string::npos || cut == 0) cut = room;
            lines.push_back(lead + rest.substr(0, cut));
            rest = rest.substr(cut);
            // Drops the blanks at the cut; when nothing else is left, rest becomes empty and the
            // loop ends.
            rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
            first = false;
        }
    }
    return lines;
}

SetupViewTexts setupViewTexts(const GroupSetup& setup, const std::vector<std::string>& names,
                              const std::vector<int16_t>& sizesK) {
    SetupViewTexts texts;
    texts.heading = "Setup : " + setupPrintable(setup.base);
    const SetupPart* parts[3] = {&setup.table, &setup.voices, &setup.performances};
    const char* extensions[3] = {".S01", ".V01", ".U01"};
    for (int i = 0; i < 3; ++i) texts.files[i] = std::string(extensions[i]) + " : " + partState(*parts[i]);

    texts.problems = setupFaults(setup);
    if (setup.tableRead()) {
        int waves = 0, away = 0, missing = 0;
        long clusters = 0;
        // Rounds each file up to whole clusters: 1024 bytes take 1, 1025 take 2, and 0 take none.
        for (const SetupPart* part : parts) clusters += long((part->size + 1023) / 1024);
        // A wave under another number is in the group and so counts towards the disk's room; a
        // missing one does not.
        for (const EntryWave& wave : setup.waves) {
            if (wave.place == WAVE_NO_ENTRY) continue;
            ++waves;
            if (wave.place == WAVE_OTHER_NUMBER) ++away;
            if (wave.place == WAVE_MISSING) ++missing;
            // The catalogue's kilobytes are rounded down: the wave takes at
            // least that many clusters.
            if (wave.place != WAVE_MISSING) clusters += sizeKOf(wave.file, names, sizesK);
        }
        if (missing || away) {
            std::string text = "Not all its waves are in the group:";
            if (missing) text += format(" %d missing", missing);
            if (missing && away) text += ",";
            if (away) text += format(" %d under another number", away);
            texts.problems.push_back(text);
        }
        // Joined as strings rather than through format, which would cut a long list of names.
        if (missing) texts.problems.push_back("Missing: " + joined(missingWaves(setup)));
        // The sum is a lower bound: 714 is surely too much, but 713 or less does not prove that
        // the files fit.
        if (clusters > DISK_CLUSTERS)
            texts.problems.push_back(format("With its waves, at least %ldk: more than one 720K disk holds", clusters));
        // Must follow the other checks, as it speaks only when none of them, nor setupFaults,
        // found anything.
        if (texts.problems.empty())
            texts.problems.push_back(waves ? format("Nothing: all %d %s in the group under %s numbers", waves,
                                                    waves == 1 ? "wave is" : "waves are", waves == 1 ? "its" : "their")
                                           : "Nothing: the table names no wave");
    }
    texts.problems = wrapped(texts.problems, PROBLEMS_WIDTH);
    texts.table = tableLines(setup);
    texts.voices = voiceLines(setup);
    return texts;
}

void setupViewWindow(const SetupViewTexts& texts) {
    selectPointer(POINTER_ARROW);
    // The lists show copies they may point into.
    std::vector<std::string> lists[3] = {texts.problems, texts.table, texts.voices};
    // The list fields are given addresses inside lists, items, counts and current, so these must
    // not grow once the fields are added. Declared before window, they also outlive it.
    std::vector<char*> items[3];
    int16_t counts[3], current[3];
    for (int i = 0; i < 3; ++i) {
        for (std::string& line : lists[i]) items[i].push_back(line.data());
        // Counts are 16 bits wide: lines past 32767 are left out. current starts at 1, or at 0 for
        // an empty list.
        counts[i] = int16_t(std::min<std::size_t>(items[i].size(), INT16_MAX));
        current[i] = counts[i] > 0 ? 1 : 0;
    }

    Window window(SETUP_VIEW_COLUMN, SETUP_VIEW_ROW, SETUP_VIEW_WIDTH, SETUP_VIEW_HEIGHT, SETUP_VIEW_TITLE,
                  WF_FRAMED | WF_MODAL, 60);
    // The pointer is hidden while drawing, and the two calls must stay paired. drawStringN gets
    // the window's position added in, whereas the fields below take cells of the interior.
    hidePointer();
    drawStringN(uint8_t(window.column + 1), window.row, texts.heading.c_str(), 76, 0, 0);
    for (int i = 0; i < 3; ++i)
        drawStringN(uint8_t(window.column + FILES_COLUMNS[i]), uint8_t(window.row + 1), texts.files[i].c_str(), 24,
                    10, 0);
    showPointer();
    window.addListField(LIST_PROBLEMS, 1, PROBLEMS_ROW, "What Is Wrong :", PROBLEMS_WIDTH, PROBLEMS_ROWS,
                        items[0].data(), &counts[0], &current[0]);
    window.addListField(LIST_TABLE, TABLE_COLUMN, LISTS_ROW, TABLE_LABEL, TABLE_WIDTH, LISTS_ROWS, items[1].data(),
                        &counts[1], &current[1]);
    window.addListField(LIST_VOICES, VOICES_COLUMN, LISTS_ROW, VOICES_LABEL, VOICES_WIDTH, LISTS_ROWS,
                        items[2].data(), &counts[2], &current[2]);
    window.addButton(CONTROL_OK, OK_COLUMN, OK_ROW, "  &OK  ");
    window.waitFor(CONTROL_OK);
}

void setupPreview(const GroupNode* group, const FileNode* file) {
    if (!group || !file) return;
    // Names and sizes must come from the same group unchanged between the calls, since sizeKOf
    // matches them by position.
    const std::vector<std::string> names = group->fileNames();
    const std::vector<int16_t> sizesK = group->fileSizesK();
    const std::string base = setupBaseName(file->name);
    const SetupMembers members = setupMembers(base, names);
    const std::vector<std::string> wanted = {members.table, members.voices, members.performances};
    std::vector<std::string> toRead;
    for (const std::string& name : wanted)
        if (!name.empty()) toRead.push_back(name);

    // The arrow is restored before the result is tested, so the failure path does not leave the
    // busy pointer on.
    selectPointer(POINTER_BUSY);
    std::vector<std::vector<uint8_t>> contents;
    std::vector<bool> had;
    const bool ran = readGroupFiles(group, toRead, contents, had);
    selectPointer(POINTER_ARROW);
    if (!ran) {
        messageBox(30, 6, 1, "TRANSFER FAILED", MB_OK);
        return;
    }
    const std::vector<uint8_t>* bytes[3] = {};
    // wanted keeps a place for an absent file but toRead does not, so read counts apart from i.
    // Without a .V01, the performances are i = 2 but contents[1], and bytes[1] stays null.
    for (int i = 0, read = 0; i < 3; ++i) {
        if (wanted[std::size_t(i)].empty()) continue;
        if (had[std::size_t(read)]) bytes[i] = &contents[std::size_t(read)];
        ++read;
    }
    GroupSetup setup;
    readGroupSetup(setup, base, names, bytes);
    setupViewWindow(setupViewTexts(setup, names, sizesK));
}
