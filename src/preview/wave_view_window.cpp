// The wave view's window: the loop edited with keys and the mouse, Find
// Loop, Crossfade Loop, PLAY of the loop being edited, Keep.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/host.h"
#include "preview/loaded_wave.h"
#include "preview/loop_dialogs.h"
#include "preview/pitch_player.h"
#include "preview/preview_internal.h"
#include "preview/wave_edit.h"
#include "preview/wave_view.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"
#include "wave/aiff_file.h"
#include "wave/typhoon_wave.h"
#include "windowing/message_box.h"

namespace {

// Runs the modal window in which a wave's loop is edited, heard and kept. The file overload at the
// end decodes a TX16W or Typhoon wave into a WaveViewSource and hands it to the other overload,
// which sets up the LoopEditor, the window and the session and then waits for events. The editor
// holds the one copy of the loop's state: keys, mouse, dialogs and Keep work on it, and every
// redraw takes a new picture from it. A change goes to the editor first, then to the screen, and
// last to the sound if a note is playing.
constexpr uint8_t CONTROL_OK = 1;
constexpr uint8_t CONTROL_FIND = 2;
constexpr uint8_t CONTROL_CROSSFADE = 3;
constexpr uint8_t CONTROL_PLAY = 4;
constexpr uint8_t CONTROL_KEEP = 5;
constexpr uint8_t BUTTONS_ROW = 29;

constexpr uint16_t KEY_CTRL_LEFT = 0x73E0;
constexpr uint16_t KEY_CTRL_RIGHT = 0x74E0;

// STOPPED_COLOUR marks a status that reports a refusal or a limit; the other messages use
// STATUS_COLOUR.
constexpr uint8_t STATUS_COLOUR = 0;
constexpr uint8_t STOPPED_COLOUR = 10;
constexpr uint8_t BODY_COLOUR = 11;

// How near a marker (in pixels) a press takes it rather than marking a range.
constexpr int MARKER_REACH = 3;

const char* markerName(LoopMarker marker) { return marker == MARKER_START ? "Loop Start" : "Loop End"; }

// Turns input into editor moves, redraws and sound. It keeps references to the window, the editor
// and the source, so all three must outlive it. As a LoopView it is also handed to findLoopDialog.
class WaveViewSession : public LoopView {
public:
    // Only fills the status text; nothing is on the screen until drawAll is called.
    WaveViewSession(Window& window, LoopEditor& edit, const WaveViewSource& source)
        : window_(window), edit_(edit), source_(source) {
        showMarkerStatus();
    }
    // The note ends before the timer does, and both before swap_ is destroyed, since members go
    // after this body. timer_ decides here, not sounding_, so stopPitchTimer is also called after
    // a start that returned false.
    ~WaveViewSession() override {
        stop();
        if (timer_) stopPitchTimer();
    }

    // Gathers the editor's present state for the drawing functions. The samples are borrowed from
    // the editor, not copied, so a picture is taken anew for each redraw and not held across an
    // edit.
    WaveViewPicture picture() const {
        WaveViewPicture p;
        p.samples = edit_.samples().data();
        p.count = edit_.count();
        p.looped = edit_.looped();
        // Until the loop is edited its end is the sample count, so nothing is drawn as cut.
        p.loop = edit_.edited() ? edit_.points() : LoopPoints{edit_.original().attackLength, edit_.count()};
        if (!edit_.edited()) p.loop.start = edit_.figures().attack;
        p.figures = edit_.figures();
        // A Typhoon wave's limits as it would be kept with the loop edited.
        if (p.figures.typhoon && edit_.edited()) p.figures.typhoonLimit = keptTyphoonLimit(source_.typhoon, edit_.points());
        p.seam = edit_.seam();
        // A score is shown only for a loop that has an attack before it and holds at least one
        // sample: start 0, or a start equal to the end, leaves it out.
        p.scored = edit_.canLoop() && p.looped && p.loop.start > 0 && p.loop.start < p.loop.end;
        p.chosen = edit_.canLoop() && p.looped ? edit_.marker() : -1;
        p.rangeFirst = edit_.rangeFirst();
        p.rangeEnd = edit_.rangeEnd();
        return p;
    }

    // The status comes last because its row, 14, lies inside the 29 rows the view's drawing
    // covers.
    void drawAll() {
        drawWaveView(window_, picture());
        drawStatus();
    }

    // LoopView: the parts the loop changes, over the view; the figures
    // too unless a dialog lies over them.
    void show(bool figures) override {
        const WaveViewPicture p = picture();
        drawWaveOverview(window_, p);
        drawWaveSeam(window_, p);
        if (figures) drawWaveFigures(window_, p);
        drawStatus();
    }

    // LoopView: PLAY's sound, the loop as it is now, from the wave's start
    // or (an audition) from shortly before the loop.
    void play(bool audition) override {
        stop();
        // A local copy, so the trimming below leaves the editor's wave as it is.
        Tx16wWave wave = edit_.edited() ? edit_.kept() : edit_.original();
        const uint32_t rate = edit_.figures().rate;
        if (audition && wave.looped) {
            // Half a second of the attack leads into the loop.
            const uint32_t lead = std::min(wave.attackLength, std::max<uint32_t>(rate / 2, 1));
            // The samples and the attack's length shrink by the same amount, so the loop still
            // begins on the same sample.
            wave.samples.erase(wave.samples.begin(), wave.samples.begin() + long(wave.attackLength - lead));
            wave.attackLength = lead;
        }
        bool loaded = false;
        try {
            // Running out of memory here and a load that returns false end in the same message.
            loaded = swap_.load(wave, rate);
        } catch (const std::bad_alloc&) {
        }
        if (!loaded) {
            setStatus("No memory to play the wave", true);
            return;
        }
        // The timer is started once, by the first PLAY that loads, and then runs until the session
        // ends. A start that failed is not tried again; sounding_ remembers it for the messages of
        // later plays.
        if (!timer_) {
            timer_ = true;
            sounding_ = startPitchTimer();
        }
        char pitch[8];
        pitchName(chosenPitchColumn, pitch, sizeof pitch);
        char text[96];
        if (!sounding_) {
            std::snprintf(text, sizeof text, "Playing is off: %s", platform::host().audioFailure().c_str());
        } else {
            std::snprintf(text, sizeof text, "%s at %s, the pitch window's%s", audition ? "Auditioned" : "Playing",
                          pitch, audition ? "" : " (PLAY again stops)");
        }
        startNote(pitchStep(chosenPitchColumn));
        playing_ = true;
        setStatus(text, false);
    }

    // Does nothing when no note was started, so callers need not ask first.
    void stop() override {
        if (!playing_) return;
        stopNote();
        playing_ = false;
    }

    // playing_ only says that this session started a note. With playStep at 0 the note counts as
    // over, so the next PLAY starts it again instead of stopping it.
    bool playing() const { return playing_ && playStep.load() != 0; }

    void togglePlay() {
        if (playing()) {
            stop();
            showMarkerStatus();
            drawStatus();
        } else {
            play(false);
        }
    }

    // A change of the loop heard at once while it plays.
    void changed() {
        // The wave is loaded again and starts from its beginning, not from where the note had got
        // to.
        if (playing()) play(false);
    }

    void key(uint16_t key) {
        // The key code does not carry Shift for the arrows, so its state is read when the key is
        // handled.
        const bool shifted = shiftState() & (platform::kShiftLeft | platform::kShiftRight);
        switch (key) {
        case KEY_UP:
        case KEY_DOWN:
            if (!edit_.canLoop()) break;
            edit_.chooseMarker(edit_.marker() == MARKER_START ? MARKER_END : MARKER_START);
            showMarkerStatus();
            show(true);
            break;
        case KEY_LEFT:
        case KEY_RIGHT:
            moveMarker(shifted ? STEP_CROSSING : STEP_SAMPLE, key == KEY_RIGHT ? 1 : -1);
            break;
        case KEY_CTRL_LEFT:
        case KEY_CTRL_RIGHT:
            moveMarker(STEP_COLUMN, key == KEY_CTRL_RIGHT ? 1 : -1);
            break;
        default: break;
        }
    }

    // A press in the whole wave's plot: a marker near it is dragged, else
    // a range is marked from where it went down to where it comes up.
    void press(int16_t x, int16_t y) {
        const WavePlot plot = waveOverviewPlot(window_);
        // The pixel just past the right edge is accepted: with the plot at 10 and 600 wide, x 610
        // counts and 611 does not.
        if (x < plot.x || x > plot.x + plot.width || y < plot.y || y >= plot.y + plot.height || edit_.count() == 0)
            return;
        const int width = plot.width;
        const uint32_t count = edit_.count();
        // Columns run from 0 to width inclusive; the extra one stands for the wave's end.
        auto columnOf = [&](int16_t px) { return std::clamp(int(px) - plot.x, 0, width); };
        // A marker at the wave's end is held to the last pixel inside the plot, where it can still
        // be taken.
        auto markerX = [&](uint32_t p) { return plot.x + std::min(sampleColumn(p, width, count), width - 1); };
        // Starts one pixel out of reach, so in a wave too short to loop no marker is taken and the
        // press marks a range.
        int reach[2] = {MARKER_REACH + 1, MARKER_REACH + 1};
        if (edit_.canLoop()) {
            reach[MARKER_START] = std::abs(x - markerX(edit_.points().start));
            reach[MARKER_END] = std::abs(x - markerX(edit_.points().end));
        }
        // When both markers are equally near, the chosen one wins, so Up/Down decides which of two
        // markers on the same pixel is dragged.
        const int nearest = reach[MARKER_START] == reach[MARKER_END] ? int(edit_.marker())
                            : reach[MARKER_START] < reach[MARKER_END] ? MARKER_START
                                                                       : MARKER_END;
        int16_t mx = x, my = y;
        if (reach[nearest] <= MARKER_REACH) {
            edit_.chooseMarker(LoopMarker(nearest));
            // No column equals -1, so the first pass moves the marker to the pressed column even
            // without a drag.
            int column = -1;
            LoopLimit limit = LOOP_MOVED;
            do {
                int c = columnOf(mx);
                // The plot's last pixel takes the end to the wave's end.
                if (mx >= plot.x + width - 1) c = width;
                // Work is done only when the column changes; otherwise holding the mouse still
                // would redraw and restart the note over and over.
                if (c != column) {
                    column = c;
                    limit = edit_.move(STEP_TO, 1, columnFirstSample(c, width, count));
                    afterMove(limit);
                }
            } while (readMouse(&mx, &my) & MOUSE_LEFT);
            return;
        }
        const uint32_t anchor = columnFirstSample(columnOf(x), width, count);
        // Starts at the pressed column, so a plain click marks nothing.
        int column = columnOf(x);
        do {
            const int c = columnOf(mx);
            if (c != column) {
                column = c;
                const uint32_t here = columnFirstSample(c, width, count);
                edit_.markRange(std::min(anchor, here), std::max(anchor, here));
                showRangeStatus();
                show(false);
            }
        } while (readMouse(&mx, &my) & MOUSE_LEFT);
        // Compares the column where the button came up, so a drag that ends in its starting column
        // counts as a click too.
        if (column == columnOf(x)) {
            // A click without a drag takes the range away.
            if (edit_.hasRange()) {
                edit_.clearRange();
                showMarkerStatus();
                show(false);
            }
        }
    }

    // Stops the note on both sides of the dialog, since the dialog can start auditions through
    // play. The marker status is the default, replaced by the dialog's text if it left any; text
    // without a loop found is shown as a refusal. drawAll then repaints what the dialog covered.
    void findLoop() {
        stop();
        char text[96] = "";
        const bool found = findLoopDialog(edit_, *this, text, sizeof text);
        stop();
        showMarkerStatus();
        if (found || *text) {
            std::snprintf(status_, sizeof status_, "%s", text);
            stopped_ = !found;
        }
        drawAll();
    }

    void crossfade() {
        if (!edit_.canLoop()) {
            setStatus("Too short to loop: nothing to crossfade", true);
            return;
        }
        char text[96] = "";
        const bool faded = crossfadeDialog(edit_, text, sizeof text);
        if (faded) {
            std::snprintf(status_, sizeof status_, "%s", text);
            stopped_ = false;
        }
        drawAll();
        // While a note plays, play's own message replaces the crossfade's.
        if (faded) changed();
    }

    void setStatus(const char* text, bool stopped) {
        std::snprintf(status_, sizeof status_, "%s", text);
        stopped_ = stopped;
        drawStatus();
    }

private:
    void moveMarker(LoopStep step, int direction) {
        if (!edit_.canLoop()) {
            setStatus("Too short to loop: fewer than 65 samples", true);
            return;
        }
        afterMove(edit_.move(step, direction, 0, waveOverviewPlot(window_).width));
    }

    // Redraws and restarts a playing note even when a limit stopped the move. In that case play's
    // message takes the place of the one set here.
    void afterMove(LoopLimit limit) {
        if (limit == LOOP_MOVED) {
            showMarkerStatus();
        } else {
            char text[96];
            std::snprintf(text, sizeof text, "%s stopped: %s", markerName(edit_.marker()), loopLimitText(limit));
            setStatus(text, true);
        }
        show(true);
        changed();
    }

    // Fills status_ without drawing it; callers follow with drawStatus, show or drawAll.
    void showMarkerStatus() {
        char text[96];
        if (!edit_.canLoop()) {
            std::snprintf(text, sizeof text, "Too short to loop: fewer than %lu samples",
                          static_cast<unsigned long>(WAVE_MIN_LOOP + 1));
        } else if (!edit_.looped()) {
            std::snprintf(text, sizeof text, "Plays once: a marker moved (keys or mouse) makes a loop");
        } else {
            const LoopPoints p = edit_.points();
            std::snprintf(text, sizeof text, "Keys move %s (Up/Down: %s)   Start %lu   End %lu",
                          markerName(edit_.marker()), markerName(edit_.marker() == MARKER_START ? MARKER_END : MARKER_START),
                          static_cast<unsigned long>(p.start), static_cast<unsigned long>(p.end));
        }
        std::snprintf(status_, sizeof status_, "%s", text);
        stopped_ = false;
    }

    void showRangeStatus() {
        std::snprintf(status_, sizeof status_, "Find Loop's range: %lu to %lu (a click takes it away)",
                      static_cast<unsigned long>(edit_.rangeFirst()), static_cast<unsigned long>(edit_.rangeEnd()));
        stopped_ = false;
    }

    // Clears the whole row first, so a shorter text leaves nothing of a longer one. The pointer is
    // hidden while the row is painted.
    void drawStatus() {
        hidePointer();
        fillRect(window_.x, int16_t(window_.y + CELL_HEIGHT * WAVE_VIEW_STATUS_ROW), window_.width, CELL_HEIGHT,
                 BODY_COLOUR);
        // 74 characters: status_ can hold 95, and what does not fit is cut off at the right.
        const std::size_t room = WAVE_VIEW_WIDTH - 2;
        drawStringN(uint8_t(window_.column + 1), uint8_t(window_.row + WAVE_VIEW_STATUS_ROW), status_,
                    uint8_t(std::min(room, std::strlen(status_))), stopped_ ? STOPPED_COLOUR : STATUS_COLOUR, 0);
        showPointer();
    }

    Window& window_;
    LoopEditor& edit_;
    const WaveViewSource& source_;
    LoadedWaveSwap swap_;
    // Set once a start of the timer was tried, whether or not it succeeded; sounding_ holds the
    // result.
    bool timer_ = false;
    bool sounding_ = false;
    bool playing_ = false;
    char status_[96] = "";
    bool stopped_ = false;
};

}  // namespace

bool waveViewWindow(const WaveViewSource& source) {
    LoopEditor edit;
    try {
        edit.begin(source.wave, source.figures);
    } catch (const std::bad_alloc&) {
        messageBox(30, 6, 1, "OUT OF MEMORY", MB_OK);
        return false;
    }
    bool kept = false;
    Window window(WAVE_VIEW_COLUMN, WAVE_VIEW_ROW, WAVE_VIEW_WIDTH, WAVE_VIEW_HEIGHT, WAVE_VIEW_TITLE,
                  WF_FRAMED | WF_MODAL, 60);
    // Declared after the editor and the window, so it is destroyed before them on every return,
    // and its note stops while both still exist.
    WaveViewSession session(window, edit, source);
    session.drawAll();
    // OK first: Enter closes the view, as it always did.
    window.addButton(CONTROL_OK, 64, BUTTONS_ROW, "  &OK  ");
    window.addButton(CONTROL_FIND, 4, BUTTONS_ROW, "&Find Loop");
    window.addButton(CONTROL_CROSSFADE, 19, BUTTONS_ROW, "&Crossfade");
    window.addButton(CONTROL_PLAY, 35, BUTTONS_ROW, " &PLAY ");
    window.addButton(CONTROL_KEEP, 49, BUTTONS_ROW, " &Keep ");
    for (;;) {
        const uint8_t event = window.waitEvent();
        if (event == EV_KEY) {
            session.key(window.lastKey);
            continue;
        }
        if (event == EV_CLICK) {
            // press returns only once the left button is up, so a whole drag is one event here.
            if (window.mouseButtons & MOUSE_LEFT) session.press(window.mouseX, window.mouseY);
            continue;
        }
        if (event != EV_CONTROL) continue;
        pauseAfterControl();
        if (window.source == CONTROL_PLAY) {
            session.togglePlay();
        } else if (window.source == CONTROL_FIND) {
            session.findLoop();
        } else if (window.source == CONTROL_CROSSFADE) {
            session.crossfade();
        } else if (window.source == CONTROL_KEEP) {
            session.stop();
            // A Keep that does not succeed leaves the view open with the edits intact; only one
            // that succeeds makes the result true.
            if (keepEditedWave(edit, source)) {
                kept = true;
                break;
            }
            session.drawAll();
        } else {
            break;
        }
    }
    return kept;
}

bool waveViewWindow(std::FILE* file, GroupNode* group, const char* name) {
    WaveViewSource source;
    // Assumes failure until a wave is decoded, so a null file, a failed seek or read and an
    // unknown format all give this text.
    const char* problem = "ERROR OPENING FILE";
    try {
        std::vector<uint8_t> bytes;
        if (file && std::fseek(file, 0, SEEK_SET) == 0 && readOpenFile(file, bytes)) {
            if (decodeTx16w(bytes.data(), bytes.size(), source.wave)) {
                // Always the full header size, padded with zeros: a 20-byte file would leave the
                // last 12 of 32 bytes zero. waveFigures can then read its 16 bytes whatever the
                // file's length.
                source.header.assign(WAVE_FILE_HEADER, 0);
                std::copy(bytes.begin(), bytes.begin() + long(std::min(WAVE_FILE_HEADER, bytes.size())),
                          source.header.begin());
                source.figures = waveFigures(source.header.data() + WAVE_MAGIC_SIZE, source.wave);
                problem = nullptr;
            } else if (looksLikeAiff(bytes.data(), bytes.size())) {
                // A Typhoon wave is shown as it plays: mixed to mono, up to
                // its loop's end, at its own rate.
                const TyphoonReadResult result = readTyphoonWave(bytes.data(), bytes.size(), source.typhoon);
                bytes = {};
                problem = typhoonReadProblem(result);
                if (result == TYPHOON_READ) {
                    uint32_t rate = 0;
                    playedWave(source.typhoon, source.wave, rate);
                    source.figures = typhoonFigures(source.typhoon, source.wave, rate);
                    // Cleared only after the played form and its figures exist; an allocation
                    // failing before this ends in the handler below.
                    problem = nullptr;
                }
            }
        }
        source.group = group;
        if (name) source.name = name;
    } catch (const std::bad_alloc&) {
        problem = "OUT OF MEMORY";
    }
    if (problem) {
        messageBox(30, 6, 1, problem, MB_OK);
        return false;
    }
    // The view runs inside this call, so the local source outlives the session that refers to it.
    return waveViewWindow(source);
}
