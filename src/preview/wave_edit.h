#pragma once
// The wave view's loop while it is being edited: the wave as read, all the
// samples it had (a crossfade changes them), the two markers within the
// sampler's rules (wave/loop_edit.h), the marker the keys move, a range
// marked for Find Loop, and the figures of the wave as it would be kept.
// Nothing here draws; the view (wave_view.cpp) draws what this holds.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "preview/wave_view.h"
#include "wave/loop_edit.h"
#include "wave/loop_find.h"
#include "wave/tx16w.h"

// A crossfade made while editing, kept so that it can be made again on
// each channel of a wave the view shows mixed (a stereo Typhoon wave).
struct LoopFade {
    LoopPoints points;
    uint32_t length = 0;
};

// What Find Loop changes, to be put back when its choice is not taken.
struct LoopEditorState {
    LoopPoints points;
    bool edited = false;
    uint32_t window = 0;
};

class LoopEditor {
public:
    // Editing begins on a wave as read, with its figures (from its header).
    // false when the wave is too short to loop (fewer than 65 samples):
    // the view shows it and nothing moves.
    bool begin(const Tx16wWave& wave, const WaveFigures& figures);

    const Tx16wWave& original() const { return original_; }
    const std::vector<int16_t>& samples() const { return samples_; }
    uint32_t count() const { return uint32_t(samples_.size()); }
    bool canLoop() const { return canLoop_; }
    // Something was asked of the markers, found or crossfaded since editing
    // began: the view shows the wave as it would be kept from then on.
    bool edited() const { return edited_; }
    // The loop shown: the wave's own while it is not edited (none for a
    // wave that plays once), else the edited one.
    bool looped() const { return edited_ || original_.looped; }
    LoopPoints points() const { return points_; }

    LoopMarker marker() const { return marker_; }
    void chooseMarker(LoopMarker marker) { marker_ = marker; }

    // The chosen marker moved (by a step, a pixel column of a view of
    // viewWidth columns over all the samples, to the next zero crossing,
    // or to a position); the rule that stopped it, LOOP_MOVED when none did.
    LoopLimit move(LoopStep step, int direction, uint32_t position = 0, int viewWidth = 0);
    // Both points at once (a loop Find Loop found), made valid.
    void setPoints(LoopPoints points);
    // The loop's end crossfaded into what precedes its start over length
    // samples (cut to the longest there is); how many were blended.
    uint32_t crossfade(uint32_t length);
    // The longest crossfade the loop allows: its length, and no more than
    // the samples before its start.
    uint32_t longestCrossfade() const { return std::min(points_.length(), points_.start); }
    const std::vector<LoopFade>& fades() const { return fades_; }

    // The range Find Loop searches when one is marked.
    void markRange(uint32_t first, uint32_t end);
    void clearRange() { rangeEnd_ = 0; }
    bool hasRange() const { return rangeEnd_ > rangeFirst_; }
    uint32_t rangeFirst() const { return rangeFirst_; }
    uint32_t rangeEnd() const { return rangeEnd_; }

    // The wave as it would be kept: the samples up to the end, looped from
    // the start, the original's rate.
    Tx16wWave kept() const { return loopedWave(original_, samples_, points_); }
    // The figures shown: the original's from its header until it is
    // edited, then those of the wave as it would be kept.
    WaveFigures figures() const;
    // The seam of the loop shown, scored over seamWindow() samples (a wave
    // that plays once and is not edited has none: score 0, jump 0).
    SeamQuality seam() const;
    uint32_t seamWindow() const { return window_; }
    // Find Loop's window, so that its scores and the figures agree.
    void setSeamWindow(uint32_t window) { window_ = window; }

    LoopEditorState state() const { return {points_, edited_, window_}; }
    void restore(const LoopEditorState& state) {
        points_ = state.points;
        edited_ = state.edited;
        window_ = state.window;
    }

private:
    Tx16wWave original_;
    WaveFigures figures_;
    std::vector<int16_t> samples_;
    LoopPoints points_;
    LoopMarker marker_ = MARKER_START;
    bool canLoop_ = false;
    bool edited_ = false;
    uint32_t rangeFirst_ = 0, rangeEnd_ = 0;
    uint32_t window_ = SEAM_WINDOW_DEFAULT;
    std::vector<LoopFade> fades_;
};

// The figures of a wave edited from one whose figures were those given:
// the samples up to the loop's end, the loop within the sampler's rules,
// the rate code and rate kept, the rate marked as the writer marks it.
WaveFigures loopedFigures(const WaveFigures& original, const std::vector<int16_t>& samples, LoopPoints points);

// What the status line says of a marker a rule stopped.
const char* loopLimitText(LoopLimit limit);
