// Auto Loop Tagged: every tagged wave without a loop gets the best loop of
// its last part, crossfaded, when its score reaches the one the user asks
// for; each such wave replaces its file in its group (the archive changed
// by the archiver, the file's comment kept). A report says what each got.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/tools.h"
#include "app/tools_progress.h"
#include "controls/ccfield.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "host/host.h"
#include "library/archiver_runner.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/main_view.h"
#include "library/program_state.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "transfer/transfer.h"
#include "wave/loop_edit.h"
#include "wave/loop_find.h"
#include "wave/tx16w.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

// Carries one batch from the tagged files to a report. autoLoopTaggedCommand takes the list of
// tagged files, has askChoice edit a copy of lastChoice, and passes each file to loopOne. That
// takes the wave out of its group's archive, searches it for a loop and puts the new file back,
// returning a Result whether or not this worked, so one bad wave does not end the batch.
// showReport then turns the collected results into rows and totals. Esc is looked for only between
// waves, and what was done before it stays done.
constexpr const char* TITLE = "Auto Loop Tagged";
constexpr std::size_t PLACE_WIDTH = 18;
// The headings stand over the columns that showReport formats: 18 characters of place and a blank
// put File at offset 19, 12 of name and a blank put the text at offset 32.
const char REPORT_LABEL[] = "Group              File         What It Got";

// The choices, kept for the next run of the session.
struct AutoLoopChoice {
    int tailPercent = 30;
    int crossfadePercent = 10;
    double threshold = 0.90;
};
AutoLoopChoice lastChoice;

// The dialog of the choices; false on Cancel or Esc.
bool askChoice(std::size_t tagged, AutoLoopChoice& choice) {
    // The buttons are numbered below the edit fields; the wait loop relies on this to tell the two
    // apart.
    constexpr uint8_t SLOT_OK = 1, SLOT_CANCEL = 2, SLOT_TAIL = 3, SLOT_FADE = 4, SLOT_SCORE = 5;
    // Declared outside the window's block because the fields edit these buffers and they are read
    // after the window is gone.
    char tail[8], fade[8], score[8];
    std::snprintf(tail, sizeof tail, "%d", choice.tailPercent);
    std::snprintf(fade, sizeof fade, "%d", choice.crossfadePercent);
    std::snprintf(score, sizeof score, "%.2f", choice.threshold);
    bool confirmed = false;
    {
        Window window(19, 12, 42, 12, TITLE, WF_FRAMED | WF_MODAL, 60);
        char heading[64];
        std::snprintf(heading, sizeof heading, "%lu tagged: those without a loop get one",
                      static_cast<unsigned long>(tagged));
        hidePointer();
        drawString(uint8_t(window.column + 1), uint8_t(window.row + 1), heading, 0);
        drawString(uint8_t(window.column + 22), uint8_t(window.row + 3), "% of each wave", 0);
        drawString(uint8_t(window.column + 22), uint8_t(window.row + 5), "% of the loop", 0);
        drawString(uint8_t(window.column + 23), uint8_t(window.row + 7), "(1 is perfect)", 0);
        showPointer();
        window.addButton(SLOT_OK, 8, 10, "  &OK  ");
        window.addButton(SLOT_CANCEL, 26, 10, "&Cancel");
        window.addEditField(SLOT_TAIL, 17, 3, "Last Part : ", 3, tail, 3, 1, nullptr, nullptr, 0);
        window.addEditField(SLOT_FADE, 17, 5, "Crossfade : ", 3, fade, 3, 1, nullptr, nullptr, 0);
        window.addEditField(SLOT_SCORE, 17, 7, "Lowest Score : ", 4, score, 5, 0, nullptr, nullptr, 0);
        for (;;) {
            window.waitControl();
            // An event from an edit field keeps the dialog open. Anything lower ends it, and only
            // OK confirms, so a source of 0 counts as Cancel.
            if (window.source >= SLOT_TAIL) continue;
            confirmed = window.source == SLOT_OK;
            break;
        }
    }
    if (!confirmed) return false;
    // What cannot be a share or a score is taken as near as it allows.
    choice.tailPercent = std::clamp(std::atoi(tail), 1, 100);
    // Text that does not start with a number reads as 0: an emptied crossfade means none, while an
    // emptied last part is raised to 1.
    choice.crossfadePercent = std::clamp(std::atoi(fade), 0, 100);
    // A typed 5 becomes 1.0, and an empty field becomes 0.0, not the earlier threshold.
    choice.threshold = std::clamp(std::strtod(score, nullptr), -1.0, 1.0);
    return true;
}

// What one wave got, as its report line says it.
enum class Outcome { LOOPED, BELOW, HAS_LOOP, NOT_WAVE, NOT_FOUND, FAILED };

struct Result {
    GroupFile wave;
    // FAILED is the starting value, so the returns for a failed read, encoding or write set only
    // the text.
    Outcome outcome = Outcome::FAILED;
    std::string text;
};

// Called straight after the archive call that failed, since archiverMessage() is not told which
// run is meant. A negative status means there was no run; otherwise the message follows the number
// only when there is one.
std::string statusText(int16_t status) {
    if (status < 0) return "the archiver did not run";
    return "status " + std::to_string(status) + (*archiverMessage() ? std::string(": ") + archiverMessage() : "");
}

// Works in the order read, check, search, encode, write. The group is not written to before
// archive.put, so each earlier return leaves the wave as it was.
Result loopOne(dos::ScratchFolder& scratch, const GroupFile& tagged, const AutoLoopChoice& choice) {
    Result result;
    result.wave = tagged;
    const GroupArchive archive(library, tagged.group);
    std::vector<uint8_t> bytes;
    const int16_t status = archive.takeOut(scratch, tagged.file->name, bytes);
    if (status != 0) {
        result.text = "not read: " + statusText(status);
        return result;
    }
    Tx16wWave wave;
    // The order of the tests matters: the size is checked before hasWaveMagic looks at the header
    // bytes, and decoding, which fills wave, comes last.
    if (noWaveByName(tagged.file->name) || bytes.size() < WAVE_FILE_HEADER || !hasWaveMagic(bytes.data()) ||
        !decodeTx16w(bytes.data(), bytes.size(), wave)) {
        result.outcome = Outcome::NOT_WAVE;
        result.text = "no TX16W wave: unchanged";
        return result;
    }
    if (wave.looped) {
        result.outcome = Outcome::HAS_LOOP;
        result.text = "has a loop: unchanged";
        return result;
    }
    AutoLoopOptions options;
    options.tailPercent = choice.tailPercent;
    options.crossfadePercent = choice.crossfadePercent;
    options.threshold = choice.threshold;
    const AutoLoopResult found = autoLoop(wave.samples, options);
    char text[80];
    if (found.status == AUTO_NOT_FOUND) {
        result.outcome = Outcome::NOT_FOUND;
        result.text = "no loop found: unchanged";
        return result;
    }
    if (found.status == AUTO_BELOW_THRESHOLD) {
        // The score has four decimals and the limit two, so a near miss of 0.89996 against 0.90
        // reads "score 0.9000, under 0.90".
        std::snprintf(text, sizeof text, "score %.4f, under %.2f: unchanged", found.found.score, choice.threshold);
        result.outcome = Outcome::BELOW;
        result.text = text;
        return result;
    }
    // A buffer of its own, because the encoder is also given the file's original bytes.
    std::vector<uint8_t> kept;
    if (encodeEditedWave(loopedWave(wave, found.samples, found.found.points), bytes.data(), bytes.size(), kept) !=
        WAVE_ENCODED) {
        result.text = "cannot be written: unchanged";
        return result;
    }
    const int16_t put = archive.put(scratch, tagged.file->name, kept);
    if (put != 0) {
        result.text = "not kept: " + statusText(put);
        return result;
    }
    // Done only once the archiver has succeeded, so that the catalogue does not record a size the
    // archive does not hold.
    recordAddedFile(library, tagged.group, tagged.file->name, bytesToSizeK(int64_t(kept.size())));
    // The star must stay the last character: showReport looks for it there to decide whether to
    // print its footnote.
    std::snprintf(text, sizeof text, "looped: score %.4f, loop %lu%s", found.found.score,
                  static_cast<unsigned long>(found.found.points.length()), found.rangeMoved ? " *" : "");
    result.outcome = Outcome::LOOPED;
    result.text = text;
    return result;
}

// Takes the key out only when it is Esc; another waiting key is left for a later reader.
bool escapeAsked() {
    if (!keyReady() || peekKey() != KEY_ESC) return false;
    readKey();
    return true;
}

void showReport(const std::vector<Result>& results, std::size_t tagged, bool stopped, const AutoLoopChoice& choice) {
    std::vector<std::string> lines;
    std::size_t looped = 0, below = 0;
    bool moved = false;
    for (const Result& r : results) {
        char place[PLACE_WIDTH + 1];
        libraryPlace(nullptr, r.wave.group, place, PLACE_WIDTH);
        char line[128];
        std::snprintf(line, sizeof line, "%-*s %-12s %s", int(PLACE_WIDTH), place, r.wave.file->name, r.text.c_str());
        lines.emplace_back(line);
        looped += r.outcome == Outcome::LOOPED;
        below += r.outcome == Outcome::BELOW;
        moved = moved || (r.outcome == Outcome::LOOPED && r.text.back() == '*');
    }
    // Only the rows are cut here. The heading's counts come from results and still cover every
    // wave handled.
    if (lines.size() > std::size_t(LIBRARY_MAX_LINES)) lines.resize(std::size_t(LIBRARY_MAX_LINES));
    // These pointers lead into the strings of lines, so they are collected after the resize, and
    // lines must not change while the window is open.
    std::vector<char*> items;
    for (std::string& line : lines) items.push_back(line.data());
    // The list field is given the addresses of count and current; being declared before the
    // window, they outlive it.
    int16_t count = int16_t(items.size());
    int16_t current = 1;
    char heading[96];
    // Unchanged is whatever was handled but neither looped nor under the limit, failures included.
    // With 10 tagged, stopped after 6, of which 3 looped and 1 fell short: "10 tagged (stopped): 3
    // looped, 1 under 0.90, 2 unchanged".
    std::snprintf(heading, sizeof heading, "%lu tagged%s: %lu looped, %lu under %.2f, %lu unchanged",
                  static_cast<unsigned long>(tagged), stopped ? " (stopped)" : "", static_cast<unsigned long>(looped),
                  static_cast<unsigned long>(below), choice.threshold,
                  static_cast<unsigned long>(results.size() - looped - below));
    Window window(3, 5, 74, 25, TITLE, WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawString(uint8_t(window.column + 1), window.row, heading, 0);
    if (moved)
        drawString(uint8_t(window.column + 1), uint8_t(window.row + 21),
                   "* a long wave: its range began earlier, for a loop to start by 131071", 0);
    showPointer();
    window.addListField(1, 1, 2, REPORT_LABEL, 68, 19, items.data(), &count, &current);
    window.addButton(2, 32, 23, "&Close");
    for (;;) {
        window.waitControl();
        if (window.source != 1) break;
    }
}

}  // namespace

void autoLoopTaggedCommand(Window* window, uint16_t) {
    if (!window) return;
    // The list is taken once, so replacing files during the run does not alter what the loop walks
    // over.
    const std::vector<GroupFile> tagged = library.taggedFiles();
    if (tagged.empty()) {
        titledMessageBox(TITLE, "No files are tagged", ICON_NONE, MB_OK);
        return;
    }
    // A copy is edited, so Cancel leaves the remembered choices alone; after OK the clamped values
    // are remembered.
    AutoLoopChoice choice = lastChoice;
    if (!askChoice(tagged.size(), choice)) return;
    lastChoice = choice;

    std::vector<Result> results;
    bool stopped = false;
    {
        // The scratch folder and the progress window share this block, so both are gone before the
        // lists are redrawn and the report opens.
        dos::ScratchFolder scratch;
        RunProgress progress(TITLE, "Looping", "Esc stops");
        // The run looks for Esc between waves: those looks must not wait
        // for input as the main window's did.
        idleBriefly();
        selectPointer(POINTER_BUSY);
        for (std::size_t i = 0; i < tagged.size(); ++i) {
            // Asked before each wave, so a wave already begun is finished and its archive is not
            // left halfway through by Esc.
            if (escapeAsked()) {
                stopped = true;
                break;
            }
            progress.draw(tagged[i].file->name, long(i + 1), long(tagged.size()));
            platform::host().showNow();
            results.push_back(loopOne(scratch, tagged[i], choice));
        }
        selectPointer(POINTER_ARROW);
    }
    // The sizes of the waves that got a loop are new.
    refreshFileList(*window, directorySelection);
    // Reached after a stop too, since the waves looped before it have already changed size.
    refreshList(*window, DIRECTORY_LIST, true);
    refreshList(*window, FILE_LIST, true);
    library.drawTotals(*window);
    showReport(results, tagged.size(), stopped, choice);
}
