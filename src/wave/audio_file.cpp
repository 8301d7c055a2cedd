#include "wave/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "wave/typhoon_wave.h"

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


constexpr sf_count_t READ_CHUNK = 16384;

// What a WAV or AIFF header says that libsndfile does not pass on: how many
// frames the file claims to hold (libsndfile gives the frames it finds), and
// whether an AIFF's sustain loop names markers that are there (libsndfile
// puts a loop between missing ones at 0).
struct HeaderFacts {
    bool framesKnown = false;
    uint64_t frames = 0;
    bool markersMissing = false;
};

bool readAt(std::FILE* file, long at, uint8_t* out, std::size_t size) {
    return std::fseek(file, at, SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}

uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t be32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]); }
uint16_t be16(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }

// The chunks of a RIFF WAVE (little-endian sizes) or FORM AIFF file (big-
// endian), each padded to an even length, walked up to the sample data; a
// chunk that runs past the file ends the walk.
HeaderFacts headerFacts(std::FILE* file) {
    HeaderFacts facts;
    uint8_t head[12];
    if (!readAt(file, 0, head, sizeof head)) return facts;
    const bool wav = (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) &&
                     std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp(head, "FORM", 4) == 0 &&
                      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!wav && !aiff) return facts;
    const bool big = aiff || head[3] == 'X';
    auto u32 = [big](const uint8_t* b) { return big ? be32(b) : le32(b); };
    auto u16 = [big](const uint8_t* b) { return big ? be16(b) : le16(b); };

    uint16_t blockAlign = 0;
    bool pcm = false;
    bool sustainLoop = false;
    uint16_t loopMarkers[2] = {};
    std::vector<uint16_t> markers;
    long at = 12;
    for (int chunks = 0; chunks < 4096; ++chunks) {
        uint8_t chunk[8];
        if (!readAt(file, at, chunk, sizeof chunk)) break;
        const uint32_t size = u32(chunk + 4);
        const long data = at + 8;
        if (wav && std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            uint8_t fmt[26] = {};
            if (!readAt(file, data, fmt, std::min<std::size_t>(size, sizeof fmt))) break;
            // Frames from the data's size only where each takes a block:
            // PCM and float, plain or in the extensible form.
            uint16_t format = u16(fmt);
            if (format == 0xFFFE && size >= 26) format = u16(fmt + 24);
            pcm = format == 1 || format == 3;
            blockAlign = u16(fmt + 12);
        } else if (wav && std::memcmp(chunk, "data", 4) == 0) {
            // 0 and 0xFFFFFFFF stand for a length not known when the file
            // was begun (a recording streamed to disk).
            if (pcm && blockAlign > 0 && size != 0 && size != 0xFFFFFFFF) {
                facts.framesKnown = true;
                facts.frames = size / blockAlign;
            }
            break;
        } else if (aiff && std::memcmp(chunk, "COMM", 4) == 0 && size >= 18) {
            uint8_t comm[6];
            if (!readAt(file, data, comm, sizeof comm)) break;
            facts.framesKnown = true;
            facts.frames = u32(comm + 2);
        } else if (aiff && std::memcmp(chunk, "MARK", 4) == 0 && size >= 2 && size <= (1u << 20)) {
            std::vector<uint8_t> mark(size);
            if (!readAt(file, data, mark.data(), mark.size())) break;
            const unsigned count = u16(mark.data());
            std::size_t i = 2;
            // Each: an id, a position, a name counted by its first byte and
            // padded to an even length.
            for (unsigned m = 0; m < count && i + 7 <= mark.size(); ++m) {
                markers.push_back(u16(mark.data() + i));
                const std::size_t name = 1 + mark[i + 6];
                i += 6 + name + (name & 1);
            }
        } else if (aiff && std::memcmp(chunk, "INST", 4) == 0 && size >= 20) {
            uint8_t inst[14];
            if (!readAt(file, data, inst, sizeof inst)) break;
            sustainLoop = u16(inst + 8) != 0;
            loopMarkers[0] = u16(inst + 10);
            loopMarkers[1] = u16(inst + 12);
        }
        at = data + long(size) + long(size & 1);
        if (at < data) break;
    }
    if (sustainLoop)
        for (uint16_t id : loopMarkers)
            if (std::find(markers.begin(), markers.end(), id) == markers.end()) facts.markersMissing = true;
    return facts;
}

}  // namespace

AudioFile::~AudioFile() { close(); }

void AudioFile::close() {
    if (sndfile_) sf_close(static_cast<SNDFILE*>(sndfile_));
    sndfile_ = nullptr;
}

AudioOpenResult AudioFile::open(std::FILE* file) {
    close();
    looped_ = false;
    loopMarkersMissing_ = false;
    loopStart_ = loopEnd_ = 0;
    if (!file) return AUDIO_UNDECODABLE;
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
        loopStart_ = instrument.loops[0].start;
        loopEnd_ = instrument.loops[0].end;
        looped_ = true;
    }
    // The header read afresh behind libsndfile's back, and the file put back
    // where libsndfile left it.
    const long at = std::ftell(file);
    const HeaderFacts facts = headerFacts(file);
    if (at >= 0) std::fseek(file, at, SEEK_SET);
    declaredFrames_ = facts.framesKnown ? std::max(facts.frames, frames_) : frames_;
    loopMarkersMissing_ = looped_ && facts.markersMissing;
    return AUDIO_OPENED;
}

bool AudioFile::readMono(uint64_t count, std::vector<float>& mono) { return read(count, true, mono); }

bool AudioFile::readFrames(uint64_t count, std::vector<float>& frames) { return read(count, false, frames); }

bool AudioFile::read(uint64_t count, bool mono, std::vector<float>& out) {
    auto* sndfile = static_cast<SNDFILE*>(sndfile_);
    if (!sndfile) return false;
    count = std::min(count, frames_);
    if (sf_seek(sndfile, 0, SEEK_SET) != 0) return false;
    const std::size_t width = mono ? 1 : std::size_t(channels_);
    out.resize(std::size_t(count) * width);
    std::vector<float> chunk(std::size_t(READ_CHUNK) * std::size_t(channels_));
    uint64_t done = 0;
    while (done < count) {
        const sf_count_t want = sf_count_t(std::min<uint64_t>(READ_CHUNK, count - done));
        const sf_count_t got = sf_readf_float(sndfile, chunk.data(), want);
        if (got <= 0) break;
        float* to = out.data() + std::size_t(done) * width;
        if (mono) mixToMono(chunk.data(), std::size_t(got), channels_, to);
        else std::memcpy(to, chunk.data(), std::size_t(got) * width * sizeof(float));
        done += uint64_t(got);
    }
    // What the file does not hold after all (its data cut short, or broken
    // off where it cannot be decoded) is not there.
    out.resize(std::size_t(done) * width);
    return done > 0 || count == 0;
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
    // A stock wave goes out as the Typhoon's wave of it does: one channel,
    // its rate, the loop in the sampler chunk with the root key on C3.
    TyphoonWave typhoon;
    typhoonFromTx16w(wave, typhoon);
    return encodeTyphoonWav(typhoon, file);
}
