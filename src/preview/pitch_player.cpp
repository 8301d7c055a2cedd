#include "preview/pitch_player.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "host/host.h"
#include "preview/loaded_wave.h"

uint16_t pitchTimerRate = 22050;
const uint16_t semitoneTable[12] = {256, 271, 287, 304, 323, 342, 362, 384, 406, 431, 456, 483};

std::atomic<uint16_t> playStep{0};
std::atomic<uint32_t> playPosition{0};
std::atomic<uint8_t> playFraction{0};
std::atomic<uint32_t> playRemaining{0};
std::atomic<uint32_t> playLoopStart{PLAY_NO_LOOP};
std::atomic<uint32_t> playLoopCount{0};

uint16_t timerDivisor = 0;
uint16_t chainEvery = 0;
std::atomic<uint16_t> chainCountdown{1};

namespace {

// The DSP as far as the player drives it: speaker on, and direct output,
// whose data byte becomes the DAC value and stays there until the next one.
std::atomic<uint8_t> dac{0x80};
std::atomic<bool> speakerOn{false};
std::atomic<bool> awaitingData{false};

// Set while a tick runs, so that the program can wait for a tick that began
// before it silenced the player before it touches the position fields.
std::atomic<bool> tickRunning{false};

uint8_t audioCallback(void*) {
    pitchTick();
    return dacValue();
}

void waitForTick() {
    while (tickRunning.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

}  // namespace

void dspWrite(uint8_t byte) {
    // The real port is polled until it is not busy; nothing here is ever busy.
    if (awaitingData.load(std::memory_order_relaxed)) {
        awaitingData.store(false, std::memory_order_relaxed);
        dac.store(byte, std::memory_order_relaxed);
    } else if (byte == DSP_DIRECT_OUTPUT) {
        awaitingData.store(true, std::memory_order_relaxed);
    } else if (byte == DSP_SPEAKER_ON) {
        speakerOn.store(true, std::memory_order_relaxed);
    }
}

uint8_t dacValue() {
    return speakerOn.load(std::memory_order_relaxed) ? dac.load(std::memory_order_relaxed) : 0x80;
}

bool startPitchTimer() {
    playStep.store(0, std::memory_order_release);
    waitForTick();
    timerDivisor = uint16_t((PIT_CLOCK + pitchTimerRate / 2) / pitchTimerRate);
    // The rate obtained, to the nearest hertz (1193182 / 54 = 22095.96).
    pitchTimerRate = uint16_t((PIT_CLOCK + timerDivisor / 2) / timerDivisor);
    chainEvery = uint16_t(65535 / timerDivisor);
    chainCountdown.store(1, std::memory_order_relaxed);
    // The speaker goes on before the stream runs, so that the program and
    // the tick never write to the DSP at the same time.
    dspWrite(DSP_SPEAKER_ON);
    // The stream at pitchTimerRate replaces the timer at timerDivisor and the
    // interrupt vector; when no device opens, nothing ever ticks and notes are
    // silent.
    return platform::host().startAudio(pitchTimerRate, audioCallback, nullptr);
}

void stopPitchTimer() {
    // Stopping the stream waits for its callback, so no tick runs after this.
    platform::host().stopAudio();
    playStep.store(0, std::memory_order_release);
}

void startNote(uint16_t step) {
    // Called while silent; should a note still sound, it is stopped first, so
    // that no tick ever mixes the old note's step with the new note's counts.
    stopNote();
    if (step == 0 || !sampleBuffer) return;
    // In 64 bits: a long wave read from another sampler's file (minutes of
    // samples) would wrap a 32-bit count. Never more ticks than the counts
    // hold; fewer only end a pass early, within the buffer.
    auto ticks = [step](uint32_t samples) {
        return uint32_t(std::min<uint64_t>(uint64_t(samples) * 256u / step, UINT32_MAX));
    };
    uint32_t remaining = ticks(playLength);
    // A pass of no ticks would count down from 0 and run off the buffer.
    if (remaining == 0) return;
    uint32_t loopCount = looped ? ticks(loopSamples) : 0;
    playLoopStart.store(loopCount ? loopStart : PLAY_NO_LOOP, std::memory_order_relaxed);
    playLoopCount.store(loopCount, std::memory_order_relaxed);
    playPosition.store(0, std::memory_order_relaxed);
    playRemaining.store(remaining, std::memory_order_relaxed);
    playFraction.store(0, std::memory_order_relaxed);
    playStep.store(step, std::memory_order_release);
}

void stopNote() {
    playStep.store(0, std::memory_order_seq_cst);
    // A tick that read the old step may still be moving the position; the
    // next startNote must not race with it.
    waitForTick();
}

uint16_t pitchStep(int column) {
    if (column < 0) column = 0;
    if (column >= PITCH_COLUMNS) column = PITCH_COLUMNS - 1;
    uint64_t base = uint64_t(sampleRate) * 256u / pitchTimerRate;
    int semitone = column % 12;
    int octave = column / 12 - 2;
    // A rate far above the stock ones (a wave of another sampler's) plays
    // its highest columns at the fastest step there is, not at a step
    // wrapped round to a slow one.
    uint64_t step = octave >= 0 ? base << octave : base >> -octave;
    if (semitone != 0) step = step * semitoneTable[semitone] / 256u;
    return uint16_t(std::min<uint64_t>(step, UINT16_MAX));
}

int chosenPitchColumn = PITCH_RECORDED;

void pitchName(int column, char* out, std::size_t size) {
    static const char* const NOTES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (column < 0) column = 0;
    if (column >= PITCH_COLUMNS) column = PITCH_COLUMNS - 1;
    std::snprintf(out, size, "%s%d", NOTES[column % 12], column / 12 - 2);
}

void pitchTick() {
    tickRunning.store(true, std::memory_order_seq_cst);
    uint16_t step = playStep.load(std::memory_order_seq_cst);
    if (step != 0) {
        uint32_t position = playPosition.load(std::memory_order_relaxed);
        dspWrite(DSP_DIRECT_OUTPUT);
        dspWrite(sampleBuffer[position]);
        uint32_t remaining = playRemaining.load(std::memory_order_relaxed) - 1;
        playRemaining.store(remaining, std::memory_order_relaxed);
        if (remaining != 0) {
            unsigned fraction = playFraction.load(std::memory_order_relaxed) + (step & 0xFF);
            playFraction.store(uint8_t(fraction), std::memory_order_relaxed);
            playPosition.store(position + (step >> 8) + (fraction >> 8), std::memory_order_relaxed);
        } else {
            uint32_t restart = playLoopStart.load(std::memory_order_relaxed);
            if (restart != PLAY_NO_LOOP) {
                playPosition.store(restart, std::memory_order_relaxed);
                playFraction.store(0, std::memory_order_relaxed);
                playRemaining.store(playLoopCount.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
            } else {
                playStep.store(0, std::memory_order_release);
            }
        }
    }
    // The old interrupt passed every chainEvery-th one on to the BIOS clock;
    // the host keeps that clock itself, so the count only runs.
    if (chainCountdown.fetch_sub(1, std::memory_order_relaxed) == 1) {
        chainCountdown.store(chainEvery, std::memory_order_relaxed);
    }
    tickRunning.store(false, std::memory_order_seq_cst);
}
