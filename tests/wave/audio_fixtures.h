#pragma once
// Audio fixtures: files made by SoX or byte by byte (a WAV with a sampler
// chunk exactly as an editor writes it), SoX's decoding of files, and a
// scratch folder per test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "wave/tx16w.h"

namespace audiotest {

namespace fs = std::filesystem;
using support::run;

inline bool haveSox() { return run("sox --version"); }

inline std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

// SoX's decoding of a file as signed 16-bit samples (mono).
inline bool soxSamples(const fs::path& file, std::vector<int16_t>& samples, int channels = 1) {
    const fs::path raw = file.string() + ".raw";
    if (!run("sox " + quoted(file) + " -t raw -e signed -b 16 -c " + std::to_string(channels) + " " + quoted(raw)))
        return false;
    std::vector<uint8_t> bytes = readBytes(raw);
    fs::remove(raw);
    samples.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

inline double soxRate(const fs::path& file) {
    std::string out;
    if (!run("soxi -r " + quoted(file), &out)) return 0;
    return std::atof(out.c_str());
}

struct Loop {
    uint32_t start;
    uint32_t lastSample;  // inclusive, as the sampler chunk keeps it
};

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

// A 16-bit PCM WAV file with channels interleaved in samples, and a sampler
// chunk with the given loops.
inline std::vector<uint8_t> wavBytes(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples,
                                     const std::vector<Loop>& loops = {}) {
    std::vector<uint8_t> fmt, smpl, data;
    put16(fmt, 1);
    put16(fmt, channels);
    put32(fmt, rate);
    put32(fmt, rate * 2u * channels);
    put16(fmt, uint16_t(2 * channels));
    put16(fmt, 16);
    if (!loops.empty()) {
        put32(smpl, 0);                      // manufacturer
        put32(smpl, 0);                      // product
        put32(smpl, uint32_t(1e9 / rate));   // sample period, ns
        put32(smpl, 60);                     // unity note
        put32(smpl, 0);                      // pitch fraction
        put32(smpl, 0);                      // SMPTE format
        put32(smpl, 0);                      // SMPTE offset
        put32(smpl, uint32_t(loops.size()));
        put32(smpl, 0);                      // sampler data
        for (std::size_t i = 0; i < loops.size(); ++i) {
            put32(smpl, uint32_t(i));        // cue point id
            put32(smpl, 0);                  // forward
            put32(smpl, loops[i].start);
            put32(smpl, loops[i].lastSample);
            put32(smpl, 0);                  // fraction
            put32(smpl, 0);                  // play count: for ever
        }
    }
    for (int16_t s : samples) put16(data, uint16_t(s));
    std::vector<uint8_t> file;
    putTag(file, "RIFF");
    put32(file, uint32_t(4 + 8 + fmt.size() + (smpl.empty() ? 0 : 8 + smpl.size()) + 8 + data.size()));
    putTag(file, "WAVE");
    putTag(file, "fmt ");
    put32(file, uint32_t(fmt.size()));
    file.insert(file.end(), fmt.begin(), fmt.end());
    if (!smpl.empty()) {
        putTag(file, "smpl");
        put32(file, uint32_t(smpl.size()));
        file.insert(file.end(), smpl.begin(), smpl.end());
    }
    putTag(file, "data");
    put32(file, uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A 16-bit mono AIFF file at 44.1 kHz whose instrument chunk's sustain loop
// runs between two markers: from start up to end (between samples, so end
// is the first sample after the loop).
inline std::vector<uint8_t> aiffBytes(const std::vector<int16_t>& samples, uint32_t start, uint32_t end) {
    auto be16 = [](std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    auto be32 = [&](std::vector<uint8_t>& b, uint32_t v) {
        be16(b, uint16_t(v >> 16));
        be16(b, uint16_t(v));
    };
    std::vector<uint8_t> comm, mark, inst, ssnd;
    be16(comm, 1);
    be32(comm, uint32_t(samples.size()));
    be16(comm, 16);
    const uint8_t rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};  // 80-bit extended
    comm.insert(comm.end(), rate44100, rate44100 + 10);
    be16(mark, 2);
    const struct {
        uint16_t id;
        uint32_t position;
    } markers[] = {{1, start}, {2, end}};
    for (const auto& m : markers) {
        be16(mark, m.id);
        be32(mark, m.position);
        mark.push_back(0);  // an empty name, padded to an even length
        mark.push_back(0);
    }
    const uint8_t key[6] = {60, 0, 0, 127, 1, 127};  // base note, detune, keys, velocities
    inst.insert(inst.end(), key, key + 6);
    be16(inst, 0);  // gain
    be16(inst, 1);  // sustain loop: forward, from marker 1 to marker 2
    be16(inst, 1);
    be16(inst, 2);
    be16(inst, 0);  // release loop: none
    be16(inst, 0);
    be16(inst, 0);
    be32(ssnd, 0);  // offset
    be32(ssnd, 0);  // block size
    for (int16_t s : samples) be16(ssnd, uint16_t(s));
    std::vector<uint8_t> body;
    putTag(body, "AIFF");
    const struct {
        const char* tag;
        const std::vector<uint8_t>& data;
    } chunks[] = {{"COMM", comm}, {"MARK", mark}, {"INST", inst}, {"SSND", ssnd}};
    for (const auto& c : chunks) {
        putTag(body, c.tag);
        be32(body, uint32_t(c.data.size()));
        body.insert(body.end(), c.data.begin(), c.data.end());
    }
    std::vector<uint8_t> file;
    putTag(file, "FORM");
    be32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The loops of a WAV file's sampler chunk, read from its bytes as an editor
// reads them: (start, inclusive end) pairs.
inline std::vector<Loop> smplLoops(const std::vector<uint8_t>& file) {
    std::vector<Loop> loops;
    auto at32 = [&](std::size_t i) {
        return uint32_t(file[i]) | uint32_t(file[i + 1]) << 8 | uint32_t(file[i + 2]) << 16 |
               uint32_t(file[i + 3]) << 24;
    };
    for (std::size_t i = 12; i + 8 <= file.size();) {
        const uint32_t size = at32(i + 4);
        if (std::string(file.begin() + long(i), file.begin() + long(i) + 4) == "smpl" &&
            i + 8 + 36 <= file.size()) {
            const uint32_t count = at32(i + 8 + 28);
            for (uint32_t l = 0; l < count && i + 8 + 36 + 24 * (l + 1) <= file.size(); ++l) {
                const std::size_t loop = i + 8 + 36 + 24 * l;
                loops.push_back({at32(loop + 8), at32(loop + 12)});
            }
        }
        i += 8 + size + (size & 1);
    }
    return loops;
}

inline std::vector<int16_t> sine(std::size_t count, double frequency, double rate, double amplitude,
                                 int channels = 1) {
    std::vector<int16_t> samples(count * std::size_t(channels));
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * std::size_t(channels) + std::size_t(c)] =
                int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * double(i) / rate)));
    return samples;
}

// Frequency from the upward zero crossings, interpolated.
template <typename T>
double crossingFrequency(const std::vector<T>& samples, double rate) {
    std::vector<double> ups;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = double(samples[i - 1]), b = double(samples[i]);
        if (a < 0 && b >= 0) ups.push_back(double(i - 1) + (-a) / (b - a));
    }
    if (ups.size() < 2) return NAN;
    return double(ups.size() - 1) * rate / (ups.back() - ups.front());
}

// The bytes of a TX16W wave of count samples that follow seed.
inline std::string stockWaveBytes(uint8_t code, bool looped, uint32_t attack, std::size_t count, int seed) {
    Tx16wWave wave;
    wave.rateCode = code;
    wave.looped = looped;
    wave.attackLength = attack;
    wave.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) wave.samples[i] = int16_t(int((i * 131 + seed * 17) % 4096) - 2048);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(encodeTx16w(wave, bytes), WAVE_ENCODED);
    return std::string(bytes.begin(), bytes.end());
}

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tovanel_audio_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path dir;
};

}  // namespace audiotest
