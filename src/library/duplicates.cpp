#include "library/duplicates.h"

#include <algorithm>
#include <tuple>

#include "wave/aiff_file.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace {

constexpr uint64_t rotate(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// The last mixing of a lane, so that every input bit reaches every output bit.
constexpr uint64_t finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Two lanes over the samples, four 16-bit samples to a word, each lane with
// its own constants; the count goes in at the end.
void digestSamples(const std::vector<int16_t>& samples, uint64_t out[2]) {
    uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xD6E8FEB86659FD93ull;
    std::size_t i = 0;
    const std::size_t n = samples.size();
    auto mix = [&](uint64_t word) {
        a = rotate(a ^ (word * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
        b = rotate(b + (word ^ 0x52DCE729DA3ED3B1ull), 27) * 0x9FB21C651E98DF25ull + a;
    };
    for (; i + 4 <= n; i += 4)
        mix(uint64_t(uint16_t(samples[i])) | uint64_t(uint16_t(samples[i + 1])) << 16 |
            uint64_t(uint16_t(samples[i + 2])) << 32 | uint64_t(uint16_t(samples[i + 3])) << 48);
    uint64_t last = 0;
    for (int shift = 0; i < n; ++i, shift += 16) last |= uint64_t(uint16_t(samples[i])) << shift;
    mix(last);
    mix(n);
    out[0] = finish(a ^ rotate(b, 17));
    out[1] = finish(b ^ rotate(a, 41));
}

auto fields(const WaveSound& s) {
    return std::tie(s.rate, s.channels, s.looped, s.attack, s.loop, s.digest[0], s.digest[1]);
}

// A Typhoon wave's sound: its played form's rate, loop and samples; for
// more than one channel the frames that play, each sample rounded to 12
// bits as the played form's are.
bool typhoonSoundOf(const uint8_t* bytes, std::size_t size, WaveSound& sound) {
    TyphoonWave typhoon;
    if (readTyphoonWave(bytes, size, typhoon) != TYPHOON_READ) return false;
    Tx16wWave played;
    uint32_t rate = 0;
    playedWave(typhoon, played, rate);
    const uint32_t count = uint32_t(played.samples.size());
    sound.rate = rate;
    sound.channels = typhoon.channels;
    sound.looped = played.looped;
    sound.attack = played.looped ? played.attackLength : count;
    sound.loop = played.looped ? count - played.attackLength : 0;
    if (typhoon.channels == 1) {
        digestSamples(played.samples, sound.digest);
        return true;
    }
    std::vector<int16_t> frames(std::size_t(count) * typhoon.channels);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = int16_t(std::min((int32_t(typhoon.samples[i]) + 8) >> 4, int32_t(WAVE_SAMPLE_MAX)));
    digestSamples(frames, sound.digest);
    return true;
}

}  // namespace

bool WaveSound::operator==(const WaveSound& other) const { return fields(*this) == fields(other); }
bool WaveSound::operator<(const WaveSound& other) const { return fields(*this) < fields(other); }

bool soundOf(const uint8_t* bytes, std::size_t size, WaveSound& sound) {
    sound = WaveSound{};
    Tx16wWave wave;
    if (!bytes) return false;
    if (!decodeTx16w(bytes, size, wave)) return looksLikeAiff(bytes, size) && typhoonSoundOf(bytes, size, sound);
    // The rate the sampler plays it at, whichever of the code and the
    // markers gives it.
    sound.rate = wave.rateCode == WAVE_RATE_50K ? 50000 : wave.rateCode == WAVE_RATE_16K ? 16666 : 33333;
    sound.looped = wave.looped;
    const uint32_t count = uint32_t(wave.samples.size());
    // A wave that plays once plays all of it, however its lengths split it.
    sound.attack = wave.looped ? wave.attackLength : count;
    sound.loop = wave.looped ? count - wave.attackLength : 0;
    digestSamples(wave.samples, sound.digest);
    return true;
}

void DuplicateFinder::add(const WaveSound& sound, const DuplicateMember& member) {
    waves_.push_back(Wave{sound, member});
}

std::vector<std::vector<DuplicateMember>> DuplicateFinder::sets() const {
    // By sound, and within one sound in catalogue order.
    std::vector<std::size_t> order(waves_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (waves_[x].sound == waves_[y].sound) return x < y;
        return waves_[x].sound < waves_[y].sound;
    });
    std::vector<std::pair<std::size_t, std::vector<DuplicateMember>>> found;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i + 1;
        while (end < order.size() && waves_[order[end]].sound == waves_[order[i]].sound) ++end;
        if (end - i >= 2) {
            std::vector<DuplicateMember> members;
            for (std::size_t k = i; k < end; ++k) members.push_back(waves_[order[k]].member);
            found.emplace_back(order[i], std::move(members));
        }
        i = end;
    }
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::vector<DuplicateMember>> sets;
    sets.reserve(found.size());
    for (auto& set : found) sets.push_back(std::move(set.second));
    return sets;
}
