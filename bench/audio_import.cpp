// The cost of making a TX16W wave from an audio file: a 7-second 44.1 kHz
// stereo 24-bit WAV converted to a 33 kHz wave (decode, mix, resample at
// very high quality, dither, pack, write), against SoX doing the same job
// (`sox in.wav -r 33333 -c 1 out.txw`) on the same file in the same run.
// Prints each one's median over the runs and the ratio.
//
//   audio_import [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "wave/convert.h"
#include "wave/tx16w.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool convertOnce(const fs::path& in, const fs::path& out) {
    std::FILE* file = std::fopen(in.c_str(), "rb");
    if (!file) return false;
    Tx16wWave wave;
    uint32_t length = 0;
    const ConvertResult result = convertAudio(file, {WAVE_RATE_33K, true}, wave, length);
    std::fclose(file);
    std::vector<uint8_t> bytes;
    if (result != CONVERT_DONE || encodeTx16w(wave, bytes) != WAVE_ENCODED) return false;
    std::FILE* target = std::fopen(out.c_str(), "wb");
    if (!target) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), target) == bytes.size();
    return std::fclose(target) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    char pattern[] = "/tmp/tovanel-audio-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    const fs::path in = dir / "in.wav";
    const fs::path ours = dir / "ours.txw";
    const fs::path sox = dir / "sox.txw";
    const std::string make = "sox -n -r 44100 -c 2 -b 24 '" + in.string() +
                             "' synth 7 sine 220-880 sine 330-1320 vol 0.8 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "sox could not make the input file\n");
        fs::remove_all(dir);
        return 1;
    }
    const std::string soxJob = "sox '" + in.string() + "' -r 33333 -c 1 '" + sox.string() + "' 2>/dev/null";

    std::vector<double> oursMs, soxMs;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that both meet the machine in the same state.
        auto start = Clock::now();
        if (!convertOnce(in, ours)) {
            std::fprintf(stderr, "conversion failed\n");
            fs::remove_all(dir);
            return 1;
        }
        oursMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        if (std::system(soxJob.c_str()) != 0) {
            std::fprintf(stderr, "sox failed\n");
            fs::remove_all(dir);
            return 1;
        }
        soxMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double a = median(oursMs), b = median(soxMs);
    std::printf("7 s 44.1 kHz stereo 24-bit WAV to a 33 kHz wave, median of %d runs:\n", runs);
    std::printf("  ours %.1f ms, sox %.1f ms, ratio %.2f (below 1: faster than sox)\n", a, b, a / b);
    std::printf("  sizes: ours %ju bytes, sox %ju bytes\n", std::uintmax_t(fs::file_size(ours)),
                std::uintmax_t(fs::file_size(sox)));
    fs::remove_all(dir);
    return a < b ? 0 : 2;
}
