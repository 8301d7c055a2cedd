/*
 * Builds small wave files in memory, loads them, and checks the lengths, rate, loop flag, samples
 * and information text that come out. waveFile() makes the bytes from a header and packed samples,
 * loadWaveBytes() decodes them, and the results land in globals such as sampleCount and
 * sampleBuffer, which the tests read directly. Those globals hold one wave at a time, so the
 * fixture releases it after each test and none starts with another's wave.
 */
#include "preview/loaded_wave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wave_file.h"

namespace {

class WaveTest : public ::testing::Test {
protected:
    void TearDown() override { releaseWave(); }

    // The values go into the caller's buffer of WAVE_INFO_SIZE bytes; returning a std::string
    // copies them before that local buffer is gone.
    static std::string values() {
        const char* labels = nullptr;
        char text[WAVE_INFO_SIZE];
        waveInfoText(labels, text);
        return text;
    }
};

struct LengthCase {
    const char* what;
    WaveHeader header;
    uint32_t count, loop, play;
    const char* values;
};

TEST_F(WaveTest, LengthsAndShownValues) {
    // The count is attack plus loop, each with bit 16 taken from a marker byte: in the first row
    // 0x2000 + 65536 = 73728, and 1000 more makes 74728. The play length is four less, but 0 for
    // shorter waves, where an unsigned subtraction would wrap. The milliseconds come from the play
    // length, rounded down: 99996 samples at 50000 Hz give 1999, not 2000.
    const LengthCase cases[] = {
        {"0x53 in byte 29 adds 65536", {0xC9, 1, 1000, 0x06, 0x2000, 0x53}, 74728, 73728, 74724,
         "Sample Data\nYamaha TX16W\n33333 Hz\n2241 ms"},
        {"0x52 in byte 29 adds nothing", {0xC9, 1, 1000, 0x06, 0x2000, 0x52}, 9192, 8192, 9188,
         "Sample Data\nYamaha TX16W\n33333 Hz\n275 ms"},
        {"bit 0 of byte 26 is bit 16 of the attack", {0xC9, 2, 0x8660, 0x11, 64, 0x00}, 100000, 64,
         99996, "Sample Data\nYamaha TX16W\n50000 Hz\n1999 ms"},
        {"longest lengths", {0xC9, 1, 0xFFFF, 0x07, 0xFFFF, 0x53}, 262142, 131071, 262138,
         "Sample Data\nYamaha TX16W\n33333 Hz\n7864 ms"},
        {"16666 Hz", {0x49, 3, 100, 0xF6, 0, 0x52}, 100, 0, 96,
         "Sample Data\nYamaha TX16W\n16666 Hz\n5 ms"},
        {"four samples play nothing", {0xC9, 1, 4, 0x06, 0, 0x52}, 4, 0, 0,
         "Sample Data\nYamaha TX16W\n33333 Hz\n0 ms"},
        {"three samples", {0xC9, 1, 3, 0x06, 0, 0x52}, 3, 0, 0,
         "Sample Data\nYamaha TX16W\n33333 Hz\n0 ms"},
        {"empty", {0xC9, 1, 0, 0x06, 0, 0x52}, 0, 0, 0, "Sample Data\nYamaha TX16W\n33333 Hz\n0 ms"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(loadWaveBytes(waveFile(c.header, {})));
        EXPECT_EQ(sampleCount, c.count);
        EXPECT_EQ(loopSamples, c.loop);
        EXPECT_EQ(playLength, c.play);
        EXPECT_EQ(loopStart, c.count - c.loop);
        // Holds for the empty wave too: a count of 0 still has a buffer.
        ASSERT_NE(sampleBuffer, nullptr);
        EXPECT_EQ(values(), c.values);
    }
}

TEST_F(WaveTest, LabelText) {
    const char* labels = nullptr;
    char text[WAVE_INFO_SIZE];
    waveInfoText(labels, text);
    EXPECT_STREQ(labels,
                 "       File Type :\n          Format :\n     Sample Rate :\n          Length :");
}

TEST_F(WaveTest, RateFromCodeOrMarkers) {
    struct Case {
        uint8_t code, byte26, byte29;
        uint16_t rate;
    };
    // Codes 1 to 3 win over markers that say otherwise: the first row's 0x10 and 0x00 alone would
    // give 50000. For other codes both markers must name the same rate, bit 0 aside, so the mixed
    // pair 0x10 and 0x52 falls back to 33333.
    const Case cases[] = {
        {1, 0x10, 0x00, 33333}, {2, 0x06, 0x52, 50000}, {3, 0x10, 0x00, 16666},
        // unknown codes: the markers decide, whatever the length bits say
        {0, 0x06, 0x52, 33333}, {0, 0x07, 0x53, 33333}, {0, 0x10, 0x00, 50000},
        {9, 0x11, 0x01, 50000}, {0, 0xF6, 0x52, 16666}, {0xFF, 0xF7, 0x53, 16666},
        // neither: the common rate
        {0, 0x42, 0x42, 33333}, {4, 0x10, 0x52, 33333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " markers " << std::hex
                                        << int(c.byte26) << " " << int(c.byte29));
        WaveHeader h{0xC9, c.code, 200, c.byte26, 0, c.byte29};
        ASSERT_TRUE(loadWaveBytes(waveFile(h, {})));
        EXPECT_EQ(sampleRate, c.rate);
    }
}

TEST_F(WaveTest, SamplesAreHighBytesOffsetBy0x80) {
    // Middle bytes of each group carry the low bits and are dropped.
    WaveHeader h{0xC9, 1, 4, 0x06, 0, 0x52};
    // Three bytes hold two samples, with the high bytes first and third. Adding 0x80 wraps at 256:
    // 0x7F becomes 0xFF, and 0x80 becomes 0x00.
    ASSERT_TRUE(loadWaveBytes(waveFile(h, {0x00, 0xAB, 0x7F, 0x80, 0xCD, 0xFF})));
    ASSERT_EQ(sampleCount, 4u);
    const uint8_t expected[] = {0x80, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(0, std::memcmp(sampleBuffer, expected, 4));
}

TEST_F(WaveTest, MissingSamplesReadAs0x7F) {
    WaveHeader h{0xC9, 1, 6, 0x06, 0, 0x52};
    // The fourth byte starts a group that is cut short, yet its sample 0x30 still counts.
    ASSERT_TRUE(loadWaveBytes(waveFile(h, {0x10, 0x00, 0x20, 0x30})));
    const uint8_t expected[] = {0x90, 0xA0, 0xB0, 0x7F, 0x7F, 0x7F};
    ASSERT_EQ(sampleCount, 6u);
    EXPECT_EQ(0, std::memcmp(sampleBuffer, expected, 6));
}

TEST_F(WaveTest, OddCountKeepsOnlyItsSamples) {
    // Under the address sanitizer a write of the unpaired sample would fail here.
    WaveHeader h{0xC9, 1, 3, 0x06, 2, 0x52};
    // Attack 3 and loop 2 make five samples, while these nine bytes hold six.
    ASSERT_TRUE(loadWaveBytes(waveFile(h, {1, 0, 2, 3, 0, 4, 5, 0, 6})));
    ASSERT_EQ(sampleCount, 5u);
    const uint8_t expected[] = {0x81, 0x82, 0x83, 0x84, 0x85};
    EXPECT_EQ(0, std::memcmp(sampleBuffer, expected, 5));
    EXPECT_EQ(loopStart, 3u);
}

TEST_F(WaveTest, FormatDecidesLooping) {
    const struct {
        uint8_t format;
        bool looped;
    } cases[] = {{0x49, true}, {0xC9, false}, {0x00, false}, {0x48, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        ASSERT_TRUE(loadWaveBytes(waveFile({c.format, 1, 10, 0x06, 20, 0x52}, {})));
        EXPECT_EQ(looped, c.looped);
        // 30 samples less a loop of 20, whether or not the format loops.
        EXPECT_EQ(loopStart, 10u);
    }
}

TEST_F(WaveTest, Magic) {
    // Byte 6 must be zero; byte 7 may be anything, as the first row's 'x' shows.
    const struct {
        const char bytes[8];
        bool wave;
    } cases[] = {
        {{'L', 'M', '8', '9', '5', '3', 0, 'x'}, true},
        {{'L', 'M', '8', '9', '5', '3', ' ', 0}, false},
        {{'L', 'M', '8', '9', '5', '2', 0, 0}, false},
        {{'l', 'm', '8', '9', '5', '3', 0, 0}, false},
        {{'L', 'M', '8', '9', '5', 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bytes, 6));
        EXPECT_EQ(hasWaveMagic(reinterpret_cast<const uint8_t*>(c.bytes)), c.wave);
    }
    // A file with the space is refused before its header is loaded.
    std::vector<uint8_t> bytes = waveFile({}, {});
    bytes[6] = ' ';
    EXPECT_FALSE(loadWaveBytes(bytes));
}

TEST_F(WaveTest, ReleaseAndReloadHoldOneWave) {
    ASSERT_TRUE(loadWaveBytes(waveFile({0x49, 2, 100, 0x10, 50, 0x00}, {})));
    // A second load replaces the first; the leak checker sees a lost buffer.
    ASSERT_TRUE(loadWaveBytes(waveFile({0xC9, 1, 10, 0x06, 0, 0x52}, {})));
    EXPECT_EQ(sampleCount, 10u);
    EXPECT_FALSE(looped);
    releaseWave();
    EXPECT_EQ(sampleBuffer, nullptr);
    EXPECT_EQ(sampleCount, 0u);
    EXPECT_EQ(playLength, 0u);
    // The rate is 0 here, so the length must come out without dividing by it.
    EXPECT_EQ(values(), "Sample Data\nYamaha TX16W\n0 Hz\n0 ms");
}

}  // namespace
