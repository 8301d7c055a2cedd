// A wave made from an audio file plays at the file's pitch in the pitch
// window's own-pitch column, measured on the player's stream as the preview
// tests measure it (zero crossings, and SoX's spectrum peak).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio_fixtures.h"
#include "preview/pitch_player.h"
#include "preview/recording_host.h"
#include "preview/sound_measure.h"
#include "preview/loaded_wave.h"
#include "preview/wave_file.h"
#include "wave/convert.h"
#include "wave/tx16w.h"

namespace {

using namespace audiotest;

class ImportedPitch : public ScratchTest {
protected:
    void TearDown() override {
        releaseWave();
        ScratchTest::TearDown();
    }

    // The audio file converted and written as a wave file, then loaded the
    // way the preview loads one.
    void importAndLoad(const std::vector<uint8_t>& audio, uint8_t code) {
        const fs::path in = dir / "a440.wav";
        writeBytes(in, audio);
        std::FILE* file = std::fopen(in.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        Tx16wWave wave;
        uint32_t length = 0;
        ASSERT_EQ(convertAudio(file, {code, true}, wave, length), CONVERT_DONE);
        std::fclose(file);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(encodeTx16w(wave, bytes), WAVE_ENCODED);
        ASSERT_TRUE(loadWaveBytes(bytes));
    }

    // Column 24 held for the given number of ticks.
    std::vector<uint8_t> play(RecordingHost& host, std::size_t ticks) {
        startNote(pitchStep(24));
        std::vector<uint8_t> out = host.render(ticks);
        stopNote();
        return out;
    }
};

TEST_F(ImportedPitch, A440From44kHzPlaysAt440InTheOwnPitchColumn) {
    const uint8_t codes[] = {WAVE_RATE_33K, WAVE_RATE_50K, WAVE_RATE_16K};
    for (uint8_t code : codes) {
        SCOPED_TRACE(int(code));
        importAndLoad(wavBytes(44100, 2, sine(44100, 440, 44100, 0.8, 2)), code);
        RecordingHost host;
        startPitchTimer();
        std::vector<uint8_t> note = play(host, 22096 / 2);
        stopPitchTimer();
        const double crossings = soundmeasure::crossingFrequency(note, host.rate());
        std::printf("rate code %d: column 24 plays %.2f Hz\n", int(code), crossings);
        EXPECT_NEAR(crossings, 440, 440 * 0.005);
        const fs::path raw = dir / "note.raw", wav = dir / "note.wav";
        writeBytes(raw, note);
        if (haveSox() && run("sox -t raw -r " + std::to_string(host.rate()) + " -e unsigned -b 8 -c 1 " +
                             quoted(raw) + " " + quoted(wav))) {
            EXPECT_NEAR(soundmeasure::soxPeakFrequency(wav), 440, 5.4);
        }
    }
}

TEST_F(ImportedPitch, TheLoopGoesOnForAsLongAsTheNoteIsHeld) {
    // A tenth of a second of 441 Hz (100 samples a period), looped over its
    // last ten periods: held for two seconds, it still sounds at 441 Hz.
    importAndLoad(wavBytes(44100, 1, sine(4410, 441, 44100, 0.8), {{3410, 4409}}), WAVE_RATE_33K);
    ASSERT_TRUE(looped);
    RecordingHost host;
    startPitchTimer();
    startNote(pitchStep(24));
    const std::vector<uint8_t> note = host.render(2 * 22096);
    EXPECT_NE(playStep.load(), 0);
    stopNote();
    stopPitchTimer();
    const std::vector<uint8_t> tail(note.end() - 22096 / 2, note.end());
    EXPECT_NEAR(soundmeasure::crossingFrequency(tail, host.rate()), 441, 441 * 0.005);
}

}  // namespace
