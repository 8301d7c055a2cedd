#include "wave/loop_find.h"

#include <algorithm>
#include <cmath>

#include "wave/convert.h"

namespace {

// The spectrum for the lowest strong frequency: stretches of this many
// samples (fewer in a shorter range), at most this many of them.
constexpr uint32_t SPECTRUM_SIZE = 8192;
constexpr uint32_t SPECTRUM_STRETCHES = 8;
// Within 12 dB of the strongest: a sixteenth of its power.
constexpr double STRONG_POWER = 1.0 / 16;
constexpr uint32_t SUSTAIN_BLOCK = 256;
// The search: the loop lengths the whole range repeats best at, the ends
// tried for each, the crossings either side of a better loop's points tried
// when refining it.
constexpr std::size_t SEARCH_LAGS = 32;
constexpr std::size_t SEARCH_ENDS = 192;
constexpr int REFINE_NEIGHBOURS = 3;

// An iterative radix-2 transform of size complex values, interleaved (real,
// imaginary), size a power of two. Its table holds e^(-2 pi i k / (2 size))
// for k < size, which also serves the real transforms of 2 size values.
class Fft {
public:
    explicit Fft(std::size_t size) : size_(size), cos_(size), sin_(size), reversed_(size) {
        // cos and sin of pi k / size, from a quarter turn's worth by symmetry.
        const std::size_t quarter = size / 2;
        for (std::size_t k = 0; k <= quarter && k < size; ++k) {
            cos_[k] = std::cos(M_PI * double(k) / double(size));
            sin_[k] = std::sin(M_PI * double(k) / double(size));
        }
        for (std::size_t k = quarter + 1; k < size; ++k) {
            cos_[k] = -cos_[size - k];
            sin_[k] = sin_[size - k];
        }
        int bits = 0;
        while ((std::size_t(1) << bits) < size) ++bits;
        for (std::size_t i = 1; i < size; ++i)
            reversed_[i] = uint32_t(reversed_[i >> 1] >> 1 | (i & 1) << (bits - 1));
    }

    std::size_t size() const { return size_; }
    // e^(-2 pi i k / (2 size)) for k < size.
    double twiddleCos(std::size_t k) const { return cos_[k]; }
    double twiddleSin(std::size_t k) const { return sin_[k]; }

    // In place on 2 size doubles; the inverse is not scaled.
    void transform(double* data, bool inverse) const {
        for (std::size_t i = 0; i < size_; ++i) {
            const std::size_t j = reversed_[i];
            if (i < j) {
                std::swap(data[2 * i], data[2 * j]);
                std::swap(data[2 * i + 1], data[2 * j + 1]);
            }
        }
        const double sign = inverse ? 1 : -1;
        for (std::size_t length = 2; length <= size_; length <<= 1) {
            const std::size_t half = length / 2, stride = 2 * size_ / length;
            for (std::size_t i = 0; i < size_; i += length) {
                double* a = data + 2 * i;
                double* b = a + 2 * half;
                for (std::size_t k = 0; k < half; ++k, a += 2, b += 2) {
                    const double wr = cos_[k * stride], wi = sign * sin_[k * stride];
                    const double xr = b[0] * wr - b[1] * wi;
                    const double xi = b[0] * wi + b[1] * wr;
                    b[0] = a[0] - xr;
                    b[1] = a[1] - xi;
                    a[0] += xr;
                    a[1] += xi;
                }
            }
        }
    }

private:
    std::size_t size_;
    std::vector<double> cos_, sin_;
    std::vector<uint32_t> reversed_;
};

// The circular autocorrelation of 2 size real values (zero-padded by the
// caller for a plain one), through transforms of half their size: the
// values paired as complex ones, the spectrum of the reals untangled from
// theirs, its power paired back for the inverse. In place: values in,
// r(0) .. r(2 size - 1) out.
void autocorrelate(const Fft& fft, std::vector<double>& values) {
    const std::size_t half = fft.size();
    // values already lie as pairs (x[2n], x[2n + 1]): complex z[n].
    fft.transform(values.data(), false);
    std::vector<double> power(2 * half);
    for (std::size_t k = 0; k < half; ++k) {
        const std::size_t m = (half - k) % half;
        const double zr = values[2 * k], zi = values[2 * k + 1];
        const double cr = values[2 * m], ci = -values[2 * m + 1];
        // The transforms of the even and of the odd samples.
        const double er = (zr + cr) / 2, ei = (zi + ci) / 2;
        const double orr = (zi - ci) / 2, oi = -(zr - cr) / 2;
        const double wr = fft.twiddleCos(k), wi = -fft.twiddleSin(k);
        const double tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
        power[k] = (er + tr) * (er + tr) + (ei + ti) * (ei + ti);
        power[k + half] = (er - tr) * (er - tr) + (ei - ti) * (ei - ti);
    }
    for (std::size_t k = 0; k < half; ++k) {
        const double sum = power[k] + power[k + half], difference = power[k] - power[k + half];
        values[2 * k] = sum - difference * fft.twiddleSin(k);
        values[2 * k + 1] = difference * fft.twiddleCos(k);
    }
    fft.transform(values.data(), true);
    const double scale = 1.0 / double(2 * half);
    for (double& v : values) v *= scale;
}

std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

int64_t dot(const int16_t* a, const int16_t* b, uint32_t n) {
    int64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += int32_t(a[i]) * int32_t(b[i]);
    return sum;
}

// Sums of squares from sample 0: energy(from, to) of samples [from, to).
struct Energy {
    std::vector<int64_t> prefix;
    Energy(const int16_t* samples, uint32_t count) : prefix(std::size_t(count) + 1, 0) {
        for (uint32_t i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + int32_t(samples[i]) * int32_t(samples[i]);
    }
    int64_t operator()(uint32_t from, uint32_t to) const { return prefix[to] - prefix[from]; }
};

double scoreOf(int64_t cross, int64_t energies) { return energies > 0 ? 2.0 * double(cross) / double(energies) : 0.0; }

// The score of a loop whose start has window samples before it.
double windowScore(const int16_t* samples, const Energy& energy, uint32_t start, uint32_t end, uint32_t window) {
    const int64_t cross = dot(samples + end - window, samples + start - window, window);
    return scoreOf(cross, energy(end - window, end) + energy(start - window, start));
}

bool better(const LoopCandidate& a, const LoopCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.points.length() != b.points.length()) return a.points.length() > b.points.length();
    return a.points.start < b.points.start;
}

// Loops whose lengths differ by less than a window sound alike, wherever
// they lie: the choice offered is one of lengths.
bool nearlySame(const LoopCandidate& a, const LoopCandidate& b, uint32_t window) {
    const uint32_t x = a.points.length(), y = b.points.length();
    return (x > y ? x - y : y - x) < window;
}

// The best of the candidates, no two nearly the same, at most wanted.
std::vector<LoopCandidate> distinctBest(std::vector<LoopCandidate> all, std::size_t wanted, uint32_t window) {
    std::sort(all.begin(), all.end(), better);
    std::vector<LoopCandidate> chosen;
    for (const LoopCandidate& c : all) {
        if (chosen.size() >= wanted) break;
        bool seen = false;
        for (const LoopCandidate& k : chosen) seen = seen || nearlySame(c, k, window);
        if (!seen) chosen.push_back(c);
    }
    return chosen;
}

// The normalised autocorrelation of samples [first, end), its mean taken
// away, for lags 0 to maxLag: 2 r(L) / (energy of the first n - L samples +
// energy of the last n - L).
std::vector<double> repetition(const int16_t* samples, uint32_t first, uint32_t end, uint32_t maxLag) {
    const std::size_t n = end - first;
    double mean = 0;
    for (std::size_t i = 0; i < n; ++i) mean += samples[first + i];
    mean /= double(n);
    // Zeros after the samples, so that no lag up to maxLag wraps round.
    const std::size_t size = std::max<std::size_t>(2, powerOfTwoAtLeast(n + maxLag + 1));
    std::vector<double> values(size, 0.0);
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = samples[first + i] - mean;
        prefix[i + 1] = prefix[i] + values[i] * values[i];
    }
    autocorrelate(Fft(size / 2), values);
    std::vector<double> nsdf(std::size_t(maxLag) + 1, 0.0);
    for (std::size_t lag = 0; lag <= maxLag && lag < n; ++lag) {
        const double energies = prefix[n - lag] + (prefix[n] - prefix[lag]);
        nsdf[lag] = energies > 0 ? 2 * values[lag] / energies : 0.0;
    }
    return nsdf;
}

// The lags between low and high at which nsdf peaks highest, at most wanted.
std::vector<uint32_t> bestLags(const std::vector<double>& nsdf, uint32_t low, uint32_t high, std::size_t wanted) {
    std::vector<uint32_t> peaks;
    for (uint32_t lag = low; lag <= high; ++lag) {
        const bool aboveLeft = lag == low || nsdf[lag] >= nsdf[lag - 1];
        const bool aboveRight = lag == high || nsdf[lag] >= nsdf[lag + 1];
        if (aboveLeft && aboveRight) peaks.push_back(lag);
    }
    const std::size_t keep = std::min(wanted, peaks.size());
    std::partial_sort(peaks.begin(), peaks.begin() + long(keep), peaks.end(),
                      [&](uint32_t a, uint32_t b) { return nsdf[a] != nsdf[b] ? nsdf[a] > nsdf[b] : a > b; });
    peaks.resize(keep);
    return peaks;
}

}  // namespace

double lowestStrongPeriod(const int16_t* samples, uint32_t count, uint32_t first, uint32_t end) {
    end = std::min(end, count);
    if (end <= first || end - first < 64) return 0;
    const uint32_t n = end - first;
    uint32_t size = SPECTRUM_SIZE;
    while (size > n) size /= 2;
    const uint32_t stretches = std::clamp<uint32_t>(n / (size / 2) - 1, 1, SPECTRUM_STRETCHES);
    const Fft fft(size);
    std::vector<double> power(size / 2 + 1, 0.0), values(2 * size), hann(size);
    for (uint32_t i = 0; i < size; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(size));
    for (uint32_t s = 0; s < stretches; ++s) {
        const uint32_t at = first + (stretches > 1 ? uint32_t(uint64_t(n - size) * s / (stretches - 1)) : 0);
        double mean = 0;
        for (uint32_t i = 0; i < size; ++i) mean += samples[at + i];
        mean /= size;
        for (uint32_t i = 0; i < size; ++i) {
            values[2 * i] = (samples[at + i] - mean) * hann[i];
            values[2 * i + 1] = 0;
        }
        fft.transform(values.data(), false);
        for (uint32_t k = 0; k <= size / 2; ++k)
            power[k] += values[2 * k] * values[2 * k] + values[2 * k + 1] * values[2 * k + 1];
    }
    // Bins 0 and 1 hold the offset and what drifts slower than the stretch.
    double strongest = 0;
    for (uint32_t k = 2; k < size / 2; ++k) strongest = std::max(strongest, power[k]);
    if (strongest <= 0) return 0;
    for (uint32_t k = 2; k < size / 2; ++k) {
        if (power[k] < strongest * STRONG_POWER || power[k] < power[k - 1] || power[k] < power[k + 1]) continue;
        // The peak between bins, from a parabola through the logarithms.
        const double a = std::log(power[k - 1] + 1e-12), b = std::log(power[k]), c = std::log(power[k + 1] + 1e-12);
        const double curve = a - 2 * b + c;
        const double offset = curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
        return double(size) / (double(k) + offset);
    }
    return 0;
}

uint32_t seamWindow(double period) {
    if (!(period > 0)) return SEAM_WINDOW_DEFAULT;
    const double window = std::round(period * SEAM_WINDOW_PERIODS);
    return uint32_t(std::clamp(window, double(SEAM_WINDOW_MIN), double(SEAM_WINDOW_MAX)));
}

double seamScore(const int16_t* samples, uint32_t count, LoopPoints loop, uint32_t window) {
    if (loop.end > count || loop.start >= loop.end) return 0;
    window = std::min(window, loop.start);
    if (window == 0) return 0;
    int64_t cross = 0, energies = 0;
    for (uint32_t i = 1; i <= window; ++i) {
        const int64_t a = samples[loop.end - i], b = samples[loop.start - i];
        cross += a * b;
        energies += a * a + b * b;
    }
    return scoreOf(cross, energies);
}

int seamJump(const int16_t* samples, uint32_t count, LoopPoints loop) {
    if (loop.end > count || loop.start == 0 || loop.start >= loop.end) return 0;
    return std::abs(int(samples[loop.end - 1]) - int(samples[loop.start - 1]));
}

SeamQuality measureSeam(const int16_t* samples, uint32_t count, LoopPoints loop, uint32_t window) {
    return {seamScore(samples, count, loop, window), seamJump(samples, count, loop)};
}

void sustainRange(const int16_t* samples, uint32_t count, uint32_t& first, uint32_t& end) {
    end = count;
    int loudest = -1;
    uint32_t after = 0;
    for (uint32_t block = 0; block < count / 2; block += SUSTAIN_BLOCK) {
        int peak = 0;
        for (uint32_t i = block; i < std::min(count, block + SUSTAIN_BLOCK); ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        if (peak > loudest) {
            loudest = peak;
            after = std::min(count, block + SUSTAIN_BLOCK);
        }
    }
    first = std::min(after, count / 2);
}

LoopFindResult findLoops(const int16_t* samples, uint32_t count, const LoopFindOptions& options) {
    LoopFindResult result;
    uint32_t first = options.first, end = options.end;
    if (end == 0) sustainRange(samples, count, first, end);
    end = std::min({end, count, WAVE_MAX_SAMPLES});
    first = std::max(first, 1u);
    result.first = first;
    result.end = end;
    const uint32_t minLoop = std::max(options.minLoop, WAVE_MIN_LOOP);
    // A loop ends at a crossing, which needs the sample after it.
    const uint32_t lastEnd = std::min(end, count > 0 ? count - 1 : 0);
    if (first > WAVE_MAX_LENGTH && first < end) {
        result.status = LOOP_STARTS_TOO_LATE;
        return result;
    }
    if (end <= first || lastEnd < first || lastEnd - first < minLoop || minLoop > WAVE_MAX_LENGTH) return result;

    result.period = lowestStrongPeriod(samples, count, first, end);
    // Every start has its window before it: an early range moves its first
    // starts on, a range too short for that shrinks the window.
    uint32_t window = std::min(seamWindow(result.period), lastEnd - minLoop);
    const uint32_t firstStart = std::max(first, window);
    const uint32_t lastStart = std::min(WAVE_MAX_LENGTH, lastEnd - minLoop);
    const uint32_t maxLag = std::min(WAVE_MAX_LENGTH, lastEnd - firstStart);
    result.window = window;

    std::vector<uint32_t> crossings[2];
    for (uint32_t p = firstStart; p <= lastEnd; ++p)
        for (LoopSlope slope : {SLOPE_RISING, SLOPE_FALLING})
            if (isCrossing(samples, count, p, slope)) crossings[slope].push_back(p);

    const std::vector<double> nsdf = repetition(samples, firstStart - window, lastEnd, maxLag);
    const std::vector<uint32_t> lags = bestLags(nsdf, minLoop, maxLag, SEARCH_LAGS);
    const Energy energy(samples, count);

    auto scored = [&](uint32_t start, uint32_t end) {
        LoopCandidate c;
        c.points = {start, end};
        c.score = windowScore(samples, energy, start, end, window);
        c.jump = seamJump(samples, count, c.points);
        return c;
    };
    auto fits = [&](uint32_t start, uint32_t end) {
        return start >= firstStart && start <= lastStart && end <= lastEnd && end >= start + minLoop &&
               end - start <= maxLag;
    };

    // For each of the lengths the range repeats best at and each slope, ends
    // spread over the range, each with the crossings nearest a start that
    // far before it.
    std::vector<LoopCandidate> all;
    for (uint32_t lag : lags) {
        for (const std::vector<uint32_t>& xs : crossings) {
            const auto from = std::lower_bound(xs.begin(), xs.end(), firstStart + lag);
            const auto to = std::upper_bound(xs.begin(), xs.end(), std::min(lastEnd, lastStart + lag));
            if (from >= to) continue;
            const std::size_t n = std::size_t(to - from);
            const std::size_t stride = (n + SEARCH_ENDS - 1) / SEARCH_ENDS;
            for (std::size_t i = 0; i < n; i += stride) {
                const uint32_t e = from[long(i)];
                const auto above = std::upper_bound(xs.begin(), xs.end(), e - lag);
                if (above != xs.end() && fits(*above, e)) all.push_back(scored(*above, e));
                if (above != xs.begin() && fits(*(above - 1), e)) all.push_back(scored(*(above - 1), e));
            }
        }
    }
    if (all.empty()) {
        result.status = LOOP_NO_CROSSINGS;
        return result;
    }

    // The better ones moved to the best of the crossings around their points.
    const std::size_t wanted = std::size_t(std::max(options.count, 1));
    std::vector<LoopCandidate> refined = distinctBest(std::move(all), 4 * wanted, window);
    for (LoopCandidate& c : refined) {
        const std::vector<uint32_t>& xs = crossings[isCrossing(samples, count, c.points.start, SLOPE_RISING) ? 0 : 1];
        const long s = long(std::lower_bound(xs.begin(), xs.end(), c.points.start) - xs.begin());
        const long e = long(std::lower_bound(xs.begin(), xs.end(), c.points.end) - xs.begin());
        LoopCandidate best = c;
        for (long i = std::max(0L, s - REFINE_NEIGHBOURS); i <= s + REFINE_NEIGHBOURS && i < long(xs.size()); ++i)
            for (long j = std::max(0L, e - REFINE_NEIGHBOURS); j <= e + REFINE_NEIGHBOURS && j < long(xs.size()); ++j)
                if (fits(xs[std::size_t(i)], xs[std::size_t(j)])) {
                    const LoopCandidate t = scored(xs[std::size_t(i)], xs[std::size_t(j)]);
                    if (better(t, best)) best = t;
                }
        c = best;
    }
    result.candidates = distinctBest(std::move(refined), wanted, window);
    result.status = LOOP_FOUND;
    return result;
}

std::vector<int16_t> crossfadeLoop(const std::vector<int16_t>& samples, LoopPoints loop, uint32_t length,
                                   uint32_t seed, uint32_t* used) {
    std::vector<int16_t> out = samples;
    uint32_t fade = 0;
    if (loop.end <= samples.size() && loop.start < loop.end)
        fade = std::min({length, loop.length(), loop.start});
    if (used) *used = fade;
    if (fade == 0) return out;
    const uint32_t from = loop.end - fade, before = loop.start - fade;
    // Equal power: the blend keeps the power of its two sides. The sine and
    // cosine law does so for sides that have nothing in common; sides that
    // match (a loop Find Loop chose) would swell by 3 dB in the middle under
    // it, so the gains are scaled by how much the sides correlate, down to
    // plain linear gains for sides that are the same.
    const int64_t cross = dot(samples.data() + from, samples.data() + before, fade);
    const double energies = double(dot(samples.data() + from, samples.data() + from, fade)) *
                            double(dot(samples.data() + before, samples.data() + before, fade));
    const double correlation = energies > 0 ? std::clamp(double(cross) / std::sqrt(energies), 0.0, 1.0) : 0.0;
    std::vector<float> blend(fade);
    for (uint32_t i = 0; i < fade; ++i) {
        const double t = double(i + 1) / double(fade) * M_PI / 2;
        const double fadingOut = std::cos(t), fadingIn = std::sin(t);
        const double gain = 1 / std::sqrt(1 + 2 * correlation * fadingOut * fadingIn);
        const double value = (samples[from + i] * fadingOut + samples[before + i] * fadingIn) * gain;
        blend[i] = float(value / -WAVE_SAMPLE_MIN);
    }
    std::vector<int16_t> reduced;
    reduceTo12Bits(blend, true, seed, reduced);
    std::copy(reduced.begin(), reduced.end(), out.begin() + long(from));
    return out;
}

AutoLoopResult autoLoop(const std::vector<int16_t>& samples, const AutoLoopOptions& options) {
    AutoLoopResult result;
    const uint32_t count = uint32_t(std::min<std::size_t>(samples.size(), WAVE_MAX_SAMPLES));
    const double tail = std::clamp(options.tailPercent, 0.0, 100.0);
    LoopFindOptions find;
    find.end = count;
    const uint32_t length = uint32_t(std::llround(double(count) * tail / 100));
    find.first = count - length;
    if (find.first + length / 2 > WAVE_MAX_LENGTH) {
        find.first = WAVE_MAX_LENGTH - length / 2;
        result.rangeMoved = true;
    }
    find.count = 1;
    find.minLoop = options.minLoop;
    const LoopFindResult found = findLoops(samples.data(), count, find);
    result.window = found.window;
    result.first = found.first;
    result.end = found.end;
    if (found.status != LOOP_FOUND) return result;
    result.found = found.candidates.front();
    if (result.found.score < options.threshold) {
        result.status = AUTO_BELOW_THRESHOLD;
        return result;
    }
    const LoopPoints loop = result.found.points;
    const double share = std::clamp(options.crossfadePercent, 0.0, 100.0) / 100;
    result.samples = crossfadeLoop(samples, loop, uint32_t(std::llround(loop.length() * share)), 0, &result.crossfade);
    result.samples.resize(loop.end);
    result.after = measureSeam(result.samples.data(), loop.end, loop, found.window);
    result.status = AUTO_LOOPED;
    return result;
}
