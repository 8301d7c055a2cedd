// TX16W files written by SoX, loaded by us and decoded by SoX: both must
// agree on rate, length and samples. Also plays a SoX sine through the pitch
// player and has SoX measure the pitch of what came out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sound_measure.h"
#include "support/files.h"

#include "preview/pitch_player.h"
#include "preview/loaded_wave.h"
#include "recording_host.h"
#include "wave_file.h"

namespace fs = std::filesystem;
using soundmeasure::crossingFrequency;
using soundmeasure::soxPeakFrequency;

namespace {

bool haveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

using support::run;

std::vector<uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox is not installed; the SoX interoperability tests need it";
        dir = fs::temp_directory_path() / ("tovanel_wave_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        releaseWave();
        if (!dir.empty()) fs::remove_all(dir);
    }

    fs::path dir;
};

TEST_F(SoxTest, SoxFilesLoadAsSoxDecodesThem) {
    const struct {
        const char* rate;
        const char* seconds;
    } cases[] = {
        {"33333", "0.05"}, {"33333", "3"}, {"50000", "0.05"},
        {"50000", "3"},    {"16666", "0.05"}, {"16666", "4.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s");
        fs::path txw = dir / "wave.txw";
        fs::path raw = dir / "wave.raw";
        ASSERT_TRUE(run("sox -n -r " + std::string(c.rate) + " -c 1 " + txw.string() +
                        " synth " + c.seconds + " sine 440 vol 0.9"));
        std::string info;
        ASSERT_TRUE(run("soxi -r " + txw.string(), &info));
        double soxRate = std::atof(info.c_str());
        ASSERT_TRUE(run("sox " + txw.string() + " -t raw -e signed -b 16 " + raw.string()));

        std::FILE* file = std::fopen(txw.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        bool loaded = loadWaveFrom(file);
        std::fclose(file);
        ASSERT_TRUE(loaded);

        EXPECT_EQ(sampleRate, unsigned(soxRate));
        uint32_t expected = uint32_t(std::lround(std::atof(c.seconds) * soxRate));
        EXPECT_NEAR(double(sampleCount), double(expected), 1.0);
        EXPECT_FALSE(looped);

        // SoX decodes the whole data block, the padding up to its 256-byte
        // blocks included; the header's samples come first.
        std::vector<uint8_t> pcm = readAll(raw);
        std::size_t soxSamples = pcm.size() / 2;
        ASSERT_GE(soxSamples, sampleCount);
        EXPECT_LT(soxSamples - sampleCount, 256u * 2 / 3);
        for (uint32_t i = 0; i < sampleCount; ++i) {
            int8_t high = int8_t(pcm[2 * i + 1]);
            ASSERT_EQ(int8_t(sampleBuffer[i] - 0x80), high) << "sample " << i;
        }

        const char* labels;
        char values[WAVE_INFO_SIZE];
        waveInfoText(labels, values);
        unsigned hz = 0;
        unsigned long ms = 0;
        ASSERT_EQ(std::sscanf(values, "Sample Data\nYamaha TX16W\n%u Hz\n%lu ms", &hz, &ms), 2);
        EXPECT_EQ(hz, unsigned(soxRate));
        // Four samples short of the whole, truncated: at most 1 ms under.
        double soxMs = sampleCount * 1000.0 / soxRate;
        EXPECT_LE(double(ms), soxMs);
        EXPECT_GE(double(ms), soxMs - 1.5);
    }
}



struct Note {
    double spectrumPeak;  // SoX
    double crossings;     // ours
};

// Plays the loaded wave at a pitch-window column until it ends, writes the
// stream as a WAV file with SoX and measures its pitch.
Note playNote(RecordingHost& host, const fs::path& dir, int column) {
    startNote(pitchStep(column));
    std::vector<uint8_t> out;
    while (playStep.load() != 0 && out.size() < 10 * 22096) {
        std::vector<uint8_t> chunk = host.render(256);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    stopNote();
    Note note{NAN, crossingFrequency(out, host.rate())};
    fs::path raw = dir / ("note" + std::to_string(column) + ".raw");
    fs::path wav = dir / ("note" + std::to_string(column) + ".wav");
    std::FILE* file = std::fopen(raw.c_str(), "wb");
    if (!file) return note;
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    if (run("sox -t raw -r " + std::to_string(host.rate()) + " -e unsigned -b 8 -c 1 " +
            raw.string() + " " + wav.string()))
        note.spectrumPeak = soxPeakFrequency(wav);
    return note;
}

TEST_F(SoxTest, ColumnsPlayAtTheirPitch) {
    fs::path txw = dir / "a440.txw";
    ASSERT_TRUE(run("sox -n -r 33333 -c 1 " + txw.string() + " synth 1 sine 440 vol 0.9"));
    std::FILE* file = std::fopen(txw.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    bool loaded = loadWaveFrom(file);
    std::fclose(file);
    ASSERT_TRUE(loaded);

    RecordingHost host;
    startPitchTimer();
    Note recorded = playNote(host, dir, 24);
    Note fifth = playNote(host, dir, 31);
    Note octave = playNote(host, dir, 36);
    stopPitchTimer();
    std::printf("column 24: %.2f Hz (SoX peak %.2f), column 31: %.2f Hz (%.2f), "
                "column 36: %.2f Hz (%.2f)\n",
                recorded.crossings, recorded.spectrumPeak, fifth.crossings, fifth.spectrumPeak,
                octave.crossings, octave.spectrumPeak);

    // Step 386 at 22096 Hz plays 1.5078 samples a tick, so 440 Hz comes out
    // as 440 x 386 x 22096 / (256 x 33333) = 439.8 Hz; the fifth has step 579.
    EXPECT_NEAR(recorded.crossings, 439.8, 0.5);
    EXPECT_NEAR(octave.crossings, 2 * 439.8, 1.0);
    EXPECT_NEAR(fifth.crossings, 439.8 * 579 / 386, 1.0);
    // SoX's spectrum has bins of 22096 / 4096 = 5.4 Hz.
    EXPECT_NEAR(recorded.spectrumPeak, 439.8, 5.4);
    EXPECT_NEAR(octave.spectrumPeak, 2 * 439.8, 5.4);
    EXPECT_NEAR(fifth.spectrumPeak, 439.8 * 579 / 386, 5.4);
}

}  // namespace
