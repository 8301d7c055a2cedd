/*
 * Works out where a wave's two loop markers may stand and moves one at a time. The wave view's
 * functions turn positions into pixel columns and back, and the crossing functions search the
 * samples. An edit first makes both points valid, then takes the moving marker's range from where
 * the other marker stands, picks a target and stops it at that range, reporting the rule met. The
 * last two functions cut the wave at the chosen end and encode it. No state is kept between calls.
 */
#include "wave/loop_edit.h"

#include <algorithm>

namespace {

uint32_t usableCount(uint32_t count) { return std::min(count, WAVE_MAX_SAMPLES); }

// The positions a marker may take with the other one where it is, and the
// rule that ends the range on each side.
struct MarkerRange {
    // Both ends inclusive, and signed 64 bits so that a subtraction from a small position goes
    // negative instead of wrapping.
    int64_t low, high;
    LoopLimit belowLow, aboveHigh;
};

// Needs an end of at least 1 + WAVE_MIN_LOOP, or high falls below low; clampLoopPoints sees to the
// end first for that reason.
MarkerRange startRange(LoopPoints points) {
    const int64_t end = points.end;
    MarkerRange range{1, 0, LOOP_AT_FIRST_SAMPLE, LOOP_SHORTEST};
    if (end - int64_t(WAVE_MAX_LENGTH) > 1) {
        range.low = end - int64_t(WAVE_MAX_LENGTH);
        range.belowLow = LOOP_LONGEST;
    }
    range.high = end - int64_t(WAVE_MIN_LOOP);
    // Late in a long wave the attack's limit is met before the shortest loop is, so the reported
    // rule changes with the bound.
    if (range.high > int64_t(WAVE_MAX_LENGTH)) {
        range.high = WAVE_MAX_LENGTH;
        range.aboveHigh = LOOP_ATTACK_LONGEST;
    }
    return range;
}

MarkerRange endRange(LoopPoints points, uint32_t count) {
    const int64_t start = points.start;
    MarkerRange range{start + int64_t(WAVE_MIN_LOOP), usableCount(count), LOOP_SHORTEST, LOOP_WAVE_END};
    if (start + int64_t(WAVE_MAX_LENGTH) < range.high) {
        range.high = start + int64_t(WAVE_MAX_LENGTH);
        range.aboveHigh = LOOP_LONGEST;
    }
    return range;
}

}  // namespace

// The order of the tests matters: end >= start comes before length(), whose unsigned subtraction
// would otherwise wrap.
bool loopPointsValid(LoopPoints points, uint32_t count) {
    return points.start >= 1 && points.start <= WAVE_MAX_LENGTH && points.end >= points.start &&
           points.length() >= WAVE_MIN_LOOP && points.length() <= WAVE_MAX_LENGTH &&
           points.end <= usableCount(count);
}

bool clampLoopPoints(LoopPoints& points, uint32_t count) {
    const uint32_t usable = usableCount(count);
    if (usable < 1 + WAVE_MIN_LOOP) return false;
    points.end = std::clamp(points.end, 1 + WAVE_MIN_LOOP, usable);
    const MarkerRange range = startRange(points);
    points.start = uint32_t(std::clamp(int64_t(points.start), range.low, range.high));
    return true;
}

// When this returns false, points has already been overwritten with the unclamped values.
bool initialLoopPoints(const Tx16wWave& wave, LoopPoints& points) {
    const uint32_t count = uint32_t(std::min<std::size_t>(wave.samples.size(), UINT32_MAX));
    points.end = count;
    points.start = wave.looped ? wave.attackLength : count - std::min(count, WAVE_TAIL);
    return clampLoopPoints(points, count);
}

// Zero counts as the upper side, so samples -1, 0, 0, 1 have a single rising crossing, at the
// first 0.
bool isCrossing(const int16_t* samples, uint32_t count, uint32_t p, LoopSlope slope) {
    if (p == 0 || p >= count) return false;
    const int before = samples[p - 1], at = samples[p];
    return slope == SLOPE_RISING ? before < 0 && at >= 0 : before >= 0 && at < 0;
}

LoopSlope slopeAt(const int16_t* samples, uint32_t count, uint32_t p) {
    if (count < 2) return SLOPE_RISING;
    p = std::clamp<uint32_t>(p, 1, count - 1);
    return samples[p] >= samples[p - 1] ? SLOPE_RISING : SLOPE_FALLING;
}

// The sample at from is not tested, so repeated steps move on from a crossing already reached.
int64_t nextCrossing(const int16_t* samples, uint32_t count, uint32_t from, int direction, LoopSlope slope,
                     uint32_t low, uint32_t high) {
    const int64_t first = std::max<int64_t>(low, 1);
    const int64_t last = std::min<int64_t>(high, int64_t(count) - 1);
    const int64_t step = direction < 0 ? -1 : 1;
    for (int64_t p = int64_t(from) + step; p >= first && p <= last; p += step)
        if (isCrossing(samples, count, uint32_t(p), slope)) return p;
    // Started outside the range on the side it searches towards: nothing.
    return -1;
}

uint32_t columnFirstSample(int column, int width, uint32_t count) {
    if (width <= 0) return 0;
    column = std::clamp(column, 0, width);
    return uint32_t(uint64_t(column) * count / uint64_t(width));
}

// Gives the last column whose first sample is not after p, the inverse of columnFirstSample. With
// 10 samples in 3 columns, the columns start at 0, 3 and 6: p = 2 gives 8 / 10 = 0, p = 3 gives 11
// / 10 = 1.
int sampleColumn(uint32_t p, int width, uint32_t count) {
    if (width <= 0) return 0;
    if (p >= count) return width;
    return int(((uint64_t(p) + 1) * uint64_t(width) - 1) / uint64_t(count));
}

LoopEditResult editLoop(const int16_t* samples, uint32_t count, LoopPoints points, const LoopEditRequest& request) {
    LoopEditResult result{points, LOOP_MOVED};
    if (!clampLoopPoints(result.points, count)) {
        result.limit = LOOP_WAVE_END;
        return result;
    }
    const bool start = request.marker == MARKER_START;
    // A reference into the result: assigning to it moves the point that is returned, while other
    // and range were taken from the clamped points.
    uint32_t& marker = start ? result.points.start : result.points.end;
    const uint32_t other = start ? result.points.end : result.points.start;
    const MarkerRange range = start ? startRange(result.points) : endRange(result.points, count);
    const int direction = request.direction < 0 ? -1 : 1;

    int64_t target = marker;
    switch (request.step) {
    case STEP_SAMPLE: target = int64_t(marker) + direction; break;
    case STEP_TO: target = request.position; break;
    case STEP_COLUMN: {
        const uint32_t span = request.viewSamples ? request.viewSamples : count;
        const int width = std::max(request.viewWidth, 1);
        target = columnFirstSample(sampleColumn(marker, width, span) + direction, width, span);
        // A view wider than its samples has columns that share one: a step
        // still moves the marker by a sample at least.
        if (direction > 0 && target <= int64_t(marker)) target = int64_t(marker) + 1;
        // With 4 samples in 10 columns, position 1 is in column 4, and column 3 starts at 12 / 10
        // = 1 as well; without this the marker would stay put.
        if (direction < 0 && target >= int64_t(marker)) target = int64_t(marker) - 1;
        break;
    }
    case STEP_CROSSING: {
        const LoopSlope slope = slopeAt(samples, count, other);
        const int64_t within = nextCrossing(samples, count, marker, direction, slope,
                                            uint32_t(std::max<int64_t>(range.low, 0)), uint32_t(range.high));
        if (within >= 0) {
            marker = uint32_t(within);
            return result;
        }
        // None within the rules: the marker stays, and says why.
        const int64_t beyond = nextCrossing(samples, count, marker, direction, slope, 0, count);
        // The second search covers the whole wave, to tell a crossing the rules forbid from there
        // being none that way.
        result.limit = beyond < 0 ? LOOP_NO_CROSSING : direction < 0 ? range.belowLow : range.aboveHigh;
        return result;
    }
    }
    if (target < range.low) {
        target = range.low;
        result.limit = range.belowLow;
    } else if (target > range.high) {
        target = range.high;
        result.limit = range.aboveHigh;
    }
    marker = uint32_t(target);
    return result;
}

Tx16wWave loopedWave(const Tx16wWave& original, const std::vector<int16_t>& samples, LoopPoints points) {
    Tx16wWave wave;
    wave.rateCode = original.rateCode;
    wave.looped = true;
    wave.attackLength = points.start;
    // An end past the samples is cut to their number, which keeps the copy within the vector.
    const std::size_t end = std::min<std::size_t>(points.end, samples.size());
    wave.samples.assign(samples.begin(), samples.begin() + long(end));
    return wave;
}

WaveEncodeResult encodeEditedWave(const Tx16wWave& wave, const uint8_t* header, std::size_t size,
                                  std::vector<uint8_t>& file) {
    const WaveEncodeResult result = encodeTx16w(wave, file);
    // A missing or short header is no failure: the file stays as the encoder wrote it. The copying
    // comes after encoding because it overwrites bytes in the finished file.
    if (result != WAVE_ENCODED || !header || size < WAVE_FILE_HEADER) return result;
    std::copy(header + 7, header + WAVE_MAGIC_SIZE + WAVE_FORMAT, file.begin() + 7);
    std::copy(header + 30, header + 32, file.begin() + 30);
    return result;
}
