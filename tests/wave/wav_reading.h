#pragma once
// A WAV file as libsndfile reads it: its format, its samples (interleaved
// frames), the root key and the first loop of its instrument data (the end
// past the last sample).

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace audiotest {

struct WavSeen {
    int rate = 0, channels = 0, format = 0;
    bool hasLoop = false;
    unsigned loopStart = 0, loopEnd = 0;
    int baseNote = -1;  // of the instrument data, -1 without any
    std::vector<short> samples;
};

inline WavSeen readWav(const std::filesystem::path& path) {
    WavSeen seen;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (!file) return seen;
    seen.rate = info.samplerate;
    seen.channels = info.channels;
    seen.format = info.format;
    SF_INSTRUMENT instrument{};
    const bool hasInstrument = sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
    if (hasInstrument) seen.baseNote = instrument.basenote;
    if (hasInstrument && instrument.loop_count > 0) {
        seen.hasLoop = true;
        seen.loopStart = instrument.loops[0].start;
        seen.loopEnd = instrument.loops[0].end;
    }
    seen.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_short(file, seen.samples.data(), info.frames);
    sf_close(file);
    return seen;
}

}  // namespace audiotest
