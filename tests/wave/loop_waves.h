#pragma once
// Made-up waves for the loop tests, at the sampler's 33,333 Hz, in 12-bit
// steps rounded to the nearest (no dither, so a wave of a whole period
// repeats exactly).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "wave/tx16w.h"

namespace looptest {

inline constexpr double RATE = 100000.0 / 3;

inline int16_t step(double value) {
    return int16_t(std::clamp(std::lround(value), long(WAVE_SAMPLE_MIN), long(WAVE_SAMPLE_MAX)));
}

// Sines of the given frequencies and amplitudes (in steps), summed, under an
// envelope that decays to 1/e in decay seconds (0: none).
inline std::vector<int16_t> tones(std::size_t count, const std::vector<std::pair<double, double>>& partials,
                                  double decay = 0) {
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        double value = 0;
        for (const auto& [frequency, amplitude] : partials)
            value += amplitude * std::sin(2 * M_PI * frequency * double(i) / RATE);
        if (decay > 0) value *= std::exp(-double(i) / (decay * RATE));
        samples[i] = step(value);
    }
    return samples;
}

inline std::vector<int16_t> sine(std::size_t count, double frequency, double amplitude = 1800) {
    return tones(count, {{frequency, amplitude}});
}

// A rising ramp from -amplitude to amplitude every period samples.
inline std::vector<int16_t> sawtooth(std::size_t count, uint32_t period, double amplitude = 1500) {
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = step(amplitude * (2.0 * double(i % period) / period - 1.0));
    return samples;
}

inline std::vector<int16_t> noise(std::size_t count, int amplitude = 1500, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    std::vector<int16_t> samples(count);
    for (int16_t& s : samples) s = int16_t(value(random));
    return samples;
}

}  // namespace looptest
