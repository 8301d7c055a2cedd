#pragma once
// Audio files through libsndfile: any file it reads (WAV, AIFF, FLAC, Ogg and
// the rest), recognised by its contents, and 16-bit WAV files written with
// the loop in their sampler chunk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "wave/tx16w.h"

enum AudioOpenResult : uint8_t {
    AUDIO_OPENED = 0,
    AUDIO_NOT_AUDIO,    // no format libsndfile knows: some other kind of file
    AUDIO_UNDECODABLE,  // an audio file it cannot read (damaged, unknown encoding)
};

// One audio file open for reading, from an open stdio file that stays the
// caller's (and must stay open as long as this reads from it).
class AudioFile {
public:
    AudioFile() = default;
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    AudioOpenResult open(std::FILE* file);

    double rate() const { return rate_; }
    int channels() const { return channels_; }
    // The frames the file holds.
    uint64_t frames() const { return frames_; }
    // The frames its header claims (a WAV's data chunk, an AIFF's COMM
    // chunk): more than it holds when the file is cut short or the header
    // overstates them; frames() where the header does not say.
    uint64_t declaredFrames() const { return declaredFrames_; }
    // The first loop of the instrument data (a WAV's sampler chunk, an AIFF's
    // instrument chunk), end exclusive, as the file gives it: it may end
    // past the file's frames, or before its own start.
    bool looped() const { return looped_; }
    uint64_t loopStart() const { return loopStart_; }
    uint64_t loopEnd() const { return loopEnd_; }
    // An AIFF loop between markers the file does not have: no place for it.
    bool loopMarkersMissing() const { return loopMarkersMissing_; }

    // Reads up to count frames from the start, channels mixed to mono by
    // their average (so nothing clips), as floats with full scale at 1.
    // Where the file's data ends early (cut short, or broken off) mono holds
    // the frames that came. false when not one frame could be read.
    bool readMono(uint64_t count, std::vector<float>& mono);
    // The same with every channel kept: count frames of channels() samples
    // each, interleaved.
    bool readFrames(uint64_t count, std::vector<float>& frames);

private:
    void close();
    bool read(uint64_t count, bool mono, std::vector<float>& out);

    void* sndfile_ = nullptr;
    std::FILE* file_ = nullptr;
    double rate_ = 0;
    int channels_ = 0;
    uint64_t frames_ = 0;
    uint64_t declaredFrames_ = 0;
    bool looped_ = false;
    uint64_t loopStart_ = 0;
    uint64_t loopEnd_ = 0;
    bool loopMarkersMissing_ = false;
};

// Mixes interleaved frames to mono by averaging their channels.
void mixToMono(const float* interleaved, std::size_t frames, int channels, float* mono);

// The bytes of a 16-bit mono WAV file of a TX16W wave at its own rate (as the
// program shows it): every 12-bit sample shifted up by four bits, and for a
// looped wave a sampler chunk whose loop runs from the end of the attack to
// the last sample. false when libsndfile refused.
bool encodeWav(const Tx16wWave& wave, std::vector<uint8_t>& file);
