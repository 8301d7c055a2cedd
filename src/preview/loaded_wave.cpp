/*
 * Keeps one wave at a time as unsigned 8-bit samples in global variables, which the information
 * texts here read as well. A wave comes either from packed 12-bit file data or from samples
 * decoded already; both ways free the old wave first and fill the globals only once memory for the
 * new one is held. LoadedWaveSwap copies the globals, puts a buffer of its own in their place and
 * writes the copies back when it is destroyed. While one lives, nothing else may load or release a
 * wave, or a buffer would be freed twice or restored after being freed.
 */
#include "preview/loaded_wave.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/setup.h"
#include "wave/typhoon_wave.h"

uint32_t sampleRate = 0;
uint32_t sampleCount = 0;
uint32_t playLength = 0;
uint32_t loopSamples = 0;
bool looped = false;
uint8_t* sampleBuffer = nullptr;
uint32_t loopStart = 0;

namespace {

const char WAVE_INFO_LABELS[] =
    "       File Type :\n          Format :\n     Sample Rate :\n          Length :";
const char TYPHOON_INFO_LABELS[] =
    "       File Type :\n          Format :\n     Sample Rate :\n          Length :\n"
    "        Channels :\n        Root Key :\n            Loop :";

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
    // The old wave is gone by now, so a failure leaves the cleared state of releaseWave and not
    // the earlier wave.
    if (!buffer) return false;

    // Two samples in three bytes: the high bytes of both, the low bits between
    // them (dropped). The second sample of the last group is not kept when the
    // count is odd.
    for (uint32_t i = 0; i < count; i += 2) {
        // Turns a signed byte into an unsigned one: 0x80 becomes 0x00, 0x00 becomes 0x80 (silence)
        // and 0x7F becomes 0xFF.
        buffer[i] = unsignedSample(std::fgetc(file));
        std::fgetc(file);
        uint8_t second = unsignedSample(std::fgetc(file));
        // With a count of 5 the last group starts at i = 4, and its second sample would land at
        // index 5, past the end of the buffer.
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

bool loadDecodedWave(const Tx16wWave& wave, uint32_t rate) {
    releaseWave();
    const uint32_t count = uint32_t(wave.samples.size());
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(count ? count : 1));
    if (!buffer) return false;
    // The byte a file holds first for each sample: its upper eight bits.
    for (uint32_t i = 0; i < count; ++i) buffer[i] = unsignedSample(int(wave.samples[i]) >> 4);
    // Held to the count so that the subtraction below cannot wrap under zero. With 5000 samples
    // and an attack of 1000, the loop starts at 1000 and has 4000 samples.
    const uint32_t attack = wave.looped ? std::min(wave.attackLength, count) : 0;
    sampleRate = rate;
    sampleCount = count;
    loopSamples = wave.looped ? count - attack : 0;
    looped = wave.looped;
    sampleBuffer = buffer;
    loopStart = attack;
    playLength = count >= 4 ? count - 4 : 0;
    return true;
}

// Can be called with nothing loaded or twice in a row, since freeing a null pointer does nothing
// and the pointer is cleared at once.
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

// Saves the pointer and not the samples: the earlier buffer stays allocated, with samples_ its
// only holder once load has run.
LoadedWaveSwap::LoadedWaveSwap()
    : rate_(sampleRate),
      count_(sampleCount),
      playLength_(playLength),
      loopSamples_(loopSamples),
      loopStart_(loopStart),
      looped_(looped),
      samples_(sampleBuffer) {}

LoadedWaveSwap::~LoadedWaveSwap() {
    // Frees only the buffer made by load, which is null if load never ran; the saved one must
    // survive to be put back.
    std::free(buffer_);
    sampleRate = rate_;
    sampleCount = count_;
    playLength = playLength_;
    loopSamples = loopSamples_;
    loopStart = loopStart_;
    looped = looped_;
    sampleBuffer = samples_;
}

bool LoadedWaveSwap::load(const Tx16wWave& wave, uint32_t rate) {
    const uint32_t count = uint32_t(wave.samples.size());
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(count ? count : 1));
    // load may be called again and again on one object. The earlier buffer of this object goes,
    // and sampleBuffer is switched right after, to null if the allocation failed, so it does not
    // keep pointing at freed memory.
    std::free(buffer_);
    buffer_ = buffer;
    sampleBuffer = buffer;
    if (!buffer) {
        sampleCount = playLength = loopSamples = loopStart = 0;
        looped = false;
        return false;
    }
    // The shift keeps the sign: -2048 becomes 0x00, 0 becomes 0x80 and 2047 becomes 0xFF.
    for (uint32_t i = 0; i < count; ++i) buffer[i] = unsignedSample(wave.samples[i] >> 4);
    sampleRate = decltype(sampleRate)(rate);
    sampleCount = count;
    // An attack that reaches the end leaves no samples to repeat, so such a wave is loaded as one
    // that plays once.
    looped = wave.looped && wave.attackLength < count;
    loopStart = looped ? wave.attackLength : 0;
    loopSamples = looped ? count - wave.attackLength : 0;
    playLength = count >= 4 ? count - 4 : 0;
    return true;
}

void waveInfoText(const char*& labels, char* values) {
    labels = WAVE_INFO_LABELS;
    // A rate of 0, as after releaseWave, shows 0 ms instead of dividing by zero.
    unsigned long lengthMs = sampleRate ? uint32_t(playLength * 1000u / sampleRate) : 0;
    std::snprintf(values, WAVE_INFO_SIZE, "Sample Data\nYamaha TX16W\n%u Hz\n%lu ms",
                  unsigned(sampleRate), lengthMs);
}

// The seven value lines must stay in the order of the seven label lines, since the two texts are
// matched only by line. Rate and length come from the loaded globals, the rest from wave, so the
// same wave has to be loaded first.
void typhoonInfoText(const TyphoonWave& wave, const char*& labels, char* values) {
    labels = TYPHOON_INFO_LABELS;
    // In 64 bits: a wave at a rate far below the stock ones plays long.
    const unsigned long long lengthMs = sampleRate ? uint64_t(playLength) * 1000u / sampleRate : 0;
    char bits[16] = "";
    if (wave.bits != TYPHOON_BITS) std::snprintf(bits, sizeof bits, ", %u bits", unsigned(wave.bits));
    char channels[16];
    if (wave.channels <= 2) std::snprintf(channels, sizeof channels, wave.channels == 2 ? "Stereo" : "Mono");
    else std::snprintf(channels, sizeof channels, "%u channels", unsigned(wave.channels));
    char loop[32];
    if (wave.looped)
        std::snprintf(loop, sizeof loop, "%lu to %lu", static_cast<unsigned long>(wave.loopStart),
                      static_cast<unsigned long>(wave.loopEnd));
    else
        std::snprintf(loop, sizeof loop, "none, plays once");
    const std::string key = midiNoteName(wave.instrument.baseNote);
    std::snprintf(values, WAVE_INFO_SIZE, "Sample Data\nTyphoon (%s)%s\n%lu Hz\n%llu ms%s\n%s\n%s (MIDI %u)\n%s",
                  wave.format == TYPHOON_COMPRESSED ? "DWVW" : "AIFF", bits, static_cast<unsigned long>(sampleRate),
                  lengthMs, wave.cutShort ? ", cut short" : "", channels, key.c_str(),
                  unsigned(wave.instrument.baseNote), loop);
}
