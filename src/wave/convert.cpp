#include "wave/convert.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "wave/audio_file.h"

namespace {

// Frames past the loop's end read as well, so that the resampler's filter
// sees what follows the end, as it would in the whole file; cut afterwards.
constexpr uint64_t RESAMPLE_MARGIN = 8192;
// The same noise every time: the same file converts to the same wave.
constexpr uint32_t DITHER_SEED = 0x2545F491;

bool sameRate(double inRate, double outRate) { return std::fabs(inRate - outRate) < 1.0; }

// A small, fast generator for the dither noise.
struct NoiseSource {
    uint32_t state;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
};

}  // namespace

uint64_t movePosition(uint64_t position, double inRate, double outRate) {
    if (sameRate(inRate, outRate) || inRate <= 0) return position;
    return uint64_t(std::llround(double(position) * outRate / inRate));
}

bool resample(const std::vector<float>& in, double inRate, double outRate, std::vector<float>& out,
              unsigned channels) {
    if (channels == 0) channels = 1;
    const std::size_t frames = in.size() / channels;
    const uint64_t length = movePosition(frames, inRate, outRate);
    if (sameRate(inRate, outRate) || in.empty()) {
        out = in;
        return true;
    }
    // No room for a single sample: the resampler must not be given none.
    if (length == 0) {
        out.clear();
        return true;
    }
    out.assign(std::size_t(length) * channels, 0.0f);
    // Nothing to make (a file at a rate so high that its samples come to
    // less than one): the resampler is not asked, it wants somewhere to write.
    if (out.empty()) return true;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    std::size_t done = 0;
    const soxr_error_t error = soxr_oneshot(inRate, outRate, channels, in.data(), frames, nullptr, out.data(),
                                            std::size_t(length), &done, &io, &quality, nullptr);
    if (error) {
        out.clear();
        return false;
    }
    // Whatever the filter's end left short is silence.
    std::fill(out.begin() + long(std::min<std::size_t>(done * channels, out.size())), out.end(), 0.0f);
    return true;
}

void reduceTo12Bits(const std::vector<float>& in, bool dither, uint32_t seed,
                    std::vector<int16_t>& out) {
    out.resize(in.size());
    NoiseSource noise{seed ? seed : DITHER_SEED};
    const float scale = float(-WAVE_SAMPLE_MIN);
    for (std::size_t i = 0; i < in.size(); ++i) {
        float value = in[i] * scale;
        // Two uniform values make a triangular one of one step either way.
        if (dither) value += noise.next() - noise.next();
        // A NaN (a float file may hold them) is silence; it has no step.
        const float rounded = std::isnan(value) ? 0.0f : std::floor(value + 0.5f);
        out[i] = int16_t(std::clamp(rounded, float(WAVE_SAMPLE_MIN), float(WAVE_SAMPLE_MAX)));
    }
}

namespace {

// What the wave made may be: the stock sampler's, or the Typhoon's.
struct Limits {
    uint64_t maxLength;
    uint64_t minLoop;
    uint64_t maxField;     // the attack and the loop each, in samples
    bool loopFromFirst;    // a loop may start at the first sample
};
constexpr Limits STOCK_LIMITS{WAVE_MAX_SAMPLES, WAVE_MIN_LOOP, WAVE_MAX_LENGTH, true};
constexpr Limits TYPHOON_LIMITS{TYPHOON_MAX_FRAMES, 1, UINT64_MAX, false};

// The wave a file of frames makes: its length at the chosen rate, its
// attack, its loop; or why there is none.
struct Plan {
    ConvertResult result = CONVERT_DONE;
    bool looped = false;
    bool loopEndMoved = false;
    bool loopStartMoved = false;
    uint64_t needed = 0;  // frames of the file that the wave takes
    uint64_t outLength = 0;
    uint64_t attack = 0;
};

Plan planWave(const AudioFile& audio, uint64_t frames, double inRate, double outRate, const Limits& limits) {
    Plan plan;
    if (frames == 0) {
        plan.result = CONVERT_EMPTY;
        return plan;
    }
    plan.looped = audio.looped();
    plan.needed = frames;
    if (plan.looped) {
        if (audio.loopMarkersMissing()) plan.result = CONVERT_LOOP_NO_MARKERS;
        else if (audio.loopEnd() < audio.loopStart()) plan.result = CONVERT_LOOP_REVERSED;
        else if (audio.loopStart() >= frames) plan.result = CONVERT_LOOP_OUTSIDE;
        if (plan.result != CONVERT_DONE) return plan;
        // Everything after the loop is never played: it is left out. An end
        // past the file's is its end, which the sampler's loop runs to anyway.
        plan.loopEndMoved = audio.loopEnd() > frames;
        plan.needed = std::min(audio.loopEnd(), frames);
        plan.attack = movePosition(audio.loopStart(), inRate, outRate);
        plan.loopStartMoved = !limits.loopFromFirst && plan.attack == 0;
        if (plan.loopStartMoved) plan.attack = 1;
    }
    plan.outLength = movePosition(plan.needed, inRate, outRate);
    // A few samples at a far higher rate may come to none at the sampler's.
    if (plan.outLength == 0) plan.result = CONVERT_EMPTY;
    else if (plan.outLength > limits.maxLength) plan.result = CONVERT_TOO_LONG;
    else if (plan.looped) {
        const uint64_t loop = plan.outLength - std::min(plan.attack, plan.outLength);
        if (loop < limits.minLoop) plan.result = CONVERT_LOOP_TOO_SHORT;
        else if (plan.attack > limits.maxField || loop > limits.maxField) plan.result = CONVERT_LOOP_TOO_FAR;
    }
    return plan;
}

// A file converted: its frames at the chosen rate in 12-bit steps, and
// where its loop starts.
struct Converted {
    unsigned channels = 1;
    bool looped = false;
    uint64_t attack = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Reads, resamples and reduces the audio file as the plan for its limits
// has it; mono, unless keepStereo and the file has two channels.
ConvertResult convertFrames(std::FILE* file, double outRate, bool dither, const Limits& limits, bool keepStereo,
                            Converted& out, uint32_t& length, ConvertReport* report) {
    length = 0;
    if (report) *report = ConvertReport{};
    // A wave already: libsndfile knows the magic but not the format.
    uint8_t magic[7] = {};
    if (file && std::fseek(file, 0, SEEK_SET) == 0 && std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
        hasWaveMagic(magic))
        return CONVERT_NOT_AUDIO;
    AudioFile audio;
    switch (audio.open(file)) {
    case AUDIO_OPENED: break;
    case AUDIO_NOT_AUDIO: return CONVERT_NOT_AUDIO;
    default: return CONVERT_UNDECODABLE;
    }
    const double inRate = audio.rate();

    uint64_t frames = audio.frames();
    Plan plan = planWave(audio, frames, inRate, outRate, limits);
    length = uint32_t(std::min<uint64_t>(plan.outLength, UINT32_MAX));
    if (plan.result != CONVERT_DONE) return plan.result;

    const uint64_t readCount = sameRate(inRate, outRate) ? plan.needed
                                                         : std::min(frames, plan.needed + RESAMPLE_MARGIN);
    const unsigned channels = keepStereo && audio.channels() == 2 ? 2 : 1;
    std::vector<float> read;
    if (!(channels == 1 ? audio.readMono(readCount, read) : audio.readFrames(readCount, read)))
        return CONVERT_UNDECODABLE;
    // Data that breaks off before its end: the wave is made of what came.
    if (read.size() < readCount * channels) {
        frames = read.size() / channels;
        plan = planWave(audio, frames, inRate, outRate, limits);
        length = uint32_t(std::min<uint64_t>(plan.outLength, UINT32_MAX));
        if (plan.result != CONVERT_DONE) return plan.result;
    }
    std::vector<float> resampled;
    if (!resample(read, inRate, outRate, resampled, channels)) return CONVERT_UNDECODABLE;
    read = {};
    resampled.resize(std::size_t(plan.outLength) * channels, 0.0f);

    out.channels = channels;
    out.looped = plan.looped;
    out.attack = plan.attack;
    reduceTo12Bits(resampled, dither, DITHER_SEED, out.samples);
    if (report) {
        const uint64_t claimed = std::max(audio.declaredFrames(), audio.frames());
        report->cutShort = frames < claimed;
        report->framesTaken = frames;
        report->framesClaimed = claimed;
        report->loopEndMoved = plan.loopEndMoved;
        report->loopEndGiven = audio.loopEnd();
        report->loopStartMoved = plan.loopStartMoved;
    }
    return CONVERT_DONE;
}

}  // namespace

ConvertResult convertAudio(std::FILE* file, const ConvertOptions& options, Tx16wWave& wave,
                           uint32_t& length, ConvertReport* report) {
    const uint8_t code = waveRateExact(options.rateCode) > 0 ? options.rateCode : WAVE_RATE_33K;
    Converted converted;
    const ConvertResult result =
        convertFrames(file, waveRateExact(code), options.dither, STOCK_LIMITS, false, converted, length, report);
    if (result != CONVERT_DONE) return result;
    wave.rateCode = code;
    wave.looped = converted.looped;
    wave.attackLength = uint32_t(converted.attack);
    wave.samples = std::move(converted.samples);
    return CONVERT_DONE;
}

ConvertResult convertAudioToTyphoon(std::FILE* file, const ConvertOptions& options, TyphoonWave& wave,
                                    uint32_t& length, ConvertReport* report) {
    const uint16_t rate = typhoonRate(options.typhoonRate) ? typhoonRate(options.typhoonRate) : TYPHOON_STEREO_RATE;
    Converted converted;
    const ConvertResult result = convertFrames(file, rate, options.dither, TYPHOON_LIMITS,
                                               rate == TYPHOON_STEREO_RATE, converted, length, report);
    if (result != CONVERT_DONE) return result;
    wave = TyphoonWave{};
    wave.format = TYPHOON_COMPRESSED;
    wave.channels = uint8_t(converted.channels);
    wave.bits = TYPHOON_BITS;
    wave.rate = rate;
    wave.samples.resize(converted.samples.size());
    for (std::size_t i = 0; i < converted.samples.size(); ++i) wave.samples[i] = int16_t(converted.samples[i] * 16);
    const uint32_t frames = wave.frames();
    wave.looped = converted.looped;
    wave.loopStart = converted.looped ? uint32_t(converted.attack) : 0;
    wave.loopEnd = converted.looped ? frames : 0;
    return CONVERT_DONE;
}
