#pragma once
// libsndfile as the judge of the Typhoon files we write: its DWVW decoder
// for the samples, its AIFF reader for the header and the loop. Our own
// reading is never the judge of our own writing.
//
// libsndfile reads a 12-bit DWVW AIFF-C's header and instrument, but its
// AIFF reader refuses to decode the samples ("unimplemented format"), and
// its DWVW decoder takes one channel only: the streams are taken out of the
// SSND chunk here and decoded as RAW DWVW files, each on its own.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "wave/dwvw.h"

namespace oracle {

namespace fs = std::filesystem;

// libsndfile's decoding of one DWVW stream of native samples. Zeros follow
// the stream in the file: libsndfile's decoder stops a few samples short
// of a stream that ends right after its last code.
inline std::vector<int32_t> decodeStream(const fs::path& dir, const uint8_t* stream, std::size_t size, int bits,
                                         std::size_t count) {
    std::vector<uint8_t> bytes(stream, stream + size);
    bytes.resize(size + 16, 0);
    const fs::path path = dir / "stream.raw";
    audiotest::writeBytes(path, bytes);
    SF_INFO info{};
    info.samplerate = 33333;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | (bits == 12 ? SF_FORMAT_DWVW_12 : bits == 16 ? SF_FORMAT_DWVW_16 : SF_FORMAT_DWVW_24);
    SNDFILE* sndfile = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(sndfile, nullptr) << sf_strerror(nullptr);
    std::vector<int32_t> samples(count);
    if (!sndfile) return {};
    const sf_count_t got = sf_readf_int(sndfile, samples.data(), sf_count_t(count));
    sf_close(sndfile);
    samples.resize(std::size_t(std::max<sf_count_t>(got, 0)));
    for (int32_t& sample : samples) sample >>= 32 - bits;
    return samples;
}

uint32_t inline be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The chunks of an AIFF file in their order: id and where the data lies.
struct Chunk {
    std::string id;
    std::size_t at;
    std::size_t size;
};
inline std::vector<Chunk> chunksOf(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::size_t size = be32(&file[at + 4]);
        chunks.push_back({std::string(file.begin() + long(at), file.begin() + long(at) + 4), at + 8, size});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// What libsndfile makes of an AIFF or AIFF-C file.
struct Reading {
    SF_INFO info{};
    bool hasInstrument = false;
    SF_INSTRUMENT instrument{};
    // Interleaved frames at 16-bit full scale (a 12-bit sample shifted up).
    std::vector<int16_t> samples;
};

inline Reading read(const fs::path& dir, const std::vector<uint8_t>& file) {
    Reading reading;
    const fs::path path = dir / "oracle.aif";
    audiotest::writeBytes(path, file);
    SNDFILE* sndfile = sf_open(path.c_str(), SFM_READ, &reading.info);
    EXPECT_NE(sndfile, nullptr) << sf_strerror(nullptr);
    if (!sndfile) return reading;
    reading.hasInstrument =
        sf_command(sndfile, SFC_GET_INSTRUMENT, &reading.instrument, sizeof reading.instrument) == SF_TRUE;
    const SF_INFO info = reading.info;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (subtype != SF_FORMAT_DWVW_12) {
        reading.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
        EXPECT_EQ(sf_readf_short(sndfile, reading.samples.data(), info.frames), info.frames);
        sf_close(sndfile);
        return reading;
    }
    sf_close(sndfile);
    // One stream a channel from the start of SSND's samples, each from a
    // 16-bit word; where a stream ends is the length of its codes.
    const std::size_t frames = std::size_t(info.frames), channels = std::size_t(info.channels);
    for (const Chunk& chunk : chunksOf(file)) {
        if (chunk.id != "SSND") continue;
        const std::size_t start = chunk.at + 8 + be32(&file[chunk.at]);
        std::size_t at = start;
        reading.samples.resize(frames * channels);
        for (std::size_t c = 0; c < channels; ++c) {
            const std::vector<int32_t> channel =
                decodeStream(dir, file.data() + at, chunk.at + chunk.size - at, 12, frames);
            EXPECT_EQ(channel.size(), frames) << "channel " << c;
            for (std::size_t i = 0; i < std::min(frames, channel.size()); ++i)
                reading.samples[i * channels + c] = int16_t(channel[i] * 16);
            at += dwvwPaddedBytes(dwvwStreamBits(channel.data(), channel.size(), 12));
        }
        EXPECT_EQ(at, chunk.at + chunk.size) << "the streams fill SSND";
    }
    return reading;
}

}  // namespace oracle
