#pragma once
// Measuring the pitch of a recorded note: ours from the stream's zero
// crossings, SoX's from its spectrum.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace soundmeasure {

// Frequency from the upward zero crossings (interpolated) of an unsigned
// 8-bit stream.
inline double crossingFrequency(const std::vector<uint8_t>& stream, double rate) {
    std::vector<double> ups;
    for (std::size_t i = 1; i < stream.size(); ++i) {
        int a = stream[i - 1] - 0x80, b = stream[i] - 0x80;
        if (a < 0 && b >= 0) ups.push_back(double(i - 1) + double(-a) / double(b - a));
    }
    if (ups.size() < 2) return NAN;
    return double(ups.size() - 1) * rate / (ups.back() - ups.front());
}

// The frequency of the strongest bin of SoX's spectrum of a WAV file (bins
// of rate / 4096, 5.4 Hz at 22096 Hz), or NAN.
inline double soxPeakFrequency(const std::filesystem::path& wav) {
    std::string report;
    if (!support::run("sox '" + wav.string() + "' -n stat -freq", &report)) return NAN;
    double best = -1, frequency = NAN;
    std::size_t at = 0;
    while (at < report.size()) {
        std::size_t end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        double f, magnitude;
        char tail;
        if (std::sscanf(report.c_str() + at, "%lf %lf%c", &f, &magnitude, &tail) == 3 && tail == '\n' &&
            magnitude > best) {
            best = magnitude;
            frequency = f;
        }
        at = end + 1;
    }
    return frequency;
}

}  // namespace soundmeasure
