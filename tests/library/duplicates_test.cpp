// Waves of the same sound: which bytes of a wave file make its sound and
// which do not, and the sets in catalogue order.

#include "library/duplicates.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library/library.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace {

// A looped wave of 301 samples (an odd count: the last three bytes hold a
// sample of padding), attack 101.
std::vector<uint8_t> sampleWave(bool looped = true, uint32_t count = 301, uint32_t attack = 101) {
    Tx16wWave wave;
    wave.looped = looped;
    wave.attackLength = attack;
    for (uint32_t i = 0; i < count; ++i) wave.samples.push_back(int16_t((i * 37) % 4001 - 2000));
    std::vector<uint8_t> file;
    EXPECT_EQ(encodeTx16w(wave, file), WAVE_ENCODED);
    return file;
}

WaveSound soundOfBytes(const std::vector<uint8_t>& bytes) {
    WaveSound sound;
    EXPECT_TRUE(soundOf(bytes.data(), bytes.size(), sound));
    return sound;
}

TEST(WaveSoundTest, OnlyTheSamplesTheRateAndTheLoopMakeTheSound) {
    using Change = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Change change;
        bool same;
    };
    // Where the last sample's spare half lives: 301 samples take 151 triples.
    const std::size_t lastTriple = WAVE_FILE_HEADER + 150 * 3;
    const Case cases[] = {
        {"version bytes 7 to 15", [](auto& b) { for (int i = 7; i <= 15; ++i) b[std::size_t(i)] = uint8_t(i * 11); }, true},
        {"envelope bytes 16 to 21", [](auto& b) { for (int i = 16; i <= 21; ++i) b[std::size_t(i)] ^= 0x5A; }, true},
        {"padding after the samples", [](auto& b) { b.back() = 0x77; b.push_back(0x12); }, true},
        {"the spare half of the last triple", [&](auto& b) { b[lastTriple + 2] ^= 0xFF; b[lastTriple + 1] ^= 0x0F; }, true},
        {"a file cut in its padding", [&](auto& b) { b.resize(lastTriple + 3); }, true},
        {"one sample's low bits", [](auto& b) { b[WAVE_FILE_HEADER + 31] ^= 0x10; }, false},
        {"the last sample", [&](auto& b) { b[lastTriple] ^= 0x01; }, false},
        {"the loop's start", [](auto& b) { b[24] = uint8_t(b[24] + 1); b[27] = uint8_t(b[27] - 1); }, false},
        {"looped to once", [](auto& b) { b[22] = WAVE_FORMAT_ONCE; }, false},
        {"the rate code", [](auto& b) { b[23] = WAVE_RATE_50K; }, false},
        {"the magic", [](auto& b) { b[0] = 'X'; }, false},
    };
    const std::vector<uint8_t> original = sampleWave();
    const WaveSound base = soundOfBytes(original);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> changed = original;
        c.change(changed);
        WaveSound sound;
        const bool wave = soundOf(changed.data(), changed.size(), sound);
        EXPECT_EQ(wave && sound == base, c.same);
    }
}

TEST(WaveSoundTest, AWaveThatPlaysOnceIsItsSamplesHoweverItsLengthsSplitThem) {
    EXPECT_EQ(soundOfBytes(sampleWave(false, 300, 236)), soundOfBytes(sampleWave(false, 300, 100)));
    EXPECT_FALSE(soundOfBytes(sampleWave(false, 300, 236)) == soundOfBytes(sampleWave(true, 300, 236)));
    EXPECT_FALSE(soundOfBytes(sampleWave(true, 300, 100)) == soundOfBytes(sampleWave(true, 300, 200)));
    // A wave of the same samples but one longer is another sound, even when
    // the added sample is silence.
    Tx16wWave a, b;
    a.samples.assign(200, 0);
    b.samples.assign(201, 0);
    std::vector<uint8_t> fa, fb;
    encodeTx16w(a, fa);
    encodeTx16w(b, fb);
    EXPECT_FALSE(soundOfBytes(fa) == soundOfBytes(fb));
}

std::vector<uint8_t> typhoonBytes(const TyphoonWave& wave, TyphoonFormat format = TYPHOON_COMPRESSED) {
    std::vector<uint8_t> file;
    EXPECT_EQ(encodeTyphoonWave(wave, format, file), TYPHOON_ENCODED);
    return file;
}

// A stereo Typhoon wave of 300 frames looped from frame 100: the left
// channel the stock wave's samples, the right another walk.
TyphoonWave stereoWave() {
    TyphoonWave wave;
    wave.channels = 2;
    for (int i = 0; i < 300; ++i) {
        wave.samples.push_back(int16_t(((i * 37) % 4001 - 2000) * 16));
        wave.samples.push_back(int16_t(((i * 53) % 3001 - 1500) * 16));
    }
    wave.looped = true;
    wave.loopStart = 100;
    wave.loopEnd = 300;
    return wave;
}

// A Typhoon wave sounds as it plays: one made from a stock wave, in either
// kind of file, sounds as that wave; its own block, its root key and what
// follows its loop make no sound; its rate, its loop and every channel do.
TEST(WaveSoundTest, ATyphoonWaveSoundsAsItPlaysEveryChannelCounted) {
    const std::vector<uint8_t> stock = sampleWave();
    Tx16wWave decoded;
    ASSERT_TRUE(decodeTx16w(stock.data(), stock.size(), decoded));
    TyphoonWave mono;
    typhoonFromTx16w(decoded, mono);
    const WaveSound stockSound = soundOfBytes(stock);
    EXPECT_EQ(soundOfBytes(typhoonBytes(mono)), stockSound);
    EXPECT_EQ(soundOfBytes(typhoonBytes(mono, TYPHOON_PLAIN)), stockSound);
    TyphoonWave other = mono;
    other.hasInfo = true;
    other.info.id = 0x12345678;
    other.instrument.baseNote = 48;
    EXPECT_EQ(soundOfBytes(typhoonBytes(other)), stockSound) << "its id and root key";
    other = mono;
    other.rate = 25000;
    EXPECT_FALSE(soundOfBytes(typhoonBytes(other)) == stockSound) << "25 kHz";
    other = mono;
    other.loopStart = 150;
    EXPECT_FALSE(soundOfBytes(typhoonBytes(other)) == stockSound) << "another loop";

    // Frames after the loop's end never play (an AIFF of another writer):
    // the loop's end marker moved back from 351 to 301.
    TyphoonWave longer = mono;
    longer.samples.insert(longer.samples.end(), 50, int16_t(16 * 999));
    longer.loopEnd = longer.frames();
    std::vector<uint8_t> bytes = typhoonBytes(longer, TYPHOON_PLAIN);
    const std::size_t mark = std::string(bytes.begin(), bytes.end()).find("MARK");
    ASSERT_NE(mark, std::string::npos);
    // Count, then marker 1 (id, position, empty name and its pad), then 2.
    ASSERT_EQ(bytes[mark + 8 + 2 + 8 + 1], 2);
    bytes[mark + 8 + 2 + 8 + 4] = 301 >> 8;
    bytes[mark + 8 + 2 + 8 + 5] = 301 & 0xFF;
    EXPECT_EQ(soundOfBytes(bytes), stockSound);

    const TyphoonWave stereo = stereoWave();
    const WaveSound stereoSound = soundOfBytes(typhoonBytes(stereo));
    EXPECT_EQ(stereoSound.channels, 2);
    EXPECT_EQ(soundOfBytes(typhoonBytes(stereo, TYPHOON_PLAIN)), stereoSound);
    // The channels swapped: the same mix, another sound.
    TyphoonWave swapped = stereo;
    for (std::size_t i = 0; i + 1 < swapped.samples.size(); i += 2) std::swap(swapped.samples[i], swapped.samples[i + 1]);
    EXPECT_FALSE(soundOfBytes(typhoonBytes(swapped)) == stereoSound);
    // Its mix as a mono wave: another sound too.
    Tx16wWave mix;
    uint32_t rate = 0;
    playedWave(stereo, mix, rate);
    TyphoonWave mixed;
    typhoonFromTx16w(mix, mixed);
    EXPECT_FALSE(soundOfBytes(typhoonBytes(mixed)) == stereoSound);

    // A damaged one is no wave.
    std::vector<uint8_t> damaged = typhoonBytes(stereo);
    damaged.resize(20);
    WaveSound none;
    EXPECT_FALSE(soundOf(damaged.data(), damaged.size(), none));
}

TEST(DuplicateFinderTest, SetsInCatalogueOrderWithTheFirstCataloguedFirst) {
    std::vector<std::unique_ptr<FileNode>> files;
    DuplicateFinder finder;
    // Sounds in catalogue order: B A C A B D A; each file named after its
    // place.
    const char order[] = "BACABDA";
    for (int i = 0; order[i]; ++i) {
        files.push_back(std::make_unique<FileNode>(std::to_string(i).c_str(), 1));
        WaveSound sound;
        sound.rate = 33333;
        sound.digest[0] = uint64_t(order[i]);
        finder.add(sound, DuplicateMember{nullptr, files.back().get(), 2, int16_t(i + 1)});
    }
    std::vector<std::string> sets;
    for (const auto& set : finder.sets()) {
        std::string names;
        for (const DuplicateMember& m : set) names += m.file->name;
        sets.push_back(names);
    }
    // C and D stand alone; B's set starts before A's.
    EXPECT_EQ(sets, (std::vector<std::string>{"04", "136"}));
    EXPECT_EQ(finder.waveCount(), 7u);
}

}  // namespace
