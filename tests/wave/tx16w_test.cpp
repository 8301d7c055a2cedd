// The TX16W writer against the reader, the preview's loader and SoX.
#include "wave/tx16w.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio_fixtures.h"
#include "preview/loaded_wave.h"
#include "preview/wave_file.h"
#include "wave/audio_file.h"

namespace {

using namespace audiotest;

// Each value comes from its index alone, so ramp(60) is also the first 60 samples of ramp(400).
// The step 37 is odd, so 4,096 samples in a row take every 12-bit value from -2048 to 2047 once:
// -2048, -2011, -1974 and on. Neighbours always differ, so a dropped or swapped sample shows.
std::vector<int16_t> ramp(std::size_t count) {
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = int16_t(int(i * 37 % 4096) - 2048);
    return samples;
}

// count is the length of the whole wave, attack included, not of the loop. That is why the looped
// cases write attack + loop, as in 300 + 0x1234.
Tx16wWave makeWave(uint8_t code, bool looped, uint32_t attack, std::size_t count) {
    Tx16wWave wave;
    wave.rateCode = code;
    wave.looped = looped;
    wave.attackLength = attack;
    wave.samples = ramp(count);
    return wave;
}

TEST(Tx16wHeader, BytesAsTheSamplerAndSoxExpectThem) {
    const struct {
        const char* what;
        Tx16wWave wave;
        // Bytes 24 to 26 hold the attack length, low byte first, and 27 to 29 the loop length. The
        // third byte of each carries bit 16 of the length in its bit 0 and the rate's marker in
        // the others: an attack of 0x10005 at 33 kHz gives 05 00 07, which is 0x06 with bit 0 set.
        // For a wave that plays once the two fields only split the length: 334 samples become 270
        // + 64, and the attack of 17 given in that case leaves no trace.
        uint8_t bytes16to31[16];
    } cases[] = {
        {"33 kHz looped, bit 16 of both lengths",
         makeWave(1, true, 0x10005, 0x10005 + 0x10007),
         {0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x49, 1, 0x05, 0x00, 0x07, 0x07, 0x00, 0x53, 0, 0}},
        {"50 kHz looped", makeWave(2, true, 300, 300 + 0x1234),
         {0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x49, 2, 0x2C, 0x01, 0x10, 0x34, 0x12, 0x00, 0, 0}},
        {"16 kHz looped, loop from the start", makeWave(3, true, 0, 64),
         {0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x49, 3, 0, 0, 0xF6, 64, 0, 0x52, 0, 0}},
        {"once: the last 64 samples in the loop field", makeWave(1, false, 17, 334),
         {0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xC9, 1, 0x0E, 0x01, 0x06, 64, 0, 0x52, 0, 0}},
        {"once, shorter than 128: padded to 64 + 64", makeWave(2, false, 0, 5),
         {0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xC9, 2, 64, 0, 0x10, 64, 0, 0x00, 0, 0}},
        {"once, longest: split between the 17-bit fields", makeWave(3, false, 0, WAVE_MAX_SAMPLES),
         {0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xC9, 3, 0xFF, 0xFF, 0xF7, 0x81, 0xFF, 0x53, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file;
        ASSERT_EQ(encodeTx16w(c.wave, file), WAVE_ENCODED);
        const uint8_t magic[16] = {'L', 'M', '8', '9', '5', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The slices below reach to byte 32, so a shorter file must stop the test here.
        ASSERT_GE(file.size(), 32u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 16), std::vector<uint8_t>(magic, magic + 16));
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16, file.begin() + 32),
                  std::vector<uint8_t>(c.bytes16to31, c.bytes16to31 + 16));
        // Whole 256-byte blocks, just enough of them, the padding silent.
        const std::size_t count = std::max<std::size_t>(c.wave.samples.size(), c.wave.looped ? 0 : 128);
        // A header of 32 bytes, then three bytes for every two samples, an odd last one taking a
        // whole group. The wave of 5 samples counts as 128: 32 + 64 * 3 = 224 bytes, and so a file
        // of 256.
        const std::size_t used = 32 + (count + 1) / 2 * 3;
        EXPECT_EQ(file.size() % 256, 0u);
        // The difference is unsigned: a file shorter than its samples need would wrap to a huge
        // number and fail here too.
        EXPECT_LT(file.size() - used, 256u);
        for (std::size_t i = used; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << "byte " << i;
    }
}

TEST(Tx16wHeader, PackingOfTwelveBitPairs) {
    uint8_t out[3];
    // The first sample's upper eight bits fill byte 0, the second's fill byte 2, and the middle
    // byte has the low four bits of both, the first's in its upper half: 0x123 and 0xBAA give 12
    // 3A BA.
    packSamples(0x123, -0x456, out);  // -0x456 is 0xBAA in 12 bits
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x3A);
    EXPECT_EQ(out[2], 0xBA);
    // Both ends of the range, both sides of zero, and 15 and 16, where the low four bits carry
    // into the upper eight. Pairing each with each shows a sign bit that leaks into the neighbour
    // through the shared byte.
    const int16_t values[] = {-2048, -2047, -1, 0, 1, 15, 16, 2047};
    for (int16_t a : values)
        for (int16_t b : values) {
            int16_t x, y;
            packSamples(a, b, out);
            unpackSamples(out, x, y);
            ASSERT_EQ(x, a);
            ASSERT_EQ(y, b);
        }
    // Out of range values are clamped, never wrapped.
    packSamples(3000, -3000, out);
    // Wrapped to 12 bits, 3000 would read back as -1096 and -3000 as 1096.
    int16_t x, y;
    unpackSamples(out, x, y);
    EXPECT_EQ(x, 2047);
    EXPECT_EQ(y, -2048);
}

// The total length is judged before the loop: the looped wave of one sample too many also has a
// loop beyond 17 bits, yet must answer WAVE_TOO_LONG. An attack past the end counts as a loop too
// short, so the loop's unsigned length must not be taken as count minus attack unchecked.
TEST(Tx16wHeader, Limits) {
    const struct {
        const char* what;
        Tx16wWave wave;
        WaveEncodeResult result;
    } cases[] = {
        {"longest", makeWave(1, false, 0, WAVE_MAX_SAMPLES), WAVE_ENCODED},
        {"one sample more", makeWave(1, false, 0, WAVE_MAX_SAMPLES + 1), WAVE_TOO_LONG},
        {"looped, one more", makeWave(1, true, 1000, WAVE_MAX_SAMPLES + 1), WAVE_TOO_LONG},
        {"loop of 64", makeWave(1, true, 100, 164), WAVE_ENCODED},
        {"loop of 63", makeWave(1, true, 100, 163), WAVE_LOOP_TOO_SHORT},
        {"attack past the end", makeWave(1, true, 200, 100), WAVE_LOOP_TOO_SHORT},
        {"attack of 17 bits", makeWave(1, true, WAVE_MAX_LENGTH, WAVE_MAX_LENGTH + 64), WAVE_ENCODED},
        {"attack beyond 17 bits", makeWave(1, true, WAVE_MAX_LENGTH + 1, WAVE_MAX_LENGTH + 65),
         WAVE_LOOP_TOO_FAR},
        {"loop beyond 17 bits", makeWave(1, true, 10, WAVE_MAX_LENGTH + 11), WAVE_LOOP_TOO_FAR},
        {"rate code 0", makeWave(0, false, 0, 200), WAVE_BAD_RATE},
        {"rate code 4", makeWave(4, false, 0, 200), WAVE_BAD_RATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file;
        EXPECT_EQ(encodeTx16w(c.wave, file), c.result);
    }
}

// What we write reads back the same through our reader and the preview's
// loader, for both kinds, every rate, odd and even lengths.
TEST(Tx16wHeader, WriterReaderAndLoaderAgree) {
    // The first wave's odd attack of 1,001 puts the loop's start in the middle of a three-byte
    // group. The waves that play once have at least 128 samples, since a shorter one is padded and
    // would come back longer than it went in.
    const Tx16wWave waves[] = {
        makeWave(1, true, 1001, 1001 + 0x10001), makeWave(2, false, 0, 333),
        makeWave(3, true, 0, 64), makeWave(1, false, 0, 200000),
    };
    for (const Tx16wWave& wave : waves) {
        SCOPED_TRACE(testing::Message() << "code " << int(wave.rateCode) << ", " << wave.samples.size()
                                        << " samples");
        std::vector<uint8_t> file;
        ASSERT_EQ(encodeTx16w(wave, file), WAVE_ENCODED);
        Tx16wWave back;
        ASSERT_TRUE(decodeTx16w(file.data(), file.size(), back));
        EXPECT_EQ(back.rateCode, wave.rateCode);
        EXPECT_EQ(back.looped, wave.looped);
        // In a wave that plays once the attack field is just part of the split length, so there is
        // nothing to compare it with.
        if (wave.looped) {
            EXPECT_EQ(back.attackLength, wave.attackLength);
        }
        EXPECT_EQ(back.samples, wave.samples);

        ASSERT_TRUE(loadWaveBytes(file));
        EXPECT_EQ(sampleCount, uint32_t(wave.samples.size()));
        EXPECT_EQ(looped, wave.looped);
        if (wave.looped) {
            EXPECT_EQ(loopStart, wave.attackLength);
        }
        // Indexed by rate code less one, in whole hertz as the loader keeps them, the fractions
        // dropped.
        const uint16_t rates[] = {33333, 50000, 16666};
        EXPECT_EQ(sampleRate, rates[wave.rateCode - 1]);
        // The loader's buffer holds unsigned bytes around 0x80, made of each sample's upper eight
        // bits. For -2011 the shift gives -126, stored as 0x02.
        for (std::size_t i = 0; i < wave.samples.size(); ++i)
            ASSERT_EQ(int8_t(sampleBuffer[i] - 0x80), int8_t(wave.samples[i] >> 4)) << "sample " << i;
        releaseWave();
    }
}

TEST(Tx16wHeader, ARateCodeTheSamplerHasNotIsReadFromTheMarkersOfBytes26And29) {
    // Bit 0 of bytes 26 and 29 is bit 16 of a length: set or not, the other
    // bits mark the rate. A code of 1, 2 or 3 holds whatever they mark.
    const struct {
        uint8_t code, byte26, byte29;
        // rate is the answer with the code taken into account, marked the one from the markers
        // alone, 0 if they agree on none. Code 1 with the 50 kHz markers 0x10 and 0x00 thus
        // expects 33333 and 50000.
        uint16_t rate, marked;
        uint8_t decodedCode;
    } cases[] = {
        {0, 0x06, 0x52, 33333, 33333, WAVE_RATE_33K}, {0, 0x10, 0x00, 50000, 50000, WAVE_RATE_50K},
        {0, 0xF6, 0x52, 16666, 16666, WAVE_RATE_16K}, {4, 0x11, 0x01, 50000, 50000, WAVE_RATE_50K},
        {0xFF, 0xF7, 0x53, 16666, 16666, WAVE_RATE_16K}, {7, 0x07, 0x53, 33333, 33333, WAVE_RATE_33K},
        // Markers of no rate, or of two: the common one.
        {0, 0x42, 0x42, 33333, 0, WAVE_RATE_33K}, {4, 0x10, 0x52, 33333, 0, WAVE_RATE_33K},
        {1, 0x10, 0x00, 33333, 50000, WAVE_RATE_33K}, {2, 0xF6, 0x52, 50000, 16666, WAVE_RATE_50K},
        {3, 0x06, 0x52, 16666, 33333, WAVE_RATE_16K},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << ", markers " << std::hex << int(c.byte26)
                                        << " " << int(c.byte29));
        std::vector<uint8_t> file;
        // Both lengths start with bit 16 set, so the bytes patched in below can only shorten them,
        // and the file holds enough samples for every case.
        ASSERT_EQ(encodeTx16w(makeWave(1, true, 0x10005, 0x10005 + 0x10007), file), WAVE_ENCODED);
        // The field offsets and both rate functions count from the end of the magic, not from the
        // start of the file.
        uint8_t* header = file.data() + WAVE_MAGIC_SIZE;
        header[WAVE_RATE_CODE] = c.code;
        header[WAVE_ATTACK_HIGH] = c.byte26;
        header[WAVE_LOOP_HIGH] = c.byte29;
        EXPECT_EQ(waveRate(header), c.rate);
        EXPECT_EQ(waveMarkedRate(header), c.marked);
        Tx16wWave back;
        ASSERT_TRUE(decodeTx16w(file.data(), file.size(), back));
        EXPECT_EQ(back.rateCode, c.decodedCode);
        // The lengths keep their bit 16 whatever the rate.
        EXPECT_EQ(back.attackLength, 0x5u | uint32_t(c.byte26 & 1) << 16);
        // With bit 0 clear in both bytes, as for 0x06 and 0x52, the lengths are 5 and 7 and only
        // 12 samples are read.
        EXPECT_EQ(back.samples.size(), back.attackLength + (0x7u | uint32_t(c.byte29 & 1) << 16));
    }
}

TEST(Tx16wHeader, AFileCutShortReadsAsSilenceAfterItsEnd) {
    std::vector<uint8_t> file;
    ASSERT_EQ(encodeTx16w(makeWave(1, true, 100, 400), file), WAVE_ENCODED);
    // The stray byte is not zero: sample 60 of the ramp is 172, or 0x0AC, whose upper eight bits
    // are 0x0A. The zeros expected from sample 60 on therefore show that an incomplete group is
    // dropped whole, not half decoded.
    file.resize(32 + 30 * 3 + 1);  // 60 whole samples and a stray byte
    Tx16wWave back;
    ASSERT_TRUE(decodeTx16w(file.data(), file.size(), back));
    ASSERT_EQ(back.samples.size(), 400u);
    const std::vector<int16_t> whole = ramp(60);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), back.samples.begin()));
    for (std::size_t i = 60; i < 400; ++i) ASSERT_EQ(back.samples[i], 0);
    // Six bytes are less than a header, which is refused, unlike missing samples.
    EXPECT_FALSE(decodeTx16w(file.data(), 6, back));
    // Byte 6 follows the six letters and digits of the magic and is zero in a written file; the
    // zeros after the text are part of what the reader checks.
    file[6] = ' ';
    EXPECT_FALSE(decodeTx16w(file.data(), file.size(), back));
}

class Tx16wSox : public ScratchTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so neither the base's SetUp nor the test's body runs.
        // GoogleTest still calls TearDown, which has to cope with that.
        if (!haveSox()) GTEST_SKIP() << "sox is needed";
        ScratchTest::SetUp();
    }
};

// SoX's decoding of every wave we write starts with exactly our samples, at
// the header's rate; then come the padding's.
TEST_F(Tx16wSox, SoxDecodesWhatWeWrite) {
    const struct {
        Tx16wWave wave;
        double rate;
    } cases[] = {
        {makeWave(1, true, 5000, 5000 + 70001), 100000.0 / 3},
        {makeWave(2, false, 0, 4321), 50000},
        {makeWave(3, true, 17, 17 + 999), 100000.0 / 6},
        {makeWave(1, false, 0, WAVE_MAX_SAMPLES), 100000.0 / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.wave.rateCode) << ", " << c.wave.samples.size());
        std::vector<uint8_t> file;
        ASSERT_EQ(encodeTx16w(c.wave, file), WAVE_ENCODED);
        const fs::path path = dir / "ours.txw";
        writeBytes(path, file);
        EXPECT_NEAR(soxRate(path), c.rate, 0.1);
        std::vector<int16_t> sox;
        ASSERT_TRUE(soxSamples(path, sox));
        // This comes before the subtraction, which is unsigned, and before the loop that indexes
        // SoX's samples by our count.
        ASSERT_GE(sox.size(), c.wave.samples.size());
        // Fewer than 256 bytes of padding hold at most 85 groups of three bytes, which is 170
        // samples.
        EXPECT_LT(sox.size() - c.wave.samples.size(), 256u * 2 / 3 + 1);
        // SoX gives 16-bit samples, so our 12-bit steps are scaled by 16; the lowest, -2048,
        // becomes -32768 and still fits.
        for (std::size_t i = 0; i < c.wave.samples.size(); ++i)
            ASSERT_EQ(sox[i], int16_t(c.wave.samples[i] * 16)) << "sample " << i;
    }
}

// A wave SoX wrote, read by us and written as WAV, holds exactly SoX's own
// decoding of it: no bit lost, none of the padding.
TEST_F(Tx16wSox, SoxWaveExportedAsWavHoldsSoxsDecoding) {
    const char* rates[] = {"33333.333333", "50000"};
    for (const char* rate : rates) {
        SCOPED_TRACE(rate);
        const fs::path txw = dir / "sox.txw";
        ASSERT_TRUE(run("sox -D -n -r " + std::string(rate) + " -c 1 " + quoted(txw) +
                        " synth 0.3 sine 300 sine 3000 vol 0.9"));
        std::vector<int16_t> sox;
        ASSERT_TRUE(soxSamples(txw, sox));
        const std::vector<uint8_t> bytes = readBytes(txw);
        Tx16wWave wave;
        ASSERT_TRUE(decodeTx16w(bytes.data(), bytes.size(), wave));
        std::vector<uint8_t> wav;
        ASSERT_TRUE(encodeWav(wave, wav));
        const fs::path out = dir / "out.wav";
        writeBytes(out, wav);

        std::vector<int16_t> ours;
        ASSERT_TRUE(soxSamples(out, ours));
        ASSERT_EQ(ours.size(), wave.samples.size());
        // SoX decodes the padding of the last block as samples too, while our reader stops at the
        // header's lengths. Ours may be shorter but never longer, or the comparison below would
        // run past SoX's samples.
        ASSERT_LE(ours.size(), sox.size());
        EXPECT_LT(sox.size() - ours.size(), 256u);
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), sox.begin()));
        // A WAV header holds the rate in whole hertz, so a third of a hertz may be lost from
        // 33333.333333.
        EXPECT_NEAR(soxRate(out), std::atof(rate), 0.5);
        std::string bits;
        ASSERT_TRUE(run("soxi -b " + quoted(out), &bits));
        EXPECT_EQ(std::atoi(bits.c_str()), 16);
        // SoX writes waves that play once, and so no loop goes with it.
        EXPECT_TRUE(smplLoops(wav).empty());
    }
}

}  // namespace
