// Loops found and crossfaded survive Export as WAV's writer and the import
// of the WAV file again: the points read by libsndfile and from the sampler
// chunk's bytes, the samples and the length (the loop's end) by SoX.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio_fixtures.h"
#include "loop_waves.h"
#include "wav_reading.h"
#include "wave/audio_file.h"
#include "wave/convert.h"
#include "wave/loop_find.h"

namespace {

using namespace audiotest;

class LoopWav : public ScratchTest {};

TEST_F(LoopWav, FoundLoopsSurviveExportAsWavAndImportAgain) {
    const struct {
        const char* name;
        uint8_t rateCode;
        std::vector<int16_t> samples;
    } cases[] = {
        {"SINE", WAVE_RATE_33K, looptest::sine(30000, 440)},
        {"DECAY", WAVE_RATE_50K, looptest::tones(30000, {{220, 1200}, {440, 500}, {660, 250}}, 0.8)},
        {"CHORD", WAVE_RATE_16K, looptest::tones(30000, {{261.63, 600}, {329.63, 600}, {392.0, 600}})},
    };
    const bool sox = haveSox();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFindOptions options;
        options.minLoop = 2000;  // long loops, as a user keeps them
        const LoopFindResult found = findLoops(c.samples.data(), uint32_t(c.samples.size()), options);
        ASSERT_EQ(found.status, LOOP_FOUND);
        const LoopPoints loop = found.candidates.front().points;
        const std::vector<int16_t> faded = crossfadeLoop(c.samples, loop, 500);
        Tx16wWave original;
        original.rateCode = c.rateCode;
        const Tx16wWave wave = loopedWave(original, faded, loop);
        const SeamQuality seam = measureSeam(wave.samples.data(), loop.end, loop, found.window);

        std::vector<uint8_t> bytes;
        ASSERT_TRUE(encodeWav(wave, bytes));
        const fs::path path = dir / (std::string(c.name) + ".WAV");
        writeBytes(path, bytes);

        // libsndfile: the loop from the start to the end, the samples.
        const WavSeen seen = readWav(path);
        EXPECT_TRUE(seen.hasLoop);
        EXPECT_EQ(seen.loopStart, loop.start);
        EXPECT_EQ(seen.loopEnd, loop.end);
        ASSERT_EQ(seen.samples.size(), loop.end);
        for (uint32_t i = 0; i < loop.end; ++i) ASSERT_EQ(seen.samples[i], wave.samples[i] * 16) << i;
        // The chunk as an editor reads it: the last sample inclusive.
        const std::vector<Loop> loops = smplLoops(bytes);
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_EQ(loops[0].start, loop.start);
        EXPECT_EQ(loops[0].lastSample, loop.end - 1);
        // SoX: as many samples as the loop's end, the same ones.
        if (sox) {
            std::vector<int16_t> decoded;
            ASSERT_TRUE(soxSamples(path, decoded));
            EXPECT_EQ(std::vector<short>(decoded.begin(), decoded.end()), seen.samples);
            std::string out;
            ASSERT_TRUE(support::run("soxi -s " + quoted(path), &out));
            EXPECT_EQ(std::stoul(out), loop.end);
        }

        // Imported again, with the import's dither and without: the same
        // points, and without it the same samples and so the same seam.
        for (const bool dither : {false, true}) {
            SCOPED_TRACE(dither);
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            Tx16wWave back;
            uint32_t length = 0;
            const ConvertResult result = convertAudio(file, {c.rateCode, dither}, back, length);
            std::fclose(file);
            ASSERT_EQ(result, CONVERT_DONE);
            EXPECT_TRUE(back.looped);
            EXPECT_EQ(back.rateCode, c.rateCode);
            EXPECT_EQ(back.attackLength, loop.start);
            ASSERT_EQ(back.samples.size(), loop.end);
            if (!dither) {
                EXPECT_EQ(back.samples, wave.samples);
                const SeamQuality again = measureSeam(back.samples.data(), loop.end, loop, found.window);
                EXPECT_EQ(again.jump, seam.jump);
                EXPECT_DOUBLE_EQ(again.score, seam.score);
            }
        }
    }
    if (!sox) GTEST_SKIP() << "sox is not installed: the files were checked through libsndfile alone";
}

}  // namespace
