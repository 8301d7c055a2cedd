// A TX16W wave file as the preview loads it, and the pitch player stepping
// over what was loaded at its slowest, recorded and fastest pitch.
//
// Checks: the loaded 8-bit samples are the high bits of the 12-bit samples
// the wave reader decodes; a note's first pass plays only samples before
// the last four, a loop pass only samples of the loop, every tick sends the
// sample it stands on, and a note without a loop falls silent when its pass
// ends. A wave the reader decodes writes back to the same samples.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "preview/pitch_player.h"
#include "preview/loaded_wave.h"
#include "wave/tx16w.h"

namespace {

// What the preview does with a file: the magic, the header (zeros where the
// file is cut short), then the samples.
bool load(const uint8_t* data, std::size_t size) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return false;
    uint8_t magic[WAVE_MAGIC_SIZE] = {};
    uint8_t header[WAVE_HEADER_SIZE] = {};
    bool loaded = false;
    if (std::fread(magic, 1, sizeof magic, file) == sizeof magic && hasWaveMagic(magic)) {
        if (std::fread(header, 1, sizeof header, file) < sizeof header) std::clearerr(file);
        loaded = loadWave(file, header);
        REQUIRE(loaded);
    }
    std::fclose(file);
    return loaded;
}

void play(int column) {
    const uint16_t step = pitchStep(column);
    startNote(step);
    if (playStep.load() == 0) {
        // Silent only when no tick at that step fits in the first pass.
        REQUIRE(step == 0 || uint64_t(playLength) * 256 / step == 0);
        return;
    }
    const bool loops = playLoopStart.load() != PLAY_NO_LOOP;
    REQUIRE(!loops || looped);
    const uint64_t firstPass = uint64_t(playLength) * 256 / step;
    const uint64_t loopPass = uint64_t(loopSamples) * 256 / step;
    // Bounded, so that a long wave at a low pitch keeps the run quick.
    const uint64_t ticks = std::min<uint64_t>(firstPass + 2 * loopPass + 2, 1 << 12);
    uint32_t last = 0;
    for (uint64_t tick = 0; tick < ticks && playStep.load() != 0; ++tick) {
        const uint32_t position = playPosition.load();
        REQUIRE(position < sampleCount);
        // A pass begins at its start and moves forward only.
        const bool inLoop = loops && tick >= firstPass;
        const bool passStarts = tick == 0 || (inLoop && (tick - firstPass) % loopPass == 0);
        if (inLoop) {
            REQUIRE(position >= loopStart && position < loopStart + loopSamples);
        } else {
            REQUIRE(position < playLength);
        }
        if (passStarts) {
            REQUIRE(position == (inLoop ? loopStart : 0));
        } else {
            REQUIRE(position >= last);
        }
        last = position;
        pitchTick();
        REQUIRE(dacValue() == sampleBuffer[position]);
        if (!loops && tick + 1 == firstPass) REQUIRE(playStep.load() == 0);
    }
    if (loops) REQUIRE(playStep.load() != 0);
    stopNote();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        pitchTimerRate = 22096;  // the rate the player's stream really runs at
        dspWrite(DSP_SPEAKER_ON);
        return true;
    }();
    (void)ready;
    if (!load(data, size)) return 0;

    Tx16wWave wave;
    REQUIRE(decodeTx16w(data, size, wave));
    REQUIRE(wave.samples.size() == sampleCount);
    REQUIRE(loopStart + loopSamples == sampleCount);
    REQUIRE(sampleRate == 33333 || sampleRate == 50000 || sampleRate == 16666);
    const std::size_t available = size > WAVE_FILE_HEADER ? size - WAVE_FILE_HEADER : 0;
    for (uint32_t i = 0; i < sampleCount; ++i) {
        const int16_t sample = wave.samples[i];
        REQUIRE(sample >= WAVE_SAMPLE_MIN && sample <= WAVE_SAMPLE_MAX);
        if (std::size_t(i) / 2 * 3 + 3 <= available) REQUIRE(sampleBuffer[i] == uint8_t((sample >> 4) + 0x80));
    }
    const char* labels = nullptr;
    char values[WAVE_INFO_SIZE];
    waveInfoText(labels, values);
    REQUIRE(std::memchr(values, 0, sizeof values) != nullptr);

    for (int column : {0, 24, PITCH_COLUMNS - 1}) play(column);

    // Written back, the wave reads as the same samples (a short one that
    // plays once is padded with silence).
    std::vector<uint8_t> file;
    if (encodeTx16w(wave, file) == WAVE_ENCODED) {
        Tx16wWave again;
        REQUIRE(decodeTx16w(file.data(), file.size(), again));
        REQUIRE(again.rateCode == wave.rateCode && again.looped == wave.looped);
        REQUIRE(again.samples.size() >= wave.samples.size());
        REQUIRE(std::equal(wave.samples.begin(), wave.samples.end(), again.samples.begin()));
        for (std::size_t i = wave.samples.size(); i < again.samples.size(); ++i) REQUIRE(again.samples[i] == 0);
        if (wave.looped) REQUIRE(again.attackLength == wave.attackLength);
    }
    releaseWave();
    return 0;
}
