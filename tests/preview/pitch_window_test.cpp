// The pitch window on the headless host: a press anywhere in the interior
// plays the column's pitch while the button is held on that column, and the
// stream that comes out is the wave at that pitch.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sound_measure.h"
#include "host/headless_host.h"
#include "preview/pitch_player.h"
#include "preview/preview.h"
#include "preview/loaded_wave.h"
#include "preview_session.h"
#include "support/pixels.h"
#include "support/screen_reader.h"
#include "support/session.h"
#include "wave_file.h"

namespace {

namespace fs = std::filesystem;
using soundmeasure::crossingFrequency;
using soundmeasure::soxPeakFrequency;
using previewtest::run;

constexpr uint16_t RAW_ESC = 0x011B;

// The pitch window's interior starts at pixel (72, 216): cell column 9,
// row 18.
int16_t columnX(int column) { return int16_t(72 + 8 * column + 4); }
int16_t rowY(int row) { return int16_t(216 + 12 * row + 6); }

class PitchWindow : public support::SessionTest {
protected:
    void TearDown() override {
        releaseWave();
        support::SessionTest::TearDown();
    }

    // A wave that plays once, long enough not to end while the tests hold
    // a note (60000 samples: over a second at any column up to 36).
    void loadLongWave() {
        WaveHeader header;
        header.attackLength = 60000;
        std::vector<uint8_t> samples(60000);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(0x80 + (i % 64) - 32);
        ASSERT_TRUE(loadWaveBytes(waveFile(header, sampleData(samples))));
    }

    struct Seen {
        uint16_t step = 0;
        uint32_t position = 0;
    };
    std::function<void()> record(Seen& seen) {
        return [&seen] {
            seen.step = playStep.load();
            seen.position = playPosition.load();
        };
    }
};

TEST_F(PitchWindow, HoldingPlaysOneNotePerColumn) {
    loadLongWave();
    Seen first, sameColumn, nextColumn, released;
    // Column 24 runs from pixel 264 to 271.
    script().moveTo(264, rowY(1)).press().wait(100).call(record(first));
    script().moveTo(271, rowY(2)).wait(20).moveTo(265, rowY(0)).wait(30).call(record(sameColumn));
    script().moveTo(272, rowY(0)).wait(30).call(record(nextColumn));
    script().release().wait(5).call(record(released)).key(RAW_ESC);
    ASSERT_TRUE(runSession([] { pitchWindow(); }));

    EXPECT_EQ(first.step, pitchStep(24));
    EXPECT_GT(first.position, 0u);
    // Back and forth within the column: the same note, further on.
    EXPECT_EQ(sameColumn.step, pitchStep(24));
    EXPECT_GT(sameColumn.position, first.position);
    // Over the border: a second note, from the start of the wave.
    EXPECT_EQ(nextColumn.step, pitchStep(25));
    EXPECT_LT(nextColumn.position, sameColumn.position);
    EXPECT_EQ(released.step, 0);
    EXPECT_FALSE(host().audioRunning());
}

TEST_F(PitchWindow, EveryRowOfTheInteriorPlaysAndNothingOutsideIt) {
    loadLongWave();
    const struct {
        int column;
        int16_t y;
        bool plays;
    } cases[] = {
        {24, rowY(0), true}, {24, rowY(3), true}, {0, rowY(1), true}, {60, rowY(2), true},
        {24, 215, false},  // the frame above the interior
        {24, 264, false},  // the frame below it
    };
    std::vector<Seen> seen(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        script().moveTo(columnX(cases[i].column), cases[i].y).press().wait(20).call(record(seen[i])).release().wait(20);
    script().key(RAW_ESC);
    ASSERT_TRUE(runSession([] { pitchWindow(); }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "column " << cases[i].column << ", pixel row " << cases[i].y);
        EXPECT_EQ(seen[i].step, cases[i].plays ? pitchStep(cases[i].column) : 0);
    }
}



TEST_F(PitchWindow, AHeldNoteTwelveColumnsHigherSoundsAnOctaveHigher) {
    if (!run("sox --version")) GTEST_SKIP() << "sox is needed";
    char pattern[] = "/tmp/tovanel-pitch-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path txw = dir / "a440.txw";
    ASSERT_TRUE(run("sox -n -r 33333 -c 1 -t txw '" + txw.string() + "' synth 1 sine 440 vol 0.9"));
    std::FILE* file = std::fopen(txw.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(loadWaveFrom(file));
    std::fclose(file);

    // The stream from 20 ms after the press to 420 ms, for each column.
    const int columns[] = {24, 36};
    std::vector<uint8_t> notes[2];
    std::size_t from = 0;
    for (int i = 0; i < 2; ++i) {
        script().moveTo(columnX(columns[i]), rowY(1)).press().wait(20).call([&] { from = host().audioSamples().size(); });
        script().wait(400).call([&, i] {
            const std::vector<uint8_t>& all = host().audioSamples();
            notes[i].assign(all.begin() + long(from), all.end());
        });
        script().release().wait(20);
    }
    script().key(RAW_ESC);
    ASSERT_TRUE(runSession([] { pitchWindow(); }));

    double peak[2], crossings[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_GT(notes[i].size(), 8000u);
        const fs::path raw = dir / ("column" + std::to_string(columns[i]) + ".raw");
        const fs::path wav = dir / ("column" + std::to_string(columns[i]) + ".wav");
        std::FILE* out = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(notes[i].data(), 1, notes[i].size(), out);
        std::fclose(out);
        ASSERT_TRUE(run("sox -t raw -r 22096 -e unsigned -b 8 -c 1 '" + raw.string() + "' '" + wav.string() + "'"));
        peak[i] = soxPeakFrequency(wav);
        crossings[i] = crossingFrequency(notes[i], 22096);
    }
    std::printf("held note, column 24: SoX peak %.1f Hz, crossings %.2f Hz; column 36: SoX peak %.1f Hz, "
                "crossings %.2f Hz; ratio %.4f (SoX %.4f)\n",
                peak[0], crossings[0], peak[1], crossings[1], crossings[1] / crossings[0], peak[1] / peak[0]);
    // 440 Hz at step 386: 440 x 386 x 22096 / (256 x 33333) = 439.8 Hz.
    EXPECT_NEAR(crossings[0], 439.8, 0.5);
    EXPECT_NEAR(crossings[1] / crossings[0], 2.0, 0.005);
    // SoX's spectrum agrees to within its bins.
    EXPECT_NEAR(peak[0], 439.8, 5.4);
    EXPECT_NEAR(peak[1], 2 * peak[0], 2 * 5.4);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST_F(PitchWindow, WithoutASoundDeviceItSaysPlayingIsOffAndWhy) {
    // The interior's last row (screen row 21), red on the window's grey.
    struct Case {
        bool sound;
        std::string reason;
        std::string shown;
    };
    const std::string longReason(200, 'r');
    const Case cases[] = {
        {true, "", std::string(61, ' ')},
        {false, "no sound device", "Playing is off: no sound device" + std::string(30, ' ')},
        {false, longReason, "Playing is off: " + longReason.substr(0, 45)},
    };
    for (const Case& c : cases) {
        host().setAudioAvailable(c.sound, c.reason);
        std::string row;
        int outside = -1, inRed = -1;
        script().wait(20).call([&] {
            row = support::screenText(9, 21, 61);
            inRed = support::countPixels(72, 252, 488, 12, 10);
            // Nothing of the text past the interior's right edge (pixel 560).
            outside = support::countPixels(560, 252, 80, 12, 10);
        }).key(RAW_ESC);
        ASSERT_TRUE(runSession([] { pitchWindow(); }));
        EXPECT_EQ(row, c.shown) << c.reason;
        EXPECT_EQ(outside, 0) << c.reason;
        EXPECT_EQ(inRed > 0, !c.sound) << c.reason;
    }
}

}  // namespace
