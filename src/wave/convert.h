#pragma once
// An audio file made into a TX16W wave: mixed to mono, resampled to the
// sampler's rate, reduced to 12 bits, its first loop carried over as the
// wave's loop.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

struct ConvertOptions {
    uint8_t rateCode = WAVE_RATE_33K;
    bool dither = true;  // TPDF dither; off rounds to the nearest step
    // A Typhoon wave instead (convertAudioToTyphoon): at one of
    // TYPHOON_RATES, a stereo file kept stereo at TYPHOON_STEREO_RATE.
    bool typhoon = false;
    uint16_t typhoonRate = TYPHOON_STEREO_RATE;
};

enum ConvertResult : uint8_t {
    CONVERT_DONE = 0,
    CONVERT_NOT_AUDIO,       // a TX16W wave, or no audio file at all: import it as it is
    CONVERT_UNDECODABLE,     // an audio file that cannot be read
    CONVERT_EMPTY,           // an audio file without a single sample at the chosen rate
    CONVERT_TOO_LONG,        // more than WAVE_MAX_SAMPLES at the chosen rate
    CONVERT_LOOP_TOO_SHORT,  // a loop of fewer than WAVE_MIN_LOOP samples at that rate
    CONVERT_LOOP_TOO_FAR,    // a loop start or length beyond a 17-bit length
    CONVERT_LOOP_NO_MARKERS, // an AIFF loop between markers the file does not have
    CONVERT_LOOP_REVERSED,   // a loop that ends before it starts
    CONVERT_LOOP_OUTSIDE,    // a loop that starts past the file's last frame
};

// For a Typhoon wave the limits are the Typhoon's: CONVERT_TOO_LONG beyond
// TYPHOON_MAX_FRAMES, CONVERT_LOOP_TOO_SHORT for a loop of no frame (once
// its start is moved off the first), never CONVERT_LOOP_TOO_FAR.

// What a conversion that came about changed of the file, for the user to
// hear of: the frames taken when the file holds fewer than its header
// claims (cut short, or its data broken off), and a loop end past the
// file's end moved to the end.
struct ConvertReport {
    bool cutShort = false;
    uint64_t framesTaken = 0;
    uint64_t framesClaimed = 0;
    bool loopEndMoved = false;
    uint64_t loopEndGiven = 0;  // in the file's frames, one past the loop
    // A Typhoon wave's loop that would start at the first frame starts at
    // the second: the Typhoon takes no loop from the first.
    bool loopStartMoved = false;
};

// Converts the audio file open as file (rewound first; it stays open).
// length receives the wave's length in samples at the chosen rate as far as
// it is known (for CONVERT_TOO_LONG, the length that is too long); report,
// when given, what was changed of a file converted.
ConvertResult convertAudio(std::FILE* file, const ConvertOptions& options, Tx16wWave& wave,
                           uint32_t& length, ConvertReport* report = nullptr);

// The same into a Typhoon wave (options.typhoonRate, dither): mixed to
// mono unless the file is stereo and the rate TYPHOON_STEREO_RATE, 12 bits,
// its loop (which runs to the wave's end: what follows is left out) moved
// off the first frame. The wave is one encodeTyphoonWave takes.
ConvertResult convertAudioToTyphoon(std::FILE* file, const ConvertOptions& options, TyphoonWave& wave,
                                    uint32_t& length, ConvertReport* report = nullptr);

// The parts, each a step of the conversion.

// Resamples audio of interleaved frames with libsoxr at its very-high-
// quality setting; the result has round(input frames x outRate / inRate)
// frames. Rates within 1 Hz of each other count as the same rate (a file
// at 33333 Hz is at the sampler's 33333.3 Hz): the samples are then taken
// as they are.
bool resample(const std::vector<float>& in, double inRate, double outRate, std::vector<float>& out,
              unsigned channels = 1);

// A position moved from one rate to another, rounded to the nearest sample
// (the same rule as resample, so a loop end stays at the end).
uint64_t movePosition(uint64_t position, double inRate, double outRate);

// Full scale 1.0 to signed 12 bits, clamped: with TPDF dither of one step
// peak (the same noise for the same seed), or rounded to the nearest step.
// Never truncated.
void reduceTo12Bits(const std::vector<float>& in, bool dither, uint32_t seed,
                    std::vector<int16_t>& out);
