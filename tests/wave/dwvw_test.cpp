// Our DWVW encoder, judged by libsndfile's decoder: every difference from
// -4095 to 4095 and every change of word width at 12 bits (the differences
// that need the extra bit among them), alone and as the channels of mono
// and stereo Typhoon files, and a long random walk at 16 bits.
#include "wave/dwvw.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio_fixtures.h"
#include "libsndfile_oracle.h"
#include "wave/typhoon_wave.h"

namespace {

using namespace audiotest;

// Sign-extends to a bits-wide sample, as the decoder wraps.
int32_t wrap(int64_t value, int bits) {
    const int64_t span = int64_t(1) << bits, top = span / 2;
    return int32_t(((value + top) % span + span) % span - top);
}

// Samples whose successive differences are the given ones.
std::vector<int32_t> fromDifferences(const std::vector<int64_t>& differences, int bits) {
    std::vector<int32_t> samples;
    int64_t last = 0;
    for (int64_t d : differences) samples.push_back(wrap(last += d, bits));
    return samples;
}

class Dwvw : public ScratchTest {
protected:
    // Encodes, checks the stream's length and padding, and compares
    // libsndfile's decoding with the samples.
    void expectDecodes(const std::vector<int32_t>& samples, int bits) {
        std::vector<uint8_t> stream = {0xAA};  // the encoder appends
        dwvwEncode(samples.data(), samples.size(), bits, stream);
        const uint64_t length = dwvwStreamBits(samples.data(), samples.size(), bits);
        ASSERT_EQ(stream.size() - 1, dwvwPaddedBytes(length));
        ASSERT_EQ((stream.size() - 1) % 2, 0u) << "a stream ends on a 16-bit word";
        const std::vector<int32_t> decoded =
            oracle::decodeStream(dir, stream.data() + 1, stream.size() - 1, bits, samples.size());
        ASSERT_EQ(decoded.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(decoded[i], samples[i]) << "sample " << i << " of " << samples.size() << " at " << bits << " bits";
    }
};

// Each difference between a pair of samples that both lie in 12 bits
// (4095 = -2048 to 2047; -2048 and 2048 are the same difference once
// wrapped, and need the extra bit).
std::vector<int32_t> everyDifference() {
    std::vector<int32_t> samples;
    for (int d = -4095; d <= 4095; ++d) {
        const int first = d >= 0 ? -2048 + (d * 7919) % (4096 - d) : 2047 - (-d * 7919) % (4096 + d);
        samples.push_back(first);
        samples.push_back(first + d);
    }
    return samples;
}

// For every pair of widths, a difference of the one followed by a
// difference of the other, at each's smallest and largest magnitude, both
// signs; at the widest width the magnitudes with the extra bit too.
std::vector<int32_t> everyWidthChange() {
    std::vector<int64_t> differences;
    auto magnitudes = [](int width) -> std::vector<int64_t> {
        if (width == 0) return {0};
        std::vector<int64_t> m = {int64_t(1) << (width - 1), (int64_t(1) << width) - 1};
        if (width == 11) m.push_back(2048);
        return m;
    };
    int sign = 1;
    for (int from = 0; from < 12; ++from)
        for (int to = 0; to < 12; ++to)
            for (int64_t a : magnitudes(from))
                for (int64_t b : magnitudes(to)) {
                    differences.push_back(sign * a);
                    differences.push_back(-sign * b);
                    sign = -sign;
                }
    return fromDifferences(differences, 12);
}

TEST_F(Dwvw, EveryDifferenceAt12Bits) {
    const std::vector<int32_t> samples = everyDifference();
    for (int32_t sample : samples) ASSERT_TRUE(sample >= -2048 && sample <= 2047);
    expectDecodes(samples, 12);
}

TEST_F(Dwvw, EveryWidthChangeAt12Bits) { expectDecodes(everyWidthChange(), 12); }

TEST_F(Dwvw, BothChannelCountsInATyphoonFile) {
    // The two sequences as the channels of a stereo .C01, and each alone in
    // a mono one, read by libsndfile one stream at a time.
    const std::vector<int32_t> left = everyDifference();
    std::vector<int32_t> right = everyWidthChange();
    right.resize(left.size(), -2048);
    std::vector<std::vector<int16_t>> waves(3);
    for (std::size_t i = 0; i < left.size(); ++i) {
        waves[0].push_back(int16_t(left[i] * 16));
        waves[0].push_back(int16_t(right[i] * 16));
        waves[1].push_back(int16_t(left[i] * 16));
        waves[2].push_back(int16_t(right[i] * 16));
    }
    for (std::size_t w = 0; w < waves.size(); ++w) {
        SCOPED_TRACE(w == 0 ? "stereo" : "mono");
        TyphoonWave wave;
        wave.channels = w == 0 ? 2 : 1;
        wave.samples = waves[w];
        std::vector<uint8_t> file;
        ASSERT_EQ(encodeTyphoonWave(wave, TYPHOON_COMPRESSED, file), TYPHOON_ENCODED);
        const oracle::Reading reading = oracle::read(dir, file);
        EXPECT_EQ(reading.info.channels, wave.channels);
        EXPECT_TRUE(reading.samples == wave.samples);
    }
}

TEST_F(Dwvw, StreamsOfOneSampleAndOfSilence) {
    expectDecodes({0}, 12);
    expectDecodes({-2048}, 12);
    expectDecodes(std::vector<int32_t>(8000, 0), 12);  // one bit a sample
    expectDecodes(std::vector<int32_t>(3, 2047), 12);
}

TEST_F(Dwvw, ARandomWalkAt16Bits) {
    std::mt19937 random(24);
    std::vector<int64_t> differences;
    for (int i = 0; i < 20000; ++i) {
        const int width = int(random() % 17);
        differences.push_back(width == 0 ? 0 : int64_t(random() % (uint32_t(1) << width)) - (int64_t(1) << (width - 1)));
    }
    differences.insert(differences.end(), {32768, -32768, 32767, -32767, 1, 32767});
    expectDecodes(fromDifferences(differences, 16), 16);
}

TEST(DwvwLength, SamplesWithinAStreamCutShort) {
    const std::vector<int32_t> samples = fromDifferences({1, 2, -3, 400, 0, 0, -2048, 5}, 12);
    const uint64_t whole = dwvwStreamBits(samples.data(), samples.size(), 12);
    uint64_t used = 0;
    EXPECT_EQ(dwvwSamplesWithin(samples.data(), samples.size(), 12, whole, used), samples.size());
    EXPECT_EQ(used, whole);
    // One bit short, the last code no longer fits.
    EXPECT_EQ(dwvwSamplesWithin(samples.data(), samples.size(), 12, whole - 1, used), samples.size() - 1);
    EXPECT_EQ(used, dwvwStreamBits(samples.data(), samples.size() - 1, 12));
    EXPECT_EQ(dwvwSamplesWithin(samples.data(), samples.size(), 12, 0, used), 0u);
}

}  // namespace
