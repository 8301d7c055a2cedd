#pragma once
// Setup files for tests, built byte by byte from the documented layouts and
// read back the same way, without the program's own setup code: so a test
// that writes with one and reads with the other checks both against the
// layout rather than against themselves.
//
//   every file: "LM8953", 0, version (4 zeros, or "0200"), 5 zeros
//   .S01: body of 231 (233) bytes, then 64 entries of 16 bytes at 0xF7
//         (0xF9): 8-byte blank-padded name, 8 bytes of size information
//   .V01: 32 voices of 146 bytes from 0x10: 32 references (timbre, low,
//         high, fade), 6 reserved, 10-byte name, edit slot, reserved; the
//         timbres at 0x1250, 56 bytes each, 64 (128 in version 2, then 32
//         voice extras of 64 bytes and more); timbre byte 0 the wave entry,
//         byte 1 the original pitch
//   .U01: the header and 32 performances of 146 bytes
//
// Bytes a test does not set carry a pattern (a function of the offset and a
// seed), so that a byte that was not kept shows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace setupbytes {

using Bytes = std::vector<uint8_t>;

inline constexpr std::size_t S01_TABLE_V1 = 0xF7;
inline constexpr std::size_t S01_TABLE_V2 = 0xF9;
inline constexpr std::size_t V01_VOICES = 0x10;
inline constexpr std::size_t V01_VOICE = 146;
inline constexpr std::size_t V01_TIMBRES = 0x1250;
inline constexpr std::size_t V01_TIMBRE = 56;
// Version 2 voice files: what follows the voice extras, as a file might
// carry it.
inline constexpr std::size_t V01_V2_MORE = 1000;

inline uint8_t pattern(std::size_t offset, uint8_t seed) {
    return uint8_t((offset * 131 + seed * 17 + (offset >> 8) * 7) & 0xFF);
}

inline Bytes patterned(std::size_t size, uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = pattern(i, seed);
    return b;
}

inline void header(Bytes& b, int version) {
    std::memcpy(b.data(), "LM8953", 6);
    b[6] = 0;
    if (version == 2) std::memcpy(b.data() + 7, "0200", 4);
    else std::memset(b.data() + 7, 0, 4);
    std::memset(b.data() + 11, 0, 5);
}

inline std::size_t tableAt(int version) { return version == 2 ? S01_TABLE_V2 : S01_TABLE_V1; }

// A .S01 whose table holds the names at the entries given (0-based); the
// other entries are empty (blank names, size bytes patterned).
inline Bytes s01(int version, const std::vector<std::pair<int, std::string>>& entries, uint8_t seed = 1) {
    const std::size_t table = tableAt(version);
    Bytes b = patterned(table + 64 * 16, seed);
    header(b, version);
    for (int k = 0; k < 64; ++k) std::memset(b.data() + table + 16 * std::size_t(k), ' ', 8);
    for (const auto& [entry, name] : entries) {
        uint8_t* e = b.data() + table + 16 * std::size_t(entry);
        std::memset(e, ' ', 8);
        std::memcpy(e, name.data(), std::min<std::size_t>(name.size(), 8));
    }
    return b;
}

struct Reference {
    uint8_t timbre, low, high, fade;
};
struct Voice {
    std::string name;
    std::vector<Reference> references;  // the rest are unused: timbre 0xFF
};
struct Timbre {
    int index;
    uint8_t wave;
    uint8_t pitch;
};

inline std::size_t v01Size(int version) {
    return version == 2 ? V01_TIMBRES + 128 * V01_TIMBRE + 32 * 64 + V01_V2_MORE : V01_TIMBRES + 64 * V01_TIMBRE;
}

// A .V01 with the voices given (from voice 0; the rest without references)
// and timbres; every other timbre's wave byte is 0xFF (none).
inline Bytes v01(int version, const std::vector<Voice>& voices, const std::vector<Timbre>& timbres, uint8_t seed = 2) {
    Bytes b = patterned(v01Size(version), seed);
    header(b, version);
    for (int v = 0; v < 32; ++v) {
        uint8_t* voice = b.data() + V01_VOICES + V01_VOICE * std::size_t(v);
        for (int r = 0; r < 32; ++r) voice[4 * r] = 0xFF;
        if (std::size_t(v) >= voices.size()) continue;
        const Voice& wanted = voices[std::size_t(v)];
        for (std::size_t r = 0; r < wanted.references.size() && r < 32; ++r) {
            const Reference& ref = wanted.references[r];
            voice[4 * r] = ref.timbre;
            voice[4 * r + 1] = ref.low;
            voice[4 * r + 2] = ref.high;
            voice[4 * r + 3] = ref.fade;
        }
        std::memset(voice + 134, ' ', 10);
        std::memcpy(voice + 134, wanted.name.data(), std::min<std::size_t>(wanted.name.size(), 10));
    }
    const int count = version == 2 ? 128 : 64;
    for (int t = 0; t < count; ++t) b[V01_TIMBRES + V01_TIMBRE * std::size_t(t)] = 0xFF;
    for (const Timbre& t : timbres) {
        b[V01_TIMBRES + V01_TIMBRE * std::size_t(t.index)] = t.wave;
        b[V01_TIMBRES + V01_TIMBRE * std::size_t(t.index) + 1] = t.pitch;
    }
    return b;
}

inline Bytes u01(int version, uint8_t seed = 3) {
    Bytes b = patterned(16 + 32 * 146 + (version == 2 ? 500 : 0), seed);
    header(b, version);
    return b;
}

// Read back from raw bytes.

inline int version(const Bytes& b) { return b.size() > 10 && b[8] == '2' ? 2 : 1; }

// The name of table entry k, padding dropped ("" when empty).
inline std::string entryName(const Bytes& s01, int k) {
    const std::size_t at = tableAt(version(s01)) + 16 * std::size_t(k);
    std::string name(reinterpret_cast<const char*>(s01.data() + at), 8);
    while (!name.empty() && (name.back() == ' ' || name.back() == 0)) name.pop_back();
    return name;
}

// Every (timbre, wave entry) that a voice's reference plays: a reference
// naming a timbre of the file with a key range that is not empty.
inline std::vector<std::pair<int, int>> playedTimbres(const Bytes& v01) {
    const int count = version(v01) == 2 ? 128 : 64;
    std::vector<std::pair<int, int>> played;
    for (int v = 0; v < 32; ++v)
        for (int r = 0; r < 32; ++r) {
            const uint8_t* ref = v01.data() + V01_VOICES + V01_VOICE * std::size_t(v) + 4 * std::size_t(r);
            if (ref[0] >= count || ref[1] > ref[2]) continue;
            played.emplace_back(ref[0], v01[V01_TIMBRES + V01_TIMBRE * ref[0]]);
        }
    return played;
}

}  // namespace setupbytes
