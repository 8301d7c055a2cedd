// A Typhoon wave (AIFF-C with DWVW, or AIFF), as the wave reader reads it,
// or samples written as one. The first byte chooses: bit 0 clear, the rest
// is a file; set, the rest are samples (bit 1 stereo, bit 2 looped, bits
// 3-4 the rate).
//
// Checks, for a file: one that reads holds whole frames of 1 to 8
// channels, a loop within them, samples of its bits; it reads the same
// twice; played, it is mono 12-bit up to its loop's end; where the Typhoon
// takes it (cut at its loop, reduced to 12 bits), it writes as .C01 and .A01
// and reads back the same. For samples: they write as both and read back
// the same, through libsndfile's DWVW decoder.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "wave/typhoon_wave.h"

namespace {

void checkWritesBack(const TyphoonWave& wave) {
    for (TyphoonFormat format : {TYPHOON_COMPRESSED, TYPHOON_PLAIN}) {
        std::vector<uint8_t> file;
        const TyphoonEncodeResult result = encodeTyphoonWave(wave, format, file);
        REQUIRE(result == checkTyphoonWave(wave, format));
        if (result != TYPHOON_ENCODED) {
            REQUIRE(file.empty());
            continue;
        }
        TyphoonWave back;
        REQUIRE(readTyphoonWave(file.data(), file.size(), back) == TYPHOON_READ);
        REQUIRE(back.format == format && back.channels == wave.channels && !back.cutShort);
        REQUIRE(back.rate == typhoonRate(wave.rate));
        REQUIRE(back.samples == wave.samples);
        REQUIRE(back.looped == wave.looped);
        if (wave.looped) REQUIRE(back.loopStart == wave.loopStart && back.loopEnd == wave.loopEnd);
        REQUIRE(back.instrument.baseNote == wave.instrument.baseNote);
        REQUIRE(back.hasInfo && back.info.id == (wave.hasInfo ? wave.info.id : typhoonWaveId(wave)));
        REQUIRE(std::memcmp(back.info.stamp, wave.hasInfo ? wave.info.stamp : TyphoonInfo{}.stamp,
                            TYPHOON_STAMP_SIZE) == 0);
    }
}

void checkFile(const uint8_t* data, std::size_t size) {
    TyphoonWave wave;
    const TyphoonReadResult result = readTyphoonWave(data, size, wave);
    if (result != TYPHOON_READ) {
        REQUIRE(wave.samples.empty());
        return;
    }
    REQUIRE(wave.channels >= 1 && wave.channels <= TYPHOON_READ_MAX_CHANNELS);
    REQUIRE(wave.samples.size() % wave.channels == 0);
    REQUIRE(wave.bits >= 1 && wave.bits <= 16);
    REQUIRE(wave.rate >= 1);
    if (wave.looped) REQUIRE(wave.loopStart < wave.loopEnd && wave.loopEnd <= wave.frames());
    const int16_t lowBits = int16_t((1 << (16 - wave.bits)) - 1);
    for (int16_t sample : wave.samples) REQUIRE((sample & lowBits) == 0);

    TyphoonWave again;
    REQUIRE(readTyphoonWave(data, size, again) == TYPHOON_READ);
    REQUIRE(again.samples == wave.samples && again.looped == wave.looped && again.loopStart == wave.loopStart &&
            again.loopEnd == wave.loopEnd);

    Tx16wWave mono;
    uint32_t rate = 0;
    playedWave(wave, mono, rate);
    REQUIRE(mono.samples.size() == (wave.looped ? wave.loopEnd : wave.frames()));
    for (int16_t sample : mono.samples) REQUIRE(sample >= WAVE_SAMPLE_MIN && sample <= WAVE_SAMPLE_MAX);
    REQUIRE(mono.looped == wave.looped);
    if (mono.looped) REQUIRE(mono.attackLength == wave.loopStart);

    // As the Typhoon would take it (at one of its rates, so that more
    // waves get that far).
    if (typhoonRate(wave.rate) == 0) wave.rate = TYPHOON_STEREO_RATE;
    endAtLoop(wave);
    reduceTyphoonTo12Bits(wave, true);
    REQUIRE(wave.bits <= TYPHOON_BITS);
    checkWritesBack(wave);
}

void checkSamples(uint8_t options, const uint8_t* data, std::size_t size) {
    TyphoonWave wave;
    wave.channels = options & 2 ? 2 : 1;
    wave.rate = wave.channels == 2 ? 33333 : TYPHOON_RATES[(options >> 3) & 3];
    const std::size_t count = size / 2 / wave.channels * wave.channels;
    for (std::size_t i = 0; i < count; ++i) wave.samples.push_back(int16_t((data[2 * i] << 8 | data[2 * i + 1]) & 0xFFF0));
    const uint32_t frames = wave.frames();
    if (options & 4 && frames >= 2) {
        wave.looped = true;
        wave.loopStart = 1 + (options >> 5) * (frames - 1) / 8;
        wave.loopEnd = frames;
    }
    wave.instrument.baseNote = uint8_t(options & 0x7F);
    checkWritesBack(wave);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        checkSamples(data[0], data + 1, size - 1);
    } else {
        checkFile(data + 1, size - 1);
    }
    return 0;
}
