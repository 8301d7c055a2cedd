// Find Loop, the crossfade and the auto loop on made-up waves: the seam's
// jump and score before and after each.
#include "wave/loop_find.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "loop_waves.h"

namespace {

using looptest::RATE;

uint32_t size(const std::vector<int16_t>& samples) { return uint32_t(samples.size()); }

// Every candidate: a loop the sampler takes, inside the range, from a
// crossing to one of the same slope, scored and measured as said, best first.
void expectWellFormed(const std::vector<int16_t>& samples, const LoopFindResult& found, uint32_t minLoop) {
    ASSERT_EQ(found.status, LOOP_FOUND);
    ASSERT_FALSE(found.candidates.empty());
    for (std::size_t i = 0; i < found.candidates.size(); ++i) {
        SCOPED_TRACE(i);
        const LoopCandidate& c = found.candidates[i];
        EXPECT_TRUE(loopPointsValid(c.points, size(samples)));
        EXPECT_GE(c.points.start, found.first);
        EXPECT_LE(c.points.end, found.end);
        EXPECT_GE(c.points.length(), minLoop);
        const bool rising = isCrossing(samples.data(), size(samples), c.points.start, SLOPE_RISING);
        EXPECT_TRUE(rising || isCrossing(samples.data(), size(samples), c.points.start, SLOPE_FALLING));
        EXPECT_TRUE(isCrossing(samples.data(), size(samples), c.points.end, rising ? SLOPE_RISING : SLOPE_FALLING));
        EXPECT_NEAR(c.score, seamScore(samples.data(), size(samples), c.points, found.window), 1e-12);
        EXPECT_EQ(c.jump, seamJump(samples.data(), size(samples), c.points));
        if (i > 0) {
            EXPECT_GE(found.candidates[i - 1].score, c.score);
        }
    }
}

// The table: each wave's seam as it came (a loop over its last 60 %, set
// anywhere), after Find Loop, and after a crossfade over half the loop
// found (at most 2,000 samples).
TEST(FindLoop, TheSeamBeforeAndAfterForATableOfWaves) {
    const uint32_t count = 40000;
    const double c4 = 261.63, e4 = 329.63, g4 = 392.00;  // equal temperament: no common period
    const struct {
        const char* what;
        std::vector<int16_t> samples;
        double period;          // of a whole-period loop; 0: none to expect
        double minScore;        // Find Loop's best at least
        double maxScore;        // and at most (noise: low, and said)
        int maxJump;            // Find Loop's seam jump at most (-1: any)
    } cases[] = {
        // 440 Hz at 33,333 Hz: 75.76 samples a period, 33 periods in 2,500.
        {"sine 440 Hz", looptest::sine(count, 440), RATE / 440, 0.9999, 1, 1},
        {"sawtooth of 150 samples", looptest::sawtooth(count, 150), 150, 0.999, 1, 1},
        {"decaying tone 220 Hz", looptest::tones(count, {{220, 1200}, {440, 500}, {660, 250}}, 0.8), RATE / 220,
         0.99, 1, 4},
        {"chord C E G", looptest::tones(count, {{c4, 600}, {e4, 600}, {g4, 600}}), 0, 0.95, 1, -1},
        {"noise", looptest::noise(count), 0, -1, 0.3, -1},
    };
    std::printf("%-24s %8s %8s | %7s %8s %8s %6s | %7s %8s %6s\n", "wave", "jump", "score", "loop", "periods",
                "score", "jump", "fade", "score", "jump");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LoopPoints given{uint32_t(count * 0.4) + 7, count};
        const LoopFindResult found = findLoops(c.samples.data(), count, {});
        expectWellFormed(c.samples, found, WAVE_MIN_LOOP);
        if (found.candidates.empty()) continue;
        const SeamQuality before = measureSeam(c.samples.data(), count, given, found.window);
        const LoopCandidate& best = found.candidates.front();

        uint32_t used = 0;
        const std::vector<int16_t> faded =
            crossfadeLoop(c.samples, best.points, std::min(2000u, best.points.length() / 2), 0, &used);
        const SeamQuality after = measureSeam(faded.data(), count, best.points, found.window);
        const double periods = c.period > 0 ? best.points.length() / c.period : 0;
        std::printf("%-24s %8d %8.4f | %7u %8.3f %8.5f %6d | %7u %8.5f %6d\n", c.what, before.jump, before.score,
                    best.points.length(), periods, best.score, best.jump, used, after.score, after.jump);

        EXPECT_GE(best.score, c.minScore);
        EXPECT_LE(best.score, c.maxScore);
        EXPECT_GE(best.score, before.score);
        if (c.maxJump >= 0) {
            EXPECT_LE(best.jump, c.maxJump);
        }
        if (c.period > 0) {
            EXPECT_NEAR(periods, std::round(periods), 0.01) << "not a whole number of periods";
        }
        // Crossfaded, every seam is continuous to a step, noise's too.
        EXPECT_GT(used, 0u);
        EXPECT_LE(after.jump, 1);
        EXPECT_GE(after.score, std::min(best.score, 0.99));
    }
}

TEST(FindLoop, TheRangeTheShortestLoopAndWhatCannotBeFound) {
    const std::vector<int16_t> tone = looptest::tones(30000, {{300, 1000}, {900, 300}});
    // Within a range the user marks, and no shorter than asked.
    LoopFindOptions options;
    options.first = 12000;
    options.end = 20000;
    options.minLoop = 3000;
    options.count = 8;
    LoopFindResult found = findLoops(tone.data(), size(tone), options);
    expectWellFormed(tone, found, 3000);
    EXPECT_EQ(found.first, 12000u);
    EXPECT_EQ(found.end, 20000u);
    EXPECT_GT(found.candidates.size(), 1u);
    EXPECT_LE(found.candidates.size(), 8u);
    // No two nearly the same: one window apart in start or end at least.
    for (std::size_t i = 0; i < found.candidates.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const LoopPoints a = found.candidates[i].points, b = found.candidates[j].points;
            EXPECT_TRUE(std::abs(int(a.start) - int(b.start)) >= int(found.window) ||
                        std::abs(int(a.end) - int(b.end)) >= int(found.window));
        }

    // The whole sustain part: after the attack's peak.
    std::vector<int16_t> struck = looptest::tones(30000, {{300, 1500}}, 0.3);
    for (int i = 0; i < 3000; ++i) struck[std::size_t(i)] = int16_t(struck[std::size_t(i)] * i / 3000);
    uint32_t first = 0, end = 0;
    sustainRange(struck.data(), size(struck), first, end);
    EXPECT_GT(first, 2800u);
    EXPECT_LE(first, 3500u);
    EXPECT_EQ(end, 30000u);
    found = findLoops(struck.data(), size(struck), {});
    expectWellFormed(struck, found, WAVE_MIN_LOOP);
    EXPECT_EQ(found.first, first);

    // A range past the wave is cut to it; one too short finds nothing.
    options = {};
    options.first = 29000;
    options.end = 90000;
    found = findLoops(tone.data(), size(tone), options);
    expectWellFormed(tone, found, WAVE_MIN_LOOP);
    EXPECT_EQ(found.end, 30000u);
    options.first = 29950;
    EXPECT_EQ(findLoops(tone.data(), size(tone), options).status, LOOP_RANGE_TOO_SHORT);
    options.first = 1000;
    options.minLoop = WAVE_MAX_LENGTH + 1;
    EXPECT_EQ(findLoops(tone.data(), size(tone), options).status, LOOP_RANGE_TOO_SHORT);
    EXPECT_EQ(findLoops(tone.data(), 0, {}).status, LOOP_RANGE_TOO_SHORT);
    // Silence and a plain offset never cross zero.
    for (const int16_t level : {int16_t(0), int16_t(300)}) {
        const std::vector<int16_t> flat(5000, level);
        found = findLoops(flat.data(), size(flat), {});
        EXPECT_EQ(found.status, LOOP_NO_CROSSINGS) << level;
        EXPECT_TRUE(found.candidates.empty());
    }
    // The shortest wave that can loop at all.
    const std::vector<int16_t> shortest = looptest::sine(200, RATE / 20);
    options = {};
    options.first = 1;
    options.end = 200;
    found = findLoops(shortest.data(), size(shortest), options);
    expectWellFormed(shortest, found, WAVE_MIN_LOOP);
    EXPECT_EQ(found.candidates.front().points.length() % 20, 0u);
}

// Short and odd waves with ranges anywhere, even past them: whatever is
// found is well formed, and nothing reads outside the samples.
TEST(FindLoop, AnyWaveAndRange) {
    std::mt19937 random(11);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const uint32_t count = random() % 4 ? random() % 2000 : random() % 70;
        std::vector<int16_t> samples = random() % 2 ? looptest::noise(count, int(random() % 2048), random())
                                                    : looptest::tones(count, {{double(random() % 3000 + 20), 1500}});
        LoopFindOptions options;
        options.first = random() % (count + 100);
        options.end = random() % 3 ? uint32_t(random() % (count + 100)) : 0;
        options.minLoop = random() % 2 ? WAVE_MIN_LOOP : uint32_t(random() % 2000);
        options.count = int(random() % 7);
        const LoopFindResult found = findLoops(samples.data(), count, options);
        if (found.status != LOOP_FOUND) {
            EXPECT_TRUE(found.candidates.empty());
            continue;
        }
        expectWellFormed(samples, found, std::max(options.minLoop, WAVE_MIN_LOOP));
        EXPECT_LE(found.candidates.size(), std::size_t(std::max(options.count, 1)));
        const LoopCandidate& best = found.candidates.front();
        uint32_t used = 0;
        const std::vector<int16_t> faded = crossfadeLoop(samples, best.points, random() % 5000, random(), &used);
        EXPECT_LE(used, std::min(best.points.length(), best.points.start));
        AutoLoopOptions automatic;
        automatic.tailPercent = double(random() % 101);
        automatic.crossfadePercent = double(random() % 101);
        automatic.threshold = 0;
        const AutoLoopResult made = autoLoop(samples, automatic);
        if (made.status == AUTO_LOOPED) {
            EXPECT_TRUE(loopPointsValid(made.found.points, count));
            EXPECT_EQ(made.samples.size(), made.found.points.end);
        }
    }
}

TEST(FindLoop, TheLowestStrongFrequency) {
    const struct {
        const char* what;
        std::vector<int16_t> samples;
        double period;
    } cases[] = {
        {"sine of 100 samples", looptest::sine(20000, RATE / 100), 100},
        {"sawtooth of 150", looptest::sawtooth(20000, 150), 150},
        // A chord of 4:5:6 repeats every 600 samples; its lowest note is 150.
        {"chord 150, 120, 100", looptest::tones(20000, {{RATE / 150, 500}, {RATE / 120, 700}, {RATE / 100, 700}}), 150},
        // A weak low partial is not the lowest strong one.
        {"a partial 20 dB down", looptest::tones(20000, {{RATE / 400, 100}, {RATE / 80, 1000}}), 80},
        {"a short range", looptest::sine(300, RATE / 50), 50},
        {"silence", std::vector<int16_t>(20000, 0), 0},
        {"too short to tell", looptest::sine(60, RATE / 20), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double period = lowestStrongPeriod(c.samples.data(), size(c.samples), 0, size(c.samples));
        if (c.period == 0) {
            EXPECT_EQ(period, 0);
        } else {
            EXPECT_NEAR(period, c.period, c.period * 0.02);
        }
    }
    EXPECT_EQ(seamWindow(100), 300u);
    EXPECT_EQ(seamWindow(0), SEAM_WINDOW_DEFAULT);
    EXPECT_EQ(seamWindow(2), SEAM_WINDOW_MIN);
    EXPECT_EQ(seamWindow(5000), SEAM_WINDOW_MAX);
}

TEST(Crossfade, TheLoopsEndBlendsIntoWhatPrecedesItsStartWithEqualPower) {
    // The end fades from 1000 as the side before the start comes in from 0,
    // and the other way round.
    for (const bool endLoud : {true, false}) {
        SCOPED_TRACE(endLoud);
        std::vector<int16_t> samples(3000, 0);
        const LoopPoints loop{1000, 2500};
        const uint32_t fade = 800;
        for (uint32_t i = 0; i < fade; ++i) (endLoud ? samples[loop.end - fade + i] : samples[loop.start - fade + i]) = 1000;
        samples[2700] = 77;  // after the end: left as it is
        uint32_t used = 0;
        const std::vector<int16_t> out = crossfadeLoop(samples, loop, fade, 0, &used);
        ASSERT_EQ(used, fade);
        ASSERT_EQ(out.size(), samples.size());
        for (uint32_t i = 0; i < out.size(); ++i) {
            if (i >= loop.end - fade && i < loop.end) continue;
            ASSERT_EQ(out[i], samples[i]) << i;
        }
        for (uint32_t i = 0; i < fade; ++i) {
            const double t = double(i + 1) / fade * M_PI / 2;
            const double expected = 1000 * (endLoud ? std::cos(t) : std::sin(t));
            // Dithered: the noise of a step either way, then rounded.
            ASSERT_LE(std::fabs(out[loop.end - fade + i] - expected), 1.5) << i;
        }
        // The middle: -3 dB each, as equal power has it.
        EXPECT_NEAR(out[loop.end - fade / 2 - 1], 707, 1.5);
        // The last sample is the one before the start.
        EXPECT_LE(std::abs(out[loop.end - 1] - samples[loop.start - 1]), 1);
    }
}

TEST(Crossfade, LengthCutToTheLoopAndToWhatPrecedesItsStartAndTheDitherOfImport) {
    const std::vector<int16_t> samples = looptest::noise(5000);
    uint32_t used = 0;
    crossfadeLoop(samples, {3000, 3500}, 2000, 0, &used);
    EXPECT_EQ(used, 500u);  // the loop's length
    crossfadeLoop(samples, {300, 3500}, 2000, 0, &used);
    EXPECT_EQ(used, 300u);  // what precedes the start
    EXPECT_EQ(crossfadeLoop(samples, {3000, 6000}, 100, 0, &used), samples);  // past the samples
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(crossfadeLoop(samples, {3000, 3500}, 0, 0, &used), samples);
    EXPECT_EQ(used, 0u);

    // A blend of two constants a fraction apart: dithered, the same for the
    // same seed, other noise for another, the fraction kept on average.
    std::vector<int16_t> flat(4000, 0);
    for (uint32_t i = 1000; i < 2000; ++i) flat[i] = 1;  // before the start
    const LoopPoints loop{2000, 3000};
    const std::vector<int16_t> a = crossfadeLoop(flat, loop, 1000, 5);
    EXPECT_EQ(crossfadeLoop(flat, loop, 1000, 5), a);
    EXPECT_NE(crossfadeLoop(flat, loop, 1000, 6), a);
    double sum = 0, exact = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        sum += a[2000 + i];
        exact += std::sin(double(i + 1) / 1000 * M_PI / 2);
    }
    EXPECT_NEAR(sum, exact, 40);  // 637 of the 1,000 steps; rounding would give 667
    EXPECT_NE(std::lround(sum), 667);
}

TEST(AutoLoop, ALoopInTheWavesTailTakenOnlyAboveTheThreshold) {
    const uint32_t count = 60000;
    const std::vector<int16_t> tone = looptest::tones(count, {{220, 1200}, {440, 500}, {660, 250}}, 1.5);
    AutoLoopOptions options;
    options.tailPercent = 30;
    options.crossfadePercent = 10;
    options.threshold = 0.95;
    const AutoLoopResult result = autoLoop(tone, options);
    ASSERT_EQ(result.status, AUTO_LOOPED);
    const LoopPoints loop = result.found.points;
    EXPECT_GE(loop.start, count - count * 3 / 10);
    EXPECT_GE(result.found.score, 0.95);
    EXPECT_EQ(result.crossfade, uint32_t(std::lround(loop.length() * 0.1)));
    ASSERT_EQ(result.samples.size(), loop.end);
    EXPECT_TRUE(loopPointsValid(loop, count));
    EXPECT_LE(result.after.jump, 1);
    EXPECT_GE(result.after.score, result.found.score - 1e-3);
    // Up to the blend, the wave is as it was.
    EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + (loop.end - result.crossfade), result.samples.begin()));

    // Noise: its best is poor, said, and nothing made.
    const AutoLoopResult hiss = autoLoop(looptest::noise(count), options);
    EXPECT_EQ(hiss.status, AUTO_BELOW_THRESHOLD);
    EXPECT_LT(hiss.found.score, 0.5);
    EXPECT_GT(hiss.found.points.length(), 0u);
    EXPECT_TRUE(hiss.samples.empty());
    // Silence: nothing to find.
    EXPECT_EQ(autoLoop(std::vector<int16_t>(count, 0), options).status, AUTO_NOT_FOUND);
    // All of the wave, no crossfade.
    options.tailPercent = 100;
    options.crossfadePercent = 0;
    const AutoLoopResult whole = autoLoop(tone, options);
    ASSERT_EQ(whole.status, AUTO_LOOPED);
    EXPECT_EQ(whole.crossfade, 0u);
    EXPECT_EQ(whole.samples, std::vector<int16_t>(tone.begin(), tone.begin() + whole.found.points.end));
}

}  // namespace
