// The loop's markers moved by sample, by column, to crossings and to a
// position, always within the sampler's rules.
#include "wave/loop_edit.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "loop_waves.h"

namespace {

using looptest::RATE;

// A sine of exactly 100 samples a period: rising crossings at every
// multiple of 100 (sample 100k - 1 below zero, 100k at zero), falling ones
// at 100k + 51 (sample 100k + 50 at zero, the next below).
const std::vector<int16_t>& hundred() {
    static const std::vector<int16_t> samples = looptest::sine(1000, RATE / 100);
    return samples;
}

LoopEditRequest by(LoopMarker marker, LoopStep step, int direction) {
    LoopEditRequest request;
    request.marker = marker;
    request.step = step;
    request.direction = direction;
    return request;
}

LoopEditRequest to(LoopMarker marker, uint32_t position) {
    LoopEditRequest request = by(marker, STEP_TO, 1);
    request.position = position;
    return request;
}

LoopEditRequest columns(LoopMarker marker, int direction, int width, uint32_t span = 0) {
    LoopEditRequest request = by(marker, STEP_COLUMN, direction);
    request.viewWidth = width;
    request.viewSamples = span;
    return request;
}

TEST(LoopEdit, MarkersMoveWithinTheSamplersRules) {
    const std::vector<int16_t>& wave = hundred();
    // A wave longer than the sampler takes (a file's lengths may say so).
    std::vector<int16_t> longest(WAVE_MAX_SAMPLES + 100, 0);
    const uint32_t M = WAVE_MAX_LENGTH;
    const struct {
        const char* what;
        const std::vector<int16_t>& samples;
        LoopPoints points;
        LoopEditRequest request;
        LoopPoints expected;
        LoopLimit limit;
    } cases[] = {
        {"start a sample on", wave, {300, 1000}, by(MARKER_START, STEP_SAMPLE, 1), {301, 1000}, LOOP_MOVED},
        {"end a sample back", wave, {300, 1000}, by(MARKER_END, STEP_SAMPLE, -1), {300, 999}, LOOP_MOVED},
        {"start never at 0", wave, {1, 1000}, by(MARKER_START, STEP_SAMPLE, -1), {1, 1000}, LOOP_AT_FIRST_SAMPLE},
        {"start keeps 64 to the end", wave, {936, 1000}, by(MARKER_START, STEP_SAMPLE, 1), {936, 1000}, LOOP_SHORTEST},
        {"end keeps 64 from the start", wave, {300, 364}, by(MARKER_END, STEP_SAMPLE, -1), {300, 364}, LOOP_SHORTEST},
        {"end stops at the last sample", wave, {300, 1000}, by(MARKER_END, STEP_SAMPLE, 1), {300, 1000}, LOOP_WAVE_END},
        {"end stops at the sampler's longest wave", longest, {131000, WAVE_MAX_SAMPLES},
         by(MARKER_END, STEP_SAMPLE, 1), {131000, WAVE_MAX_SAMPLES}, LOOP_WAVE_END},
        {"end keeps the loop in 17 bits", longest, {1000, 1000 + M}, by(MARKER_END, STEP_SAMPLE, 1),
         {1000, 1000 + M}, LOOP_LONGEST},
        {"start keeps the loop in 17 bits", longest, {200000 - M, 200000}, by(MARKER_START, STEP_SAMPLE, -1),
         {200000 - M, 200000}, LOOP_LONGEST},
        {"start keeps the attack in 17 bits", longest, {M, WAVE_MAX_SAMPLES}, by(MARKER_START, STEP_SAMPLE, 1),
         {M, WAVE_MAX_SAMPLES}, LOOP_ATTACK_LONGEST},
        {"start dragged to 0", wave, {300, 1000}, to(MARKER_START, 0), {1, 1000}, LOOP_AT_FIRST_SAMPLE},
        {"start dragged past the end", wave, {300, 1000}, to(MARKER_START, 990), {936, 1000}, LOOP_SHORTEST},
        {"end dragged past the wave", wave, {300, 1000}, to(MARKER_END, 5000), {300, 1000}, LOOP_WAVE_END},
        {"end dragged back", wave, {300, 1000}, to(MARKER_END, 700), {300, 700}, LOOP_MOVED},
        // 100 columns over 1000 samples: 10 a column; 305 is in column 30.
        {"start a column on", wave, {305, 1000}, columns(MARKER_START, 1, 100), {310, 1000}, LOOP_MOVED},
        {"start a column back", wave, {305, 1000}, columns(MARKER_START, -1, 100), {290, 1000}, LOOP_MOVED},
        {"end a column back from the wave's end", wave, {300, 1000}, columns(MARKER_END, -1, 100), {300, 990},
         LOOP_MOVED},
        {"a view of 2000 samples: 20 a column", wave, {305, 1000}, columns(MARKER_START, 1, 100, 2000),
         {320, 1000}, LOOP_MOVED},
        {"more columns than samples: a sample a step", wave, {305, 1000}, columns(MARKER_START, 1, 5000),
         {306, 1000}, LOOP_MOVED},
        {"more columns than samples, back", wave, {305, 1000}, columns(MARKER_START, -1, 5000), {304, 1000},
         LOOP_MOVED},
        {"a column on, stopped by the rules", wave, {930, 1000}, columns(MARKER_START, 1, 100), {936, 1000},
         LOOP_SHORTEST},
        // The end at 1000 rises there: the start goes to rising crossings.
        {"start to the next rising crossing", wave, {305, 1000}, by(MARKER_START, STEP_CROSSING, 1), {400, 1000},
         LOOP_MOVED},
        {"start back to a rising crossing", wave, {305, 1000}, by(MARKER_START, STEP_CROSSING, -1), {300, 1000},
         LOOP_MOVED},
        {"start from a crossing to the one before", wave, {300, 1000}, by(MARKER_START, STEP_CROSSING, -1),
         {200, 1000}, LOOP_MOVED},
        // The end at 951 falls: falling crossings.
        {"start to the next falling crossing", wave, {305, 951}, by(MARKER_START, STEP_CROSSING, 1), {351, 951},
         LOOP_MOVED},
        {"start back to a falling crossing", wave, {305, 951}, by(MARKER_START, STEP_CROSSING, -1), {251, 951},
         LOOP_MOVED},
        {"end to a crossing of the start's slope", wave, {351, 1000}, by(MARKER_END, STEP_CROSSING, -1),
         {351, 951}, LOOP_MOVED},
        {"end to a rising crossing", wave, {300, 750}, by(MARKER_END, STEP_CROSSING, 1), {300, 800}, LOOP_MOVED},
        {"the next crossing breaks the rules: it stays", wave, {860, 960}, by(MARKER_START, STEP_CROSSING, 1),
         {860, 960}, LOOP_SHORTEST},
        {"no crossing after it at all", wave, {300, 950}, by(MARKER_END, STEP_CROSSING, 1), {300, 950},
         LOOP_NO_CROSSING},
        {"nothing before the first crossing", wave, {50, 1000}, by(MARKER_START, STEP_CROSSING, -1), {50, 1000},
         LOOP_NO_CROSSING},
        // Points that break the rules are made valid first.
        {"a loop from 0 is moved on", wave, {0, 1000}, by(MARKER_END, STEP_SAMPLE, -1), {1, 999}, LOOP_MOVED},
        {"an end past the wave comes back", wave, {300, 1200}, by(MARKER_START, STEP_SAMPLE, 1), {301, 1000},
         LOOP_MOVED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LoopEditResult result =
            editLoop(c.samples.data(), uint32_t(c.samples.size()), c.points, c.request);
        EXPECT_EQ(result.points.start, c.expected.start);
        EXPECT_EQ(result.points.end, c.expected.end);
        EXPECT_EQ(result.limit, c.limit);
        EXPECT_TRUE(loopPointsValid(result.points, uint32_t(c.samples.size())));
    }
}

// Any run of requests, however wild, leaves a loop the sampler takes, and a
// marker never moves the other way from the one asked.
TEST(LoopEdit, EveryEditLeavesALoopTheSamplerTakes) {
    for (const uint32_t count : {65u, 1000u, WAVE_MAX_SAMPLES + 50}) {
        SCOPED_TRACE(count);
        const std::vector<int16_t> samples = looptest::noise(count, 40);
        std::mt19937 random(count);
        LoopPoints points{0, count};
        ASSERT_TRUE(clampLoopPoints(points, count));
        for (int i = 0; i < 3000; ++i) {
            LoopEditRequest request;
            request.marker = LoopMarker(random() % 2);
            request.step = LoopStep(random() % 4);
            request.direction = random() % 2 ? 1 : -1;
            request.position = uint32_t(random() % (uint64_t(count) + 200));
            request.viewWidth = int(random() % 700);
            request.viewSamples = random() % 3 ? 0 : uint32_t(random() % (uint64_t(count) * 2));
            const LoopEditResult result = editLoop(samples.data(), count, points, request);
            ASSERT_TRUE(loopPointsValid(result.points, count)) << "step " << i;
            const uint32_t before = request.marker == MARKER_START ? points.start : points.end;
            const uint32_t after = request.marker == MARKER_START ? result.points.start : result.points.end;
            const uint32_t still = request.marker == MARKER_START ? points.end : points.start;
            EXPECT_EQ(request.marker == MARKER_START ? result.points.end : result.points.start, still);
            if (request.step != STEP_TO) {
                EXPECT_TRUE(request.direction > 0 ? after >= before : after <= before) << "step " << i;
            }
            if (request.step == STEP_CROSSING && result.limit == LOOP_MOVED) {
                EXPECT_TRUE(isCrossing(samples.data(), count, after, slopeAt(samples.data(), count, still)));
            }
            points = result.points;
        }
    }
}

TEST(LoopEdit, WhereEditingBeginsAndTheWaveKept) {
    Tx16wWave wave;
    wave.rateCode = WAVE_RATE_50K;
    wave.samples = looptest::sine(2000, RATE / 100);
    LoopPoints points;

    // A wave that plays once: its last 64 samples, as it is written.
    wave.looped = false;
    ASSERT_TRUE(initialLoopPoints(wave, points));
    EXPECT_EQ(points, (LoopPoints{2000 - WAVE_TAIL, 2000}));
    // A loop from sample 0 starts at 1; a loop too short grows back.
    wave.looped = true;
    wave.attackLength = 0;
    ASSERT_TRUE(initialLoopPoints(wave, points));
    EXPECT_EQ(points, (LoopPoints{1, 2000}));
    wave.attackLength = 1990;
    ASSERT_TRUE(initialLoopPoints(wave, points));
    EXPECT_EQ(points, (LoopPoints{2000 - WAVE_MIN_LOOP, 2000}));
    // Too short for any loop.
    Tx16wWave tiny = wave;
    tiny.samples.resize(WAVE_MIN_LOOP);
    EXPECT_FALSE(initialLoopPoints(tiny, points));

    // Kept: cut at the end, the start as the attack; the sampler's writer
    // takes the extremes of the rules.
    const LoopPoints kept{1200, 1700};
    const Tx16wWave looped = loopedWave(wave, wave.samples, kept);
    EXPECT_TRUE(looped.looped);
    EXPECT_EQ(looped.rateCode, WAVE_RATE_50K);
    EXPECT_EQ(looped.attackLength, 1200u);
    EXPECT_EQ(looped.samples, std::vector<int16_t>(wave.samples.begin(), wave.samples.begin() + 1700));
    const std::vector<int16_t> longest(WAVE_MAX_SAMPLES, 5);
    for (const LoopPoints extreme : {LoopPoints{1, 1 + WAVE_MIN_LOOP}, LoopPoints{WAVE_MAX_LENGTH, WAVE_MAX_SAMPLES},
                                     LoopPoints{1, 1 + WAVE_MAX_LENGTH}}) {
        ASSERT_TRUE(loopPointsValid(extreme, WAVE_MAX_SAMPLES));
        std::vector<uint8_t> file;
        EXPECT_EQ(encodeTx16w(loopedWave(wave, longest, extreme), file), WAVE_ENCODED);
        Tx16wWave back;
        ASSERT_TRUE(decodeTx16w(file.data(), file.size(), back));
        EXPECT_EQ(back.attackLength, extreme.start);
        EXPECT_EQ(back.samples.size(), extreme.end);
    }
    // One past each rule is refused by the writer as by the editor.
    for (const LoopPoints beyond : {LoopPoints{0, 100}, LoopPoints{1, WAVE_MIN_LOOP},
                                    LoopPoints{WAVE_MAX_LENGTH + 1, WAVE_MAX_SAMPLES}, LoopPoints{1, 2 + WAVE_MAX_LENGTH}}) {
        EXPECT_FALSE(loopPointsValid(beyond, WAVE_MAX_SAMPLES));
        std::vector<uint8_t> file;
        if (beyond.start > 0) {
            EXPECT_NE(encodeTx16w(loopedWave(wave, longest, beyond), file), WAVE_ENCODED);
        }
    }
}

// A kept wave changes only what the loop changes: the header bytes the
// writer would set to its defaults (a name, the envelope, bytes 30 and 31)
// are the file's own.
TEST(LoopEdit, AKeptWaveKeepsTheFilesOtherHeaderBytes) {
    Tx16wWave read;
    read.rateCode = WAVE_RATE_16K;
    read.samples = std::vector<int16_t>(hundred().begin(), hundred().begin() + 500);
    std::vector<uint8_t> original;
    ASSERT_EQ(encodeTx16w(read, original), WAVE_ENCODED);
    for (std::size_t i = 7; i < 22; ++i) original[i] = uint8_t(0xA0 + i);
    original[30] = 0x31;
    original[31] = 0x32;

    std::vector<uint8_t> kept, plain;
    const Tx16wWave looped = loopedWave(read, read.samples, {100, 400});
    ASSERT_EQ(encodeEditedWave(looped, original.data(), original.size(), kept), WAVE_ENCODED);
    ASSERT_EQ(encodeTx16w(looped, plain), WAVE_ENCODED);
    ASSERT_EQ(kept.size(), plain.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const bool own = (i >= 7 && i < 22) || i == 30 || i == 31;
        EXPECT_EQ(kept[i], own ? original[i] : plain[i]) << i;
    }
    Tx16wWave back;
    ASSERT_TRUE(decodeTx16w(kept.data(), kept.size(), back));
    EXPECT_TRUE(back.looped);
    EXPECT_EQ(back.attackLength, 100u);
    EXPECT_EQ(back.samples.size(), 400u);
    EXPECT_EQ(back.rateCode, WAVE_RATE_16K);

    // No header to keep (a header cut short) writes the writer's own; what
    // the writer refuses is refused.
    ASSERT_EQ(encodeEditedWave(looped, original.data(), 20, kept), WAVE_ENCODED);
    EXPECT_EQ(kept, plain);
    Tx16wWave badRate = looped;
    badRate.rateCode = 7;
    EXPECT_EQ(encodeEditedWave(badRate, original.data(), original.size(), kept), WAVE_BAD_RATE);
}

TEST(LoopEdit, ColumnsAsTheViewDrawsThem) {
    // Column c shows [c * count / width, (c + 1) * count / width).
    for (const auto& [width, count] : {std::pair{100, 1000u}, {640, 262016u}, {7, 100u}, {500, 64u}}) {
        SCOPED_TRACE(width);
        for (int c = 0; c < width; ++c) {
            const uint32_t first = columnFirstSample(c, width, count);
            const uint32_t next = columnFirstSample(c + 1, width, count);
            for (uint32_t p = first; p < next; ++p) ASSERT_EQ(sampleColumn(p, width, count), c) << p;
        }
        EXPECT_EQ(sampleColumn(count, width, count), width);
        EXPECT_EQ(columnFirstSample(width, width, count), count);
    }
}

}  // namespace
