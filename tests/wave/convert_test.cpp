// Audio files made into waves: recognition by contents, mixing, resampling,
// 12-bit reduction, the loop carried over, the limits, and the round trip
// back to WAV.
#include "wave/convert.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "audio_fixtures.h"
#include "wave/audio_file.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"
#include "wave/wave_name.h"

namespace {

using namespace audiotest;

class Convert : public ScratchTest {
protected:
    ConvertResult convert(const std::vector<uint8_t>& bytes, Tx16wWave& wave, uint32_t& length,
                          ConvertOptions options = {}) {
        const fs::path path = dir / "in.bin";
        writeBytes(path, bytes);
        return convertFile(path, wave, length, options);
    }
    ConvertResult convertFile(const fs::path& path, Tx16wWave& wave, uint32_t& length,
                              ConvertOptions options = {}) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return CONVERT_UNDECODABLE;
        ConvertResult result = convertAudio(file, options, wave, length);
        std::fclose(file);
        return result;
    }
};

ConvertOptions exact(uint8_t code = WAVE_RATE_33K) { return {code, false}; }

TEST_F(Convert, AudioFilesAreKnownByTheirContentsAndOthersAreNot) {
    if (!haveSox()) GTEST_SKIP() << "sox is needed";
    // Audio files under names that say nothing of what they are.
    const char* formats[] = {"wav", "aiff", "flac", "ogg", "au"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        const fs::path path = dir / "SAMPLE.W01";
        ASSERT_TRUE(run(std::string("sox -n -r 44100 -c 2 -b 16 -t ") + format + " " + quoted(path) +
                        " synth 0.2 sine 440 vol 0.5"));
        Tx16wWave wave;
        uint32_t length = 0;
        ASSERT_EQ(convertFile(path, wave, length), CONVERT_DONE);
        EXPECT_NEAR(double(wave.samples.size()), 0.2 * 100000 / 3, 2);
        EXPECT_FALSE(wave.looped);
    }

    std::vector<uint8_t> tx16w;
    Tx16wWave some;
    some.samples.assign(500, 100);
    ASSERT_EQ(encodeTx16w(some, tx16w), WAVE_ENCODED);
    std::vector<uint8_t> noise(5000);
    std::mt19937 random(7);
    for (uint8_t& b : noise) b = uint8_t(random());
    const std::string text = "LibraryPath=C:\\LIBRARY\n";
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        ConvertResult result;
    } others[] = {
        {"a TX16W wave", tx16w, CONVERT_NOT_AUDIO},
        {"a text file", std::vector<uint8_t>(text.begin(), text.end()), CONVERT_NOT_AUDIO},
        {"random bytes", noise, CONVERT_NOT_AUDIO},
        {"an empty file", {}, CONVERT_NOT_AUDIO},
        {"a WAV cut inside its header", [] {
             std::vector<uint8_t> w = wavBytes(44100, 1, sine(1000, 440, 44100, 0.5));
             w.resize(30);
             return w;
         }(), CONVERT_UNDECODABLE},
        {"a WAV of an unknown encoding", [] {
             std::vector<uint8_t> w = wavBytes(44100, 1, sine(1000, 440, 44100, 0.5));
             w[20] = 0x99;  // format tag
             return w;
         }(), CONVERT_UNDECODABLE},
        {"a WAV without samples", wavBytes(44100, 1, {}), CONVERT_EMPTY},
        {"a WAV whose one sample leaves none at the sampler's rate", wavBytes(96000, 1, {1000}), CONVERT_EMPTY},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.what);
        Tx16wWave wave;
        uint32_t length = 0;
        EXPECT_EQ(convert(c.bytes, wave, length), c.result);
    }
}

TEST(Mix, ChannelsAreAveragedSoNothingClips) {
    const float stereo[] = {0.9f, 0.9f, 0.8f, -0.8f, -1.0f, -1.0f, 1.0f, 0.0f};
    float mono[4];
    mixToMono(stereo, 4, 2, mono);
    EXPECT_FLOAT_EQ(mono[0], 0.9f);
    EXPECT_FLOAT_EQ(mono[1], 0.0f);
    EXPECT_FLOAT_EQ(mono[2], -1.0f);
    EXPECT_FLOAT_EQ(mono[3], 0.5f);
    const float three[] = {0.3f, 0.6f, 0.9f};
    mixToMono(three, 1, 3, mono);
    EXPECT_FLOAT_EQ(mono[0], 0.6f);
}

TEST_F(Convert, StereoAtFullScaleBecomesMonoAtFullScale) {
    // Both channels at nearly full scale: a sum would clip, the average does not.
    std::vector<int16_t> samples = sine(4000, 500, 33333, 0.99, 2);
    Tx16wWave wave;
    uint32_t length = 0;
    ASSERT_EQ(convert(wavBytes(33333, 2, samples), wave, length, exact()), CONVERT_DONE);
    ASSERT_EQ(wave.samples.size(), 4000u);
    for (std::size_t i = 0; i < 4000; ++i)
        ASSERT_NEAR(wave.samples[i], samples[2 * i] / 16.0, 0.5) << "sample " << i;
    EXPECT_GT(*std::max_element(wave.samples.begin(), wave.samples.end()), 2000);
}

TEST(Reduce, RoundsOrDithersButNeverTruncates) {
    // 0.7 and -0.7 of a step above whole steps: rounding goes to the nearer
    // step; truncation would take 0.7 to 0 and -0.7 to 0 or -1.
    const float step = 1.0f / 2048;
    // A float file may hold infinities and NaNs: the ends of the range, and silence.
    const float infinity = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> in = {10.7f * step, -10.7f * step, 0.3f * step, -0.3f * step, 2.0f, -2.0f,
                             infinity,     -infinity,     nan,         -nan};
    std::vector<int16_t> out;
    for (bool dither : {false, true}) {
        reduceTo12Bits(in, dither, 1, out);
        EXPECT_EQ(std::vector<int16_t>(out.begin() + 4, out.end()), (std::vector<int16_t>{2047, -2048, 2047, -2048, 0, 0}));
    }
    reduceTo12Bits(in, false, 1, out);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), (std::vector<int16_t>{11, -11, 0, 0}));

    // Dither: every value within one step, and the mean keeps the fraction
    // that rounding drops.
    std::vector<float> level(200000, 0.3f * step);
    reduceTo12Bits(level, true, 1, out);
    double sum = 0;
    for (int16_t v : out) {
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 1);
        sum += v;
    }
    EXPECT_NEAR(sum / double(out.size()), 0.3, 0.01);
    // Triangular noise of one step either way puts 0.3 on 0 with a
    // probability of 0.66, on 1 with 0.32, on -1 with 0.02 (uniform noise
    // would give 0.70 and 0.30, none on -1).
    auto share = [&](int16_t v) { return double(std::count(out.begin(), out.end(), v)) / double(out.size()); };
    EXPECT_NEAR(share(0), 0.66, 0.01);
    EXPECT_NEAR(share(1), 0.32, 0.01);
    EXPECT_NEAR(share(-1), 0.02, 0.005);
    // The same seed, the same noise.
    std::vector<int16_t> again;
    reduceTo12Bits(level, true, 1, again);
    EXPECT_EQ(again, out);
}

TEST(Resample, VeryHighQualityToTheSamplersRates) {
    const struct {
        double inRate, outRate, frequency;
    } cases[] = {
        {44100, 100000.0 / 3, 5000}, {48000, 100000.0 / 6, 3000}, {22050, 50000, 7000},
        {96000, 50000, 15000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inRate << " -> " << c.outRate << ", " << c.frequency << " Hz");
        const std::size_t count = std::size_t(c.inRate / 2);
        std::vector<float> in(count);
        for (std::size_t i = 0; i < count; ++i)
            in[i] = float(0.8 * std::sin(2 * M_PI * c.frequency * double(i) / c.inRate));
        std::vector<float> out;
        ASSERT_TRUE(resample(in, c.inRate, c.outRate, out));
        EXPECT_EQ(out.size(), std::size_t(std::llround(double(count) * c.outRate / c.inRate)));
        // Away from the ends the result is the same sine at the new rate,
        // far closer than a 12-bit step (linear interpolation is off by
        // hundreds of steps at these frequencies).
        double worst = 0;
        for (std::size_t i = 2000; i + 2000 < out.size(); ++i) {
            const double ideal = 0.8 * std::sin(2 * M_PI * c.frequency * double(i) / c.outRate);
            worst = std::max(worst, std::fabs(double(out[i]) - ideal));
        }
        EXPECT_LT(worst * 2048, 0.05);
    }

    // What the new rate cannot hold is filtered out, not folded back: 12 kHz
    // at 44.1 kHz has no place at 16.7 kHz.
    std::vector<float> high(44100);
    for (std::size_t i = 0; i < high.size(); ++i) high[i] = float(0.8 * std::sin(2 * M_PI * 12000 * double(i) / 44100));
    std::vector<float> out;
    ASSERT_TRUE(resample(high, 44100, 100000.0 / 6, out));
    double energy = 0;
    for (std::size_t i = 2000; i + 2000 < out.size(); ++i) energy += double(out[i]) * out[i];
    EXPECT_LT(std::sqrt(energy / double(out.size() - 4000)) * 2048, 0.5);

    // A file at the sampler's rate (as a WAV holds it, in whole hertz) is
    // taken as it is.
    std::vector<float> same = {0.1f, -0.2f, 0.3f};
    ASSERT_TRUE(resample(same, 33333, 100000.0 / 3, out));
    EXPECT_EQ(out, same);
    EXPECT_EQ(movePosition(12345, 16667, 100000.0 / 6), 12345u);
    EXPECT_EQ(movePosition(44100, 44100, 100000.0 / 3), 33333u);
}

TEST_F(Convert, TheFirstLoopOfTheSamplerChunkBecomesTheWavesLoop) {
    const std::vector<int16_t> samples = sine(20000, 441, 44100, 0.7);
    const struct {
        const char* what;
        uint32_t fileRate;
        std::vector<Loop> loops;
        uint8_t code;
        uint32_t attack, count;
    } cases[] = {
        // The sampler chunk's end is its last sample: 1000..2999 is 2000 long.
        {"at the wave's rate", 33333, {{1000, 2999}}, WAVE_RATE_33K, 1000, 3000},
        {"the first of two", 33333, {{500, 10499}, {100, 199}}, WAVE_RATE_33K, 500, 10500},
        {"moved to 33 kHz", 44100, {{4410, 8819}}, WAVE_RATE_33K, 3333, 6667},
        {"moved to 50 kHz", 44100, {{4410, 8819}}, WAVE_RATE_50K, 5000, 10000},
        {"moved to 16 kHz", 44100, {{0, 19999}}, WAVE_RATE_16K, 0, 7559},
        {"an end past the samples stops at the last", 33333, {{19000, 30000}}, WAVE_RATE_33K, 19000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tx16wWave wave;
        uint32_t length = 0;
        ASSERT_EQ(convert(wavBytes(c.fileRate, 1, samples, c.loops), wave, length, exact(c.code)), CONVERT_DONE);
        EXPECT_TRUE(wave.looped);
        EXPECT_EQ(wave.rateCode, c.code);
        EXPECT_EQ(wave.attackLength, c.attack);
        EXPECT_EQ(wave.samples.size(), c.count);  // nothing after the loop
        EXPECT_EQ(length, c.count);
        std::vector<uint8_t> file;
        ASSERT_EQ(encodeTx16w(wave, file), WAVE_ENCODED);
        EXPECT_EQ(file[22], WAVE_FORMAT_LOOPED);
    }
    // An AIFF's instrument chunk, its loop between two markers; a 24-bit
    // stereo WAV written by libsndfile with its instrument data.
    {
        Tx16wWave wave;
        uint32_t length = 0;
        ASSERT_EQ(convert(aiffBytes(samples, 4410, 8820), wave, length, exact()), CONVERT_DONE);
        EXPECT_TRUE(wave.looped);
        EXPECT_EQ(wave.attackLength, 3333u);
        EXPECT_EQ(wave.samples.size(), 6667u);
    }
    {
        const fs::path path = dir / "LOOPED";
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;
        instrument.velocity_hi = instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0] = {SF_LOOP_FORWARD, 4410, 8820, 0};
        ASSERT_EQ(sf_command(out, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
        std::vector<short> frames;
        for (int16_t sample : samples) frames.insert(frames.end(), 2, sample);
        ASSERT_EQ(sf_writef_short(out, frames.data(), sf_count_t(samples.size())), sf_count_t(samples.size()));
        sf_close(out);
        Tx16wWave wave;
        uint32_t length = 0;
        ASSERT_EQ(convertFile(path, wave, length, exact()), CONVERT_DONE);
        EXPECT_TRUE(wave.looped);
        EXPECT_EQ(wave.attackLength, 3333u);
        EXPECT_EQ(wave.samples.size(), 6667u);
    }

    Tx16wWave once;
    uint32_t length = 0;
    ASSERT_EQ(convert(wavBytes(44100, 1, samples), once, length), CONVERT_DONE);
    EXPECT_FALSE(once.looped);
    EXPECT_EQ(once.samples.size(), 15117u);  // 20000 x 33333.3 / 44100
    std::vector<uint8_t> file;
    ASSERT_EQ(encodeTx16w(once, file), WAVE_ENCODED);
    EXPECT_EQ(file[22], WAVE_FORMAT_ONCE);
}

// Where a chunk of a WAV or AIFF file begins (its tag), 0 when none.
std::size_t chunkAt(const std::vector<uint8_t>& file, const char* tag) {
    for (std::size_t i = 12; i + 8 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, tag, 4) == 0) return i;
    return 0;
}

TEST_F(Convert, ALoopOrALengthThatIsNotWhatItSaysIsToldAsItIs) {
    const std::vector<int16_t> samples = sine(20000, 441, 33333, 0.5);
    const std::vector<uint8_t> wav = wavBytes(33333, 1, samples);
    std::vector<uint8_t> noMarkers = aiffBytes(samples, 5000, 15000);
    // The sustain loop names markers 7 and 8; the file has 1 and 2.
    const std::size_t inst = chunkAt(noMarkers, "INST");
    ASSERT_NE(inst, 0u);
    noMarkers[inst + 8 + 11] = 7;
    noMarkers[inst + 8 + 13] = 8;
    std::vector<uint8_t> cut = wav;
    cut.resize(44 + 2 * 9000);
    std::vector<uint8_t> overstated = wav;  // a data chunk of 2^31 - 8 frames
    const std::size_t data = chunkAt(overstated, "data");
    for (int i = 0; i < 4; ++i) overstated[data + 4 + std::size_t(i)] = i == 0 ? 0xF0 : 0xFF;
    std::vector<uint8_t> aiffOverstated = aiffBytes(samples, 5000, 15000);  // COMM: 2^31 frames
    const std::size_t comm = chunkAt(aiffOverstated, "COMM");
    const uint8_t frames31[4] = {0x80, 0, 0, 0};
    std::memcpy(aiffOverstated.data() + comm + 10, frames31, 4);
    std::vector<uint8_t> aiffCut = aiffBytes(samples, 5000, 15000);
    aiffCut.resize(aiffCut.size() - 2 * 6000);
    std::vector<uint8_t> loopedCut = wavBytes(33333, 1, samples, {{1000, 14999}});
    loopedCut.resize(loopedCut.size() - 2 * 10000);

    const struct {
        const char* what;
        std::vector<uint8_t> file;
        ConvertResult result;
        uint32_t count, attack;
        bool cutShort;
        uint64_t taken, claimed;
        bool loopEndMoved;
    } cases[] = {
        {"a whole WAV", wav, CONVERT_DONE, 20000, 0, false, 20000, 20000, false},
        // The AIFF files are at 44.1 kHz: 15000 frames are 11338 samples.
        {"a whole AIFF with its loop", aiffBytes(samples, 5000, 15000), CONVERT_DONE, 11338, 3779, false, 20000,
         20000, false},
        {"an AIFF loop between markers it does not have", noMarkers, CONVERT_LOOP_NO_MARKERS, 0, 0, false, 0, 0,
         false},
        {"an AIFF end marker before its start", aiffBytes(samples, 15000, 5000), CONVERT_LOOP_REVERSED, 0, 0, false,
         0, 0, false},
        {"a sampler chunk loop from 15000 to 5000", wavBytes(33333, 1, samples, {{15000, 5000}}),
         CONVERT_LOOP_REVERSED, 0, 0, false, 0, 0, false},
        {"a loop starting past the end", wavBytes(33333, 1, samples, {{25000, 26000}}), CONVERT_LOOP_OUTSIDE, 0, 0,
         false, 0, 0, false},
        {"a loop ending past the end: it runs to the end", wavBytes(33333, 1, samples, {{1000, 30000}}),
         CONVERT_DONE, 20000, 1000, false, 20000, 20000, true},
        {"a WAV cut short", cut, CONVERT_DONE, 9000, 0, true, 9000, 20000, false},
        {"a WAV whose data chunk claims 2^31 frames", overstated, CONVERT_DONE, 20000, 0, true, 20000, 2147483640,
         false},
        {"an AIFF whose COMM chunk claims 2^31 frames", aiffOverstated, CONVERT_DONE, 11338, 3779, true, 20000,
         2147483648u, false},
        {"an AIFF cut short inside its loop", aiffCut, CONVERT_DONE, 10582, 3779, true, 14000, 20000, true},
        {"a looped WAV cut short in its loop", loopedCut, CONVERT_DONE, 10000, 1000, true, 10000, 20000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / "in.bin";
        writeBytes(path, c.file);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        Tx16wWave wave;
        uint32_t length = 0;
        ConvertReport report;
        EXPECT_EQ(convertAudio(file, exact(), wave, length, &report), c.result);
        std::fclose(file);
        if (c.result != CONVERT_DONE) continue;
        EXPECT_EQ(wave.samples.size(), c.count);
        EXPECT_EQ(wave.attackLength, c.attack);
        EXPECT_EQ(report.cutShort, c.cutShort);
        EXPECT_EQ(report.framesTaken, c.taken);
        EXPECT_EQ(report.framesClaimed, c.claimed);
        EXPECT_EQ(report.loopEndMoved, c.loopEndMoved);
        // What there is of a WAV at the sampler's rate goes in as it is.
        if (c.file[0] != 'R') continue;
        for (std::size_t i = 0; i < wave.samples.size(); i += 997)
            ASSERT_NEAR(wave.samples[i], samples[i] / 16.0, 1.0) << "sample " << i;
    }
}

TEST_F(Convert, LimitsAtTheChosenRate) {
    const struct {
        const char* what;
        uint32_t rate;
        uint32_t frames;
        std::vector<Loop> loops;
        uint8_t code;
        ConvertResult result;
        uint32_t length;
    } cases[] = {
        {"longest at 33 kHz", 33333, WAVE_MAX_SAMPLES, {}, WAVE_RATE_33K, CONVERT_DONE, WAVE_MAX_SAMPLES},
        {"one more", 33333, WAVE_MAX_SAMPLES + 1, {}, WAVE_RATE_33K, CONVERT_TOO_LONG, WAVE_MAX_SAMPLES + 1},
        {"8 s at 44.1 kHz is too long at 33 kHz", 44100, 352800, {}, WAVE_RATE_33K, CONVERT_TOO_LONG, 266667},
        {"and fits at 16 kHz", 44100, 352800, {}, WAVE_RATE_16K, CONVERT_DONE, 133333},
        {"what follows the loop does not count", 33333, 400000, {{1000, 99999}}, WAVE_RATE_33K, CONVERT_DONE,
         100000},
        {"a loop of 64", 33333, 5000, {{100, 163}}, WAVE_RATE_33K, CONVERT_DONE, 164},
        {"a loop of 63", 33333, 5000, {{100, 162}}, WAVE_RATE_33K, CONVERT_LOOP_TOO_SHORT, 163},
        {"a loop of 80 at 44.1 kHz is 60 at 33 kHz", 44100, 5000, {{1000, 1079}}, WAVE_RATE_33K,
         CONVERT_LOOP_TOO_SHORT, 816},
        {"a loop starting too late for 17 bits", 33333, 200000, {{140000, 149999}}, WAVE_RATE_33K,
         CONVERT_LOOP_TOO_FAR, 150000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> samples(c.frames, 1000);
        Tx16wWave wave;
        uint32_t length = 0;
        EXPECT_EQ(convert(wavBytes(c.rate, 1, samples, c.loops), wave, length, exact(c.code)), c.result);
        EXPECT_EQ(length, c.length);
    }
}

// WAV at a TX16W rate with a loop, made into a wave and written back as WAV:
// the same loop exactly, every sample within one 12-bit step.
TEST_F(Convert, RoundTripKeepsTheLoopAndTheSamples) {
    const struct {
        uint32_t rate;
        uint8_t code;
    } rates[] = {{33333, WAVE_RATE_33K}, {50000, WAVE_RATE_50K}, {16666, WAVE_RATE_16K}, {16667, WAVE_RATE_16K}};
    std::mt19937 random(3);
    std::vector<int16_t> samples(30001);
    for (int16_t& s : samples) s = int16_t(int(random() % 65536) - 32768);
    const Loop loop{12345, 27000};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        Tx16wWave wave;
        uint32_t length = 0;
        ASSERT_EQ(convert(wavBytes(r.rate, 1, samples, {loop}), wave, length, exact(r.code)), CONVERT_DONE);
        std::vector<uint8_t> tx;
        ASSERT_EQ(encodeTx16w(wave, tx), WAVE_ENCODED);
        Tx16wWave back;
        ASSERT_TRUE(decodeTx16w(tx.data(), tx.size(), back));
        std::vector<uint8_t> wav;
        ASSERT_TRUE(encodeWav(back, wav));

        // The loop as an editor reads the sampler chunk...
        const std::vector<Loop> loops = smplLoops(wav);
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_EQ(loops[0].start, loop.start);
        EXPECT_EQ(loops[0].lastSample, loop.lastSample);
        // ...and as libsndfile gives it.
        const fs::path path = dir / "back.wav";
        writeBytes(path, wav);
        SF_INFO info{};
        SNDFILE* sndfile = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(sndfile, nullptr);
        SF_INSTRUMENT instrument{};
        ASSERT_EQ(sf_command(sndfile, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
        EXPECT_EQ(instrument.loop_count, 1);
        EXPECT_EQ(instrument.loops[0].mode, SF_LOOP_FORWARD);
        EXPECT_EQ(instrument.loops[0].start, loop.start);
        EXPECT_EQ(instrument.loops[0].end, loop.lastSample + 1);
        EXPECT_EQ(info.samplerate, r.rate == 16667 ? 16666 : int(r.rate));
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::vector<short> pcm(std::size_t(info.frames));
        ASSERT_EQ(sf_readf_short(sndfile, pcm.data(), info.frames), info.frames);
        sf_close(sndfile);
        ASSERT_EQ(pcm.size(), std::size_t(loop.lastSample + 1));
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            // Twelve bits shifted up exactly...
            ASSERT_EQ(pcm[i] % 16, 0) << "sample " << i;
            ASSERT_EQ(pcm[i] / 16, back.samples[i]) << "sample " << i;
            // ...and the source within one step of them (rounding: half a
            // step, or less at the top where 2047 is the highest step).
            ASSERT_LE(std::abs(int(pcm[i]) - int(samples[i])), 16) << "sample " << i;
        }
    }
}

// Into a Typhoon wave: its four rates, stereo kept only at 33 kHz, its
// limits (262,016 frames, a loop off the first frame and running to the
// end, no 64-sample or 17-bit bounds), every wave one the Typhoon takes.
TEST_F(Convert, ATyphoonWaveTakesTheTyphoonsRatesStereoOnlyAt33kHzAndItsLimits) {
    // Left a sine, right another at half its level, 30,000 frames.
    const std::vector<int16_t> left = sine(30000, 441, 33333, 0.7), right = sine(30000, 300, 33333, 0.35);
    std::vector<int16_t> stereo;
    for (std::size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    const struct {
        const char* what;
        uint32_t fileRate;
        uint16_t channels;
        std::vector<Loop> loops;
        uint16_t rate;
        ConvertResult result;
        uint32_t length;
        uint8_t waveChannels;
        uint32_t loopStart;  // 0: plays once
        bool startMoved;
    } cases[] = {
        {"stereo at 33 kHz stays stereo", 33333, 2, {}, 33333, CONVERT_DONE, 30000, 2, 0, false},
        {"stereo at 50 kHz is mixed", 33333, 2, {}, 50000, CONVERT_DONE, 45000, 1, 0, false},
        {"25 kHz", 33333, 1, {{3000, 29999}}, 25000, CONVERT_DONE, 22500, 1, 2250, false},
        {"16 kHz, what follows the loop left out", 33333, 1, {{3000, 19999}}, 16666, CONVERT_DONE, 10000, 1, 1500, false},
        {"a loop from the first frame starts at the second", 33333, 2, {{0, 29999}}, 33333, CONVERT_DONE, 30000, 2, 1,
         true},
        {"a loop of ten frames", 33333, 1, {{100, 109}}, 33333, CONVERT_DONE, 110, 1, 100, false},
        {"a loop of one frame at the first is none", 33333, 1, {{0, 0}}, 33333, CONVERT_LOOP_TOO_SHORT, 1, 0, 0, true},
        // The stock sampler's lengths of 17 bits do not bound it.
        {"a loop starting beyond 17 bits", 0, 1, {{140000, 149999}}, 33333, CONVERT_DONE, 150000, 1, 140000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> samples = c.channels == 2 ? stereo : left;
        const uint32_t fileRate = c.fileRate ? c.fileRate : 33333;
        if (c.fileRate == 0) samples.assign(200000, 1000);
        const fs::path path = dir / "in.wav";
        writeBytes(path, wavBytes(fileRate, c.channels, samples, c.loops));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ConvertOptions options = exact();
        options.typhoon = true;
        options.typhoonRate = c.rate;
        TyphoonWave wave;
        uint32_t length = 0;
        ConvertReport report;
        const ConvertResult result = convertAudioToTyphoon(file, options, wave, length, &report);
        std::fclose(file);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(report.loopStartMoved, c.startMoved && result == CONVERT_DONE);
        if (result != CONVERT_DONE) continue;
        EXPECT_EQ(wave.rate, c.rate);
        EXPECT_EQ(wave.channels, c.waveChannels);
        EXPECT_EQ(wave.frames(), c.length);
        EXPECT_EQ(wave.looped, c.loopStart > 0);
        if (wave.looped) {
            EXPECT_EQ(wave.loopStart, c.loopStart);
            EXPECT_EQ(wave.loopEnd, c.length);
        }
        EXPECT_EQ(checkTyphoonWave(wave, TYPHOON_COMPRESSED), TYPHOON_ENCODED);
        // At the file's own rate, every sample within half a 12-bit step
        // of the file's, each channel where it was.
        if (fileRate == c.rate) {
            for (std::size_t i = 0; i < wave.samples.size(); ++i)
                ASSERT_LE(std::abs(int(wave.samples[i]) - int(samples[i])), 8) << "sample " << i;
        }
    }
    // Too long for the Typhoon by a frame, though the file is at its rate.
    const std::vector<int16_t> longest(TYPHOON_MAX_FRAMES + 1, 500);
    const fs::path path = dir / "long.wav";
    writeBytes(path, wavBytes(25000, 1, longest));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ConvertOptions options;
    options.typhoon = true;
    options.typhoonRate = 25000;
    TyphoonWave wave;
    uint32_t length = 0;
    EXPECT_EQ(convertAudioToTyphoon(file, options, wave, length), CONVERT_TOO_LONG);
    EXPECT_EQ(length, TYPHOON_MAX_FRAMES + 1);
    std::fclose(file);
}

TEST(WavWriter, AWaveThatPlaysOnceHasNoLoop) {
    Tx16wWave wave;
    wave.rateCode = WAVE_RATE_50K;
    wave.samples = {-2048, -1, 0, 1, 2047};
    std::vector<uint8_t> wav;
    ASSERT_TRUE(encodeWav(wave, wav));
    EXPECT_TRUE(smplLoops(wav).empty());
    // 44-byte canonical header, then the samples shifted by four bits.
    ASSERT_EQ(wav.size(), 44u + 10u);
    const int16_t expected[] = {-32768, -16, 0, 16, 32752};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8), expected[i]);
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 50000);
}

TEST(WaveNameFor, IsTheSamplersNameForTheFileWithTheLowestNumberNoWaveOfTheGroupUses) {
    const struct {
        const char* audio;
        std::vector<std::string> group;
        const char* expected;  // nullptr: no number free
    } cases[] = {
        {"loop.wav", {}, "LOOP.W01"},
        // A wave named in lower case (made elsewhere) holds its number.
        {"LOOP.WAV", {"kick.w01", "Snare.W02"}, "LOOP.W03"},
        // Names that are no sampler slot hold none: one digit and a letter
        // after the W is no number either.
        {"PAD.AIF", {"A.W00", "B.W65", "C.W1", "D.WAV", "E.W01.BAK", "F.W1A", "G.WA1"}, "PAD.W01"},
        {"PAD.AIF", {"W.W01", "W.W02", "W.W03", "W.W04", "W.W05", "W.W06", "W.W07", "W.W08", "W.W09", "W.W10",
                     "W.W11", "W.W12", "W.W13", "W.W14", "W.W15", "W.W16", "X.W0A"},
         "PAD.W17"},
        // Named as the sampler names a wave: the first eight letters, digits
        // or blanks, upper case, the rest left out; never a DOS alias's tilde.
        {"my pad!.wav", {"X.W01"}, "MY PAD.W02"},
        {"Warm Pad 44k.wav", {}, "WARM PAD.W01"},
        {"choir.flac", {}, "CHOIR.W01"},
        {"WARMPA~1.WAV", {}, "WARMPA1.W01"},
        {"  x y  .wav", {}, "X Y.W01"},
        {"Pad      x.wav", {}, "PAD.W01"},
        {"my.pad.wav", {}, "MYPAD.W01"},
        {"\xC3\xA9t\xC3\xA9 1.aiff", {}, "T 1.W01"},
        {"Strings", {}, "STRINGS.W01"},
        {"--.wav", {}, "WAVE.W01"},
        {"", {}, "WAVE.W01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audio);
        char out[WAVE_NAME_SIZE] = {};
        ASSERT_TRUE(waveNameFor(c.audio, c.group, out));
        EXPECT_STREQ(out, c.expected);
    }
    std::vector<std::string> full;
    for (int n = 1; n <= WAVE_NUMBER_COUNT; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, n % 2 ? "S%d.W%02d" : "s%d.w%02d", n, n);
        full.push_back(name);
    }
    char out[WAVE_NAME_SIZE] = {};
    EXPECT_FALSE(waveNameFor("LOOP.WAV", full, out));
}

TEST(TyphoonNameFor, IsTheBaseNameWithTheLowestNumberNoWaveOfThatNameAndKindUses) {
    const struct {
        const char* base;
        TyphoonFormat format;
        std::vector<std::string> names;
        const char* expected;
    } cases[] = {
        {"KICK02", TYPHOON_COMPRESSED, {"KICK02.W02"}, "KICK02.C01"},
        {"KICK02", TYPHOON_PLAIN, {"KICK02.W02"}, "KICK02.A01"},
        // Only waves of the same base name and kind hold a number, in
        // either case; another name's .C01, an .A01, a .W01 hold none.
        {"PAD", TYPHOON_COMPRESSED, {"pad.c01", "PAD.C02", "PADS.C03", "PA.C03", "PAD.A03", "PAD.W03"}, "PAD.C03"},
        {"pad", TYPHOON_COMPRESSED, {"PAD.C01"}, "pad.C02"},
        // Numbers that are none: one digit, letters, a longer extension.
        {"PAD", TYPHOON_COMPRESSED, {"PAD.C1", "PAD.C0A", "PAD.C011", "PAD.CX1"}, "PAD.C01"},
        // 00 is taken by no number the program gives, and skipped over.
        {"PAD", TYPHOON_COMPRESSED, {"PAD.C00", "PAD.C01", "PAD.C03"}, "PAD.C02"},
        {"DRUM 1", TYPHOON_COMPRESSED, {"DRUM 1.W01", "DRUM 1.C01"}, "DRUM 1.C02"},
        // A base name of more than eight characters is cut to them.
        {"LONGERNAME", TYPHOON_COMPRESSED, {"LONGERNA.C01"}, "LONGERNA.C02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        char out[WAVE_NAME_SIZE] = {};
        ASSERT_TRUE(typhoonNameFor(c.base, c.format, c.names, out));
        EXPECT_STREQ(out, c.expected);
    }
    std::vector<std::string> full;
    for (int n = 1; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "PAD.C%02d", n);
        full.push_back(name);
    }
    char out[WAVE_NAME_SIZE] = {};
    EXPECT_FALSE(typhoonNameFor("PAD", TYPHOON_COMPRESSED, full, out));
    ASSERT_TRUE(typhoonNameFor("PAD", TYPHOON_PLAIN, full, out));
    EXPECT_STREQ(out, "PAD.A01");

    TyphoonFormat format = TYPHOON_PLAIN;
    EXPECT_TRUE(isTyphoonWaveName("KICK.C01", &format));
    EXPECT_EQ(format, TYPHOON_COMPRESSED);
    EXPECT_TRUE(isTyphoonWaveName("kick.a99", &format));
    EXPECT_EQ(format, TYPHOON_PLAIN);
    for (const char* other : {"KICK.W01", "KICK.C1", "KICK.CAB", "KICK", "KICK.O01", "KICK.C01.BAK"})
        EXPECT_FALSE(isTyphoonWaveName(other)) << other;
}

}  // namespace
