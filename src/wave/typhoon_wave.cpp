#include "wave/typhoon_wave.h"

#include <algorithm>
#include <cmath>

#include "wave/convert.h"
#include "wave/dwvw.h"
#include "wave/sndfile_memory.h"

namespace {

// libsndfile's DWVW decoder stops a few samples short when a stream ends
// right after its last code (1,000 bytes of one-bit codes gave 7,995 of
// 8,000 samples); one more byte was enough: it is given some zeros beyond,
// and what it makes of them is never taken (see decodeDwvwChannel).
constexpr std::size_t DWVW_TAIL_ZEROS = 16;
constexpr sf_count_t READ_BLOCK = 16384;
// Rates beyond these are no wave's.
constexpr double MIN_RATE = 1;
constexpr double MAX_RATE = 4000000;

const char DWVW_NAME[] = "Delta With Variable Word Width";
const char TYPHOON_NAME[] = "Typhoon";
constexpr uint32_t VINF = fourCc("VInf");
constexpr uint16_t LOOP_BEGIN_MARKER = 1;
constexpr uint16_t LOOP_END_MARKER = 2;

int sndfileRate(double rate) { return int(std::clamp(std::lround(rate), 1L, long(MAX_RATE))); }

int16_t clamp16(int32_t value) { return int16_t(std::clamp(value, -32768, 32767)); }

// One channel's stream from its first byte: libsndfile's samples, as many
// as COMM has frames and the stream holds whole codes for. used receives
// the stream's length in bits, when measured: for a channel that another
// follows, or a stream that comes out short or stands in a chunk cut short.
// The last stream of a whole chunk that gives all its frames is taken as
// libsndfile gives it (measuring it would be a tenth of the reading): only
// a file whose COMM claims more frames than its stream holds could then
// have a few samples made of the zeros beyond.
bool decodeDwvwChannel(const uint8_t* stream, std::size_t size, int bits, uint32_t frames, double rate,
                       bool measure, std::vector<int32_t>& native, uint64_t& used) {
    native.clear();
    used = 0;
    SF_INFO info{};
    info.samplerate = sndfileRate(rate);
    info.channels = 1;
    info.format = SF_FORMAT_RAW | (bits == 12 ? SF_FORMAT_DWVW_12 : bits == 16 ? SF_FORMAT_DWVW_16 : SF_FORMAT_DWVW_24);
    SndfileMemory memory;
    SNDFILE* sndfile = openSndfileReading(memory, stream, size, info, DWVW_TAIL_ZEROS);
    if (!sndfile) return false;
    // A code takes at least a bit: never more samples than bits, whatever
    // COMM claims; and room made as they come, not for what it claims.
    const uint64_t most = std::min<uint64_t>(frames, uint64_t(size + DWVW_TAIL_ZEROS) * 8);
    std::size_t done = 0;
    while (done < most) {
        const std::size_t want = std::size_t(std::min<uint64_t>(READ_BLOCK * 16, most - done));
        native.resize(done + want);
        const sf_count_t got = sf_readf_int(sndfile, native.data() + done, sf_count_t(want));
        if (got <= 0) break;
        done += std::size_t(got);
        if (std::size_t(got) < want) break;
    }
    native.resize(done);
    // libsndfile gives them at the top of an int.
    for (int32_t& sample : native) sample >>= 32 - bits;
    sf_close(sndfile);
    // Samples made of the zeros beyond the stream, or codes cut short, are
    // not the file's.
    if (measure || native.size() < frames)
        native.resize(dwvwSamplesWithin(native.data(), native.size(), bits, uint64_t(size) * 8, used));
    return true;
}

TyphoonReadResult decodeDwvw(const AiffChunks& chunks, TyphoonWave& wave) {
    const int bits = chunks.sampleSize;
    if (bits != 12 && bits != 16 && bits != 24) return TYPHOON_UNDECODABLE;
    std::vector<std::vector<int32_t>> channels(chunks.channels);
    std::size_t at = 0;
    uint32_t frames = chunks.frames;
    bool whole = true;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::vector<int32_t>& channel = channels[c];
        const bool measure = c + 1 < channels.size() || chunks.soundCut;
        // Where a stream is cut short, the next one's start is not known:
        // that channel, and so the wave, has no frames.
        uint64_t used = 0;
        if (whole && at < chunks.soundSize &&
            !decodeDwvwChannel(chunks.sound + at, chunks.soundSize - at, bits, chunks.frames, chunks.rate, measure,
                               channel, used))
            return TYPHOON_UNDECODABLE;
        frames = std::min(frames, uint32_t(channel.size()));
        whole = channel.size() == chunks.frames;
        // The next channel's stream begins on the next 16-bit word.
        at = std::min(at + dwvwPaddedBytes(used), chunks.soundSize);
    }
    wave.cutShort = frames < chunks.frames;
    wave.bits = uint8_t(std::min(bits, 16));
    wave.samples.resize(std::size_t(frames) * chunks.channels);
    const int up = 16 - std::min(bits, 16);
    const int down = std::max(bits - 16, 0);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::vector<int32_t>& channel = channels[c];
        for (uint32_t i = 0; i < frames; ++i)
            wave.samples[std::size_t(i) * channels.size() + c] = int16_t((channel[i] >> down) * (1 << up));
    }
    return TYPHOON_READ;
}

TyphoonReadResult decodePlain(const uint8_t* bytes, std::size_t size, const AiffChunks& chunks, TyphoonWave& wave) {
    SF_INFO info{};
    SndfileMemory memory;
    SNDFILE* sndfile = openSndfileReading(memory, bytes, size, info);
    if (!sndfile) return TYPHOON_UNDECODABLE;
    if (info.channels != chunks.channels || info.frames < 0) {
        sf_close(sndfile);
        return TYPHOON_DAMAGED;
    }
    // Never more frames than the file has bytes, whatever its chunks say.
    const uint64_t most = std::min<uint64_t>(uint64_t(info.frames), std::min<uint64_t>(size, chunks.frames));
    const std::size_t width = std::size_t(info.channels);
    std::vector<short> block(std::size_t(READ_BLOCK) * width);
    uint64_t done = 0;
    while (done < most) {
        const sf_count_t want = sf_count_t(std::min<uint64_t>(READ_BLOCK, most - done));
        const sf_count_t got = sf_readf_short(sndfile, block.data(), want);
        if (got <= 0) break;
        wave.samples.insert(wave.samples.end(), block.begin(), block.begin() + long(std::size_t(got) * width));
        done += uint64_t(got);
        if (got < want) break;
    }
    sf_close(sndfile);
    wave.cutShort = done < chunks.frames || chunks.soundCut;
    wave.bits = uint8_t(std::clamp<int>(chunks.sampleSize, 1, 16));
    // Bits below the sample size do not count (and should be 0).
    const int16_t keep = int16_t(~((1 << (16 - wave.bits)) - 1));
    if (wave.bits < 16)
        for (int16_t& sample : wave.samples) sample = int16_t(sample & keep);
    return TYPHOON_READ;
}

void readLoop(const AiffChunks& chunks, TyphoonWave& wave) {
    const AiffLoop& sustain = chunks.instrument.sustain;
    if (!chunks.hasInstrument || sustain.mode == AIFF_LOOP_NONE) return;
    uint32_t begin = 0, end = 0;
    if (!markerPosition(chunks, sustain.begin, begin) || !markerPosition(chunks, sustain.end, end)) return;
    end = std::min(end, wave.frames());
    if (begin >= end) return;
    wave.looped = true;
    wave.loopStart = begin;
    wave.loopEnd = end;
}

// The 12-bit sample that stands for a 16-bit one, rounded.
int16_t to12Bits(int32_t sample) {
    return int16_t(std::clamp((sample + 8) >> 4, WAVE_SAMPLE_MIN, WAVE_SAMPLE_MAX));
}

uint8_t stockRateCode(double rate) {
    for (uint8_t code : {WAVE_RATE_33K, WAVE_RATE_50K, WAVE_RATE_16K})
        if (std::fabs(rate - waveRateExact(code)) < 1.0) return code;
    return 0;
}

void putDwvwSamples(const TyphoonWave& wave, std::vector<uint8_t>& out) {
    const uint32_t frames = wave.frames();
    std::vector<int32_t> native(frames);
    for (std::size_t c = 0; c < wave.channels; ++c) {
        for (uint32_t i = 0; i < frames; ++i)
            native[i] = wave.samples[std::size_t(i) * wave.channels + c] >> (16 - TYPHOON_BITS);
        dwvwEncode(native.data(), frames, TYPHOON_BITS, out);
    }
}

}  // namespace

TyphoonReadResult readTyphoonWave(const uint8_t* bytes, std::size_t size, TyphoonWave& wave) {
    wave = TyphoonWave{};
    AiffChunks chunks;
    switch (parseAiff(bytes, size, chunks)) {
    case AIFF_PARSED: break;
    case AIFF_NOT_AIFF: return TYPHOON_NOT_AIFF;
    default: return TYPHOON_DAMAGED;
    }
    if (chunks.rate < MIN_RATE || chunks.rate > MAX_RATE) return TYPHOON_DAMAGED;
    if (chunks.channels > TYPHOON_READ_MAX_CHANNELS) return TYPHOON_UNDECODABLE;
    wave.channels = uint8_t(chunks.channels);
    wave.rate = chunks.rate;
    if (chunks.hasInstrument) wave.instrument = chunks.instrument;
    wave.hasInfo = chunks.hasTyphoonInfo;
    wave.info = chunks.typhoon;
    const bool dwvw = chunks.compressed && chunks.compression == AIFF_DWVW;
    wave.format = dwvw ? TYPHOON_COMPRESSED : TYPHOON_PLAIN;
    const TyphoonReadResult result = dwvw ? decodeDwvw(chunks, wave) : decodePlain(bytes, size, chunks, wave);
    if (result != TYPHOON_READ) {
        wave.samples.clear();
        return result;
    }
    readLoop(chunks, wave);
    return TYPHOON_READ;
}

const char* typhoonReadProblem(TyphoonReadResult result) {
    switch (result) {
    case TYPHOON_READ: return "";
    case TYPHOON_NOT_AIFF: return "UNKNOWN FILE TYPE";
    case TYPHOON_DAMAGED: return "DAMAGED WAVE";
    case TYPHOON_UNDECODABLE: break;
    }
    return "UNDECODABLE WAVE";
}

const char* typhoonLimitText(TyphoonEncodeResult result) {
    switch (result) {
    case TYPHOON_ENCODED: return "";
    case TYPHOON_BAD_CHANNELS: return "More than two channels";
    case TYPHOON_EMPTY: return "No samples";
    case TYPHOON_TOO_LONG: return "Too long for the Typhoon";
    case TYPHOON_BAD_RATE: return "Not a Typhoon rate";
    case TYPHOON_STEREO_NOT_33K: return "Stereo only at 33 kHz";
    case TYPHOON_LOOP_AT_START: return "Loop starts at the first sample";
    case TYPHOON_LOOP_NOT_AT_END: return "Loop does not run to the end";
    case TYPHOON_NOT_12_BITS: break;
    }
    return "More than 12 bits";
}

uint16_t typhoonRate(double rate) {
    for (uint16_t typhoon : TYPHOON_RATES)
        if (std::fabs(rate - typhoon) <= 1.0) return typhoon;
    return 0;
}

TyphoonEncodeResult checkTyphoonWave(const TyphoonWave& wave, TyphoonFormat format) {
    if (wave.channels != 1 && wave.channels != 2) return TYPHOON_BAD_CHANNELS;
    const uint32_t frames = wave.frames();
    if (frames == 0) return TYPHOON_EMPTY;
    if (wave.samples.size() > std::size_t(TYPHOON_MAX_FRAMES) * wave.channels) return TYPHOON_TOO_LONG;
    const uint16_t rate = typhoonRate(wave.rate);
    if (rate == 0) return TYPHOON_BAD_RATE;
    if (wave.channels == 2 && rate != TYPHOON_STEREO_RATE) return TYPHOON_STEREO_NOT_33K;
    if (wave.looped) {
        if (wave.loopStart == 0) return TYPHOON_LOOP_AT_START;
        if (wave.loopEnd != frames || wave.loopStart >= wave.loopEnd) return TYPHOON_LOOP_NOT_AT_END;
    }
    if (format == TYPHOON_COMPRESSED && wave.bits > TYPHOON_BITS) return TYPHOON_NOT_12_BITS;
    return TYPHOON_ENCODED;
}

uint32_t typhoonWaveId(const TyphoonWave& wave) {
    // Four samples to a word, each word mixed in by a multiply and a shift.
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    auto mix = [&](uint64_t word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    mix(uint64_t(std::lround(wave.rate)) << 16 | wave.channels);
    mix(wave.looped ? wave.loopStart : 0xFFFFFFFFu);
    const std::size_t count = wave.samples.size();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        mix(uint64_t(uint16_t(wave.samples[i])) | uint64_t(uint16_t(wave.samples[i + 1])) << 16 |
            uint64_t(uint16_t(wave.samples[i + 2])) << 32 | uint64_t(uint16_t(wave.samples[i + 3])) << 48);
    for (; i < count; ++i) mix(uint16_t(wave.samples[i]));
    mix(count);
    const uint32_t id = uint32_t(hash ^ hash >> 32);
    return id ? id : 1;
}

TyphoonEncodeResult encodeTyphoonWave(const TyphoonWave& wave, TyphoonFormat format, std::vector<uint8_t>& file) {
    file.clear();
    const TyphoonEncodeResult check = checkTyphoonWave(wave, format);
    if (check != TYPHOON_ENCODED) return check;
    const bool compressed = format == TYPHOON_COMPRESSED;
    const uint32_t frames = wave.frames();
    TyphoonInfo info = wave.info;
    if (!wave.hasInfo) {
        info = TyphoonInfo{};
        info.id = typhoonWaveId(wave);
    }

    AiffWriter out(file, compressed);
    out.beginChunk(fourCc("APPL"));
    out.put32(fourCc("stoc"));
    out.putPascal(TYPHOON_NAME);
    out.put32(VINF);
    out.putBytes(info.stamp, TYPHOON_STAMP_SIZE);
    out.put32(info.id);
    out.endChunk();

    if (compressed) {
        out.beginChunk(fourCc("FVER"));
        out.put32(AIFC_VERSION);
        out.endChunk();
    }

    out.beginChunk(fourCc("COMM"));
    out.put16(wave.channels);
    out.put32(frames);
    // A plain wave of more bits keeps them in its 16-bit words.
    out.put16(compressed || wave.bits <= TYPHOON_BITS ? TYPHOON_BITS : 16);
    out.putExtended(typhoonRate(wave.rate));
    if (compressed) {
        out.put32(AIFF_DWVW);
        out.putPascal(DWVW_NAME);
    }
    out.endChunk();

    const AiffInstrument& instrument = wave.instrument;
    out.beginChunk(fourCc("INST"));
    out.put8(instrument.baseNote);
    out.put8(uint8_t(instrument.detune));
    out.put8(instrument.lowNote);
    out.put8(instrument.highNote);
    out.put8(instrument.lowVelocity);
    out.put8(instrument.highVelocity);
    out.put16(uint16_t(instrument.gain));
    // A loop read as back and forth stays so; any other loops forward.
    const uint16_t mode = instrument.sustain.mode == AIFF_LOOP_BACK_AND_FORTH ? AIFF_LOOP_BACK_AND_FORTH
                                                                             : AIFF_LOOP_FORWARD;
    out.put16(wave.looped ? mode : AIFF_LOOP_NONE);
    out.put16(wave.looped ? LOOP_BEGIN_MARKER : 0);
    out.put16(wave.looped ? LOOP_END_MARKER : 0);
    for (int i = 0; i < 3; ++i) out.put16(0);  // no release loop
    out.endChunk();

    if (wave.looped) {
        out.beginChunk(fourCc("MARK"));
        out.put16(2);
        out.put16(LOOP_BEGIN_MARKER);
        out.put32(wave.loopStart);
        out.putPascal("");
        out.put16(LOOP_END_MARKER);
        out.put32(wave.loopEnd);
        out.putPascal("");
        out.endChunk();
    }

    out.beginChunk(fourCc("SSND"));
    out.put32(0);
    out.put32(0);
    if (compressed) {
        putDwvwSamples(wave, file);
    } else {
        const std::size_t count = std::size_t(frames) * wave.channels;
        file.reserve(file.size() + 2 * count + 16);
        for (std::size_t i = 0; i < count; ++i) out.put16(uint16_t(wave.samples[i]));
    }
    out.endChunk();
    out.finish();
    return TYPHOON_ENCODED;
}

void typhoonFromTx16w(const Tx16wWave& stock, TyphoonWave& wave) {
    wave = TyphoonWave{};
    wave.format = TYPHOON_COMPRESSED;
    wave.channels = 1;
    wave.bits = TYPHOON_BITS;
    uint8_t header[WAVE_HEADER_SIZE] = {};
    header[WAVE_RATE_CODE] = stock.rateCode;
    wave.rate = waveRate(header);
    wave.samples.resize(stock.samples.size());
    for (std::size_t i = 0; i < stock.samples.size(); ++i)
        wave.samples[i] = int16_t(std::clamp<int>(stock.samples[i], WAVE_SAMPLE_MIN, WAVE_SAMPLE_MAX) * 16);
    if (stock.looped && stock.attackLength < stock.samples.size()) {
        wave.looped = true;
        wave.loopStart = stock.attackLength;
        wave.loopEnd = uint32_t(stock.samples.size());
    }
}

void playedWave(const TyphoonWave& wave, Tx16wWave& mono, uint32_t& rate) {
    const uint32_t end = wave.looped ? std::min(wave.loopEnd, wave.frames()) : wave.frames();
    const std::size_t channels = wave.channels;
    mono.samples.resize(end);
    for (uint32_t i = 0; i < end; ++i) {
        const int16_t* frame = wave.samples.data() + std::size_t(i) * channels;
        int32_t sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += frame[c];
        // The mean, rounded down as the shift does for one channel.
        const int32_t mean = channels == 1 ? sum : int32_t(std::floor(double(sum) / double(channels)));
        mono.samples[i] = to12Bits(mean);
    }
    mono.looped = wave.looped && wave.loopStart < end;
    mono.attackLength = mono.looped ? wave.loopStart : 0;
    mono.rateCode = stockRateCode(wave.rate);
    rate = uint32_t(std::lround(wave.rate));
}

void endAtLoop(TyphoonWave& wave) {
    if (wave.looped && wave.loopEnd < wave.frames()) wave.samples.resize(std::size_t(wave.loopEnd) * wave.channels);
}

void reduceTyphoonTo12Bits(TyphoonWave& wave, bool dither) {
    if (wave.bits <= TYPHOON_BITS) return;
    std::vector<float> full(wave.samples.size());
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = float(wave.samples[i]) / 32768.0f;
    std::vector<int16_t> reduced;
    reduceTo12Bits(full, dither, 0, reduced);
    for (std::size_t i = 0; i < reduced.size(); ++i) wave.samples[i] = clamp16(int32_t(reduced[i]) * 16);
    wave.bits = TYPHOON_BITS;
}

bool encodeTyphoonWav(const TyphoonWave& wave, std::vector<uint8_t>& file) {
    file.clear();
    if (wave.channels < 1) return false;
    SF_INFO info{};
    info.samplerate = sndfileRate(wave.rate);
    info.channels = wave.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndfileMemory memory;
    SNDFILE* sndfile = openSndfileWriting(memory, file, info);
    if (!sndfile) return false;

    const uint32_t frames = wave.frames();
    const AiffInstrument& own = wave.instrument;
    const AiffInstrument plain;
    const bool looped = wave.looped && wave.loopStart < wave.loopEnd && wave.loopEnd <= frames;
    bool ok = true;
    if (looped || own.baseNote != plain.baseNote || own.detune != plain.detune) {
        // The instrument goes in before any sample, or it is not written.
        SF_INSTRUMENT instrument{};
        instrument.gain = 1;
        instrument.basenote = char(own.baseNote);
        instrument.detune = char(own.detune);
        instrument.velocity_lo = char(own.lowVelocity);
        instrument.velocity_hi = char(own.highVelocity);
        instrument.key_lo = char(own.lowNote);
        instrument.key_hi = char(own.highNote);
        if (looped) {
            instrument.loop_count = 1;
            instrument.loops[0].mode =
                own.sustain.mode == AIFF_LOOP_BACK_AND_FORTH ? SF_LOOP_ALTERNATING : SF_LOOP_FORWARD;
            instrument.loops[0].start = wave.loopStart;
            instrument.loops[0].end = wave.loopEnd;  // one past the last frame
            instrument.loops[0].count = 0;           // for ever
        }
        ok = sf_command(sndfile, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
    }
    if (ok && frames > 0)
        ok = sf_writef_short(sndfile, wave.samples.data(), sf_count_t(frames)) == sf_count_t(frames);
    ok = sf_close(sndfile) == 0 && ok;
    if (!ok) file.clear();
    return ok;
}
