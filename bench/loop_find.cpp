// The cost of Find Loop on the longest wave the sampler takes (262,016
// samples) over its whole sustain part, for a tone and for noise (the most
// zero crossings), and of the auto loop over its last 30 % with a
// crossfade, against two baselines measured in the same run: reading the
// wave's samples from its file's bytes once, and one plain correlation of
// the wave with itself a period later. Prints each one's time and the
// ratios; fails when Find Loop takes 200 ms or more.
//
//   loop_find [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "wave/loop_find.h"
#include "wave/tx16w.h"

namespace {

constexpr double LIMIT_MS = 200;

// A plucked string's tone: partials slightly out of tune with each other, a
// slow vibrato and a little noise, decaying over the wave.
std::vector<int16_t> tone() {
    std::vector<int16_t> samples(WAVE_MAX_SAMPLES);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> hiss(-20, 20);
    const double rate = 100000.0 / 3;
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        phase += 2 * M_PI * 146.8 * (1 + 0.002 * std::sin(2 * M_PI * 5 * t)) / rate;
        double value = 0;
        for (int k = 1; k <= 6; ++k) value += std::sin(k * phase * (1 + 0.0005 * k)) * 900 / k;
        value = value * std::exp(-t / 6) + hiss(random);
        samples[i] = int16_t(std::clamp(std::lround(value), -2048L, 2047L));
    }
    return samples;
}

std::vector<int16_t> noise() {
    std::vector<int16_t> samples(WAVE_MAX_SAMPLES);
    std::mt19937 random(5);
    for (int16_t& s : samples) s = int16_t(int(random() % 3000) - 1500);
    return samples;
}

const std::vector<int16_t>& toneSamples() {
    static const std::vector<int16_t> samples = tone();
    return samples;
}

void findLoopOn(benchmark::State& state, const std::vector<int16_t>& samples) {
    for (auto _ : state) {
        const LoopFindResult found = findLoops(samples.data(), uint32_t(samples.size()), {});
        if (found.status != LOOP_FOUND) state.SkipWithError("no loop found");
        benchmark::DoNotOptimize(found.candidates.data());
    }
}

void FindLoopTone(benchmark::State& state) { findLoopOn(state, toneSamples()); }

void FindLoopNoise(benchmark::State& state) {
    static const std::vector<int16_t> samples = noise();
    findLoopOn(state, samples);
}

void AutoLoopTone(benchmark::State& state) {
    AutoLoopOptions options;
    options.crossfadePercent = 10;
    options.threshold = 0.5;
    for (auto _ : state) {
        const AutoLoopResult result = autoLoop(toneSamples(), options);
        if (result.status != AUTO_LOOPED) state.SkipWithError("no loop made");
        benchmark::DoNotOptimize(result.samples.data());
    }
}

void ReadSamples(benchmark::State& state) {
    Tx16wWave wave;
    wave.looped = false;
    wave.samples = toneSamples();
    std::vector<uint8_t> file;
    if (encodeTx16w(wave, file) != WAVE_ENCODED) state.SkipWithError("not encoded");
    for (auto _ : state) {
        Tx16wWave read;
        decodeTx16w(file.data(), file.size(), read);
        benchmark::DoNotOptimize(read.samples.data());
    }
}

void PlainCorrelation(benchmark::State& state) {
    const std::vector<int16_t>& samples = toneSamples();
    const std::size_t lag = 227;  // a period of the tone
    for (auto _ : state) {
        int64_t sum = 0;
        for (std::size_t i = 0; i + lag < samples.size(); ++i) sum += int32_t(samples[i]) * samples[i + lag];
        benchmark::DoNotOptimize(sum);
    }
}

// Keeps each benchmark's mean real time, in ms, as it prints it.
class Times : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                ms[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(ReadSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCorrelation)->Unit(benchmark::kMillisecond);
BENCHMARK(FindLoopTone)->Unit(benchmark::kMillisecond);
BENCHMARK(FindLoopNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(AutoLoopTone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Times times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    const double read = times.ms["ReadSamples"], plain = times.ms["PlainCorrelation"];
    double slowest = 0;
    std::printf("\n%u samples:\n", unsigned(WAVE_MAX_SAMPLES));
    for (const char* name : {"FindLoopTone", "FindLoopNoise", "AutoLoopTone"}) {
        if (!times.ms.count(name)) continue;
        const double ms = times.ms[name];
        if (std::string(name) != "AutoLoopTone") slowest = std::max(slowest, ms);
        std::printf("  %-14s %8.2f ms = %6.1f x reading the samples, %6.1f x a plain correlation\n", name, ms,
                    read > 0 ? ms / read : 0, plain > 0 ? ms / plain : 0);
    }
    std::printf("  Find Loop's slowest %.2f ms (limit %.0f ms)\n", slowest, LIMIT_MS);
    return slowest < LIMIT_MS ? 0 : 1;
}
