/*
 * Plays loaded waves through the pitch player and compares the stream with the samples, tick by
 * tick. A wave is loaded into shared state, the pitch timer opens the host's audio stream, and
 * startNote sets a step in 256ths of a sample that each tick adds to the position. The note's
 * state is atomic because the stream may run on another thread. The stream has to stop before the
 * wave is released, since its ticks read the wave's buffer. A recording host gives exact ticks, a
 * threaded one tests concurrency, and the headless one ties the stream to elapsed time.
 */
#include "preview/pitch_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/headless_host.h"
#include "preview/loaded_wave.h"
#include "recording_host.h"
#include "wave_file.h"

namespace {

// Samples that differ from their neighbours, so the stream shows which
// sample was sent.
std::vector<uint8_t> rampSamples(uint32_t count) {
    std::vector<uint8_t> samples(count);
    // 37 is odd, so the values run through all 256 bytes before they repeat, and an index wrong by
    // less than 256 shows up.
    for (uint32_t i = 0; i < count; ++i) samples[i] = uint8_t(i * 37 + 11);
    return samples;
}

// The host is a member, so it exists before SetUp starts the timer and outlives TearDown. TearDown
// keeps the order note, timer, wave, so that no tick reads a released buffer.
class PitchPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { startPitchTimer(); }
    void TearDown() override {
        stopNote();
        stopPitchTimer();
        releaseWave();
    }

    // Loads a wave of count ramp samples, attack samples before the loop.
    std::vector<uint8_t> load(uint32_t count, uint32_t attack, bool loop) {
        std::vector<uint8_t> samples = rampSamples(count);
        // The lengths in the header count the real samples only. The filler added below makes an
        // odd count even for the packing and is not in the samples returned.
        WaveHeader h{uint8_t(loop ? 0x49 : 0xC9), 1, attack, 0x06, count - attack, 0x52};
        std::vector<uint8_t> padded = samples;
        if (padded.size() % 2) padded.push_back(0x80);
        EXPECT_TRUE(loadWaveBytes(waveFile(h, sampleData(padded))));
        return samples;
    }

    RecordingHost host;
};

TEST_F(PitchPlayerTest, StepForColumn) {
    ASSERT_EQ(pitchTimerRate, 22096);
    // Column 24 plays the wave at its own rate: 33333 x 256 / 22096 = 386, fraction dropped.
    // Twelve columns double or halve that whole number, so 50000 Hz at column 60 gives 579 x 8 =
    // 4632, not the 4634 of an exact calculation.
    const struct {
        uint16_t rate;
        int column;
        uint16_t step;
    } cases[] = {
        {33333, 24, 386}, {33333, 36, 772}, {33333, 12, 193}, {33333, 25, 408},
        {33333, 0, 96},   {16666, 0, 48},   {16666, 11, 90},  {50000, 60, 4632},
        {50000, 24, 579}, {16666, 24, 193},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz column " << c.column);
        sampleRate = c.rate;
        EXPECT_EQ(pitchStep(c.column), c.step);
    }
}

TEST_F(PitchPlayerTest, StreamRunsAtTheTimerRate) {
    EXPECT_EQ(host.rate(), 22096u);
    // The PC timer's 1193182 Hz divided by 54 gives 22096.
    EXPECT_EQ(timerDivisor, 54);
    EXPECT_EQ(chainEvery, 1213);
    EXPECT_TRUE(host.audioRunning());
    stopPitchTimer();
    EXPECT_FALSE(host.audioRunning());
    // A later start computes the same divisor from the obtained rate.
    startPitchTimer();
    // 1193182 / 22096 is just under 54, so the divisor has to be rounded: cut off, it would be 53
    // and the rate would drift with each start.
    EXPECT_EQ(host.rate(), 22096u);
    EXPECT_EQ(timerDivisor, 54);
}

TEST_F(PitchPlayerTest, OnceOnlyWavePlaysItsPassAndFallsSilent) {
    std::vector<uint8_t> samples = load(10004, 10004, false);
    // The last four samples are not part of the first pass.
    ASSERT_EQ(playLength, 10000u);
    startNote(512);
    // Step 512 is two samples a tick, so 10000 samples last 5000 ticks.
    EXPECT_EQ(playRemaining.load(), 5000u);
    std::vector<uint8_t> out = host.render(5000);
    ASSERT_EQ(out.size(), 5000u);
    for (uint32_t j = 0; j < 5000; ++j) ASSERT_EQ(out[j], samples[2 * j]) << "tick " << j;
    EXPECT_EQ(playStep.load(), 0);
    // The DAC keeps the last sample sent, number 9998.
    for (uint8_t value : host.render(100)) EXPECT_EQ(value, samples[9998]);
}

TEST_F(PitchPlayerTest, FractionalStepsCarryIntoThePosition) {
    std::vector<uint8_t> samples = load(3000, 3000, false);
    for (uint16_t step : {96, 386, 408, 1000, 4632}) {
        SCOPED_TRACE(step);
        // Whole steps only: at step 386 the 2996 samples last 1986 ticks. The position goes 0, 1,
        // 3, 4, which it could not if the fraction were dropped at each tick.
        uint32_t ticks = playLength * 256 / step;
        startNote(step);
        std::vector<uint8_t> out = host.render(ticks);
        for (uint32_t j = 0; j < ticks; ++j) {
            ASSERT_EQ(out[j], samples[uint64_t(j) * step / 256]) << "tick " << j;
        }
        EXPECT_EQ(playStep.load(), 0);
    }
}

TEST_F(PitchPlayerTest, LoopedWaveRestartsAtLoopStart) {
    std::vector<uint8_t> samples = load(150, 100, true);
    for (uint16_t step : {256, 386, 600}) {
        SCOPED_TRACE(step);
        // The first pass covers 146 samples, four short of the end, but the loop covers all its
        // 50. At step 600 that is 62 ticks and then 21 for each round.
        uint32_t first = playLength * 256 / step;
        uint32_t loop = loopSamples * 256 / step;
        startNote(step);
        EXPECT_EQ(playLoopCount.load(), loop);
        std::vector<uint8_t> out = host.render(first + 3 * loop);
        for (uint32_t j = 0; j < first; ++j) ASSERT_EQ(out[j], samples[j * step / 256]);
        for (uint32_t pass = 0; pass < 3; ++pass) {
            for (uint32_t j = 0; j < loop; ++j) {
                // Each round starts exactly at sample 100: the fraction left from the round before
                // is not carried over.
                ASSERT_EQ(out[first + pass * loop + j], samples[100 + j * step / 256])
                    << "pass " << pass << " tick " << j;
            }
        }
        EXPECT_EQ(playStep.load(), step);
        stopNote();
        uint8_t last = out.back();
        for (uint8_t value : host.render(20)) EXPECT_EQ(value, last);
    }
}

TEST_F(PitchPlayerTest, NotesWithNothingToPlayStaySilent) {
    // In the first two cases there are fewer samples than the four held back, so the length must
    // not wrap below zero. Ten samples leave 6 x 256 / 4632, less than one tick. The short loop
    // sounds for one tick of its first pass and then ends, as 2 x 256 / 4632 is 0. Step 0 must not
    // be divided by.
    const struct {
        const char* what;
        uint32_t count, attack;
        bool loop;
        uint16_t step;
        uint32_t ticks;  // ticks the note sounds, 0 = it never starts
    } cases[] = {
        {"three samples", 3, 3, false, 256, 0},
        {"three looped samples", 3, 0, true, 256, 0},
        {"first pass shorter than a step", 10, 10, false, 4632, 0},
        // a loop shorter than one step would restart with no ticks to count
        {"loop shorter than a step", 40, 38, true, 4632, 36 * 256 / 4632},
        {"step 0", 100, 100, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.count, c.attack, c.loop);
        host.render(1);
        // The level the output holds before the note; a note that never starts must leave it as it
        // is.
        uint8_t before = host.render(1)[0];
        startNote(c.step);
        EXPECT_EQ(playStep.load() != 0, c.ticks != 0);
        host.render(c.ticks);
        EXPECT_EQ(playStep.load(), 0);
        if (c.ticks == 0) {
            EXPECT_EQ(host.render(1)[0], before);
        }
        // No note may be sounding when the next case loads another wave.
        stopNote();
    }
}

// The stream on a thread of its own, as a sound device runs it.
class ThreadedHost : public platform::Host {
public:
    ThreadedHost() { platform::setHost(this); }
    // Joins the thread before the host is unregistered; destroying a thread that is still joinable
    // would end the process.
    ~ThreadedHost() override {
        stopAudio();
        platform::setHost(nullptr);
    }
    bool startAudio(unsigned, platform::AudioCallback callback, void* context) override {
        // Set before the thread starts, or its loop could find false and end at once. The rate is
        // ignored: ticks come as fast as the thread can run.
        running_ = true;
        thread_ = std::thread([this, callback, context] {
            while (running_.load()) {
                callback(context);
                ticks_.fetch_add(1);
            }
        });
        return true;
    }
    void stopAudio() override {
        running_ = false;
        // After the join no callback is running, so the caller may release the wave. The test
        // makes a second call harmless.
        if (thread_.joinable()) thread_.join();
    }
    uint64_t ticks() const { return ticks_.load(); }

private:
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> ticks_{0};
    std::thread thread_;
};

TEST(PitchPlayerOnAThread, NotesStartAndStopWhileTheStreamRuns) {
    ThreadedHost host;
    std::vector<uint8_t> samples = rampSamples(1000);
    ASSERT_TRUE(loadWaveBytes(waveFile({0x49, 1, 900, 0x06, 100, 0x52}, sampleData(samples))));
    startPitchTimer();
    // Steps far apart, and notes started over notes still sounding: a tick
    // that mixed one note's step with another's counts would run off the
    // buffer (the address sanitizer reports it).
    const uint16_t steps[] = {96, 4632, 386, 2000};
    for (int i = 0; i < 2000; ++i) {
        startNote(steps[i % 4]);
        // The first count may belong to a tick begun before the note, so three assure at least two
        // whole ticks of it.
        uint64_t until = host.ticks() + 3;
        while (host.ticks() < until) std::this_thread::yield();
        if (i % 3 == 0) {
            stopNote();
            // Of two counts the second is a tick begun after the stop, so a tick that was under
            // way has had time to finish.
            uint64_t later = host.ticks() + 2;
            while (host.ticks() < later) std::this_thread::yield();
            ASSERT_EQ(playStep.load(), 0);
        }
    }
    stopPitchTimer();
    releaseWave();
}

TEST(PitchPlayerOnHeadlessHost, HeldLoopSoundsAsTimePasses) {
    platform::HeadlessHost host;
    platform::setHost(&host);
    std::vector<uint8_t> samples = rampSamples(400);
    ASSERT_TRUE(loadWaveBytes(waveFile({0x49, 1, 300, 0x06, 100, 0x52}, sampleData(samples))));
    startPitchTimer();
    EXPECT_EQ(host.audioRate(), 22096u);
    host.advance(10);
    // Drops the silent ticks so far, so that index 0 below is the note's first sample.
    host.clearAudioSamples();
    startNote(256);
    host.advance(500);
    stopNote();
    std::vector<uint8_t> out = host.audioSamples();
    stopPitchTimer();
    EXPECT_FALSE(host.audioRunning());
    // Half a second of the stream, the loop going round all the while.
    ASSERT_NEAR(double(out.size()), 22096 / 2.0, 30.0);
    for (std::size_t j = 0; j < out.size(); ++j) {
        // The first pass ends at 396, four short of 400; from there the 100 samples from 300 on
        // repeat. Output 396 is sample 300, and 496 is sample 300 again.
        std::size_t index = j < 396 ? j : 300 + (j - 396) % 100;
        ASSERT_EQ(out[j], samples[index]) << "sample " << j;
    }
    releaseWave();
    platform::setHost(nullptr);
}

TEST(PitchPlayerWithoutSound, GoesOnSilently) {
    // No audio device: nothing ticks, nothing hangs, nothing is recorded.
    platform::HeadlessHost host;
    host.setAudioAvailable(false);
    platform::setHost(&host);
    // The header promises 1000 samples and none follow, yet the wave must load.
    ASSERT_TRUE(loadWaveBytes(waveFile({0xC9, 1, 1000, 0x06, 0, 0x52}, {})));
    startPitchTimer();
    startNote(pitchStep(24));
    host.advance(100);
    stopNote();
    // With no ticks to end the note, stopNote itself has to clear the step.
    EXPECT_EQ(playStep.load(), 0);
    stopPitchTimer();
    EXPECT_TRUE(host.audioSamples().empty());
    releaseWave();
    platform::setHost(nullptr);
}

}  // namespace
