// The wave view as the loop's editor, on the headless host: keys and the
// mouse move the markers within the sampler's rules, the figures and the
// seam follow, a rule that stops a marker says so, a range is marked for
// Find Loop, Find Loop's choices are heard and Cancel puts the loop back,
// a crossfade smooths the seam, and PLAY sounds the loop being edited at
// the pitch window's pitch.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "preview/loaded_wave.h"
#include "preview/pitch_player.h"
#include "preview/wave_edit.h"
#include "preview/wave_view.h"
#include "screen/input.h"
#include "screen/video.h"
#include "support/screen_reader.h"
#include "support/session.h"
#include "windowing/cwindow.h"

namespace {

using support::screenShows;

constexpr uint16_t ESC = 0x011B, ENTER = 0x1C0D, LEFT = 0x4BE0, RIGHT = 0x4DE0, UP = 0x48E0, DOWN = 0x50E0,
                   CTRL_LEFT = 0x73E0, CTRL_RIGHT = 0x74E0;

// A ramp up from silence for the attack, then a sine of exactly 100 samples
// a period (rising zero crossings at every multiple of 100 from the
// attack's end), as the view reads a stock wave.
WaveViewSource source(uint32_t attack, uint32_t count, bool looped, int amplitude = 1500) {
    WaveViewSource s;
    s.wave.rateCode = WAVE_RATE_33K;
    s.wave.looped = looped;
    s.wave.attackLength = looped ? attack : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const double sine = std::sin(2 * M_PI * double(i) / 100.0);
        const double level = i < attack ? double(i) / attack : 1.0;
        s.wave.samples.push_back(int16_t(std::lround(amplitude * level * sine)));
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(encodeTx16w(s.wave, file), WAVE_ENCODED);
    s.header.assign(file.begin(), file.begin() + WAVE_FILE_HEADER);
    // The view is given the wave as the file holds it (a wave that plays
    // once is written with at least 128 samples).
    EXPECT_TRUE(decodeTx16w(file.data(), file.size(), s.wave));
    s.figures = waveFigures(s.header.data() + WAVE_MAGIC_SIZE, s.wave);
    return s;
}

// Screen texts: the status line (row 18 from column 3) and a figure's
// value (column 58 of its row).
std::string trimmed(std::string text) { return text.substr(0, text.find_last_not_of(' ') + 1); }
std::string status() { return trimmed(support::screenText(3, 18, 74)); }
std::string figure(int row) { return trimmed(support::screenText(58, row, 18)); }
constexpr int SAMPLES_ROW = 20, ATTACK_ROW = 21, LOOP_ROW = 22, SCORE_ROW = 26;

bool starts(const std::string& text, const std::string& with) { return text.rfind(with, 0) == 0; }

class WaveEdit : public support::SessionTest {
protected:
    void SetUp() override {
        support::SessionTest::SetUp();
        enterGraphicsMode();
        chosenPitchColumn = PITCH_RECORDED;
    }
    void TearDown() override {
        chosenPitchColumn = PITCH_RECORDED;
        support::SessionTest::TearDown();
    }

    // A key with Shift held down while the program takes it.
    void shifted(uint16_t shift, uint16_t key) { script().shift(shift).key(key).wait(5).shift(0); }

    // A check once the keys before it were dealt with.
    void check(std::function<void()> fn) { script().wait(30).call(std::move(fn)); }
    void run(const WaveViewSource& s) {
        bool kept = true;
        script().wait(30).key(ESC);
        ASSERT_TRUE(runSession([&] { kept = waveViewWindow(s); }));
        EXPECT_FALSE(kept);
    }

    // The whole wave's plot: the pixel of sample p's column, and a row in it.
    static int16_t xOf(uint32_t p, uint32_t count) {
        const WavePlot plot = plotOf();
        return int16_t(plot.x + std::min(sampleColumn(p, plot.width, count), plot.width - 1));
    }
    static WavePlot plotOf() {
        static const WavePlot plot = [] {
            Window window(WAVE_VIEW_COLUMN, WAVE_VIEW_ROW, WAVE_VIEW_WIDTH, WAVE_VIEW_HEIGHT, "", WF_FRAMED, 1);
            return waveOverviewPlot(window);
        }();
        return plot;
    }
};

TEST_F(WaveEdit, KeysMoveTheChosenMarkerWithinTheRulesAndTheFiguresFollow) {
    const WaveViewSource s = source(1000, 2000, true);
    // The seam's score: the attack's end is still quieter than the loop's.
    auto score = [] { return std::stod(figure(SCORE_ROW)); };
    auto jump = [] { return std::stoi(figure(SCORE_ROW).substr(figure(SCORE_ROW).find("jump") + 5)); };
    check([&] {
        EXPECT_TRUE(starts(status(), "Keys move Loop Start (Up/Down: Loop End)   Start 1000   End 2000")) << status();
        EXPECT_TRUE(starts(figure(SCORE_ROW), "0.98")) << figure(SCORE_ROW);
    });
    // A sample, a pixel column of the whole wave (2000 samples over 590
    // columns: 3 or 4), the next rising crossing (the end's slope) at 1100.
    script().key(RIGHT);
    check([&] {
        EXPECT_EQ(figure(ATTACK_ROW), "1001");
        EXPECT_EQ(figure(LOOP_ROW), "999");
        // The loop now steps from its last sample (-94) to sample 1001
        // where the wave steps from 0.
        EXPECT_EQ(jump(), 94);
    });
    script().key(CTRL_RIGHT);
    check([] { EXPECT_EQ(figure(ATTACK_ROW), "1003"); });
    shifted(platform::kShiftLeft, RIGHT);
    check([&] {
        EXPECT_EQ(figure(ATTACK_ROW), "1100");
        EXPECT_GT(score(), 0.99);
        EXPECT_EQ(jump(), 0);
    });
    script().key(CTRL_LEFT).key(LEFT);
    check([] { EXPECT_EQ(figure(ATTACK_ROW), "1093"); });
    // The end: nothing beyond the wave's last sample; back by crossings to
    // the shortest loop the sampler takes, and the rule says so.
    script().key(DOWN);
    check([] { EXPECT_TRUE(starts(status(), "Keys move Loop End (Up/Down: Loop Start)")) << status(); });
    script().key(RIGHT);
    check([] {
        EXPECT_TRUE(starts(status(), "Loop End stopped: no samples beyond, 262016 at most")) << status();
        EXPECT_EQ(figure(SAMPLES_ROW), "2000");
    });
    // Back by crossings of the start's slope (rising: the sine climbs at
    // 1093), one every 100, to the last that leaves 64 samples: 1200.
    for (int i = 0; i < 9; ++i) shifted(platform::kShiftRight, LEFT);
    check([] {
        EXPECT_EQ(figure(SAMPLES_ROW), "1200");
        EXPECT_TRUE(starts(status(), "Loop End stopped: a loop has 64 samples at least")) << status();
    });
    // The start by crossings of the end's slope down to the first at 100,
    // then by columns to sample 1.
    script().key(UP);
    for (int i = 0; i < 11; ++i) shifted(platform::kShiftLeft, LEFT);
    check([] {
        EXPECT_EQ(figure(ATTACK_ROW), "100");
        EXPECT_TRUE(starts(status(), "Loop Start stopped: no zero crossing of that slope that way")) << status();
    });
    for (int i = 0; i < 40; ++i) script().key(CTRL_LEFT);
    check([] {
        EXPECT_EQ(figure(ATTACK_ROW), "1");
        EXPECT_EQ(figure(LOOP_ROW), "1199");
        EXPECT_TRUE(starts(status(), "Loop Start stopped: no loop starts at sample 0")) << status();
    });
    run(s);
}

TEST_F(WaveEdit, TheMouseDragsAMarkerAndMarksARange) {
    const WaveViewSource s = source(1000, 2000, true);
    const WavePlot plot = plotOf();
    const int16_t y = int16_t(plot.y + plot.height / 2);
    // The end marker from the plot's right edge to sample 1500's column.
    const uint32_t count = 2000;
    script().moveTo(xOf(count, count), y).press();
    script().moveTo(int16_t(xOf(1700, count)), y).moveTo(xOf(1500, count), y).release();
    check([&] {
        const uint32_t end = columnFirstSample(sampleColumn(1500, plot.width, count), plot.width, count);
        EXPECT_EQ(figure(SAMPLES_ROW), std::to_string(end));
        EXPECT_TRUE(starts(status(), "Keys move Loop End")) << status();
        // What follows the end is grey: cut when kept.
        int grey = 0;
        for (int row = plot.y; row < plot.y + plot.height; ++row)
            grey += host().frameBuffer()[row * SCREEN_WIDTH + xOf(1800, count)] == 14;
        EXPECT_GT(grey, 3);
    });
    // Dragged left of the start, the end stops 64 samples after it.
    script().moveTo(xOf(1500, count), y).press().moveTo(int16_t(plot.x + 10), y).release();
    check([] {
        EXPECT_EQ(figure(SAMPLES_ROW), "1064");
        EXPECT_TRUE(starts(status(), "Loop End stopped: a loop has 64 samples at least")) << status();
    });
    // Away from the markers a drag marks Find Loop's range in yellow; a
    // click takes it away.
    script().moveTo(xOf(200, count), y).press().moveTo(xOf(600, count), y).release();
    check([&] {
        EXPECT_TRUE(starts(status(), "Find Loop's range: ")) << status();
        EXPECT_EQ(host().frameBuffer()[(plot.y + 3) * SCREEN_WIDTH + xOf(400, count)], 1);
    });
    script().moveTo(xOf(300, count), y).press().release();
    check([&] {
        EXPECT_FALSE(starts(status(), "Find Loop's range: ")) << status();
        EXPECT_NE(host().frameBuffer()[(plot.y + 3) * SCREEN_WIDTH + xOf(400, count)], 1);
    });
    run(s);
}

// PLAY on the headless host: the stream recorded plays the attack and then
// the loop being edited, pass after pass, at the pitch window's pitch.
TEST_F(WaveEdit, PlaySoundsTheEditedLoopAtThePitchWindowsPitch) {
    const WaveViewSource s = source(1000, 1300, true);
    chosenPitchColumn = 36;  // an octave up: 772 / 256 samples a tick
    // The end 10 samples earlier: a loop of 290.
    script().key(DOWN);
    for (int i = 0; i < 10; ++i) script().key(LEFT);
    script().wait(30).key(platform::altKeyCode('P'));
    check([] { EXPECT_TRUE(starts(status(), "Playing at C1, the pitch window's (PLAY again stops)")) << status(); });
    script().wait(200).key(platform::altKeyCode('P'));
    std::vector<uint8_t> heard;
    check([&] {
        heard = host().audioSamples();
        // PLAY again stopped it, and the line says where the markers stand again.
        EXPECT_TRUE(starts(status(), "Keys move Loop End")) << status();
        EXPECT_EQ(playStep.load(), 0);
    });
    run(s);

    const uint16_t step = 772;
    ASSERT_EQ(pitchStep(36), 0);  // nothing loaded once the view is gone
    const std::size_t first = (1290 - 4) * 256u / step;  // the first pass: all but the last four samples
    const std::size_t pass = 290u * 256u / step;         // each pass of the loop
    ASSERT_GT(heard.size(), first + 4 * pass) << "too little was heard";
    // The first pass: the wave from its start, a sample every 3.02.
    for (std::size_t t = 0; t < first; t += 37) {
        const uint32_t at = uint32_t(t * step / 256);
        ASSERT_EQ(heard[t], uint8_t((s.wave.samples[at] >> 4) + 0x80)) << t;
    }
    // Then the loop from its start, over and over, and every pass the same.
    for (std::size_t t = 0; t < pass; ++t)
        ASSERT_EQ(heard[first + t], uint8_t((s.wave.samples[1000 + t * step / 256] >> 4) + 0x80)) << t;
    for (std::size_t t = first; t + pass < first + 3 * pass; ++t) ASSERT_EQ(heard[t], heard[t + pass]) << t;
    // Not the wave's own loop of 300 samples.
    int differ = 0;
    const std::size_t ownPass = 300u * 256u / step;
    for (std::size_t t = first; t < first + pass; ++t) differ += heard[t] != heard[t + ownPass];
    EXPECT_GT(differ, 10);
}

TEST_F(WaveEdit, FindLoopHearsEachChoiceCancelPutsTheLoopBackUseTakesIt) {
    // A loop set off the wave's period: Find Loop offers whole periods.
    const WaveViewSource s = source(1000, 6000, true);
    script().key(RIGHT).key(RIGHT).key(RIGHT);
    check([] { EXPECT_EQ(figure(ATTACK_ROW), "1003"); });
    script().key(platform::altKeyCode('F')).wait(50);
    check([] {
        EXPECT_TRUE(screenShows("Find Loop"));
        EXPECT_TRUE(screenShows("No.   Score      Loop   Jump"));
        EXPECT_TRUE(screenShows(" 1   1.0000"));
        EXPECT_TRUE(starts(status(), "Auditioned at C0, the pitch window's")) << status();
        // The first is heard at once.
        EXPECT_TRUE(platform::host().audioRunning());
    });
    script().key(DOWN);
    check([] { EXPECT_TRUE(screenShows(" 2   1.0000")); });
    script().key(ESC).wait(50);
    check([] {
        EXPECT_FALSE(support::screenContains("No.   Score"));
        EXPECT_EQ(figure(ATTACK_ROW), "1003");
        EXPECT_EQ(playStep.load(), 0);
    });
    script().key(platform::altKeyCode('F')).wait(50).key(ENTER).wait(50);
    check([] {
        EXPECT_TRUE(starts(status(), "Found: score 1.0000, loop ")) << status();
        EXPECT_EQ(figure(SCORE_ROW), "1.0000, jump 0");
        const int loop = std::stoi(figure(LOOP_ROW));
        EXPECT_EQ(loop % 100, 0) << loop;
    });
    run(s);
}

TEST_F(WaveEdit, CrossfadeSmoothsTheSeamOverTheLengthAsked) {
    const WaveViewSource s = source(2000, 6000, true);
    // The start half a period off: the seam jumps from a peak to a trough.
    for (int i = 0; i < 50; ++i) script().key(RIGHT);
    check([] {
        EXPECT_EQ(figure(ATTACK_ROW), "2050");
        EXPECT_GT(std::stoi(figure(SCORE_ROW).substr(figure(SCORE_ROW).find("jump") + 5)), 100);
    });
    script().key(platform::altKeyCode('C')).wait(50);
    check([] {
        EXPECT_TRUE(screenShows("Crossfade Loop"));
        EXPECT_TRUE(screenShows("At most 2050: the loop's length,"));
    });
    // 395 of the loop's 3950 offered; 1000 typed.
    script().key(0x4FE0).key(0x0E08).key(0x0E08).key(0x0E08).type("1000").key(ENTER).wait(50);
    check([] {
        EXPECT_TRUE(starts(status(), "Crossfaded 1000 samples: seam score ")) << status();
        const std::string score = figure(SCORE_ROW);
        EXPECT_LE(std::stoi(score.substr(score.find("jump") + 5)), 1) << score;
    });
    run(s);
}

TEST_F(WaveEdit, AWaveThatPlaysOnceGetsALoopAndOneTooShortSaysSo) {
    const WaveViewSource once = source(0, 1000, false);
    check([] {
        EXPECT_TRUE(starts(status(), "Plays once: a marker moved (keys or mouse) makes a loop")) << status();
        EXPECT_TRUE(screenShows("none, plays once"));
        EXPECT_TRUE(screenShows("Plays once: no seam"));
    });
    // Its last 64 samples are the loop to begin with: the start moves back.
    script().key(LEFT);
    check([] {
        EXPECT_EQ(figure(ATTACK_ROW), "935");
        EXPECT_EQ(figure(LOOP_ROW), "65");
        EXPECT_FALSE(support::screenContains("Plays once"));
    });
    run(once);

    // 64 samples: no loop of 64 that does not start at 0.
    WaveViewSource tiny = source(0, 64, false);
    tiny.wave.samples.resize(64);
    tiny.figures = waveFigures(tiny.header.data() + WAVE_MAGIC_SIZE, tiny.wave);
    check([] { EXPECT_TRUE(starts(status(), "Too short to loop: fewer than 65 samples")) << status(); });
    script().key(RIGHT).key(platform::altKeyCode('F')).wait(30);
    check([] {
        EXPECT_TRUE(starts(status(), "Too short to loop: nothing to find")) << status();
        EXPECT_FALSE(support::screenContains("No.   Score"));
    });
    script().key(platform::altKeyCode('K')).wait(30);
    check([] { EXPECT_TRUE(screenShows("Nothing to keep")); });
    script().key(ENTER);
    run(tiny);
}

// The loaded wave the preview plays is the same once the view is closed.
TEST(LoadedWaveSwapTest, TheEditedWaveIsLoadedWhileItLivesAndTheOldOneAfter) {
    Tx16wWave first;
    first.looped = true;
    first.attackLength = 3;
    first.samples = {0, 16, -16, 2047, -2048, 100, 200, 300};
    LoadedWaveSwap outer;
    ASSERT_TRUE(outer.load(first, 33333));
    uint8_t* const buffer = sampleBuffer;
    {
        LoadedWaveSwap inner;
        Tx16wWave second = first;
        second.looped = false;
        second.samples.resize(6);
        ASSERT_TRUE(inner.load(second, 16666));
        EXPECT_EQ(sampleRate, 16666);
        EXPECT_EQ(sampleCount, 6u);
        EXPECT_FALSE(looped);
        EXPECT_EQ(playLength, 2u);
        EXPECT_NE(sampleBuffer, buffer);
    }
    EXPECT_EQ(sampleBuffer, buffer);
    EXPECT_EQ(sampleRate, 33333);
    EXPECT_EQ(sampleCount, 8u);
    EXPECT_TRUE(looped);
    EXPECT_EQ(loopStart, 3u);
    EXPECT_EQ(loopSamples, 5u);
    EXPECT_EQ(playLength, 4u);
    // The upper eight bits, as a file's bytes are loaded.
    const uint8_t expected[8] = {0x80, 0x81, 0x7F, 0xFF, 0x00, 0x86, 0x8C, 0x92};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sampleBuffer[i], expected[i]) << i;
}

}  // namespace
