#pragma once
// TX16W wave files: the header fields the preview reads, and the loaded wave
// (one at a time) in the form the pitch player sends straight to the DAC.

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t WAVE_MAGIC_SIZE = 16;   // header bytes 0..15
inline constexpr std::size_t WAVE_HEADER_SIZE = 16;  // header bytes 16..31
inline constexpr uint8_t WAVE_FORMAT_LOOPED = 0x49;  // "I"; anything else plays once
inline constexpr std::size_t WAVE_INFO_SIZE = 128;

// Header bytes 16..31 as offsets into the second 16-byte block.
inline constexpr std::size_t WAVE_FORMAT = 22 - 16;
inline constexpr std::size_t WAVE_RATE_CODE = 23 - 16;
inline constexpr std::size_t WAVE_ATTACK_LENGTH = 24 - 16;  // 2 bytes, bit 16 in byte 26
inline constexpr std::size_t WAVE_ATTACK_HIGH = 26 - 16;
inline constexpr std::size_t WAVE_LOOP_LENGTH = 27 - 16;    // 2 bytes, bit 16 in byte 29
inline constexpr std::size_t WAVE_LOOP_HIGH = 29 - 16;

// The loaded wave.
extern uint16_t sampleRate;     // Hz
extern uint32_t sampleCount;    // samples in sampleBuffer
extern uint32_t playLength;     // samples a first pass plays (sampleCount - 4, or 0)
extern uint32_t loopSamples;    // samples in the loop
extern bool looped;
extern uint8_t* sampleBuffer;   // unsigned 8-bit samples, 0x80 is silence
extern uint32_t loopStart;      // index into sampleBuffer where the loop begins

// True when the first bytes of a file (at least seven) are "LM8953" and a 0.
bool hasWaveMagic(const uint8_t* bytes);

// Sample rate of a header block (bytes 16..31); never 0.
uint16_t waveRate(const uint8_t* header);

// Loads the wave whose header bytes 16..31 are given; the file stands right
// after byte 31. Releases any wave loaded before. False only when no memory
// was left for the samples (nothing is then held).
bool loadWave(std::FILE* file, const uint8_t* header);

// Releases the sample buffer and clears the loaded values.
void releaseWave();

// The preview window's texts for the loaded wave: the label lines, and the
// value lines written into values (WAVE_INFO_SIZE characters).
void waveInfoText(const char*& labels, char* values);
