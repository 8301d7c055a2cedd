// The cost of a Typhoon wave: a stock wave of 262,016 samples (the most a
// wave holds) converted to a .C01 file (12-bit DWVW, our encoder) and read
// back (our chunks, libsndfile's decoder), against libsndfile writing the
// same samples as a 16-bit DWVW AIFF-C, measured in the same run with
// Google Benchmark; everything in memory. Prints each one's median and the
// ratio, which is to stay under 2; fails (status 2) when it does not.
//
//   typhoon_wave [Google Benchmark options]

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "wave/sndfile_memory.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace {

// A looped wave with something in every sample: a decaying chord, a sweep
// and a little noise, at 12 bits.
const Tx16wWave& stockWave() {
    static const Tx16wWave wave = [] {
        Tx16wWave w;
        w.rateCode = WAVE_RATE_33K;
        w.looped = true;
        w.attackLength = 20000;
        std::mt19937 random(16);
        w.samples.resize(TYPHOON_MAX_FRAMES);
        for (std::size_t i = 0; i < w.samples.size(); ++i) {
            const double t = double(i) / 33333.0;
            const double v = 900 * std::exp(-t) * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t)) +
                             500 * std::sin(2 * M_PI * (100 + 400 * t) * t) + double(int(random() % 9) - 4);
            w.samples[i] = int16_t(std::lround(std::fmax(-2048, std::fmin(2047, v))));
        }
        return w;
    }();
    return wave;
}

void libsndfileDwvw16(benchmark::State& state) {
    const Tx16wWave& stock = stockWave();
    std::vector<short> pcm(stock.samples.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = short(stock.samples[i] * 16);
    std::vector<uint8_t> file;
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = 33333;
        info.channels = 1;
        info.format = SF_FORMAT_AIFF | SF_FORMAT_DWVW_16;
        SndfileMemory memory;
        SNDFILE* sndfile = openSndfileWriting(memory, file, info);
        if (!sndfile) {
            state.SkipWithError("libsndfile would not write DWVW");
            return;
        }
        sf_writef_short(sndfile, pcm.data(), sf_count_t(pcm.size()));
        sf_close(sndfile);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(file.size());
}

// Convert to Typhoon: the stock wave as a .C01 file's bytes.
bool convert(const Tx16wWave& stock, TyphoonWave& typhoon, std::vector<uint8_t>& file) {
    typhoonFromTx16w(stock, typhoon);
    return encodeTyphoonWave(typhoon, TYPHOON_COMPRESSED, file) == TYPHOON_ENCODED;
}

void typhoonConvertAndRead(benchmark::State& state) {
    std::vector<uint8_t> file;
    for (auto _ : state) {
        TyphoonWave typhoon, back;
        if (!convert(stockWave(), typhoon, file) || readTyphoonWave(file.data(), file.size(), back) != TYPHOON_READ ||
            back.samples != typhoon.samples) {
            state.SkipWithError("not written and read back");
            return;
        }
        benchmark::DoNotOptimize(back.samples.data());
    }
    state.counters["bytes"] = double(file.size());
}

// The two parts on their own, for the figures.
void typhoonConvert(benchmark::State& state) {
    std::vector<uint8_t> file;
    for (auto _ : state) {
        TyphoonWave typhoon;
        convert(stockWave(), typhoon, file);
        benchmark::DoNotOptimize(file.data());
    }
}

void typhoonRead(benchmark::State& state) {
    TyphoonWave typhoon;
    std::vector<uint8_t> file;
    convert(stockWave(), typhoon, file);
    for (auto _ : state) {
        TyphoonWave back;
        readTyphoonWave(file.data(), file.size(), back);
        benchmark::DoNotOptimize(back.samples.data());
    }
}

const char BASELINE[] = "libsndfileDwvw16";
const char MEASURED[] = "typhoonConvertAndRead";

// Keeps the median of every benchmark as it is reported.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

BENCHMARK(libsndfileDwvw16)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(typhoonConvertAndRead)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(typhoonConvert)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(typhoonRead)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!reporter.medians.count(BASELINE) || !reporter.medians.count(MEASURED)) return 0;  // filtered out
    const double baseline = reporter.medians[BASELINE], measured = reporter.medians[MEASURED];
    const double ratio = measured / baseline;
    std::printf("262,016 samples: libsndfile writing 16-bit DWVW %.2f ms; our .C01 written and read back %.2f ms; "
                "ratio %.2f (to stay under 2)\n",
                baseline, measured, ratio);
    return ratio < 2 ? 0 : 2;
}
