// An audio file as Import makes it into a wave. The input's first byte
// picks the rate and the dither, and whether the wave is the Typhoon's;
// the rest is the file.
//
// A Typhoon wave: one the Typhoon takes (checkTyphoonWave), stereo only
// from a stereo file at 33 kHz, of the length the conversion gives; it
// writes as a .C01 and reads back as the same wave.
//
// Checks: a converted wave is one the sampler takes (a rate it has, at most
// 262,016 samples, a loop of at least 64 samples within the 17-bit
// lengths, every sample 12 bits), of the length the conversion gives, and
// it writes and reads back as the same wave; converting again gives the
// same samples; a file too long says a length that is too long; what the
// report says of a file cut short or a loop end moved holds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_check.h"
#include "wave/convert.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace {

ConvertResult convert(const uint8_t* data, std::size_t size, const ConvertOptions& options, Tx16wWave& wave,
                      uint32_t& length, ConvertReport* report = nullptr) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    REQUIRE(file);
    ConvertResult result = convertAudio(file, options, wave, length, report);
    std::fclose(file);
    return result;
}

void typhoonConversion(const uint8_t* data, std::size_t size, const ConvertOptions& options) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    REQUIRE(file);
    TyphoonWave wave;
    uint32_t length = 0;
    ConvertReport report;
    const ConvertResult result = convertAudioToTyphoon(file, options, wave, length, &report);
    std::fclose(file);
    if (result == CONVERT_TOO_LONG) REQUIRE(length > TYPHOON_MAX_FRAMES);
    if (result != CONVERT_DONE) return;
    REQUIRE(wave.frames() == length);
    REQUIRE(wave.rate == options.typhoonRate);
    REQUIRE(wave.channels == 1 || options.typhoonRate == TYPHOON_STEREO_RATE);
    REQUIRE(!report.loopStartMoved || (wave.looped && wave.loopStart == 1));
    REQUIRE(checkTyphoonWave(wave, TYPHOON_COMPRESSED) == TYPHOON_ENCODED);
    std::vector<uint8_t> bytes;
    REQUIRE(encodeTyphoonWave(wave, TYPHOON_COMPRESSED, bytes) == TYPHOON_ENCODED);
    TyphoonWave back;
    REQUIRE(readTyphoonWave(bytes.data(), bytes.size(), back) == TYPHOON_READ);
    REQUIRE(back.samples == wave.samples && back.channels == wave.channels);
    REQUIRE(back.looped == wave.looped && back.loopStart == wave.loopStart && back.loopEnd == wave.loopEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    if (data[0] & 8) {
        ConvertOptions options;
        options.typhoon = true;
        options.typhoonRate = TYPHOON_RATES[(data[0] >> 4) & 3];
        options.dither = (data[0] & 4) != 0;
        typhoonConversion(data + 1, size - 1, options);
        return 0;
    }
    ConvertOptions options;
    options.rateCode = uint8_t(1 + data[0] % 3);
    options.dither = (data[0] & 4) != 0;
    Tx16wWave wave;
    uint32_t length = 0;
    ConvertReport report;
    const ConvertResult result = convert(data + 1, size - 1, options, wave, length, &report);
    if (result == CONVERT_TOO_LONG) REQUIRE(length > WAVE_MAX_SAMPLES);
    if (result != CONVERT_DONE) return 0;
    // A file cut short is said to be, with what it holds of what it claims.
    REQUIRE(report.framesTaken >= 1 && report.framesTaken <= report.framesClaimed);
    REQUIRE(report.cutShort == (report.framesTaken < report.framesClaimed));
    REQUIRE(!report.loopEndMoved || (wave.looped && report.loopEndGiven > report.framesTaken));

    REQUIRE(wave.rateCode == options.rateCode);
    REQUIRE(wave.samples.size() == length && length >= 1 && length <= WAVE_MAX_SAMPLES);
    for (int16_t sample : wave.samples) REQUIRE(sample >= WAVE_SAMPLE_MIN && sample <= WAVE_SAMPLE_MAX);
    if (wave.looped) {
        REQUIRE(wave.attackLength <= length && length - wave.attackLength >= WAVE_MIN_LOOP);
        REQUIRE(wave.attackLength <= WAVE_MAX_LENGTH && length - wave.attackLength <= WAVE_MAX_LENGTH);
    }

    std::vector<uint8_t> file;
    REQUIRE(encodeTx16w(wave, file) == WAVE_ENCODED);
    Tx16wWave back;
    REQUIRE(decodeTx16w(file.data(), file.size(), back));
    REQUIRE(back.rateCode == wave.rateCode && back.looped == wave.looped);
    REQUIRE(back.samples.size() >= wave.samples.size());
    REQUIRE(std::equal(wave.samples.begin(), wave.samples.end(), back.samples.begin()));
    if (wave.looped) REQUIRE(back.attackLength == wave.attackLength);

    Tx16wWave again;
    uint32_t againLength = 0;
    REQUIRE(convert(data + 1, size - 1, options, again, againLength) == CONVERT_DONE);
    REQUIRE(againLength == length && again.samples == wave.samples && again.attackLength == wave.attackLength);
    return 0;
}
