// The Typhoon's waves (.C##, .A##) in the preview on a real library: the
// values of each kind of wave (ours, libsndfile's DWVW, SoX's plain AIFF,
// one cut short), what a damaged or undecodable one says, PLAY at the
// wave's own rate with a stereo wave mixed, and VIEW.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "preview/loaded_wave.h"
#include "preview/pitch_player.h"
#include "preview/preview.h"
#include "preview_session.h"
#include "sound_measure.h"
#include "support/screen_reader.h"
#include "wave/typhoon_wave.h"

namespace {

using namespace previewtest;

constexpr uint16_t RAW_ESC = 0x011B;
constexpr double PI = 3.14159265358979323846;

// A Typhoon wave of ours: a sine of the given frequency in the first
// channel (12-bit steps of amplitude), the second silent.
TyphoonWave sineWave(uint8_t channels, double rate, uint32_t frames, double frequency, int amplitude) {
    TyphoonWave wave;
    wave.channels = channels;
    wave.rate = rate;
    wave.samples.assign(std::size_t(frames) * channels, 0);
    for (uint32_t i = 0; i < frames; ++i)
        wave.samples[std::size_t(i) * channels] =
            int16_t(std::lround(amplitude * std::sin(2 * PI * frequency * i / rate)) * 16);
    return wave;
}

std::string encoded(const TyphoonWave& wave, TyphoonFormat format) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(encodeTyphoonWave(wave, format, bytes), TYPHOON_ENCODED);
    return std::string(bytes.begin(), bytes.end());
}

class TyphoonPreview : public PreviewSession {
protected:
    void SetUp() override {
        PreviewSession::SetUp();
        if (IsSkipped()) return;
        if (!run("sndfile-convert 2>&1 | grep -q -i usage")) GTEST_SKIP() << "sndfile-convert is needed";
    }

    void put(const std::string& name, const std::string& bytes) { writeText(root_ / "LIB" / name, bytes); }

    // The value column of the Typhoon window (a row higher than a stock
    // wave's, with three rows more).
    static std::vector<std::string> shownValues() {
        std::vector<std::string> values;
        for (int i = 0; i < 10; ++i) values.push_back(trimmed(support::screenText(35, 17 + i, 29)));
        return values;
    }
};

TEST_F(TyphoonPreview, ShowsTheValuesOfEveryKindOfWave) {
    TyphoonWave stereo = sineWave(2, 33333, 33333, 440, 1500);
    stereo.looped = true;
    stereo.loopStart = 1000;
    stereo.loopEnd = 33333;
    stereo.instrument.baseNote = 57;
    put("STEREO.C01", encoded(stereo, TYPHOON_COMPRESSED));
    put("SLOW.A01", encoded(sineWave(1, 25000, 5000, 440, 1500), TYPHOON_PLAIN));
    // Cut in the middle of its second channel's stream.
    const std::string whole = encoded(stereo, TYPHOON_COMPRESSED);
    put("CUT.C01", whole.substr(0, whole.size() * 3 / 4));
    const fs::path lib = root_ / "LIB";
    ASSERT_TRUE(run("cd '" + lib.string() + "' && sox -n -r 44100 -c 1 -b 16 conv.wav synth 0.5 sine 440 && "
                    "sndfile-convert -dwvw16 conv.wav CONV.aifc && mv CONV.aifc CONV.C02 && rm conv.wav"));
    ASSERT_TRUE(run("cd '" + lib.string() + "' && sox -n -r 22050 -c 2 -b 16 -t aiff SOX.A02 synth 0.5 sine 440 sine 660"));
    makeGroup("TYPHOON", {"STEREO.C01", "SLOW.A01", "CUT.C01", "CONV.C02", "SOX.A02"},
              {"Stereo pad", "Slow one", "Cut short", "By libsndfile", "By SoX"});

    const std::vector<std::string> labels = {"File :",   "Size :",        "Comment :", "File Type :", "Format :",
                                             "Sample Rate :", "Length :", "Channels :", "Root Key :", "Loop :"};
    const struct {
        const char* file;
        std::vector<std::string> values;  // from File Type on
    } cases[] = {
        {"STEREO.C01",
         {"Sample Data", "Typhoon (DWVW)", "33333 Hz", "999 ms", "Stereo", "A2 (MIDI 57)", "1000 to 33333"}},
        {"SLOW.A01", {"Sample Data", "Typhoon (AIFF)", "25000 Hz", "199 ms", "Mono", "C3 (MIDI 60)", "none, plays once"}},
        {"CONV.C02",
         {"Sample Data", "Typhoon (DWVW), 16 bits", "44100 Hz", "499 ms", "Mono", "C3 (MIDI 60)", "none, plays once"}},
        {"SOX.A02",
         {"Sample Data", "Typhoon (AIFF), 16 bits", "22050 Hz", "499 ms", "Stereo", "C3 (MIDI 60)", "none, plays once"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        selectFile(c.file);
        Window& main = mainWindow();
        std::vector<std::string> shown, shownLabels;
        script().call([&] {
            shown = shownValues();
            for (int i = 0; i < 10; ++i) shownLabels.push_back(trimmed(support::screenText(16, 17 + i, 18)));
            EXPECT_TRUE(support::screenShows("Preview File"));
            EXPECT_EQ(support::screenText(25, 29, 2), "OK");
            EXPECT_EQ(support::screenText(37, 29, 4), "VIEW");
            EXPECT_EQ(support::screenText(51, 29, 4), "PLAY");
        });
        script().key(RAW_ESC);
        ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
        EXPECT_EQ(shownLabels, labels);
        ASSERT_EQ(shown.size(), 10u);
        EXPECT_EQ(shown[0], c.file);
        EXPECT_EQ(std::vector<std::string>(shown.begin() + 3, shown.end()), c.values);
        EXPECT_EQ(sampleBuffer, nullptr);
    }

    // What there is of a wave cut short, and the word that it is.
    selectFile("CUT.C01");
    Window& main = mainWindow();
    std::vector<std::string> shown;
    script().call([&] { shown = shownValues(); }).key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[4], "Typhoon (DWVW)");
    EXPECT_NE(shown[6].find(" ms, cut short"), std::string::npos) << shown[6];
    EXPECT_EQ(shown[7], "Stereo");
}

TEST_F(TyphoonPreview, ADamagedOrUndecodableWaveIsSaid) {
    // An AIFF-C without its COMM chunk, and DWVW of 8 bits.
    TyphoonWave wave = sineWave(1, 33333, 2000, 440, 1500);
    std::string bytes = encoded(wave, TYPHOON_COMPRESSED);
    std::string damaged = bytes;
    const std::size_t comm = damaged.find("COMM");
    ASSERT_NE(comm, std::string::npos);
    damaged.replace(comm, 4, "XXXX");
    std::string odd = bytes;
    // COMM: id, length, channels (2), frames (4), then the sample size.
    odd[comm + 8 + 6] = 0;
    odd[comm + 8 + 7] = 8;
    put("DAMAGED.C01", damaged);
    put("ODD.C01", odd);
    makeGroup("BROKEN", {"DAMAGED.C01", "ODD.C01"}, {"Damaged", "Eight bits"});
    const struct {
        const char* file;
        const char* message;
    } cases[] = {{"DAMAGED.C01", "DAMAGED WAVE"}, {"ODD.C01", "UNDECODABLE WAVE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        selectFile(c.file);
        Window& main = mainWindow();
        bool seen = false;
        script().call([&] {
            seen = true;
            EXPECT_TRUE(support::screenShows(c.message));
            EXPECT_FALSE(support::screenContains("Preview File"));
        }).key(RAW_ESC);
        ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
        EXPECT_TRUE(seen);
        EXPECT_EQ(scratchLeftovers(), std::vector<std::string>{});
    }
}

// PLAY: the pitch window plays the wave at its own rate (25,000 Hz has no
// stock code; taken as 33,333 Hz the note would be a fourth higher), a
// stereo wave as the mean of its channels; waves libsndfile (16-bit DWVW)
// and SoX (plain AIFF, stereo) wrote play at theirs.
TEST_F(TyphoonPreview, PlayPlaysTheWaveAtItsOwnRateAndAStereoWaveMixed) {
    put("SLOW.C01", encoded(sineWave(1, 25000, 25000, 440, 1800), TYPHOON_COMPRESSED));
    put("STEREO.C01", encoded(sineWave(2, 33333, 33333, 440, 1800), TYPHOON_COMPRESSED));
    const fs::path lib = root_ / "LIB";
    ASSERT_TRUE(run("cd '" + lib.string() + "' && sox -n -r 44100 -c 1 -b 16 conv.wav synth 1 sine 440 && "
                    "sndfile-convert -dwvw16 conv.wav CONV.aifc && mv CONV.aifc CONV.C02 && rm conv.wav"));
    ASSERT_TRUE(run("cd '" + lib.string() + "' && sox -n -r 22050 -c 2 -b 16 -t aiff SOX.A02 synth 1 sine 440 sine 440"));
    makeGroup("PLAY", {"SLOW.C01", "STEREO.C01", "CONV.C02", "SOX.A02"}, {"25 kHz", "Left only", "DWVW 16", "SoX"});
    const struct {
        const char* file;
        uint32_t rate;
        int peakStep;  // the largest upper eight bits of the mix (-1800 >> 4 is -113); 0: not looked at
    } cases[] = {{"SLOW.C01", 25000, 113}, {"STEREO.C01", 33333, 57}, {"CONV.C02", 44100, 0}, {"SOX.A02", 22050, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        selectFile(c.file);
        Window& main = mainWindow();
        uint32_t rate = 0;
        int peak = 0;
        uint16_t step = 0;
        std::vector<uint8_t> note;
        std::size_t from = 0;
        script().call([&] {
            rate = sampleRate;
            for (uint32_t i = 0; i < sampleCount; ++i) peak = std::max(peak, std::abs(int(sampleBuffer[i]) - 0x80));
        });
        script().key(platform::altKeyCode('p')).wait(50);
        // Column 24, the wave's own pitch, held for 400 ms.
        script().moveTo(int16_t(72 + 8 * 24 + 4), 234).press().wait(20).call([&] {
            step = playStep.load();
            from = host().audioSamples().size();
        });
        script().wait(400).call([&] {
            const std::vector<uint8_t>& all = host().audioSamples();
            note.assign(all.begin() + long(from), all.end());
        });
        script().release().wait(20).key(RAW_ESC).wait(20).key(RAW_ESC);
        ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
        EXPECT_EQ(rate, c.rate);
        if (c.peakStep) EXPECT_EQ(peak, c.peakStep);
        else EXPECT_GT(peak, 64);
        EXPECT_EQ(step, uint16_t(c.rate * 256 / 22096));
        ASSERT_GT(note.size(), 8000u);
        // 440 Hz played at step rate x 256 / 22096, truncated.
        const double expected = 440.0 * step * 22096 / (256.0 * c.rate);
        EXPECT_NEAR(soundmeasure::crossingFrequency(note, 22096), expected, 1.0);
        const fs::path raw = tmp_ / "note.raw", wav = tmp_ / "note.wav";
        writeText(raw, std::string(note.begin(), note.end()));
        ASSERT_TRUE(run("sox -t raw -r 22096 -e unsigned -b 8 -c 1 '" + raw.string() + "' '" + wav.string() + "'"));
        EXPECT_NEAR(soundmeasure::soxPeakFrequency(wav), expected, 5.4);
        fs::remove(raw);
        fs::remove(wav);
    }
}

// VIEW: the played form's figures at its own rate, its channels, and what
// the Typhoon will not like, for a wave of ours, SoX's and libsndfile's.
TEST_F(TyphoonPreview, ViewShowsThePlayedWaveAndTheTyphoonsWord) {
    TyphoonWave stereo = sineWave(2, 33333, 20000, 440, 1500);
    stereo.looped = true;
    stereo.loopStart = 4000;
    stereo.loopEnd = 20000;
    put("STEREO.C01", encoded(stereo, TYPHOON_COMPRESSED));
    const fs::path lib = root_ / "LIB";
    ASSERT_TRUE(run("cd '" + lib.string() + "' && sox -n -r 44100 -c 1 -b 16 -t aiff SOX.A01 synth 0.25 sine 440 && "
                    "sox -n -r 33333 -c 1 -b 16 conv.wav synth 0.3 sine 440 && sndfile-convert -dwvw16 conv.wav "
                    "CONV.aifc && mv CONV.aifc CONV.C01 && rm conv.wav"));
    makeGroup("VIEW", {"STEREO.C01", "SOX.A01", "CONV.C01"}, {"Looped", "At 44.1 kHz", "DWVW 16"});
    const struct {
        const char* file;
        const char* whole;
        std::vector<std::string> figures;
        const char* word;
    } cases[] = {
        {"STEREO.C01", "Whole Wave: 20000 samples, 600 ms", {"20000", "4000", "16000", "33333 Hz, stereo"}, "all well"},
        {"SOX.A01", "Whole Wave: 11025 samples, 250 ms", {"11025", "11025", "none, plays once", "44100 Hz, mono"},
         "Not a Typhoon rate"},
        {"CONV.C01", "Whole Wave: 10000 samples, 300 ms", {"10000", "none, plays once", "33333 Hz, mono"},
         "More than 12 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        selectFile(c.file);
        Window& main = mainWindow();
        bool seen = false;
        script().key(platform::altKeyCode('v')).wait(50).call([&] {
            seen = true;
            EXPECT_TRUE(support::screenShows("Wave View"));
            EXPECT_TRUE(support::screenContains(c.whole));
            for (const std::string& figure : c.figures) EXPECT_TRUE(support::screenContains(figure)) << figure;
            EXPECT_TRUE(support::screenContains("For the Typhoon :"));
            EXPECT_TRUE(support::screenContains(c.word));
            EXPECT_FALSE(support::screenContains("For the Sampler"));
        });
        script().key(RAW_ESC).wait(20).key(RAW_ESC);
        ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
        EXPECT_TRUE(seen);
    }
}

}  // namespace
