#pragma once
// Builds TX16W files in memory and loads them the way the preview does: the
// first 16 bytes, the magic check, the next 16, then loadWave.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "preview/loaded_wave.h"

struct WaveHeader {
    uint8_t format = 0xC9;
    uint8_t rateCode = 1;
    uint32_t attackLength = 0;  // low 16 bits go to bytes 24..25
    uint8_t attackHigh = 0x06;  // byte 26
    uint32_t loopLength = 0;    // low 16 bits go to bytes 27..28
    uint8_t loopHigh = 0x52;    // byte 29
};

inline std::vector<uint8_t> waveFile(const WaveHeader& h, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes(32 + data.size(), 0);
    const char magic[] = "LM8953";
    for (int i = 0; i < 6; ++i) bytes[i] = uint8_t(magic[i]);
    bytes[22] = h.format;
    bytes[23] = h.rateCode;
    bytes[24] = uint8_t(h.attackLength);
    bytes[25] = uint8_t(h.attackLength >> 8);
    bytes[26] = h.attackHigh;
    bytes[27] = uint8_t(h.loopLength);
    bytes[28] = uint8_t(h.loopLength >> 8);
    bytes[29] = h.loopHigh;
    std::copy(data.begin(), data.end(), bytes.begin() + 32);
    return bytes;
}

// Loads from an open file; false when it is not a wave or loadWave failed.
inline bool loadWaveFrom(std::FILE* file) {
    uint8_t head[16];
    if (std::fread(head, 1, 16, file) != 16 || !hasWaveMagic(head)) return false;
    if (std::fread(head, 1, 16, file) != 16) return false;
    return loadWave(file, head);
}

inline bool loadWaveBytes(const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::tmpfile();
    if (!file) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    bool ok = loadWaveFrom(file);
    std::fclose(file);
    return ok;
}

// Data bytes that load as the given unsigned samples (an even number).
inline std::vector<uint8_t> sampleData(const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> data;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        data.push_back(uint8_t(samples[i] - 0x80));
        data.push_back(0);
        data.push_back(uint8_t(samples[i + 1] - 0x80));
    }
    return data;
}
