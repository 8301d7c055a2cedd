// The cost of drawing the wave view for the longest wave the sampler takes
// (262,016 samples): its file's samples read, the lowest and highest sample of every pixel column,
// the loop seam, the figures and the warnings, into the frame buffer of the
// headless host. Prints the median and the slowest of the runs.
//
//   wave_view [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/headless_host.h"
#include "preview/wave_view.h"
#include "screen/video.h"
#include "windowing/cwindow.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    platform::HeadlessHost host;
    platform::setHost(&host);
    enterGraphicsMode();

    // Noise under a slow swell, looped over its second half.
    Tx16wWave wave;
    wave.rateCode = WAVE_RATE_33K;
    wave.looped = true;
    wave.attackLength = WAVE_MAX_SAMPLES / 2;
    std::mt19937 random(7);
    wave.samples.resize(WAVE_MAX_SAMPLES);
    for (std::size_t i = 0; i < wave.samples.size(); ++i)
        wave.samples[i] = int16_t(int(random() % 4096) - 2048) * int(i % 65536) / 65536;
    std::vector<uint8_t> file;
    if (encodeTx16w(wave, file) != WAVE_ENCODED) return 1;

    Window window(WAVE_VIEW_COLUMN, WAVE_VIEW_ROW, WAVE_VIEW_WIDTH, WAVE_VIEW_HEIGHT, WAVE_VIEW_TITLE,
                  WF_FRAMED | WF_MODAL, 4);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // As the view opens: the file's samples read, the figures worked
        // out, then the drawing.
        Tx16wWave read;
        if (!decodeTx16w(file.data(), file.size(), read)) return 1;
        const WaveFigures figures = waveFigures(file.data() + WAVE_MAGIC_SIZE, read);
        drawWaveView(window, read, figures);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("wave view of %u samples, %d runs: median %.2f ms, slowest %.2f ms (limit 5 ms)\n",
                unsigned(WAVE_MAX_SAMPLES), runs, times[times.size() / 2], times.back());
    platform::setHost(nullptr);
    return times[times.size() / 2] < 5.0 ? 0 : 1;
}
