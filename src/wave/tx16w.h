#pragma once
// TX16W wave files: the 32-byte header, the 12-bit sample packing, and a
// whole wave read from or written to the bytes of a file.
//
// Header: "LM8953" and a 0, nine bytes unused, six envelope bytes, the format
// (0x49 looped, 0xC9 once), the rate code, then the attack and the loop
// lengths in 17 bits each: two bytes and bit 0 of byte 26 (29). The other bits
// of bytes 26 and 29 mark the rate a second time. Samples follow from byte 32,
// two in three bytes; the file is padded to whole 256-byte blocks.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t WAVE_MAGIC_SIZE = 16;   // header bytes 0..15
inline constexpr std::size_t WAVE_HEADER_SIZE = 16;  // header bytes 16..31
inline constexpr std::size_t WAVE_FILE_HEADER = WAVE_MAGIC_SIZE + WAVE_HEADER_SIZE;
inline constexpr uint8_t WAVE_FORMAT_LOOPED = 0x49;  // "I"; anything else plays once
inline constexpr uint8_t WAVE_FORMAT_ONCE = 0xC9;

// Header bytes 16..31 as offsets into the second 16-byte block.
inline constexpr std::size_t WAVE_ENVELOPE = 16 - 16;       // 6 bytes
inline constexpr std::size_t WAVE_FORMAT = 22 - 16;
inline constexpr std::size_t WAVE_RATE_CODE = 23 - 16;
inline constexpr std::size_t WAVE_ATTACK_LENGTH = 24 - 16;  // 2 bytes, bit 16 in byte 26
inline constexpr std::size_t WAVE_ATTACK_HIGH = 26 - 16;
inline constexpr std::size_t WAVE_LOOP_LENGTH = 27 - 16;    // 2 bytes, bit 16 in byte 29
inline constexpr std::size_t WAVE_LOOP_HIGH = 29 - 16;

inline constexpr uint8_t WAVE_RATE_33K = 1;
inline constexpr uint8_t WAVE_RATE_50K = 2;
inline constexpr uint8_t WAVE_RATE_16K = 3;

// What the sampler takes: at most this many samples in a wave, each length
// field holds 17 bits, and a loop shorter than the minimum is refused.
inline constexpr uint32_t WAVE_MAX_SAMPLES = 262016;
inline constexpr uint32_t WAVE_MAX_LENGTH = 0x1FFFF;
inline constexpr uint32_t WAVE_MIN_LOOP = 64;
// A wave that plays once is written as SoX writes one: its last 64 samples in
// the loop field, and never fewer than 64 + 64 samples.
inline constexpr uint32_t WAVE_TAIL = 64;
inline constexpr std::size_t WAVE_BLOCK = 256;
inline constexpr int WAVE_SAMPLE_MIN = -2048;
inline constexpr int WAVE_SAMPLE_MAX = 2047;

// True when the first bytes of a file (at least seven) are "LM8953" and a 0.
bool hasWaveMagic(const uint8_t* bytes);

// Sample rate of a header block (bytes 16..31) as the program shows and
// plays it: 33333, 50000 or 16666 Hz; never 0. An unknown rate code falls
// back on the markers of bytes 26 and 29, then on 33333.
uint16_t waveRate(const uint8_t* header);
// The rate the other bits of bytes 26 and 29 mark, whatever the rate code
// says; 0 when they mark none of the three.
uint16_t waveMarkedRate(const uint8_t* header);
// The rate code's exact rate (100000/3, /2, /6 Hz), what a resampler aims
// at; 0 for a code that is none of the three.
double waveRateExact(uint8_t rateCode);
// The 17-bit lengths of a header block.
uint32_t waveAttackLength(const uint8_t* header);
uint32_t waveLoopLength(const uint8_t* header);

// A whole wave: signed 12-bit samples. A looped wave plays its attack, then
// repeats the loop that follows it to the end of the samples.
struct Tx16wWave {
    uint8_t rateCode = WAVE_RATE_33K;
    bool looped = false;
    uint32_t attackLength = 0;  // the loop is the rest; written for looped waves only
    std::vector<int16_t> samples;
};

enum WaveEncodeResult : uint8_t {
    WAVE_ENCODED = 0,
    WAVE_TOO_LONG,       // more than WAVE_MAX_SAMPLES
    WAVE_LOOP_TOO_SHORT, // a loop under WAVE_MIN_LOOP
    WAVE_LOOP_TOO_FAR,   // an attack or a loop beyond a 17-bit length
    WAVE_BAD_RATE,       // a rate code the sampler does not have
};

// The file's bytes for a wave: header, packed samples, padding. A wave that
// plays once and is shorter than 128 samples is padded with silence.
// Samples outside the 12-bit range are clamped.
WaveEncodeResult encodeTx16w(const Tx16wWave& wave, std::vector<uint8_t>& file);

// The wave held in a file's bytes: the header's rate code, format and
// lengths, and as many samples as the lengths give (the padding after them is
// not part of the wave). Samples missing from a file cut short read as
// silence. false when the bytes are not a TX16W wave.
bool decodeTx16w(const uint8_t* bytes, std::size_t size, Tx16wWave& wave);

// Two samples in three bytes: the upper eight bits of each in bytes 0 and 2,
// the low four bits of the first and of the second in the high and the low
// nibble of byte 1.
void packSamples(int16_t first, int16_t second, uint8_t* out);
void unpackSamples(const uint8_t* in, int16_t& first, int16_t& second);
