#pragma once
// The Typhoon's waves: NAME.C## (AIFF-C, 12-bit samples compressed with
// DWVW) and NAME.A## (plain AIFF), with their loop (the INST chunk's
// sustain loop over two MARK markers), rate and root key. Read from their
// files (and any AIFF or AIFF-C whose samples libsndfile decodes, whoever
// wrote it), written as the Typhoon's own, and made into the stock wave's
// form for what plays, shows and compares waves.
//
// A Typhoon wave file: FORM AIFC (AIFF for .A##) holding, in this order,
//   APPL  "stoc", "Typhoon" as a Pascal string, "VInf", a 12-byte stamp and
//         the 4-byte id by which voices find the wave;
//   FVER  0xA2805140 (AIFF-C only);
//   COMM  channels, frames, sample size 12, the rate, and for AIFF-C the
//         compression "DWVW" with its name;
//   INST  the root key, and the sustain loop over markers 1 and 2;
//   MARK  marker 1 at the loop's first frame, 2 after its last (looped only);
//   SSND  offset and block size 0, then for AIFF-C one DWVW stream a
//         channel, each from a 16-bit word (see dwvw.h), for AIFF the
//         frames as 16-bit words, a 12-bit sample in the upper 12 bits.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wave/aiff_file.h"
#include "wave/tx16w.h"

// What the Typhoon takes: at most this many sample points (frames, for a
// stereo wave too), at one of its four rates, stereo only at 33 kHz, a loop
// that runs to the end and does not start at the first point.
inline constexpr uint32_t TYPHOON_MAX_FRAMES = 262016;
inline constexpr uint16_t TYPHOON_RATES[4] = {50000, 33333, 25000, 16666};
inline constexpr uint16_t TYPHOON_STEREO_RATE = 33333;
inline constexpr int TYPHOON_BITS = 12;
// Waves of more channels are read (and mixed for playing), never written.
inline constexpr uint8_t TYPHOON_READ_MAX_CHANNELS = 8;

enum TyphoonFormat : uint8_t {
    TYPHOON_COMPRESSED = 0,  // NAME.C##: AIFF-C, DWVW
    TYPHOON_PLAIN,           // NAME.A##: AIFF
};

struct TyphoonWave {
    TyphoonFormat format = TYPHOON_COMPRESSED;  // of the file it was read from
    uint8_t channels = 1;
    uint8_t bits = TYPHOON_BITS;  // the bits that count in a sample: 12 for the sampler's own
    double rate = 33333;          // Hz
    // Frames of `channels` samples each, at 16-bit full scale: a 12-bit
    // sample is shifted up by four bits.
    std::vector<int16_t> samples;
    bool looped = false;
    uint32_t loopStart = 0;  // the loop's first frame
    uint32_t loopEnd = 0;    // one past its last
    // The root key (baseNote) and the rest of the INST chunk as read; its
    // loops are written from the loop above.
    AiffInstrument instrument;
    // The Typhoon's block, kept as read; a wave without one gets a new id
    // (typhoonWaveId) and a stamp of zeros when written.
    bool hasInfo = false;
    TyphoonInfo info;
    // The file ends before all its frames: the wave holds those it has.
    bool cutShort = false;

    uint32_t frames() const { return channels ? uint32_t(samples.size() / channels) : 0; }
};

enum TyphoonReadResult : uint8_t {
    TYPHOON_READ = 0,
    TYPHOON_NOT_AIFF,     // no AIFF or AIFF-C: some other kind of file
    TYPHOON_DAMAGED,      // an AIFF without its COMM or SSND, or with impossible values in them
    TYPHOON_UNDECODABLE,  // samples in an encoding, size or channel count that cannot be decoded
};

// The wave in a file's bytes. DWVW streams (12, 16 or 24 bits) are decoded
// by libsndfile one channel at a time; any other encoding by libsndfile's
// AIFF reader. The loop is the sustain loop when its mode loops and both
// markers exist, its end cut to the frames there are, and it is not empty.
TyphoonReadResult readTyphoonWave(const uint8_t* bytes, std::size_t size, TyphoonWave& wave);

// What a wave that could not be read is, for the user: "DAMAGED WAVE",
// "UNDECODABLE WAVE", "UNKNOWN FILE TYPE" (no AIFF); "" when read.
const char* typhoonReadProblem(TyphoonReadResult result);

enum TyphoonEncodeResult : uint8_t {
    TYPHOON_ENCODED = 0,
    TYPHOON_BAD_CHANNELS,     // neither mono nor stereo
    TYPHOON_EMPTY,            // not a single frame
    TYPHOON_TOO_LONG,         // more than TYPHOON_MAX_FRAMES
    TYPHOON_BAD_RATE,         // none of TYPHOON_RATES (within 1 Hz)
    TYPHOON_STEREO_NOT_33K,   // stereo at a rate other than TYPHOON_STEREO_RATE
    TYPHOON_LOOP_AT_START,    // a loop from the first frame
    TYPHOON_LOOP_NOT_AT_END,  // a loop that ends before the last frame (endAtLoop cuts the rest)
    TYPHOON_NOT_12_BITS,      // a compressed wave of more than 12 bits (reduceTyphoonTo12Bits first)
};

// Whether the Typhoon takes the wave in that format; the first limit it
// breaks, in the order of the codes.
TyphoonEncodeResult checkTyphoonWave(const TyphoonWave& wave, TyphoonFormat format);

// The limit a code says was broken, for the user ("Too long for the
// Typhoon"; messages put it in capitals); "" for TYPHOON_ENCODED.
const char* typhoonLimitText(TyphoonEncodeResult result);

// The file's bytes for a wave the Typhoon takes; the rate written as the
// Typhoon's own that it is within 1 Hz of.
TyphoonEncodeResult encodeTyphoonWave(const TyphoonWave& wave, TyphoonFormat format, std::vector<uint8_t>& file);

// The Typhoon rate within 1 Hz of a rate, or 0.
uint16_t typhoonRate(double rate);

// A wave's id from its sound (rate, channels, loop, samples), so that the
// same wave converted twice gets the same one; never 0.
uint32_t typhoonWaveId(const TyphoonWave& wave);

// A stock wave as a Typhoon wave: mono, 12 bits, its rate, the loop from
// the end of its attack to its end, the root key on middle C.
void typhoonFromTx16w(const Tx16wWave& stock, TyphoonWave& wave);

// The wave as the program plays, shows and compares it, in the stock
// wave's form: its channels mixed to mono by their mean, rounded to 12
// bits, up to the loop's end (what follows is never played), the loop as
// the attack before it. rateCode is the stock rate within 1 Hz of the
// wave's, or 0 when it has none (25,000 Hz); rate receives it in Hz. A
// Typhoon wave made from a stock one gives that stock wave back.
void playedWave(const TyphoonWave& wave, Tx16wWave& mono, uint32_t& rate);

// Drops the frames after the loop's end.
void endAtLoop(TyphoonWave& wave);

// A wave of more than 12 bits reduced to 12, with TPDF dither or rounded
// (the same noise every time); a wave of 12 bits or fewer is left alone.
void reduceTyphoonTo12Bits(TyphoonWave& wave, bool dither);

// The bytes of a 16-bit WAV file of the wave: its channels, its rate
// rounded to the hertz, and in its sampler chunk the loop and the root key
// (written for a looped wave, or for a root key or detune of its own).
// false when libsndfile refused.
bool encodeTyphoonWav(const TyphoonWave& wave, std::vector<uint8_t>& file);
