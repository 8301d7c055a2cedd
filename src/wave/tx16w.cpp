/*
 * Translates between samples and the bytes of a TX16W wave file. The functions that read header
 * fields take a pointer just past the magic, not to the start of the file. encodeTx16w checks the
 * wave, settles the attack and loop lengths, then writes the header and packs the samples in
 * pairs; decodeTx16w goes the other way. Rate codes 1 to 3 index three tables, which must keep the
 * same order.
 */
#include "wave/tx16w.h"

#include <algorithm>
#include <cstring>

namespace {

// Whole hertz, cut rather than rounded: 100000 / 6 is 16666.67 and stands as 16666. decodeTx16w
// compares with these numbers.
const uint16_t RATE_TABLE[3] = {33333, 50000, 16666};
const double RATE_EXACT[3] = {100000.0 / 3, 100000.0 / 2, 100000.0 / 6};

// SoX's envelope bytes; the sampler takes the wave's envelope from the voice.
const uint8_t ENVELOPE[6] = {0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F};

// Bytes 26 and 29 carry bit 16 of the attack and loop lengths in bit 0; the
// other bits mark the rate as well, which is what readers go by when the rate
// code itself is not one they know.
struct RateMarker {
    // Both bytes have bit 0 clear, which leaves it free for the length. Two rates share loopHigh
    // 0x52, so both bytes are needed to tell them apart.
    uint8_t attackHigh;
    uint8_t loopHigh;
    uint16_t rate;
};
const RateMarker RATE_MARKERS[3] = {
    {0x06, 0x52, 33333},
    {0x10, 0x00, 50000},
    {0xF6, 0x52, 16666},
};

// Low byte first: 0x34, 0x12 and a high byte of 0x07 give 0x11234, or 70196; the largest result is
// 131071.
uint32_t length17(const uint8_t* low, uint8_t high) {
    return uint32_t(low[0]) | uint32_t(low[1]) << 8 | uint32_t(high & 1) << 16;
}

int16_t clamp12(int16_t sample) {
    return int16_t(std::clamp<int>(sample, WAVE_SAMPLE_MIN, WAVE_SAMPLE_MAX));
}

// Sign-extends the 12 bits held in the low bits of value.
int16_t signed12(unsigned value) { return int16_t(int(value & 0xFFF) - ((value & 0x800) << 1)); }

}  // namespace

bool hasWaveMagic(const uint8_t* bytes) {
    // Reads seven bytes, so the caller must have that many.
    return std::memcmp(bytes, "LM8953", 6) == 0 && bytes[6] == 0;
}

uint16_t waveRate(const uint8_t* header) {
    uint8_t code = header[WAVE_RATE_CODE];
    // A known code decides, then the marker bits; with neither the rate is 33333, so the result is
    // never 0.
    if (code >= 1 && code <= 3) return RATE_TABLE[code - 1];
    const uint16_t marked = waveMarkedRate(header);
    return marked ? marked : RATE_TABLE[0];
}

uint16_t waveMarkedRate(const uint8_t* header) {
    uint8_t attackHigh = header[WAVE_ATTACK_HIGH] & 0xFE;
    uint8_t loopHigh = header[WAVE_LOOP_HIGH] & 0xFE;
    for (const RateMarker& marker : RATE_MARKERS) {
        if (marker.attackHigh == attackHigh && marker.loopHigh == loopHigh) return marker.rate;
    }
    return 0;
}

double waveRateExact(uint8_t rateCode) {
    return rateCode >= 1 && rateCode <= 3 ? RATE_EXACT[rateCode - 1] : 0.0;
}

uint32_t waveAttackLength(const uint8_t* header) {
    return length17(header + WAVE_ATTACK_LENGTH, header[WAVE_ATTACK_HIGH]);
}

uint32_t waveLoopLength(const uint8_t* header) {
    return length17(header + WAVE_LOOP_LENGTH, header[WAVE_LOOP_HIGH]);
}

void packSamples(int16_t first, int16_t second, uint8_t* out) {
    const unsigned a = unsigned(clamp12(first)) & 0xFFF;
    const unsigned b = unsigned(clamp12(second)) & 0xFFF;
    out[0] = uint8_t(a >> 4);
    // The middle byte holds both low nibbles, the first sample's on top: 0x123 and 0x456 become 12
    // 36 45 in hex, and -1 is packed as 0xFFF.
    out[1] = uint8_t((a & 0xF) << 4 | (b & 0xF));
    out[2] = uint8_t(b >> 4);
}

void unpackSamples(const uint8_t* in, int16_t& first, int16_t& second) {
    // signed12 takes 4096 off when bit 11 is set, so 0xFFF comes back as -1.
    first = signed12(unsigned(in[0]) << 4 | in[1] >> 4);
    second = signed12(unsigned(in[2]) << 4 | (in[1] & 0xF));
}

WaveEncodeResult encodeTx16w(const Tx16wWave& wave, std::vector<uint8_t>& file) {
    const uint8_t code = wave.rateCode;
    if (code < 1 || code > 3) return WAVE_BAD_RATE;
    const std::size_t size = wave.samples.size();
    if (size > WAVE_MAX_SAMPLES) return WAVE_TOO_LONG;
    const uint32_t given = uint32_t(size);

    uint32_t count = given;
    uint32_t attack;
    uint32_t loop;
    if (wave.looped) {
        // The first test guards the second: an attack longer than the wave would wrap the unsigned
        // difference.
        if (wave.attackLength > given || given - wave.attackLength < WAVE_MIN_LOOP)
            return WAVE_LOOP_TOO_SHORT;
        attack = wave.attackLength;
        loop = given - attack;
        if (attack > WAVE_MAX_LENGTH || loop > WAVE_MAX_LENGTH) return WAVE_LOOP_TOO_FAR;
    } else {
        // Both fields hold 17 bits, so a long wave is split between them.
        count = std::max(given, 2 * WAVE_TAIL);
        // count is at least two tails here, so the subtraction cannot wrap and the loop field gets
        // WAVE_TAIL samples or more.
        attack = std::min(count - WAVE_TAIL, WAVE_MAX_LENGTH);
        loop = count - attack;
    }

    // Two samples take three bytes, and an odd one takes a full group: 5 samples give 9 bytes.
    const std::size_t data = (std::size_t(count) + 1) / 2 * 3;
    const std::size_t total = (WAVE_FILE_HEADER + data + WAVE_BLOCK - 1) / WAVE_BLOCK * WAVE_BLOCK;
    file.assign(total, 0);
    std::memcpy(file.data(), "LM8953", 6);
    uint8_t* header = file.data() + WAVE_MAGIC_SIZE;
    std::memcpy(header + WAVE_ENVELOPE, ENVELOPE, sizeof ENVELOPE);
    header[WAVE_FORMAT] = wave.looped ? WAVE_FORMAT_LOOPED : WAVE_FORMAT_ONCE;
    header[WAVE_RATE_CODE] = code;
    const RateMarker& marker = RATE_MARKERS[code - 1];
    header[WAVE_ATTACK_LENGTH] = uint8_t(attack);
    header[WAVE_ATTACK_LENGTH + 1] = uint8_t(attack >> 8);
    // At 33333 an attack of 70000 (0x11170) is stored as 0x70, 0x11 and, with its bit 16, 0x07.
    header[WAVE_ATTACK_HIGH] = uint8_t(marker.attackHigh | (attack >> 16 & 1));
    header[WAVE_LOOP_LENGTH] = uint8_t(loop);
    header[WAVE_LOOP_LENGTH + 1] = uint8_t(loop >> 8);
    header[WAVE_LOOP_HIGH] = uint8_t(marker.loopHigh | (loop >> 16 & 1));

    uint8_t* out = file.data() + WAVE_FILE_HEADER;
    for (uint32_t i = 0; i < count; i += 2, out += 3) {
        const int16_t first = i < given ? wave.samples[i] : 0;
        const int16_t second = i + 1 < given ? wave.samples[i + 1] : 0;
        packSamples(first, second, out);
    }
    return WAVE_ENCODED;
}

bool decodeTx16w(const uint8_t* bytes, std::size_t size, Tx16wWave& wave) {
    if (size < WAVE_MAGIC_SIZE || !hasWaveMagic(bytes)) return false;
    // A header cut short reads as zeros, as the preview reads it.
    uint8_t header[WAVE_HEADER_SIZE] = {};
    if (size > WAVE_MAGIC_SIZE)
        std::memcpy(header, bytes + WAVE_MAGIC_SIZE, std::min(size - WAVE_MAGIC_SIZE, WAVE_HEADER_SIZE));
    const uint8_t code = header[WAVE_RATE_CODE];
    if (code >= 1 && code <= 3) {
        wave.rateCode = code;
    } else {
        const uint16_t rate = waveRate(header);
        wave.rateCode = rate == 50000 ? WAVE_RATE_50K : rate == 16666 ? WAVE_RATE_16K : WAVE_RATE_33K;
    }
    wave.looped = header[WAVE_FORMAT] == WAVE_FORMAT_LOOPED;
    wave.attackLength = waveAttackLength(header);
    // Two 17-bit lengths come to at most 262142, so the sum cannot overflow, whatever the file
    // says.
    const uint32_t count = wave.attackLength + waveLoopLength(header);

    // The length comes from the header, so a file cut short keeps it and ends in silence.
    wave.samples.assign(count, 0);
    const uint8_t* data = bytes + std::min(size, WAVE_FILE_HEADER);
    const std::size_t available = size > WAVE_FILE_HEADER ? size - WAVE_FILE_HEADER : 0;
    for (uint32_t i = 0; i < count; i += 2) {
        const std::size_t at = std::size_t(i) / 2 * 3;
        if (at + 3 > available) break;
        int16_t first, second;
        unpackSamples(data + at, first, second);
        wave.samples[i] = first;
        // With an odd count, the last group's second sample is padding.
        if (i + 1 < count) wave.samples[i + 1] = second;
    }
    return true;
}
