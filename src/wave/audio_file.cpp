/*
 * Decodes audio files into mono floats and encodes a sampler wave as WAV bytes, both through
 * libsndfile's virtual I/O. Reading goes over the caller's stdio file: open settles the rate,
 * channels, frames and first loop, and readMono then decodes from frame 0 through mixToMono.
 * Writing goes into a vector through MemoryFile, which keeps the position that the memory
 * callbacks share.
 */
#include "wave/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// libsndfile reads through the stdio file, so a file the DOS services opened
// is read wherever its drive keeps it.
sf_count_t fileLength(void* user) {
    auto* file = static_cast<std::FILE*>(user);
    const long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    // libsndfile goes on reading from this same position, so measuring the length must put it
    // back.
    std::fseek(file, at, SEEK_SET);
    return end;
}

sf_count_t fileSeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<std::FILE*>(user);
    if (std::fseek(file, long(offset), whence) != 0) return -1;
    return std::ftell(file);
}

sf_count_t fileRead(void* out, sf_count_t count, void* user) {
    return sf_count_t(std::fread(out, 1, std::size_t(count), static_cast<std::FILE*>(user)));
}

sf_count_t fileWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t fileTell(void* user) { return std::ftell(static_cast<std::FILE*>(user)); }

// The order of the entries is libsndfile's: length, seek, read, write, tell.
SF_VIRTUAL_IO FILE_IO = {fileLength, fileSeek, fileRead, fileWrite, fileTell};

// A file written into memory.
struct MemoryFile {
    std::vector<uint8_t>* bytes;
    sf_count_t at = 0;
};

sf_count_t memoryLength(void* user) {
    return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* memory = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? memory->at
                      : whence == SEEK_END ? sf_count_t(memory->bytes->size())
                                           : 0;
    if (base + offset < 0) return -1;
    // A position past the end is allowed: memoryRead then gives 0 bytes, and memoryWrite fills the
    // gap with zeros.
    memory->at = base + offset;
    return memory->at;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    auto* memory = static_cast<MemoryFile*>(user);
    const sf_count_t size = sf_count_t(memory->bytes->size());
    // With 100 bytes, at 90 and count 20 this gives 10; past the end the difference is negative
    // and becomes 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - memory->at));
    if (n > 0) std::memcpy(out, memory->bytes->data() + memory->at, std::size_t(n));
    memory->at += n;
    return n;
}

sf_count_t memoryWrite(const void* in, sf_count_t count, void* user) {
    auto* memory = static_cast<MemoryFile*>(user);
    const std::size_t end = std::size_t(memory->at + count);
    // Grows but never shrinks: libsndfile goes back to rewrite the header, and the samples after
    // it must stay.
    if (end > memory->bytes->size()) memory->bytes->resize(end);
    std::memcpy(memory->bytes->data() + memory->at, in, std::size_t(count));
    memory->at += count;
    return count;
}

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

SF_VIRTUAL_IO MEMORY_IO = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};

constexpr sf_count_t READ_CHUNK = 16384;

}  // namespace

AudioFile::~AudioFile() { close(); }

void AudioFile::close() {
    if (sndfile_) sf_close(static_cast<SNDFILE*>(sndfile_));
    sndfile_ = nullptr;
}

AudioOpenResult AudioFile::open(std::FILE* file) {
    close();
    // Reset here because the loop is set below only for a file that has one.
    looped_ = false;
    if (!file) return AUDIO_UNDECODABLE;
    // The caller may have read from the file already; convertAudio looks at its first bytes before
    // this.
    std::rewind(file);
    SF_INFO info{};
    SNDFILE* sndfile = sf_open_virtual(&FILE_IO, SFM_READ, &info, file);
    if (!sndfile) {
        // Only a file whose contents match no format is not audio; a known
        // format that fails to open is an audio file we cannot read.
        return sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT ? AUDIO_NOT_AUDIO : AUDIO_UNDECODABLE;
    }
    sndfile_ = sndfile;
    file_ = file;
    // mixToMono divides by the channels, and a negative frame count would turn huge as unsigned.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        close();
        return AUDIO_UNDECODABLE;
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = uint64_t(info.frames);

    SF_INSTRUMENT instrument{};
    if (sf_command(sndfile, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
        instrument.loop_count > 0 && instrument.loops[0].mode != SF_LOOP_NONE) {
        // libsndfile gives the end one past the last sample of the loop (the
        // sampler chunk's end is inclusive).
        loopEnd_ = std::min<uint64_t>(instrument.loops[0].end, frames_);
        // Cut against the end already cut to the file: 1000 frames with a loop from 1100 to 1200
        // give 1000 and 1000, an empty loop.
        loopStart_ = std::min<uint64_t>(instrument.loops[0].start, loopEnd_);
        looped_ = true;
    }
    return AUDIO_OPENED;
}

bool AudioFile::readMono(uint64_t count, std::vector<float>& mono) {
    auto* sndfile = static_cast<SNDFILE*>(sndfile_);
    if (!sndfile) return false;
    count = std::min(count, frames_);
    if (sf_seek(sndfile, 0, SEEK_SET) != 0) return false;
    mono.resize(count);
    std::vector<float> chunk(std::size_t(READ_CHUNK) * std::size_t(channels_));
    uint64_t done = 0;
    while (done < count) {
        // 40000 frames come as 16384, 16384 and 7232.
        const sf_count_t want = sf_count_t(std::min<uint64_t>(READ_CHUNK, count - done));
        const sf_count_t got = sf_readf_float(sndfile, chunk.data(), want);
        if (got <= 0) break;
        mixToMono(chunk.data(), std::size_t(got), channels_, mono.data() + done);
        done += uint64_t(got);
    }
    // Both count as failure: fewer frames than asked, or an error noted by libsndfile. mono is
    // then emptied, so no partial audio is left.
    if (done < count || sf_error(sndfile) != SF_ERR_NO_ERROR) {
        mono.clear();
        return false;
    }
    return true;
}

void mixToMono(const float* interleaved, std::size_t frames, int channels, float* mono) {
    if (channels == 1) {
        std::memcpy(mono, interleaved, frames * sizeof(float));
        return;
    }
    // Stereo 1.0 and 0.5 become 0.75; channels must be at least 1.
    const float scale = 1.0f / float(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = interleaved + i * std::size_t(channels);
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += frame[c];
        mono[i] = sum * scale;
    }
}

bool encodeWav(const Tx16wWave& wave, std::vector<uint8_t>& file) {
    file.clear();
    // waveRate wants a header, so a blank one carries just the rate code. A code outside 1 to 3
    // matches no marker in the zeros and gives 33333.
    uint8_t header[WAVE_HEADER_SIZE] = {};
    header[WAVE_RATE_CODE] = wave.rateCode;
    SF_INFO info{};
    info.samplerate = waveRate(header);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    MemoryFile memory{&file};
    SNDFILE* sndfile = sf_open_virtual(&MEMORY_IO, SFM_WRITE, &info, &memory);
    if (!sndfile) return false;

    const std::size_t count = wave.samples.size();
    bool ok = true;
    // A loop that would start at or past the end of the samples is left out, and the file is
    // written without one.
    if (wave.looped && wave.attackLength < count) {
        // The instrument goes in before any sample, or it is not written.
        SF_INSTRUMENT instrument{};
        instrument.gain = 1;
        instrument.basenote = 60;
        instrument.velocity_lo = 1;
        instrument.velocity_hi = 127;
        instrument.key_lo = 0;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = wave.attackLength;
        instrument.loops[0].end = unsigned(count);  // one past the last sample
        instrument.loops[0].count = 0;              // for ever
        ok = sf_command(sndfile, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
    }
    std::vector<short> pcm(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int sample = std::clamp<int>(wave.samples[i], WAVE_SAMPLE_MIN, WAVE_SAMPLE_MAX);
        // The clamp keeps this within a short: 2047 becomes 32752 and -2048 becomes -32768.
        pcm[i] = short(sample * 16);
    }
    if (ok && count > 0) ok = sf_write_short(sndfile, pcm.data(), sf_count_t(count)) == sf_count_t(count);
    // sf_close comes first so that it runs after a failure too; it finishes the header, so memory
    // must still exist here.
    ok = sf_close(sndfile) == 0 && ok;
    if (!ok) file.clear();
    return ok;
}
