#pragma once
// The loaded wave (one at a time) in the form the pitch player sends straight
// to the DAC; the file's layout is in wave/tx16w.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "wave/tx16w.h"

inline constexpr std::size_t WAVE_INFO_SIZE = 128;

// The loaded wave.
extern uint16_t sampleRate;     // Hz
extern uint32_t sampleCount;    // samples in sampleBuffer
extern uint32_t playLength;     // samples a first pass plays (sampleCount - 4, or 0)
extern uint32_t loopSamples;    // samples in the loop
extern bool looped;
extern uint8_t* sampleBuffer;   // unsigned 8-bit samples, 0x80 is silence
extern uint32_t loopStart;      // index into sampleBuffer where the loop begins

// Loads the wave whose header bytes 16..31 are given; the file stands right
// after byte 31. Releases any wave loaded before. False only when no memory
// was left for the samples (nothing is then held).
bool loadWave(std::FILE* file, const uint8_t* header);

// Releases the sample buffer and clears the loaded values.
void releaseWave();

// The preview window's texts for the loaded wave: the label lines, and the
// value lines written into values (WAVE_INFO_SIZE characters).
void waveInfoText(const char*& labels, char* values);
