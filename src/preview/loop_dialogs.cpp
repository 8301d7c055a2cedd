// Find Loop and Crossfade Loop: the wave view's dialogs over its figures,
// the whole wave and the seam left in sight beside them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/ccfield.h"
#include "preview/loop_dialogs.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"

namespace {

// Over the view's figures, from its column 39 to its right edge and from
// below its status line to its last row: the whole wave, the status line
// and the seam stay in sight.
constexpr uint8_t DIALOG_COLUMN = 41;
constexpr uint8_t DIALOG_WIDTH = 37;

// Colours of plain dialog text, of failure messages and of the background that cleared lines are
// filled with.
constexpr uint8_t TEXT_COLOUR = 0;
constexpr uint8_t VALUE_COLOUR = 10;
constexpr uint8_t BODY_COLOUR = 11;

constexpr std::size_t NUMBER_SIZE = 7;  // six digits: 262016

// A number field's text: room for any 32-bit number, though the field
// takes NUMBER_SIZE digits.
using NumberText = char[12];

void writeNumber(NumberText& out, uint32_t value) {
    std::snprintf(out, sizeof out, "%lu", static_cast<unsigned long>(value));
}

// The fields take any text: their numbers pass 32767, where a digits-only
// field's Up and Down would count them in 16 bits. What is no number reads
// as 0, one past 32 bits as the most there is.
uint32_t readNumber(const char* text) {
    while (*text == ' ') ++text;
    // Also turns away a minus sign, which strtoull would accept and wrap to a huge number: "-5"
    // reads as 0. Digits followed by other text count up to that text, so "120x" reads as 120.
    if (*text < '0' || *text > '9') return 0;
    return uint32_t(std::min<unsigned long long>(std::strtoull(text, nullptr, 10), UINT32_MAX));
}

// A line of the dialog, cleared first so that a shorter text leaves
// nothing of a longer one.
void drawDialogLine(const Window& window, uint8_t row, const char* text, uint8_t colour) {
    // The pointer is taken off the screen while the line is drawn, and every hide needs its
    // matching show.
    hidePointer();
    fillRect(int16_t(window.x + CELL_WIDTH), int16_t(window.y + CELL_HEIGHT * row), int16_t(window.width - 2 * CELL_WIDTH),
             CELL_HEIGHT, BODY_COLOUR);
    // One cell is left free on each side, as in the fill above, so a long text is cut short before
    // it reaches the frame.
    const std::size_t room = std::size_t(window.width / CELL_WIDTH - 2);
    drawStringN(uint8_t(window.column + 1), uint8_t(window.row + row), text,
                uint8_t(std::min(room, std::strlen(text))), colour, 0);
    showPointer();
}

// Gives the text for both the status line in the dialog and the report after it; a successful
// search has none.
const char* findFailure(LoopFindStatus status) {
    switch (status) {
    case LOOP_FOUND: return "";
    case LOOP_RANGE_TOO_SHORT: return "No loop of that length fits in it";
    case LOOP_NO_CROSSINGS: return "No zero crossings in the range";
    case LOOP_STARTS_TOO_LATE: return "It starts after sample 131071";
    }
    return "";
}

// Find Loop's window.
constexpr uint8_t FIND_ROW = 20, FIND_HEIGHT = 14;
// These numbers come back in window.source to tell which control acted.
constexpr uint8_t SLOT_USE = 1, SLOT_FIND = 2, SLOT_CANCEL = 3, SLOT_SUSTAIN = 4, SLOT_LIST = 5, SLOT_FROM = 6,
                  SLOT_TO = 7, SLOT_SHORTEST = 8;
constexpr uint8_t LIST_ROW = 5, LIST_ROWS = 5, STATUS_ROW = 11, BUTTON_ROW = 13;
// As many as the list has rows, so the loops asked for fit without scrolling.
constexpr int CANDIDATES = 5;

// How long an audition sounds: the lead into the loop and three passes of
// it, between 1.5 and 6 seconds, in clock ticks.
uint32_t auditionTicks(const LoopEditor& edit) {
    // Raised to at least 1 because it divides below. At 25000 Hz, with a start of 20000 and a loop
    // of 10000, the lead is cut to half a second, 12500 samples; with 30000 for the passes that
    // makes 1.7 seconds, or 31 ticks.
    const uint32_t rate = std::max<uint32_t>(edit.figures().rate, 1);
    const LoopPoints p = edit.points();
    const double samples = std::min<double>(p.start, rate / 2.0) + 3.0 * p.length();
    const double seconds = std::clamp(samples / rate, 1.5, 6.0);
    return uint32_t(seconds * 18.2) + 1;
}

}  // namespace

// Searches for loops and lets the user hear them before choosing. Each candidate is set in the
// editor itself while it is tried, so leaving without a choice has to restore the state saved at
// the start. Returns true only when a candidate was taken. The report stays empty when the user
// leaves after a successful search.
bool findLoopDialog(LoopEditor& edit, LoopView& view, char* report, std::size_t size) {
    if (size) *report = 0;
    if (!edit.canLoop()) {
        std::snprintf(report, size, "Too short to loop: nothing to find");
        return false;
    }
    const LoopEditorState before = edit.state();
    NumberText from, to, shortest;
    // Fills in the two range texts only. Fields already on screen have to be redrawn by the
    // caller.
    auto sustain = [&] {
        uint32_t first = 0, end = 0;
        sustainRange(edit.samples().data(), edit.count(), first, end);
        writeNumber(from, first);
        writeNumber(to, end);
    };
    // A range marked in the editor goes before the one worked out from the samples.
    if (edit.hasRange()) {
        writeNumber(from, edit.rangeFirst());
        writeNumber(to, edit.rangeEnd());
    } else {
        sustain();
    }
    writeNumber(shortest, WAVE_MIN_LOOP);

    LoopFindResult result;
    // items points into the strings of lines, and the window's list is given the addresses of
    // items, count and current. All of them, like the number texts, are declared before the window
    // so that they outlive it.
    std::vector<std::string> lines;
    std::vector<char*> items;
    int16_t count = 0, current = 0;
    // The tick at which the sound is to stop; 0 means that no audition is running.
    uint32_t auditionEnd = 0;
    bool taken = false;

    Window window(DIALOG_COLUMN, FIND_ROW, DIALOG_WIDTH, FIND_HEIGHT, "Find Loop", WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawString(uint8_t(window.column + 1), uint8_t(window.row + LIST_ROW - 1), "No.   Score      Loop   Jump", TEXT_COLOUR);
    showPointer();
    window.addButton(SLOT_USE, 3, BUTTON_ROW, " &Use ");
    window.addButton(SLOT_FIND, 14, BUTTON_ROW, " &Find ");
    window.addButton(SLOT_CANCEL, 26, BUTTON_ROW, "&Cancel");
    window.addListField(SLOT_LIST, 1, LIST_ROW, "", 33, LIST_ROWS, items.data(), &count, &current);
    window.addEditField(SLOT_FROM, 8, 0, "From : ", NUMBER_SIZE, from, NUMBER_SIZE, 0, nullptr, nullptr, 0);
    window.addEditField(SLOT_TO, 25, 0, "To : ", NUMBER_SIZE, to, NUMBER_SIZE, 0, nullptr, nullptr, 0);
    window.addEditField(SLOT_SHORTEST, 17, 2, "Shortest Loop : ", NUMBER_SIZE, shortest, NUMBER_SIZE, 0, nullptr,
                        nullptr, 0);
    window.addButton(SLOT_SUSTAIN, 27, 2, "&Sustain");
    auto* list = static_cast<ListField*>(window.controlAt(SLOT_LIST));

    // The candidate chosen in the list set in the editor, drawn and heard.
    auto audition = [&] {
        // current counts from 1, with 0 for no choice, so the candidate's index is one less.
        if (current < 1 || current > int16_t(result.candidates.size())) return;
        const LoopCandidate& c = result.candidates[std::size_t(current - 1)];
        edit.setPoints(c.points);
        // The seam is judged over the same window that the search used.
        edit.setSeamWindow(result.window);
        view.show(false);
        view.play(true);
        auditionEnd = tickCount() + auditionTicks(edit);
    };
    auto find = [&] {
        // Sound stops before the search, and the stop time is cleared with it so that the event
        // loop does not act on the old one.
        view.stop();
        auditionEnd = 0;
        LoopFindOptions options;
        options.first = readNumber(from);
        options.end = readNumber(to);
        // A blank field reads as 0 and is raised to the shortest loop allowed.
        options.minLoop = std::max(readNumber(shortest), WAVE_MIN_LOOP);
        options.count = CANDIDATES;
        selectPointer(POINTER_BUSY);
        result = findLoops(edit.samples().data(), edit.count(), options);
        selectPointer(POINTER_ARROW);
        lines.clear();
        for (std::size_t i = 0; i < result.candidates.size(); ++i) {
            const LoopCandidate& c = result.candidates[i];
            char line[48];
            std::snprintf(line, sizeof line, "%2u  %7.4f  %8lu  %5d", unsigned(i + 1), c.score,
                          static_cast<unsigned long>(c.points.length()), c.jump);
            lines.emplace_back(line);
        }
        // The pointers are taken only after every line has been added: a growing vector moves its
        // strings, which would leave earlier pointers dangling. The list gets its array anew for
        // the same reason, as items may have moved too.
        items.clear();
        for (std::string& line : lines) items.push_back(line.data());
        list->items = items.data();
        count = int16_t(items.size());
        current = count ? 1 : 0;
        list->top = 0;
        list->followCount();
        char status[64];
        if (result.status == LOOP_FOUND) {
            // The period is in samples, so 125 at 50000 Hz gives 400 Hz. A period of 0 shows 0 Hz
            // instead of dividing by it.
            const double hz = result.period > 0 ? edit.figures().rate / result.period : 0;
            std::snprintf(status, sizeof status, "Lowest tone %.1f Hz, window %lu", hz,
                          static_cast<unsigned long>(result.window));
            drawDialogLine(window, STATUS_ROW, status, TEXT_COLOUR);
            // The first candidate is selected already, so it is set, drawn and played without a
            // key or click.
            audition();
        } else {
            std::snprintf(status, sizeof status, "%s", findFailure(result.status));
            drawDialogLine(window, STATUS_ROW, status, VALUE_COLOUR);
            // The loop as it was, while nothing is chosen.
            edit.restore(before);
            view.show(false);
        }
    };
    // The first search runs before any input, so the dialog opens with its list filled or a
    // failure shown.
    find();

    for (;;) {
        if (auditionEnd && tickCount() >= auditionEnd) {
            view.stop();
            auditionEnd = 0;
        }
        // While a loop sounds, the wait is bounded by its stop time, or the sound could run on
        // until the next input.
        if (auditionEnd)
            idleUntilTick(auditionEnd);
        else
            window.allowIdle();
        const uint8_t event = window.pollOnce();
        if (event != EV_CONTROL) continue;
        pauseAfterControl();
        const uint8_t source = window.source;
        if (source == SLOT_LIST) {
            // A double click takes the candidate at once. On an empty list it does not close the
            // dialog, and audition then returns without doing anything.
            if (window.mouseButtons & MOUSE_DOUBLE) {
                taken = current >= 1;
                if (taken) break;
            }
            audition();
        } else if (source == SLOT_FIND) {
            find();
        } else if (source == SLOT_SUSTAIN) {
            sustain();
            for (uint8_t slot : {SLOT_FROM, SLOT_TO})
                if (auto* field = static_cast<EditField*>(window.controlAt(slot))) {
                    // The text was replaced underneath the field, so the old cursor and scroll
                    // position may lie beyond the new text.
                    field->cursor = 0;
                    field->firstShown = 0;
                    field->draw();
                }
            find();
        } else if (source == SLOT_USE) {
            taken = current >= 1 && current <= int16_t(result.candidates.size());
            // After a failed search Use closes the dialog too, with nothing taken. With loops
            // found but none selected it stays open.
            if (taken || result.status != LOOP_FOUND) break;
        } else if (source == SLOT_CANCEL || source == 0) {
            break;
        }
    }
    view.stop();
    if (taken) {
        // The one chosen, even if the list moved past the one last heard.
        const LoopCandidate& c = result.candidates[std::size_t(current - 1)];
        edit.setPoints(c.points);
        edit.setSeamWindow(result.window);
        std::snprintf(report, size, "Found: score %.4f, loop %lu samples (%lu to %lu), jump %d", c.score,
                      static_cast<unsigned long>(c.points.length()), static_cast<unsigned long>(c.points.start),
                      static_cast<unsigned long>(c.points.end), c.jump);
        return true;
    }
    // Undoes whatever the auditions set. Only a failed last search is reported.
    edit.restore(before);
    if (result.status != LOOP_FOUND) std::snprintf(report, size, "Find Loop: %s", findFailure(result.status));
    return false;
}

// Asks for a length and then blends the loop's seam in the editor. False with an empty report
// means cancelled or nothing to fade; false with a text means that a length of 0 was entered. The
// editor is not changed before OK.
bool crossfadeDialog(LoopEditor& edit, char* report, std::size_t size) {
    constexpr uint8_t SLOT_OK = 1, SLOT_CANCEL_FADE = 2, SLOT_LENGTH = 3;
    if (size) *report = 0;
    const uint32_t longest = edit.longestCrossfade();
    if (!edit.canLoop() || longest == 0) return false;
    NumberText length;
    // Suggests a tenth of the loop: 2000 samples for a loop of 20000. A loop of 5 would give 0 and
    // is raised to 1. The check above guarantees that longest is at least 1, which clamp needs for
    // its bounds.
    writeNumber(length, std::clamp<uint32_t>(edit.points().length() / 10, 1, longest));
    bool confirmed = false;
    {
        // The window lives only inside this block, so it is gone before the samples are blended.
        Window window(DIALOG_COLUMN, 23, DIALOG_WIDTH, 8, "Crossfade Loop", WF_FRAMED | WF_MODAL, 60);
        char line[64];
        hidePointer();
        drawString(uint8_t(window.column + 19), uint8_t(window.row + 1), "samples", TEXT_COLOUR);
        std::snprintf(line, sizeof line, "At most %lu: the loop's length,", static_cast<unsigned long>(longest));
        drawString(uint8_t(window.column + 1), uint8_t(window.row + 3), line, TEXT_COLOUR);
        drawString(uint8_t(window.column + 1), uint8_t(window.row + 4), "and what lies before its start", TEXT_COLOUR);
        showPointer();
        window.addButton(SLOT_OK, 6, 6, "  &OK  ");
        window.addButton(SLOT_CANCEL_FADE, 22, 6, "&Cancel");
        window.addEditField(SLOT_LENGTH, 10, 1, "Length : ", NUMBER_SIZE, length, NUMBER_SIZE, 0, nullptr, nullptr, 0);
        for (;;) {
            window.waitControl();
            // An event from the length field does not end the dialog. Any other source does, and
            // only OK counts as consent.
            if (window.source == SLOT_LENGTH) continue;
            confirmed = window.source == SLOT_OK;
            break;
        }
    }
    if (!confirmed) return false;
    const uint32_t wanted = readNumber(length);
    // Text that is no number arrives here as 0 as well.
    if (wanted == 0) {
        std::snprintf(report, size, "Crossfade of 0 samples: nothing blended");
        return false;
    }
    // The editor returns the length it really used, and that is what the report gives. The seam is
    // measured afterwards, so score and jump describe the blended loop.
    const uint32_t used = edit.crossfade(wanted);
    const SeamQuality seam = edit.seam();
    std::snprintf(report, size, "Crossfaded %lu samples: seam score %.4f, jump %d", static_cast<unsigned long>(used),
                  seam.score, seam.jump);
    return used > 0;
}
