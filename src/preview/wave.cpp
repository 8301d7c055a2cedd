#include "preview/wave.h"

#include <cstdlib>
#include <cstring>

uint16_t sampleRate = 0;
uint32_t sampleCount = 0;
uint32_t playLength = 0;
uint32_t loopSamples = 0;
bool looped = false;
uint8_t* sampleBuffer = nullptr;
uint32_t loopStart = 0;

namespace {

const uint16_t RATE_TABLE[3] = {33333, 50000, 16666};

const char WAVE_INFO_LABELS[] =
    "       File Type :\n          Format :\n     Sample Rate :\n          Length :";

// Bytes 26 and 29 carry bit 16 of the attack and loop lengths in bit 0; the
// other bits mark the rate as well, which is what we go by when the rate
// code itself is not one we know.
struct RateMarker {
    uint8_t attackHigh;
    uint8_t loopHigh;
    uint16_t rate;
};
const RateMarker RATE_MARKERS[3] = {
    {0x06, 0x52, 33333},
    {0x10, 0x00, 50000},
    {0xF6, 0x52, 16666},
};

// Stored byte as an unsigned sample; end of file reads as -1, giving 0x7F.
uint8_t unsignedSample(int byte) { return uint8_t(byte + 0x80); }

}  // namespace

bool hasWaveMagic(const uint8_t* bytes) {
    return std::memcmp(bytes, "LM8953", 6) == 0 && bytes[6] == 0;
}

uint16_t waveRate(const uint8_t* header) {
    uint8_t code = header[WAVE_RATE_CODE];
    if (code >= 1 && code <= 3) return RATE_TABLE[code - 1];
    uint8_t attackHigh = header[WAVE_ATTACK_HIGH] & 0xFE;
    uint8_t loopHigh = header[WAVE_LOOP_HIGH] & 0xFE;
    for (const RateMarker& marker : RATE_MARKERS) {
        if (marker.attackHigh == attackHigh && marker.loopHigh == loopHigh) return marker.rate;
    }
    return RATE_TABLE[0];
}

bool loadWave(std::FILE* file, const uint8_t* header) {
    releaseWave();

    uint32_t attackLength = uint32_t(header[WAVE_ATTACK_LENGTH]) |
                            uint32_t(header[WAVE_ATTACK_LENGTH + 1]) << 8 |
                            uint32_t(header[WAVE_ATTACK_HIGH] & 1) << 16;
    uint32_t loopLength = uint32_t(header[WAVE_LOOP_LENGTH]) |
                          uint32_t(header[WAVE_LOOP_LENGTH + 1]) << 8 |
                          uint32_t(header[WAVE_LOOP_HIGH] & 1) << 16;
    uint32_t count = attackLength + loopLength;

    // At least one byte, so that an empty wave is not taken for a failed
    // allocation.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(count ? count : 1));
    if (!buffer) return false;

    // Two samples in three bytes: the high bytes of both, the low bits between
    // them (dropped). The second sample of the last group is not kept when the
    // count is odd.
    for (uint32_t i = 0; i < count; i += 2) {
        buffer[i] = unsignedSample(std::fgetc(file));
        std::fgetc(file);
        uint8_t second = unsignedSample(std::fgetc(file));
        if (i + 1 < count) buffer[i + 1] = second;
    }

    sampleRate = waveRate(header);
    sampleCount = count;
    loopSamples = loopLength;
    looped = header[WAVE_FORMAT] == WAVE_FORMAT_LOOPED;
    sampleBuffer = buffer;
    loopStart = attackLength;
    // The last four samples are never played; fewer than four leave nothing.
    playLength = count >= 4 ? count - 4 : 0;
    return true;
}

void releaseWave() {
    std::free(sampleBuffer);
    sampleBuffer = nullptr;
    sampleRate = 0;
    sampleCount = 0;
    playLength = 0;
    loopSamples = 0;
    looped = false;
    loopStart = 0;
}

void waveInfoText(const char*& labels, char* values) {
    labels = WAVE_INFO_LABELS;
    unsigned long lengthMs = sampleRate ? uint32_t(playLength * 1000u / sampleRate) : 0;
    std::snprintf(values, WAVE_INFO_SIZE, "Sample Data\nYamaha TX16W\n%u Hz\n%lu ms",
                  unsigned(sampleRate), lengthMs);
}
