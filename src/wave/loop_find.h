#pragma once
// Finding a wave's loop and smoothing its seam: the seam measured, the best
// loops of a range found and scored, the loop's end crossfaded into what
// precedes its start, and all three at once for a wave without a loop.
//
// The seam's score: the loop plays sample end - 1 and then sample start, so
// it sounds as if the wave went on when the samples leading into the end
// are those leading into the start. The score compares the window of
// samples before each, a and b: 1 - sum (a - b)^2 / (sum a^2 + sum b^2),
// which is 2 sum ab / (sum a^2 + sum b^2), a correlation normalised by the
// windows' energy: 1 when they are the same, 0 when they have nothing in
// common (or are silent), below 0 when one is the other upside down. Unlike
// the plain correlation it also falls when the two differ in level. The
// window is three periods of the lowest strong frequency of the range
// (between 32 and 2,048 samples).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wave/loop_edit.h"

inline constexpr uint32_t SEAM_WINDOW_PERIODS = 3;
inline constexpr uint32_t SEAM_WINDOW_MIN = 32;
inline constexpr uint32_t SEAM_WINDOW_MAX = 2048;
// The window when the range has no strong frequency (silence).
inline constexpr uint32_t SEAM_WINDOW_DEFAULT = 256;

// The period, in samples, of the lowest frequency of samples [first, end)
// whose power comes within 12 dB of the strongest one's (a spectrum averaged
// over up to eight stretches of the range); 0 when the range is silent or
// too short (under 64 samples) to tell.
double lowestStrongPeriod(const int16_t* samples, uint32_t count, uint32_t first, uint32_t end);
// The score's window for that period.
uint32_t seamWindow(double period);

// The seam's score (see above) with a window of window samples, fewer when
// the loop starts earlier than that.
double seamScore(const int16_t* samples, uint32_t count, LoopPoints loop, uint32_t window);
// The jump the seam adds, in 12-bit steps: the loop steps from sample
// end - 1 to sample start where the wave steps there from sample start - 1,
// so the difference is |sample[end - 1] - sample[start - 1]|. 0 for a seam
// the ear cannot find.
int seamJump(const int16_t* samples, uint32_t count, LoopPoints loop);

struct SeamQuality {
    double score = 0;
    int jump = 0;
};
SeamQuality measureSeam(const int16_t* samples, uint32_t count, LoopPoints loop, uint32_t window);

// The sustain part of a wave: from the end of its loudest block of 256
// samples in its first half (the attack's peak) to its end.
void sustainRange(const int16_t* samples, uint32_t count, uint32_t& first, uint32_t& end);

struct LoopFindOptions {
    uint32_t first = 0;  // the loop starts at or after first
    uint32_t end = 0;    // and ends at or before end; 0: the sustain part
    uint32_t minLoop = WAVE_MIN_LOOP;  // the shortest loop wanted (never under WAVE_MIN_LOOP)
    int count = 5;       // how many loops to give at most
};

struct LoopCandidate {
    LoopPoints points;
    double score = 0;
    int jump = 0;
};

enum LoopFindStatus : uint8_t {
    LOOP_FOUND = 0,
    LOOP_RANGE_TOO_SHORT,  // no loop the sampler takes fits in the range
    LOOP_NO_CROSSINGS,     // no two zero crossings of one slope in it (silence, a DC offset)
    LOOP_STARTS_TOO_LATE,  // the range begins after WAVE_MAX_LENGTH: no attack that long
};

struct LoopFindResult {
    LoopFindStatus status = LOOP_RANGE_TOO_SHORT;
    uint32_t first = 0, end = 0;  // the range searched
    double period = 0;            // lowestStrongPeriod of the range
    uint32_t window = 0;          // the score's window
    std::vector<LoopCandidate> candidates;  // best first; none unless LOOP_FOUND
};

// The best loops whose start and end lie in the range, each starting and
// ending at zero crossings of one slope, within the sampler's rules, the
// best first (on equal scores the longer first); no two nearly the same
// loop (both points within a window of a better one's). A range past the
// wave or the sampler's limits is cut to them. A poor best score (noise) is
// still given: the caller judges it.
LoopFindResult findLoops(const int16_t* samples, uint32_t count, const LoopFindOptions& options);

// The samples with the loop's last length samples blended into the length
// samples before its start, with equal power (the end's fading as a cosine,
// the start's side rising as a sine, so the last sample is the one before
// the start), the blend dithered to 12 bits as an audio file is when
// imported (the same noise for the same seed; 0: the import's seed).
// length is cut to the loop's length and to the samples before the start;
// used receives what was used. The samples outside the blend are left as
// they are.
std::vector<int16_t> crossfadeLoop(const std::vector<int16_t>& samples, LoopPoints loop, uint32_t length,
                                   uint32_t seed = 0, uint32_t* used = nullptr);

// A loop made for a wave that has none: the best loop in the last
// tailPercent % of the wave, crossfaded over crossfadePercent % of its
// length, taken only when its score is at least threshold. A loop starts
// by WAVE_MAX_LENGTH at the latest (the longest attack): in a wave so long
// that this leaves the start less than half the range to lie in, the range
// begins earlier, so that it leaves half, and says so.
struct AutoLoopOptions {
    double tailPercent = 30;
    double crossfadePercent = 0;
    double threshold = 0.9;
    uint32_t minLoop = WAVE_MIN_LOOP;  // the shortest loop wanted
};

enum AutoLoopStatus : uint8_t {
    AUTO_LOOPED = 0,        // found, taken: samples and points are the new wave's
    AUTO_BELOW_THRESHOLD,   // found, score under the threshold: nothing changed
    AUTO_NOT_FOUND,         // no loop in the range (too short, silent)
};

struct AutoLoopResult {
    AutoLoopStatus status = AUTO_NOT_FOUND;
    LoopCandidate found;          // the best loop, before the crossfade
    SeamQuality after;            // the seam as taken, after the crossfade
    uint32_t crossfade = 0;       // samples blended
    uint32_t window = 0;          // the score's window
    uint32_t first = 0, end = 0;  // the range searched
    bool rangeMoved = false;      // its start brought back before WAVE_MAX_LENGTH
    std::vector<int16_t> samples; // AUTO_LOOPED: the wave's samples up to the loop's end
};

AutoLoopResult autoLoop(const std::vector<int16_t>& samples, const AutoLoopOptions& options);
