// Typhoon waves: what we write, read by libsndfile (sndfile-info and its
// decoder) with every sample, the loop and the root key; waves other tools
// write read by us; the stock wave's road to a Typhoon wave and on to a WAV
// file; the form waves are played and compared in; the Typhoon's limits;
// files cut short or damaged.
#include "wave/typhoon_wave.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "library/duplicates.h"
#include "libsndfile_oracle.h"
#include "wav_reading.h"
#include "wave/audio_file.h"
#include "wave/tx16w.h"

namespace {

using namespace audiotest;

// The shell's own lookup does the work: command -v exits with zero just when the name can be run,
// and its output goes to /dev/null so that a test log stays readable.
bool haveTool(const char* name) { return support::run(std::string("command -v ") + name + " >/dev/null"); }

// A wave with something in every sample: two sines and noise at 12 bits,
// the extremes and the differences that take the extra bit.
TyphoonWave someWave(uint8_t channels, uint32_t frames, bool looped, uint32_t seed = 1) {
    TyphoonWave wave;
    wave.channels = channels;
    wave.rate = 33333;
    // The generator is seeded by the caller, and std::mt19937 gives the same sequence on every
    // platform, so a failing wave can be made again from its arguments.
    std::mt19937 random(seed);
    wave.samples.resize(std::size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint8_t c = 0; c < channels; ++c) {
            // The parts add up to at most 1500 + 300 + 32 = 1832 in size, so the sum stays inside
            // 12 bits and the clamp below does not flatten the peaks.
            const double v = 1500 * std::sin(i * (0.01 + 0.03 * c)) + 300 * std::sin(i * 0.37) +
                             double(int(random() % 64) - 32);
            // A 12-bit value sits in the upper bits of a 16-bit sample, with the low four bits
            // zero: -2048 becomes -32768 and 2047 becomes 32752. A sample with anything in those
            // four bits no longer passes as 12 bits for the compressed format.
            wave.samples[std::size_t(i) * channels + c] = int16_t(std::clamp<int>(int(v), -2048, 2047) * 16);
        }
    // Neighbours here differ by 4095, -4095 and 2048, which a signed 12-bit number cannot hold, so
    // a coder that stores differences has to deal with the overflow.
    const int16_t extremes[] = {-2048, 2047, -2048, 0, 2047, -1};
    // The step of one whole frame puts the extremes into the first channel only, next to each
    // other as that channel's successive samples. The second condition keeps a very short wave
    // from being written past its end.
    for (std::size_t i = 0; i < std::size(extremes) && i * channels < wave.samples.size(); ++i)
        wave.samples[i * channels] = int16_t(extremes[i] * 16);
    wave.looped = looped;
    // The loop starts a third of the way in and ends with the wave: 100 frames give 33 to 100.
    // Both ends matter, since the encoder refuses a loop from frame 0 and one that does not end at
    // the last frame. A looped wave therefore needs at least 3 frames here.
    wave.loopStart = looped ? frames / 3 : 0;
    wave.loopEnd = looped ? frames : 0;
    wave.instrument.baseNote = 48;
    return wave;
}

// Encodes a wave that is meant to be within the limits. The check is an EXPECT because gtest's
// ASSERT macros return without a value and cannot be used in a function that returns one, so after
// a failure the caller still goes on with whatever is in the vector.
std::vector<uint8_t> encoded(const TyphoonWave& wave, TyphoonFormat format) {
    std::vector<uint8_t> file;
    EXPECT_EQ(encodeTyphoonWave(wave, format, file), TYPHOON_ENCODED);
    return file;
}

class Typhoon : public ScratchTest {
protected:
    // Puts the bytes in the scratch directory and returns what sndfile-info prints about them, for
    // the caller to search. The one file name is used again by each call, so the text has to be
    // taken before the next call.
    std::string sndfileInfo(const std::vector<uint8_t>& file) {
        const fs::path path = dir / "info.aif";
        writeBytes(path, file);
        std::string out;
        EXPECT_TRUE(support::run("sndfile-info " + quoted(path), &out)) << out;
        return out;
    }
};

// Each combination of format, channel count and loop is encoded once, and the same bytes then go
// to libsndfile, to sndfile-info if it is installed, and to our own reader. A mistake shared by
// our writer and reader would pass the last of these but not the first two.
TEST_F(Typhoon, LibsndfileReadsEveryWaveWeWriteWithItsSamplesLoopAndRootKey) {
    const bool info = haveTool("sndfile-info");
    for (TyphoonFormat format : {TYPHOON_COMPRESSED, TYPHOON_PLAIN})
        for (uint8_t channels : {1, 2})
            for (bool looped : {true, false}) {
                SCOPED_TRACE(std::string(format == TYPHOON_COMPRESSED ? ".C01" : ".A01") + " channels " +
                             std::to_string(channels) + (looped ? " looped" : " once"));
                // The channel count doubles as the seed, so mono and stereo waves get different
                // noise.
                const TyphoonWave wave = someWave(channels, 5003, looped, channels);
                const std::vector<uint8_t> file = encoded(wave, format);
                const oracle::Reading reading = oracle::read(dir, file);
                // Uncompressed 12-bit samples take two bytes each in an AIFF file, so libsndfile
                // reports them as 16-bit PCM. That the header still says 12 is seen only in the
                // text of sndfile-info below.
                EXPECT_EQ(reading.info.format, SF_FORMAT_AIFF | (format == TYPHOON_COMPRESSED ? SF_FORMAT_DWVW_12
                                                                                            : SF_FORMAT_PCM_16));
                EXPECT_EQ(reading.info.channels, channels);
                EXPECT_EQ(reading.info.frames, 5003);
                EXPECT_EQ(reading.info.samplerate, 33333);
                // Compared inside EXPECT_TRUE so that a failure does not print thousands of
                // samples.
                EXPECT_TRUE(reading.samples == wave.samples);
                ASSERT_TRUE(reading.hasInstrument);
                EXPECT_EQ(reading.instrument.basenote, 48);
                if (looped) {
                    // An ASSERT, because the lines after it look at loops[0].
                    ASSERT_EQ(reading.instrument.loop_count, 1);
                    EXPECT_EQ(reading.instrument.loops[0].mode, SF_LOOP_FORWARD);
                    EXPECT_EQ(reading.instrument.loops[0].start, wave.loopStart);
                    EXPECT_EQ(reading.instrument.loops[0].end, wave.loopEnd);
                } else {
                    // A wave without a loop may be reported as no loops at all or as a first loop
                    // with mode none; both mean that it plays once.
                    EXPECT_TRUE(reading.instrument.loop_count == 0 || reading.instrument.loops[0].mode == SF_LOOP_NONE);
                }
                if (info) {
                    const std::string text = sndfileInfo(file);
                    EXPECT_NE(text.find("Sample Size : 12"), std::string::npos) << text;
                    EXPECT_NE(text.find("Frames      : 5003"), std::string::npos) << text;
                    EXPECT_NE(text.find("Channels    : " + std::to_string(channels)), std::string::npos) << text;
                    if (format == TYPHOON_COMPRESSED) {
                        EXPECT_NE(text.find("Encoding    : DWVW"), std::string::npos) << text;
                    }
                }

                // And we read it back as it was.
                TyphoonWave back;
                ASSERT_EQ(readTyphoonWave(file.data(), file.size(), back), TYPHOON_READ);
                EXPECT_EQ(back.format, format);
                EXPECT_EQ(back.channels, channels);
                EXPECT_EQ(back.bits, 12);
                EXPECT_EQ(back.rate, 33333);
                EXPECT_TRUE(back.samples == wave.samples);
                EXPECT_EQ(back.looped, looped);
                EXPECT_EQ(back.loopStart, wave.loopStart);
                EXPECT_EQ(back.loopEnd, wave.loopEnd);
                EXPECT_EQ(back.instrument.baseNote, 48);
                EXPECT_TRUE(back.hasInfo);
                // The wave was given no info of its own, so the id in the file has to be the one
                // typhoonWaveId works out from the wave. The next test covers an id set by the
                // caller.
                EXPECT_EQ(back.info.id, typhoonWaveId(wave));
                EXPECT_FALSE(back.cutShort);
            }
    // The skip comes last so that the libsndfile and read-back checks have all run, and can fail,
    // even where the tool is not installed.
    if (!info) GTEST_SKIP() << "sndfile-info (sndfile-programs) is needed for the header's check";
}

// Checks the bytes themselves: the order of the chunks and the fields in them that a tolerant
// reader might let pass when wrong. The stamp and id are fixed beforehand so that the APPL chunk
// can be compared as a whole.
TEST(TyphoonFile, ChunksAsTheTyphoonWritesThem) {
    TyphoonWave wave = someWave(1, 100, true);
    wave.hasInfo = true;
    std::memcpy(wave.info.stamp, "stamp-twelve", TYPHOON_STAMP_SIZE);
    wave.info.id = 0x12345678;
    for (TyphoonFormat format : {TYPHOON_COMPRESSED, TYPHOON_PLAIN}) {
        const std::vector<uint8_t> file = encoded(wave, format);
        ASSERT_EQ(std::string(file.begin() + 8, file.begin() + 12), format == TYPHOON_COMPRESSED ? "AIFC" : "AIFF");
        // The size in a FORM header does not count its own first 8 bytes, the id and the size
        // field.
        EXPECT_EQ(oracle::be32(&file[4]), file.size() - 8);
        std::string order;
        for (const oracle::Chunk& chunk : oracle::chunksOf(file)) {
            order += chunk.id + " ";
            const uint8_t* data = &file[chunk.at];
            if (chunk.id == "APPL") {
                // The \x07 is the length byte of the seven letters of Typhoon. After them come
                // VInf, the 12 bytes of the stamp and the id with its highest byte first, 32 bytes
                // in all. The terminating zero of the literal is not part of the chunk, hence the
                // minus one below.
                const char appl[] = "stoc\x07TyphoonVInfstamp-twelve\x12\x34\x56\x78";
                ASSERT_EQ(chunk.size, sizeof appl - 1);
                EXPECT_EQ(std::memcmp(data, appl, chunk.size), 0);
            }
            if (chunk.id == "FVER") { EXPECT_EQ(oracle::be32(data), 0xA2805140u); }
            if (chunk.id == "INST") {
                EXPECT_EQ(data[0], 48);  // root key
                const uint8_t sustain[] = {0, 1, 0, 1, 0, 2};  // forward, markers 1 and 2
                // The sustain loop starts at byte 8 of INST, after six one-byte fields and a
                // two-byte gain. It names markers, not positions, so its numbers have to agree
                // with the MARK chunk.
                EXPECT_EQ(std::memcmp(data + 8, sustain, 6), 0);
            }
            if (chunk.id == "MARK") {
                // Two markers, each with a two-byte id, a four-byte position and an empty name
                // padded to two bytes: 2 + 2 * 8 = 18 bytes. Marker 1 is at 33, which is 100 / 3,
                // and marker 2 is at 100, the end of the wave.
                const uint8_t mark[] = {0, 2, 0, 1, 0, 0, 0, 33, 0, 0, 0, 2, 0, 0, 0, 100, 0, 0};
                ASSERT_EQ(chunk.size, sizeof mark);
                EXPECT_EQ(std::memcmp(data, mark, sizeof mark), 0);
            }
            // SSND begins with an offset and a block size; both must be zero, which makes the
            // samples start right after these 8 bytes.
            if (chunk.id == "SSND") { EXPECT_EQ(oracle::be32(data) | oracle::be32(data + 4), 0u); }
        }
        // Comparing the whole string also finds a chunk that is missing, doubled or extra. FVER
        // belongs to AIFC and so is expected only in the compressed file.
        EXPECT_EQ(order, format == TYPHOON_COMPRESSED ? "APPL FVER COMM INST MARK SSND " : "APPL COMM INST MARK SSND ");
    }
}

// A WAV file libsndfile writes, and another tool's conversion of it.
class OtherTools : public Typhoon {
protected:
    // The output path is added at the end, so the command has to be one that takes its output as
    // the last argument.
    std::vector<uint8_t> convertWith(const std::string& command, const std::string& name) {
        const fs::path out = dir / name;
        EXPECT_TRUE(support::run(command + " " + quoted(out)));
        return readBytes(out);
    }
};

TEST_F(OtherTools, DwvwFromSndfileConvertAndPlainAiffFromSox) {
    if (!haveTool("sndfile-convert") || !haveSox()) GTEST_SKIP() << "sndfile-convert and sox are needed";
    for (uint16_t channels : {1, 2}) {
        const std::vector<int16_t> pcm = sine(3000, 440, 44100, 0.9, channels);
        const fs::path wav = dir / "in.wav";
        writeBytes(wav, wavBytes(44100, channels, pcm));
        struct Case {
            std::string command;
            TyphoonFormat format;
            uint8_t bits;
        };
        std::vector<Case> cases = {
            {"sox " + quoted(wav) + " -t aiff", TYPHOON_PLAIN, 16},
            {"sox " + quoted(wav) + " -t aifc -e signed", TYPHOON_PLAIN, 16},
        };
        // libsndfile writes DWVW in mono only.
        if (channels == 1) {
            cases.push_back({"sndfile-convert -dwvw16 " + quoted(wav), TYPHOON_COMPRESSED, 16});
            // The source has 16 bits, so the lowest byte of each 24-bit sample is zero and reading
            // it as 16 bits still gives back exactly the same samples.
            cases.push_back({"sndfile-convert -dwvw24 " + quoted(wav), TYPHOON_COMPRESSED, 16});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            // The sox commands name their type with -t, while sndfile-convert chooses the
            // container by the extension of the output file, so the name has to end in .aifc.
            const std::vector<uint8_t> file = convertWith(c.command, "out.aifc");
            TyphoonWave wave;
            ASSERT_EQ(readTyphoonWave(file.data(), file.size(), wave), TYPHOON_READ);
            EXPECT_EQ(wave.format, c.format);
            EXPECT_EQ(wave.channels, channels);
            EXPECT_EQ(wave.bits, c.bits);
            EXPECT_EQ(wave.rate, 44100);
            EXPECT_TRUE(wave.samples == pcm);
            EXPECT_FALSE(wave.looped);
            EXPECT_FALSE(wave.hasInfo);
            // Played: mixed to mono and rounded to 12 bits, at a rate the
            // stock system has no code for.
            Tx16wWave mono;
            uint32_t rate = 0;
            playedWave(wave, mono, rate);
            EXPECT_EQ(rate, 44100u);
            EXPECT_EQ(mono.rateCode, 0);
            ASSERT_EQ(mono.samples.size(), 3000u);
            // Frame 1234 of a stereo wave is at 2 * 1234 = 2468 for the left channel and 2469 for
            // the right.
            const int mixed = channels == 1 ? pcm[1234] : (pcm[2468] + pcm[2469]) / 2;
            // Rounding to 12 bits can be off by half a step, with 0.01 added for floating point.
            // Stereo is given another half step for the mixing.
            EXPECT_NEAR(mono.samples[1234], mixed / 16.0, 0.51 + (channels == 2 ? 0.5 : 0));
        }
    }
}

// The wanted values show how a loop that does not fit is treated: an end past the last frame is
// pulled back to it, while an empty or backward loop is dropped and both its positions become 0.
// The samples must be read in full in each case.
TEST_F(Typhoon, TheLoopOfAnAiffIsItsSustainLoopAsLibsndfileReadsIt) {
    const std::vector<int16_t> pcm = sine(1000, 440, 44100, 0.5);
    struct Case {
        uint32_t start, end;
        bool looped;
        uint32_t wantStart, wantEnd;
    };
    const Case cases[] = {
        {100, 1000, true, 100, 1000},
        {1, 400, true, 1, 400},
        {100, 5000, true, 100, 1000},  // the end cut to the frames there are
        {500, 500, false, 0, 0},       // empty
        {600, 200, false, 0, 0},       // backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const std::vector<uint8_t> file = aiffBytes(pcm, c.start, c.end);
        TyphoonWave wave;
        ASSERT_EQ(readTyphoonWave(file.data(), file.size(), wave), TYPHOON_READ);
        EXPECT_TRUE(wave.samples == pcm);
        EXPECT_EQ(wave.looped, c.looped);
        EXPECT_EQ(wave.loopStart, c.wantStart);
        EXPECT_EQ(wave.loopEnd, c.wantEnd);
        // Only loops that lie within the wave are compared with libsndfile, because the cut end is
        // our reader's own choice.
        if (c.looped && c.end <= pcm.size()) {
            const oracle::Reading reading = oracle::read(dir, file);
            ASSERT_TRUE(reading.hasInstrument);
            ASSERT_EQ(reading.instrument.loop_count, 1);
            EXPECT_EQ(reading.instrument.loops[0].start, wave.loopStart);
            EXPECT_EQ(reading.instrument.loops[0].end, wave.loopEnd);
        }
    }
}

// Stock waves as the stock system's files hold them.
Tx16wWave stockWave(uint8_t rateCode, bool looped, uint32_t count, uint32_t attack) {
    Tx16wWave wave;
    wave.rateCode = rateCode;
    wave.looped = looped;
    wave.attackLength = attack;
    // Flipping the lowest two bits by position roughens the sine without leaving 12 bits: 2047 ^ 3
    // is 2044 and -2047 ^ 1 is -2048.
    for (uint32_t i = 0; i < count; ++i)
        wave.samples.push_back(int16_t(std::lround(2047 * std::sin(i * 0.05)) ^ (i & 3)));
    // The wave goes through the stock encoder and decoder once, so the caller gets what a file
    // would hold, padding included, and later comparisons are not upset by it.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(encodeTx16w(wave, bytes), WAVE_ENCODED);
    Tx16wWave read;
    EXPECT_TRUE(decodeTx16w(bytes.data(), bytes.size(), read));
    return read;
}

// Follows a stock wave through both Typhoon formats to a WAV file. That file is compared byte for
// byte with the direct export and is then also read for itself, since the two exports could be
// wrong in the same way. The longest stock wave here, 262016 samples, is also the most frames the
// Typhoon takes.
TEST_F(Typhoon, StockToTyphoonToWavKeepsEverySampleAndTheLoop) {
    const Tx16wWave stocks[] = {
        stockWave(WAVE_RATE_33K, true, 70000, 1000),
        stockWave(WAVE_RATE_50K, true, 500, 1),
        stockWave(WAVE_RATE_16K, false, 100, 0),  // padded to 128 samples
        stockWave(WAVE_RATE_33K, false, 262016, 0),
    };
    for (const Tx16wWave& stock : stocks) {
        SCOPED_TRACE(std::to_string(stock.samples.size()) + " samples");
        TyphoonWave typhoon;
        typhoonFromTx16w(stock, typhoon);
        for (TyphoonFormat format : {TYPHOON_COMPRESSED, TYPHOON_PLAIN}) {
            const std::vector<uint8_t> file = encoded(typhoon, format);
            TyphoonWave read;
            ASSERT_EQ(readTyphoonWave(file.data(), file.size(), read), TYPHOON_READ);
            std::vector<uint8_t> wav;
            ASSERT_TRUE(encodeTyphoonWav(read, wav));
            // The same file as the stock wave's own export makes...
            std::vector<uint8_t> stockWav;
            ASSERT_TRUE(encodeWav(stock, stockWav));
            EXPECT_TRUE(wav == stockWav);
            // ...and what libsndfile reads from it.
            const fs::path path = dir / "round.wav";
            writeBytes(path, wav);
            const WavSeen seen = readWav(path);
            uint8_t header[WAVE_HEADER_SIZE] = {};
            // waveRate takes its rate from a file header, so a blank one with only the rate code
            // filled in is enough to ask for the rate in Hz.
            header[WAVE_RATE_CODE] = stock.rateCode;
            EXPECT_EQ(seen.rate, waveRate(header));
            ASSERT_EQ(seen.samples.size(), stock.samples.size());
            // Stock samples are plain 12-bit numbers and WAV samples are 16-bit, so each is 16
            // times larger. The ASSERT stops at the first difference instead of reporting up to
            // 262016 of them.
            for (std::size_t i = 0; i < seen.samples.size(); ++i) ASSERT_EQ(seen.samples[i], stock.samples[i] * 16) << i;
            EXPECT_EQ(seen.hasLoop, stock.looped);
            if (seen.hasLoop) {
                // The attack is what plays before the loop, so its length is also the first frame
                // of the loop.
                EXPECT_EQ(seen.loopStart, stock.attackLength);
                EXPECT_EQ(seen.loopEnd, stock.samples.size());
            }
        }
    }
}

TEST(TyphoonPlayed, AWaveMadeFromAStockOneIsThatWaveAgainAndSoundsTheSame) {
    for (const Tx16wWave& stock : {stockWave(WAVE_RATE_33K, true, 3000, 700), stockWave(WAVE_RATE_16K, false, 90, 0),
                                   stockWave(WAVE_RATE_50K, true, 200, 136)}) {
        TyphoonWave typhoon;
        typhoonFromTx16w(stock, typhoon);
        const std::vector<uint8_t> file = encoded(typhoon, TYPHOON_COMPRESSED);
        TyphoonWave read;
        ASSERT_EQ(readTyphoonWave(file.data(), file.size(), read), TYPHOON_READ);
        Tx16wWave played;
        uint32_t rate = 0;
        playedWave(read, played, rate);
        EXPECT_EQ(played.rateCode, stock.rateCode);
        EXPECT_EQ(played.looped, stock.looped);
        // A wave that plays once has no attack to speak of after the trip, whatever length the
        // stock file gave it.
        EXPECT_EQ(played.attackLength, stock.looped ? stock.attackLength : 0);
        EXPECT_TRUE(played.samples == stock.samples);
        uint8_t header[WAVE_HEADER_SIZE] = {};
        header[WAVE_RATE_CODE] = stock.rateCode;
        EXPECT_EQ(rate, waveRate(header));

        // Find Duplicates' sound of the two is the same.
        std::vector<uint8_t> stockBytes, playedBytes;
        ASSERT_EQ(encodeTx16w(stock, stockBytes), WAVE_ENCODED);
        ASSERT_EQ(encodeTx16w(played, playedBytes), WAVE_ENCODED);
        // Both waves are encoded again as stock files first, because soundOf works on the bytes of
        // a file.
        WaveSound a, b;
        ASSERT_TRUE(soundOf(stockBytes.data(), stockBytes.size(), a));
        ASSERT_TRUE(soundOf(playedBytes.data(), playedBytes.size(), b));
        EXPECT_TRUE(a == b);
    }
}

TEST(TyphoonPlayed, StereoIsMixedToMonoAndNothingAfterTheLoopPlays) {
    TyphoonWave wave;
    wave.channels = 2;
    wave.rate = 33333;
    // Left and right alternate. The pairs mix to 250, 2047, -2048 and 3.5, and the fifth pair lies
    // after loopEnd, so it must not show up in the result.
    wave.samples = {16 * 1000, 16 * -500, 16 * 2047, 16 * 2047, 16 * -2048, 16 * -2048, 16 * 3, 16 * 4, 99, 99};
    wave.looped = true;
    wave.loopStart = 1;
    wave.loopEnd = 4;
    Tx16wWave mono;
    uint32_t rate = 0;
    playedWave(wave, mono, rate);
    EXPECT_EQ(mono.samples, (std::vector<int16_t>{250, 2047, -2048, 4}));  // 3.5 rounds up
    EXPECT_TRUE(mono.looped);
    EXPECT_EQ(mono.attackLength, 1u);
    EXPECT_EQ(mono.rateCode, WAVE_RATE_33K);

    wave.rate = 25000;
    playedWave(wave, mono, rate);
    EXPECT_EQ(mono.rateCode, 0) << "25 kHz is no stock rate";
    EXPECT_EQ(rate, 25000u);
}

// Each case changes one good wave, mono with 200 frames and a loop from 66 to 200, and names the
// result for each format. Changes to the length move loopEnd along with it; otherwise the loop
// would not end at the last frame and that could be reported instead of the limit being tested.
TEST(TyphoonLimits, WhatBreaksThemIsSaid) {
    struct Case {
        const char* what;
        // A plain function pointer is enough since none of the lambdas in the table captures
        // anything.
        void (*change)(TyphoonWave&);
        TyphoonEncodeResult compressed, plain;
    };
    const Case cases[] = {
        {"a wave the Typhoon takes", [](TyphoonWave&) {}, TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"262,016 frames", [](TyphoonWave& w) { w.samples.resize(262016); w.loopEnd = 262016; }, TYPHOON_ENCODED,
         TYPHOON_ENCODED},
        {"262,017 frames", [](TyphoonWave& w) { w.samples.resize(262017); w.loopEnd = 262017; }, TYPHOON_TOO_LONG,
         TYPHOON_TOO_LONG},
        {"no frames", [](TyphoonWave& w) { w.samples.clear(); w.looped = false; }, TYPHOON_EMPTY, TYPHOON_EMPTY},
        {"three channels", [](TyphoonWave& w) { w.channels = 3; w.samples.resize(300); }, TYPHOON_BAD_CHANNELS,
         TYPHOON_BAD_CHANNELS},
        {"50 kHz", [](TyphoonWave& w) { w.rate = 50000; }, TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"25 kHz", [](TyphoonWave& w) { w.rate = 25000; }, TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"16,667 Hz", [](TyphoonWave& w) { w.rate = 16667; }, TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"33,333.3 Hz", [](TyphoonWave& w) { w.rate = 100000.0 / 3; }, TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"44.1 kHz", [](TyphoonWave& w) { w.rate = 44100; }, TYPHOON_BAD_RATE, TYPHOON_BAD_RATE},
        {"33,335 Hz", [](TyphoonWave& w) { w.rate = 33335; }, TYPHOON_BAD_RATE, TYPHOON_BAD_RATE},
        {"stereo at 33 kHz", [](TyphoonWave& w) { w.channels = 2; w.samples.resize(200); w.loopEnd = 100; },
         TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"stereo at 50 kHz",
         [](TyphoonWave& w) { w.channels = 2; w.samples.resize(200); w.loopEnd = 100; w.rate = 50000; },
         TYPHOON_STEREO_NOT_33K, TYPHOON_STEREO_NOT_33K},
        {"a loop from the first frame", [](TyphoonWave& w) { w.loopStart = 0; }, TYPHOON_LOOP_AT_START,
         TYPHOON_LOOP_AT_START},
        {"a loop from the second frame", [](TyphoonWave& w) { w.loopStart = 1; }, TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"a loop that ends early", [](TyphoonWave& w) { w.loopEnd = 199; }, TYPHOON_LOOP_NOT_AT_END,
         TYPHOON_LOOP_NOT_AT_END},
        {"a loop beyond the end", [](TyphoonWave& w) { w.loopEnd = 201; }, TYPHOON_LOOP_NOT_AT_END,
         TYPHOON_LOOP_NOT_AT_END},
        {"a loop of nothing", [](TyphoonWave& w) { w.loopStart = 200; }, TYPHOON_LOOP_NOT_AT_END,
         TYPHOON_LOOP_NOT_AT_END},
        {"a loop from 0 that plays once", [](TyphoonWave& w) { w.loopStart = 0; w.looped = false; },
         TYPHOON_ENCODED, TYPHOON_ENCODED},
        {"16 bits", [](TyphoonWave& w) { w.bits = 16; w.samples[5] = 1; }, TYPHOON_NOT_12_BITS, TYPHOON_ENCODED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TyphoonWave wave = someWave(1, 200, true);
        c.change(wave);
        EXPECT_EQ(checkTyphoonWave(wave, TYPHOON_COMPRESSED), c.compressed);
        EXPECT_EQ(checkTyphoonWave(wave, TYPHOON_PLAIN), c.plain);
        // The vector starts with a stale byte to show that a refused wave leaves it empty, not as
        // it was.
        std::vector<uint8_t> file = {1};
        EXPECT_EQ(encodeTyphoonWave(wave, TYPHOON_COMPRESSED, file), c.compressed);
        EXPECT_EQ(file.empty(), c.compressed != TYPHOON_ENCODED);
        if (c.compressed != TYPHOON_ENCODED) continue;
        TyphoonWave back;
        ASSERT_EQ(readTyphoonWave(file.data(), file.size(), back), TYPHOON_READ);
        // The rate read back is the one typhoonRate gives for the wave's rate, which need not be
        // the exact number that went in.
        EXPECT_EQ(back.rate, typhoonRate(wave.rate));
        EXPECT_TRUE(back.samples == wave.samples);
    }
}

TEST(TyphoonLimits, WhatTheCallerDoesAboutThem) {
    // Frames after the loop are cut.
    TyphoonWave wave = someWave(1, 300, true);
    // The wave keeps its 300 frames while the loop now ends at 250, so endAtLoop has 50 frames to
    // remove before the check can succeed.
    wave.loopEnd = 250;
    ASSERT_EQ(checkTyphoonWave(wave, TYPHOON_COMPRESSED), TYPHOON_LOOP_NOT_AT_END);
    endAtLoop(wave);
    EXPECT_EQ(wave.frames(), 250u);
    EXPECT_EQ(checkTyphoonWave(wave, TYPHOON_COMPRESSED), TYPHOON_ENCODED);

    // 16 bits reduced to 12: rounded, or dithered by a step at most.
    TyphoonWave full = someWave(2, 400, false);
    // Adds 0 to 15 to fill the four low bits that someWave leaves at zero. Even the largest sample
    // stays in range: 2047 * 16 + 15 = 32767.
    for (std::size_t i = 0; i < full.samples.size(); ++i) full.samples[i] = int16_t(full.samples[i] + int(i % 16));
    full.bits = 16;
    for (bool dither : {false, true}) {
        TyphoonWave reduced = full;
        reduceTyphoonTo12Bits(reduced, dither);
        EXPECT_EQ(reduced.bits, 12);
        EXPECT_EQ(checkTyphoonWave(reduced, TYPHOON_COMPRESSED), TYPHOON_ENCODED);
        for (std::size_t i = 0; i < full.samples.size(); ++i) {
            EXPECT_EQ(reduced.samples[i] % 16, 0);
            // One 12-bit step is 16 here, so rounding moves a sample by at most 8. The sample at
            // index 8 just meets that: it is 2047 * 16 + 8 = 32760, and the highest 12-bit value
            // is 32752. Dithering is allowed up to 32.
            EXPECT_LE(std::abs(reduced.samples[i] - full.samples[i]), dither ? 32 : 8) << i;
        }
    }
}

TEST_F(Typhoon, FilesCutShortKeepWhatTheyHoldAndDamagedOnesAreSaid) {
    for (TyphoonFormat format : {TYPHOON_COMPRESSED, TYPHOON_PLAIN}) {
        const TyphoonWave wave = someWave(2, 300, true);
        const std::vector<uint8_t> file = encoded(wave, format);
        // Tries each length from an empty file to the whole one, so a cut falls inside every
        // header and field at some point.
        for (std::size_t cut = 0; cut <= file.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(file.size()));
            TyphoonWave read;
            const TyphoonReadResult result = readTyphoonWave(file.data(), cut, read);
            // The first 12 bytes are FORM, its size and the form type; with fewer, the file cannot
            // be recognised as AIFF at all.
            if (cut < 12) {
                EXPECT_EQ(result, TYPHOON_NOT_AIFF);
                continue;
            }
            if (result != TYPHOON_READ) {
                // A failed read must not leave some samples behind for a caller to take as a wave.
                EXPECT_TRUE(read.samples.empty());
                continue;
            }
            // What there is, is the wave's beginning.
            const std::size_t count = read.samples.size();
            ASSERT_LE(count, wave.samples.size());
            EXPECT_TRUE(std::equal(read.samples.begin(), read.samples.end(), wave.samples.begin()));
            // The flag has to agree with the count in both directions: set when samples are
            // missing, and clear when only something after the samples was lost.
            EXPECT_EQ(read.cutShort, count < wave.samples.size());
            if (cut == file.size()) { EXPECT_EQ(count, wave.samples.size()); }
            // A loop that was at the end of the whole wave has to be pulled in to the frames that
            // were read, or playing it would run past them.
            if (read.looped) { EXPECT_LE(read.loopEnd, read.frames()); }
        }
    }

    // Fields no wave has.
    const std::vector<uint8_t> good = encoded(someWave(1, 100, true), TYPHOON_COMPRESSED);
    // Places to damage, found by walking the chunks instead of being fixed numbers. For COMM it is
    // the start of the data, with channels at 0, frames at 2, sample size at 6 and the rate at 8.
    // For SSND it is 8 bytes earlier, at the chunk's id, so that the name itself can be
    // overwritten.
    std::size_t comm = 0, ssnd = 0;
    for (const oracle::Chunk& chunk : oracle::chunksOf(good)) {
        if (chunk.id == "COMM") comm = chunk.at;
        if (chunk.id == "SSND") ssnd = chunk.at - 8;
    }
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<uint8_t> bytes;
        TyphoonReadResult result;
    };
    // The rate is an 80-bit extended float. Ten zero bytes make it 0, and an exponent with all its
    // bits set, 7F FF, makes it infinite. A channel count or sample size that can be read but not
    // handled gives a different result from one that makes no sense.
    const Case cases[] = {
        {"not a FORM", 0, {'R', 'I', 'F', 'F'}, TYPHOON_NOT_AIFF},
        {"no channels", comm, {0, 0}, TYPHOON_DAMAGED},
        {"nine channels", comm, {0, 9}, TYPHOON_UNDECODABLE},
        {"a sample size of 13", comm + 6, {0, 13}, TYPHOON_UNDECODABLE},
        {"a rate of 0", comm + 8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, TYPHOON_DAMAGED},
        {"an infinite rate", comm + 8, {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, TYPHOON_DAMAGED},
        {"no SSND", ssnd, {'X', 'X', 'X', 'X'}, TYPHOON_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so there is one fault at a time.
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        TyphoonWave read;
        EXPECT_EQ(readTyphoonWave(bad.data(), bad.size(), read), c.result);
    }

    // A COMM that claims four billion frames reads the hundred there are.
    std::vector<uint8_t> claims = good;
    // Fills the four bytes of the frame count, giving 4294967295. The reader must go by the data
    // that is there and not reserve or decode by this number.
    std::fill(claims.begin() + long(comm) + 2, claims.begin() + long(comm) + 6, 0xFF);
    TyphoonWave read;
    ASSERT_EQ(readTyphoonWave(claims.data(), claims.size(), read), TYPHOON_READ);
    EXPECT_TRUE(read.cutShort);
    EXPECT_GE(read.frames(), 100u);
    // Compressed samples vary in length, so with the true count gone, bits left over after the
    // last sample may decode as further frames. The test allows 128 of them, one for each bit of
    // 16 bytes.
    EXPECT_LE(read.frames(), 100u + 16 * 8);
}

}  // namespace
