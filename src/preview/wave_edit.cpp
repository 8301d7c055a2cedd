/*
 * Keeps a working copy of a wave's samples and loop points for editing, with the original beside
 * it. begin must be called first; when it finds that the wave cannot loop, move, setPoints and
 * crossfade change nothing. Otherwise those three set edited_, which switches figures() and seam()
 * from the wave as given to the edited state.
 */
#include "preview/wave_edit.h"

#include <algorithm>

bool LoopEditor::begin(const Tx16wWave& wave, const WaveFigures& figures) {
    original_ = wave;
    figures_ = figures;
    samples_ = wave.samples;
    edited_ = false;
    marker_ = MARKER_START;
    rangeFirst_ = rangeEnd_ = 0;
    fades_.clear();
    canLoop_ = initialLoopPoints(original_, points_);
    // The figures' seam is scored over a few periods of the sustain part's
    // lowest strong frequency, as Find Loop scores its loops.
    uint32_t first = 0, end = 0;
    sustainRange(samples_.data(), count(), first, end);
    // Set once from the unedited samples, so that seams before and after a crossfade are scored
    // over the same window.
    window_ = ::seamWindow(lowestStrongPeriod(samples_.data(), count(), first, end));
    return canLoop_;
}

LoopLimit LoopEditor::move(LoopStep step, int direction, uint32_t position, int viewWidth) {
    if (!canLoop_) return LOOP_WAVE_END;
    // Set before the outcome is known: a move stopped by a limit still counts as an edit.
    edited_ = true;
    LoopEditRequest request;
    request.marker = marker_;
    request.step = step;
    request.direction = direction;
    request.position = position;
    request.viewWidth = viewWidth;
    request.viewSamples = count();
    const LoopEditResult result = editLoop(samples_.data(), count(), points_, request);
    points_ = result.points;
    return result.limit;
}

void LoopEditor::setPoints(LoopPoints points) {
    if (!canLoop_) return;
    edited_ = true;
    // points is a copy that clampLoopPoints may adjust; if it refuses, the old points stay.
    if (clampLoopPoints(points, count())) points_ = points;
}

uint32_t LoopEditor::crossfade(uint32_t length) {
    if (!canLoop_) return 0;
    edited_ = true;
    uint32_t used = 0;
    // Works on the current samples, so a second crossfade builds on the first. used is the length
    // really faded, and 0 records no fade.
    samples_ = crossfadeLoop(samples_, points_, length, 0, &used);
    if (used) fades_.push_back({points_, used});
    return used;
}

void LoopEditor::markRange(uint32_t first, uint32_t end) {
    // Keeps first <= end <= count(): in a wave of 1000 samples, 900 and 200 become the empty range
    // 900 to 900.
    rangeFirst_ = std::min(first, count());
    rangeEnd_ = std::min(std::max(first, end), count());
}

WaveFigures LoopEditor::figures() const {
    return edited_ ? loopedFigures(figures_, samples_, points_) : figures_;
}

SeamQuality LoopEditor::seam() const {
    if (!canLoop_ || !looped()) return {};
    // Not edited, the wave's own loop is shown: scored as it is (a loop
    // the rules would move still has its own seam).
    LoopPoints shown = points_;
    if (!edited_) shown = {original_.attackLength, count()};
    // A seam needs a sample before the loop's start and a loop that is not empty.
    if (shown.start == 0 || shown.start >= shown.end) return {};
    return measureSeam(samples_.data(), count(), shown, window_);
}

WaveFigures loopedFigures(const WaveFigures& original, const std::vector<int16_t>& samples, LoopPoints points) {
    WaveFigures f = original;
    // Counts only up to the loop's end, and never past the samples there are.
    countSamples(samples.data(), uint32_t(std::min<std::size_t>(points.end, samples.size())), f);
    f.looped = true;
    f.attack = points.start;
    f.loopLength = points.length();
    // Kept, the wave is written with the markers of its rate code.
    f.markedRate = f.rateCode >= 1 && f.rateCode <= 3 ? f.rate : original.markedRate;
    // Warnings are rebuilt from nothing, since those of the original may not hold for the new
    // loop.
    f.warnings = 0;
    if (f.loopLength < WAVE_MIN_LOOP) f.warnings |= WARN_LOOP_TOO_SHORT;
    if (f.attack == 0) f.warnings |= WARN_LOOP_AT_START;
    if (f.samples > WAVE_MAX_SAMPLES) f.warnings |= WARN_TOO_LONG;
    if (f.rateCode < 1 || f.rateCode > 3) f.warnings |= WARN_RATE_MARKERS;
    return f;
}

// The texts name the rules' numbers.
static_assert(WAVE_MIN_LOOP == 64 && WAVE_MAX_LENGTH == 131071 && WAVE_MAX_SAMPLES == 262016);

// The switch has no default, so compilers can warn of a limit without a text; the last return
// covers values outside the enum.
const char* loopLimitText(LoopLimit limit) {
    switch (limit) {
    case LOOP_MOVED: return "";
    case LOOP_AT_FIRST_SAMPLE: return "no loop starts at sample 0";
    case LOOP_SHORTEST: return "a loop has 64 samples at least";
    case LOOP_LONGEST: return "a loop has 131071 samples at most";
    case LOOP_ATTACK_LONGEST: return "an attack has 131071 samples at most";
    case LOOP_WAVE_END: return "no samples beyond, 262016 at most";
    case LOOP_NO_CROSSING: return "no zero crossing of that slope that way";
    }
    return "";
}
