#pragma once
// A wave's loop while it is being edited: its two points, the rules of the
// sampler that every edit keeps, zero crossings, and the moves of the wave
// view's markers as pure functions of the points, the samples and a request.
//
// The loop runs from its start (the attack length) to the end of the wave:
// the end point is also the wave's new length, and whatever follows it is
// cut when the edited wave is kept. The points are edited over all the
// samples the wave had when editing began, so an end moved back out brings
// the cut samples back.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wave/tx16w.h"

struct LoopPoints {
    uint32_t start = 0;  // the loop's first sample = the attack length
    uint32_t end = 0;    // one past the loop's last sample = the wave's length
    uint32_t length() const { return end - start; }
    bool operator==(const LoopPoints&) const = default;
};

// Why an edit stopped short of where it was asked to go (or LOOP_MOVED).
enum LoopLimit : uint8_t {
    LOOP_MOVED = 0,        // the marker went where asked
    LOOP_AT_FIRST_SAMPLE,  // the loop cannot start at sample 0
    LOOP_SHORTEST,         // a loop of WAVE_MIN_LOOP samples at least
    LOOP_LONGEST,          // the loop's length fits in 17 bits
    LOOP_ATTACK_LONGEST,   // the attack's length fits in 17 bits
    LOOP_WAVE_END,         // no samples beyond the wave's (or beyond WAVE_MAX_SAMPLES)
    LOOP_NO_CROSSING,      // no zero crossing of that slope that way within the rules
};

// What the sampler takes for a wave of that many samples (count = the
// samples available; the end may not pass it nor WAVE_MAX_SAMPLES).
bool loopPointsValid(LoopPoints points, uint32_t count);
// The points made valid with as little change as may be: the end kept
// where it can be, then the start. false when count is too small for any
// loop (fewer than 1 + WAVE_MIN_LOOP samples); the points are then left.
bool clampLoopPoints(LoopPoints& points, uint32_t count);
// Where editing begins for a wave: its own loop when it has one, else its
// last WAVE_TAIL samples (as a wave that plays once is written), made valid.
// false when the wave is too short to loop.
bool initialLoopPoints(const Tx16wWave& wave, LoopPoints& points);

// Zero crossings. A crossing at position p lies between samples p - 1 and
// p: rising when sample p - 1 is below zero and sample p is zero or above,
// falling when sample p - 1 is zero or above and sample p below. A loop
// starting at a crossing and ending at one of the same slope joins the
// wave's last sample before the end to its first one as the wave itself
// runs through zero.
enum LoopSlope : uint8_t { SLOPE_RISING = 0, SLOPE_FALLING = 1 };

// True when there is a crossing of that slope at p (0 < p < count).
bool isCrossing(const int16_t* samples, uint32_t count, uint32_t p, LoopSlope slope);
// The slope of the wave at a marker's position p: rising when it goes up
// (or stays) from sample p - 1 to sample p. At the wave's end, where there
// is no sample p, the last two samples tell; at 0 the first two.
LoopSlope slopeAt(const int16_t* samples, uint32_t count, uint32_t p);
// The nearest crossing of that slope after from (direction > 0) or before it
// (direction < 0) within [low, high]; -1 when there is none.
int64_t nextCrossing(const int16_t* samples, uint32_t count, uint32_t from, int direction, LoopSlope slope,
                     uint32_t low, uint32_t high);

// Pixel columns of a view of width columns over count samples, as the wave
// view draws them: column c shows samples [c * count / width, (c + 1) * count / width).
uint32_t columnFirstSample(int column, int width, uint32_t count);
// The column whose samples hold position p; width for p = count (a marker
// after the last sample).
int sampleColumn(uint32_t p, int width, uint32_t count);

enum LoopMarker : uint8_t { MARKER_START = 0, MARKER_END = 1 };
enum LoopStep : uint8_t {
    STEP_SAMPLE = 0,  // by one sample
    STEP_COLUMN,      // by one pixel column of the view
    STEP_CROSSING,    // to the next zero crossing of the other marker's slope
    STEP_TO,          // to a position (a marker dragged with the mouse)
};

struct LoopEditRequest {
    LoopMarker marker = MARKER_START;
    LoopStep step = STEP_SAMPLE;
    int direction = 1;        // +1 later, -1 earlier (not for STEP_TO)
    uint32_t position = 0;    // STEP_TO: where the marker goes
    int viewWidth = 0;        // STEP_COLUMN: the view's width in columns
    uint32_t viewSamples = 0; // STEP_COLUMN: the samples it spans; 0: all of them
};

struct LoopEditResult {
    LoopPoints points;
    LoopLimit limit = LOOP_MOVED;
};

// The points after the request, the rules kept: a marker asked to go
// beyond what they allow stops at the last position they allow (for
// STEP_CROSSING, the last crossing within them; none: it stays), and limit
// says which rule stopped it. Points that broke the rules to begin with are
// first made valid (clampLoopPoints). count is all the samples the wave
// had when editing began.
LoopEditResult editLoop(const int16_t* samples, uint32_t count, LoopPoints points, const LoopEditRequest& request);

// The wave as the sampler will play it with the edited loop: the samples up
// to the end, the start as the attack, looped; rate as the original's.
Tx16wWave loopedWave(const Tx16wWave& original, const std::vector<int16_t>& samples, LoopPoints points);

// The file's bytes for a wave edited from a file whose first bytes (its
// header, size bytes of them) are given: as encodeTx16w writes it, with the
// header bytes the writer does not set (7 to 21, the envelope among them,
// and 30, 31) as the file had them, so that keeping an edited loop changes
// nothing else of the file's.
WaveEncodeResult encodeEditedWave(const Tx16wWave& wave, const uint8_t* header, std::size_t size,
                                  std::vector<uint8_t>& file);
