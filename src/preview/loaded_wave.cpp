#include "preview/loaded_wave.h"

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

const char WAVE_INFO_LABELS[] =
    "       File Type :\n          Format :\n     Sample Rate :\n          Length :";

// Stored byte as an unsigned sample; end of file reads as -1, giving 0x7F.
uint8_t unsignedSample(int byte) { return uint8_t(byte + 0x80); }

}  // namespace

bool loadWave(std::FILE* file, const uint8_t* header) {
    releaseWave();

    uint32_t attackLength = waveAttackLength(header);
    uint32_t loopLength = waveLoopLength(header);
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
