/*
 * Draws the wave view's body and works out the numbers it shows. A wave and its header, or a
 * Typhoon wave and its played form, are first reduced to a WaveFigures; these go with the samples,
 * loop and markers into a WaveViewPicture, from which the overview, the seam's close look and the
 * figures are painted. The drawing functions keep no state between calls, so a caller can repaint
 * one part by passing a fresh picture. Those open to callers hide the mouse pointer around their
 * work, and the internal ones rely on that. Samples are measured against a full scale of 2048.
 */
#include "preview/wave_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "preview/preview_internal.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"
#include "wave/aiff_file.h"
#include "windowing/message_box.h"

namespace {

// Palette roles, and the two colours that tell attack from loop.
constexpr uint8_t TEXT_COLOUR = 0;
constexpr uint8_t BODY_COLOUR = 11;
constexpr uint8_t FIELD_COLOUR = 15;
constexpr uint8_t SHADOW_COLOUR = 7;
constexpr uint8_t VALUE_COLOUR = 10;
constexpr uint8_t MARKER_COLOUR = 10;
constexpr uint8_t ATTACK_COLOUR = 5;
constexpr uint8_t LOOP_COLOUR = 12;
constexpr uint8_t CUT_COLOUR = 14;    // samples after the loop's end, cut when kept
constexpr uint8_t RANGE_COLOUR = 1;   // the range marked for Find Loop

// Cells of the interior.
constexpr uint8_t OVERVIEW_COLUMN = 1, OVERVIEW_ROW = 1, OVERVIEW_CELLS = 74, OVERVIEW_ROWS = 12;
// The legend takes the row just under the overview, which fills rows 1 to 12. A change to
// OVERVIEW_ROWS has to move it too.
constexpr uint8_t LEGEND_ROW = 13;
// The row above, 15, belongs to the seam's label, so nothing else may be placed there.
constexpr uint8_t SEAM_COLUMN = 1, SEAM_ROW = 16, SEAM_CELLS = 36, SEAM_ROWS = 12;
constexpr uint8_t FIGURES_COLUMN = 40, FIGURES_ROW = 16;
constexpr uint8_t VALUES_COLUMN = 56;
// The six figures fill rows 16 to 21, so the score comes right after them.
constexpr uint8_t SEAM_SCORE_ROW = 22;
// The heading's row. Up to four warnings follow on rows 24 to 27, and 27 is the last row
// drawWaveFigures clears.
constexpr uint8_t WARNINGS_ROW = 23;

// Samples each side of the seam in its close look.
constexpr std::size_t SEAM_SIDE = 48;

// The plot inside a field's one-pixel outline.
struct Plot {
    int16_t x, y, width, height;
    int16_t centre() const { return int16_t(y + height / 2); }
    // A sample's row, full scale (times zoom) filling the plot.
    int16_t rowOf(int value, int zoom = 1) const {
        // Half the height less one pixel keeps both extremes inside. With a height of 94, half is
        // 46 and the centre is y + 47: 2048 lands on y + 1, -2048 on y + 93, the last row. Larger
        // samples give smaller rows. The clamp catches values beyond full scale.
        const int half = height / 2 - 1;
        const int row = centre() - int(std::lround(double(value) * zoom * half / 2048.0));
        return int16_t(std::clamp(row, int(y), int(y + height - 1)));
    }
};

// Paints an empty box with its zero line and returns the area inside the outline. Since the box is
// filled first, drawing a plot again needs no separate clearing.
Plot field(const Window& window, uint8_t column, uint8_t row, uint8_t cells, uint8_t rows) {
    const int16_t x = int16_t(window.x + CELL_WIDTH * column);
    const int16_t y = int16_t(window.y + CELL_HEIGHT * row);
    const int16_t w = int16_t(CELL_WIDTH * cells);
    const int16_t h = int16_t(CELL_HEIGHT * rows);
    fillRect(x, y, w, h, FIELD_COLOUR);
    drawRect(x, y, w, h, TEXT_COLOUR, PATTERN_SOLID);
    const Plot plot{int16_t(x + 1), int16_t(y + 1), int16_t(w - 2), int16_t(h - 2)};
    drawLine(plot.x, plot.centre(), int16_t(plot.x + plot.width - 1), plot.centre(), SHADOW_COLOUR,
             PATTERN_DOTTED);
    return plot;
}

// A marker: a dotted line down the plot (solid for the one the keys move)
// and a small triangle at its top and its bottom.
void drawMarker(const Plot& plot, int16_t x, bool chosen) {
    drawLine(x, plot.y, x, int16_t(plot.y + plot.height - 1), MARKER_COLOUR, chosen ? PATTERN_SOLID : 0x3333);
    for (int16_t i = 0; i < 3; ++i) {
        // The rows of the triangle are 5, 3 and 1 pixels wide, pointing into the plot from either
        // edge. Both ends are cut to the plot, so a marker on its first or last column does not
        // paint over the outline.
        const int16_t left = std::max<int16_t>(plot.x, int16_t(x - 2 + i));
        const int16_t right = std::min<int16_t>(int16_t(plot.x + plot.width - 1), int16_t(x + 2 - i));
        fillRect(left, int16_t(plot.y + i), int16_t(right - left + 1), 1, MARKER_COLOUR);
        fillRect(left, int16_t(plot.y + plot.height - 1 - i), int16_t(right - left + 1), 1, MARKER_COLOUR);
    }
}

// The plot's band of a marked range, behind the wave.
void drawRange(const Plot& plot, int width, const WaveViewPicture& p) {
    // The range is half open: rangeEnd is one past its last sample, so an end at or before the
    // first means no range is marked.
    if (p.rangeEnd <= p.rangeFirst || p.count == 0) return;
    const int left = std::min(sampleColumn(p.rangeFirst, width, p.count), width - 1);
    const int right = std::min(sampleColumn(p.rangeEnd - 1, width, p.count), width - 1);
    fillRect(int16_t(plot.x + left), plot.y, int16_t(right - left + 1), plot.height, RANGE_COLOUR);
    // The band has just covered the zero line that field() drew, so it is drawn again.
    drawLine(plot.x, plot.centre(), int16_t(plot.x + plot.width - 1), plot.centre(), SHADOW_COLOUR, PATTERN_DOTTED);
}

void drawOverview(const Window& window, const WaveViewPicture& p) {
    const Plot plot = field(window, OVERVIEW_COLUMN, OVERVIEW_ROW, OVERVIEW_CELLS, OVERVIEW_ROWS);
    const uint32_t count = p.count;
    if (count == 0) return;
    // One entry for each pixel of the field's cells. The plot is two pixels narrower than that,
    // and the minimum below keeps the width within the array in any case.
    WaveColumn columns[CELL_WIDTH * OVERVIEW_CELLS];
    const int width = std::min<int>(plot.width, int(sizeof columns / sizeof columns[0]));
    drawRange(plot, width, p);
    waveColumns(p.samples, count, width, columns);
    // For a wave that plays once the loop begins at a position no column reaches, so the test
    // against it below fails and the loop colour is not used.
    const uint64_t loopFrom = p.looped ? p.loop.start : UINT64_MAX;
    int previousLow = 0, previousHigh = 0;
    for (int c = 0; c < width; ++c) {
        const uint64_t first = uint64_t(c) * count / uint64_t(width);
        if (first >= count) break;
        int low = columns[c].low, high = columns[c].high;
        // A column that does not reach the one before it is joined to it,
        // so a wave of few samples is a line, not dots.
        if (c > 0) {
            // If the column before spans 10 to 20 and this one 50 to 60, this one is drawn from 20
            // to 60. Columns that already overlap keep their own extent.
            low = std::min(low, previousHigh);
            high = std::max(high, previousLow);
        }
        // The column's own extent is kept, not the joined one; otherwise a stretched bar would
        // count as reaching its neighbour and the next join could be missed.
        previousLow = columns[c].low;
        previousHigh = columns[c].high;
        const int16_t top = plot.rowOf(high), bottom = plot.rowOf(low);
        // The end of the column's samples, exclusive, by the same division waveColumns uses; the
        // two must stay alike or colours drift from the shape. A column holding even one loop
        // sample gets the loop colour: with 1000 samples on 100 columns and a start of 255, column
        // 25 covers 250 to 259 and is already loop.
        const uint64_t last = std::max(first + 1, uint64_t(c + 1) * count / uint64_t(width));
        // What follows the loop's end is cut when the wave is kept.
        const uint8_t colour = first >= p.loop.end ? CUT_COLOUR : last > loopFrom ? LOOP_COLOUR : ATTACK_COLOUR;
        fillRect(int16_t(plot.x + c), top, 1, int16_t(bottom - top + 1), colour);
    }
    if (p.looped && p.loop.start < count) {
        const int start = std::min(sampleColumn(p.loop.start, width, count), width - 1);
        // The loop's end can equal the sample count, one past the last sample, so its column is
        // held to the plot's last one.
        const int end = std::min(sampleColumn(p.loop.end, width, count), width - 1);
        drawMarker(plot, int16_t(plot.x + start), p.chosen == MARKER_START);
        drawMarker(plot, int16_t(plot.x + end), p.chosen == MARKER_END);
    }
}

void drawSeam(const Window& window, const WaveViewPicture& p) {
    const Plot plot = field(window, SEAM_COLUMN, SEAM_ROW, SEAM_CELLS, SEAM_ROWS);
    int16_t samples[2 * SEAM_SIDE];
    // The result is 0 or an even number, the loop's last samples followed by its first. A loop
    // shorter than SEAM_SIDE gives fewer on each side.
    const std::size_t n = p.looped ? seamSamples(p.samples, p.loop, SEAM_SIDE, samples) : 0;
    char label[48];
    if (n < 2) {
        drawString(uint8_t(window.column + SEAM_COLUMN + 8), uint8_t(window.row + SEAM_ROW + SEAM_ROWS / 2 - 1),
                   p.looped ? "No samples in the loop" : "Plays once: no seam", TEXT_COLOUR);
        std::snprintf(label, sizeof label, "Loop Seam");
    } else {
        // Zoomed by a power of two as far as the samples shown allow, so a
        // step at the seam shows however quiet the wave is there.
        int peak = 1;
        for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        // A peak of 100 goes through 1, 2, 4 and 8 to a zoom of 16, where it reaches 1600; another
        // doubling would pass 2048. Silence stops at the ceiling of 64.
        int zoom = 1;
        while (zoom < 64 && peak * zoom * 2 <= 2048) zoom *= 2;
        const std::size_t side = n / 2;
        // Spreads the samples from two pixels inside the left edge to two inside the right,
        // leaving room for the dots. Dividing by n - 1 is sound because this branch has at least
        // two samples.
        auto xOf = [&](std::size_t i) { return int16_t(plot.x + 2 + int(i) * (plot.width - 5) / int(n - 1)); };
        // The seam lies between two samples, not on one, so its marker goes midway. It is drawn
        // first, leaving the wave on top.
        const int16_t seamX = int16_t((xOf(side - 1) + xOf(side)) / 2);
        drawMarker(plot, seamX, false);
        // The segment from side - 1 to side crosses the seam, and its slope is the jump heard when
        // the loop repeats.
        for (std::size_t i = 0; i + 1 < n; ++i)
            drawLine(xOf(i), plot.rowOf(samples[i], zoom), xOf(i + 1), plot.rowOf(samples[i + 1], zoom),
                     LOOP_COLOUR, PATTERN_SOLID);
        for (std::size_t i = 0; i < n; ++i)
            fillRect(int16_t(xOf(i) - 1), int16_t(plot.rowOf(samples[i], zoom) - 1), 2, 2, TEXT_COLOUR);
        std::snprintf(label, sizeof label, "Loop Seam: last %u, first %u, x%d", unsigned(side),
                      unsigned(side), zoom);
    }
    // The label's row is the view's body colour under the text: a shorter
    // label leaves nothing of a longer one.
    fillRect(int16_t(window.x + CELL_WIDTH * SEAM_COLUMN), int16_t(window.y + CELL_HEIGHT * (SEAM_ROW - 1)),
             int16_t(CELL_WIDTH * SEAM_CELLS), CELL_HEIGHT, BODY_COLOUR);
    drawString(uint8_t(window.column + SEAM_COLUMN), uint8_t(window.row + SEAM_ROW - 1), label, TEXT_COLOUR);
}

void drawLegend(const Window& window) {
    const uint8_t row = uint8_t(window.row + LEGEND_ROW);
    const struct {
        uint8_t column;
        uint8_t colour;
        const char* text;
    } keys[] = {
        {1, ATTACK_COLOUR, "Attack"},
        {11, LOOP_COLOUR, "Loop"},
        {19, MARKER_COLOUR, "Loop Start, Loop End"},
        {44, CUT_COLOUR, "Cut"},
        {51, RANGE_COLOUR, "Find Loop's Range"},
    };
    for (const auto& key : keys) {
        fillRect(int16_t(window.x + CELL_WIDTH * key.column + 1), int16_t(row * CELL_HEIGHT + 3), 6, 6,
                 key.colour);
        drawString(uint8_t(window.column + key.column + 2), row, key.text, TEXT_COLOUR);
    }
}

// Names a rate marked in the header's bytes; a value other than these three is reported as no
// rate.
const char* rateName(uint16_t rate) {
    return rate == 50000 ? "50 kHz" : rate == 16666 ? "16 kHz" : rate == 33333 ? "33 kHz" : "no rate";
}

// What a Typhoon wave's figures say the sampler will not like: the first of
// its limits that the wave breaks.
void drawTyphoonLimit(const Window& window, const WaveFigures& f, uint8_t valuesColumn) {
    // The verdict stands beside the heading when there is nothing to report, but a limit's text
    // goes on the next row, starting further left, to have more room.
    const uint8_t row = uint8_t(window.row + WARNINGS_ROW);
    drawString(uint8_t(window.column + FIGURES_COLUMN - 2), row, "For the Typhoon :", TEXT_COLOUR);
    if (f.typhoonLimit == TYPHOON_ENCODED)
        drawString(uint8_t(window.column + valuesColumn), row, "all well", VALUE_COLOUR);
    else
        drawString(uint8_t(window.column + FIGURES_COLUMN), uint8_t(row + 1), typhoonLimitText(f.typhoonLimit),
                   VALUE_COLOUR);
}

// Writes texts only and clears nothing, so the caller must have painted the background first.
// Without a score, its row stays blank.
void drawFigures(const Window& window, const WaveFigures& f, bool scored, SeamQuality seam) {
    char values[6][40];
    std::snprintf(values[0], sizeof values[0], "%lu", static_cast<unsigned long>(f.samples));
    std::snprintf(values[1], sizeof values[1], "%lu", static_cast<unsigned long>(f.attack));
    if (f.looped)
        std::snprintf(values[2], sizeof values[2], "%lu", static_cast<unsigned long>(f.loopLength));
    else
        std::snprintf(values[2], sizeof values[2], "none, plays once");
    if (f.typhoon)
        std::snprintf(values[3], sizeof values[3], "%lu Hz, %s", static_cast<unsigned long>(f.rate),
                      f.channels == 1 ? "mono" : f.channels == 2 ? "stereo" : "more channels");
    else
        std::snprintf(values[3], sizeof values[3], "%lu Hz (code %u)", static_cast<unsigned long>(f.rate),
                      unsigned(f.rateCode));
    // Silence has no level in decibels; countSamples leaves 0.0 for it, which would read as full
    // scale, so the peak itself is tested.
    if (f.peak == 0)
        std::snprintf(values[4], sizeof values[4], "silent");
    else
        std::snprintf(values[4], sizeof values[4], "%.1f dBFS", f.peakDbfs);
    // The offset is in sample steps, with its share of full scale beside it: 20.48 steps are +1.00
    // %.
    std::snprintf(values[5], sizeof values[5], "%+.1f (%+.2f %%)", f.dcOffset, f.dcOffset * 100.0 / 2048.0);
    const char* labels[6] = {"      Samples :", "       Attack :", "  Loop Length :",
                             "  Sample Rate :", "   Peak Level :", "    DC Offset :"};
    // Texts are kept inside the window, however long their numbers make them.
    auto drawValue = [&](uint8_t column, uint8_t row, const char* text) {
        const std::size_t room = WAVE_VIEW_WIDTH - column;
        drawStringN(uint8_t(window.column + column), row, text, uint8_t(std::min(room, std::strlen(text))),
                    VALUE_COLOUR, 0);
    };
    for (int i = 0; i < 6; ++i) {
        const uint8_t row = uint8_t(window.row + FIGURES_ROW + i);
        drawString(uint8_t(window.column + FIGURES_COLUMN), row, labels[i], TEXT_COLOUR);
        drawValue(VALUES_COLUMN, row, values[i]);
    }
    if (scored) {
        char score[40];
        std::snprintf(score, sizeof score, "%.4f, jump %d", seam.score, seam.jump);
        const uint8_t row = uint8_t(window.row + SEAM_SCORE_ROW);
        drawString(uint8_t(window.column + FIGURES_COLUMN), row, "   Seam Score :", TEXT_COLOUR);
        drawValue(VALUES_COLUMN, row, score);
    }

    if (f.typhoon) {
        drawTyphoonLimit(window, f, VALUES_COLUMN);
        return;
    }

    // Four lines are enough, since the two texts about the rate exclude each other. Another
    // independent warning needs a larger array and another row in the window.
    char lines[4][40];
    int count = 0;
    if (f.warnings & WARN_LOOP_TOO_SHORT)
        std::snprintf(lines[count++], sizeof lines[0], "Loop under %lu samples",
                      static_cast<unsigned long>(WAVE_MIN_LOOP));
    if (f.warnings & WARN_LOOP_AT_START) std::snprintf(lines[count++], sizeof lines[0], "Loop starts at sample 0");
    if (f.warnings & WARN_TOO_LONG)
        std::snprintf(lines[count++], sizeof lines[0], "Longer than %lu samples",
                      static_cast<unsigned long>(WAVE_MAX_SAMPLES));
    // A code outside 1 to 3 sets the same warning bit as a mismatch, so it is tested first:
    // comparing the marked bytes with it would mean nothing.
    if ((f.warnings & WARN_RATE_MARKERS) && (f.rateCode < 1 || f.rateCode > 3))
        std::snprintf(lines[count++], sizeof lines[0], "Rate code %u: none of 1, 2, 3", unsigned(f.rateCode));
    else if (f.warnings & WARN_RATE_MARKERS)
        std::snprintf(lines[count++], sizeof lines[0], "Rate code %u, bytes 26/29 mark %s", unsigned(f.rateCode),
                      rateName(f.markedRate));
    const uint8_t row = uint8_t(window.row + WARNINGS_ROW);
    drawString(uint8_t(window.column + FIGURES_COLUMN - 2), row, "For the Sampler :", TEXT_COLOUR);
    if (count == 0) drawValue(VALUES_COLUMN, row, "all well");
    for (int i = 0; i < count; ++i) drawValue(FIGURES_COLUMN, uint8_t(row + 1 + i), lines[i]);
}

}  // namespace

// Takes the lengths, format and rate from the header but the sample count, peak and offset from
// the samples. The header must therefore be the one that belongs to this wave.
WaveFigures waveFigures(const uint8_t* header, const Tx16wWave& wave) {
    WaveFigures f;
    f.attack = waveAttackLength(header);
    f.samples = uint32_t(wave.samples.size());
    f.looped = header[WAVE_FORMAT] == WAVE_FORMAT_LOOPED;
    f.loopLength = f.looped ? waveLoopLength(header) : 0;
    f.rateCode = header[WAVE_RATE_CODE];
    f.rate = waveRate(header);
    f.markedRate = waveMarkedRate(header);

    countSamples(wave.samples.data(), f.samples, f);

    if (f.looped && f.loopLength < WAVE_MIN_LOOP) f.warnings |= WARN_LOOP_TOO_SHORT;
    if (f.looped && f.attack == 0) f.warnings |= WARN_LOOP_AT_START;
    if (f.samples > WAVE_MAX_SAMPLES) f.warnings |= WARN_TOO_LONG;
    // An unknown code counts as rate 0, and 0 is warned about by itself. Otherwise an unknown code
    // with unmarked bytes, both 0, would pass as agreeing.
    const uint16_t codeRate = f.rateCode >= 1 && f.rateCode <= 3 ? f.rate : 0;
    if (codeRate == 0 || f.markedRate != codeRate) f.warnings |= WARN_RATE_MARKERS;
    return f;
}

// Makes a header with just the format and rate code so that waveFigures can measure the played
// samples, then replaces what came from its empty fields. The count, peak, offset, looped flag and
// rate code are kept from that pass.
WaveFigures typhoonFigures(const TyphoonWave& typhoon, const Tx16wWave& played, uint32_t rate) {
    uint8_t header[WAVE_HEADER_SIZE] = {};
    header[WAVE_FORMAT] = played.looped ? WAVE_FORMAT_LOOPED : WAVE_FORMAT_ONCE;
    header[WAVE_RATE_CODE] = played.rateCode;
    WaveFigures f = waveFigures(header, played);
    // The lengths of the played form, which no header field bounds.
    f.attack = played.looped ? played.attackLength : f.samples;
    f.loopLength = played.looped ? f.samples - played.attackLength : 0;
    f.rate = rate;
    f.markedRate = 0;
    // These warnings were judged from the made-up header, so they are dropped; typhoonLimit takes
    // their place.
    f.warnings = 0;
    f.typhoon = true;
    f.channels = typhoon.channels;
    f.typhoonLimit = checkTyphoonWave(typhoon, typhoon.format);
    return f;
}

// Fills in the count, peak, level and offset and leaves the other figures as they were. The sum is
// 64-bit so long waves do not overflow it, and a peak of 1024 gives about -6.0 dBFS. No samples
// gives zeros, without a division.
void countSamples(const int16_t* samples, uint32_t count, WaveFigures& figures) {
    int64_t sum = 0;
    int peak = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += samples[i];
        peak = std::max(peak, std::abs(int(samples[i])));
    }
    figures.samples = count;
    figures.peak = peak;
    figures.peakDbfs = peak ? 20.0 * std::log10(peak / 2048.0) : 0.0;
    figures.dcOffset = count ? double(sum) / count : 0.0;
}

void waveColumns(const int16_t* samples, uint32_t count, int columns, WaveColumn* out) {
    for (int c = 0; c < columns; ++c) {
        const uint64_t first = uint64_t(c) * count / uint64_t(columns);
        // Ten samples on four columns split into 0-1, 2-4, 5-6 and 7-9, with no gap or overlap.
        // With fewer samples than columns, the first + 1 makes neighbouring columns repeat a
        // sample instead of being empty. With no samples the range is empty and the column is 0,
        // 0.
        const uint64_t end = std::min<uint64_t>(count, std::max(first + 1, uint64_t(c + 1) * count / uint64_t(columns)));
        int16_t low = 0, high = 0;
        if (first < end) {
            const auto [lo, hi] = std::minmax_element(samples + first, samples + end);
            low = *lo;
            high = *hi;
        }
        out[c] = {low, high};
    }
}

// Puts the samples in the order they are heard across the seam: for a loop of 100 to 1000 and a
// side of 48, samples 952 to 999 and then 100 to 147. A loop of 30 samples gives itself twice, 60
// in all. The loop's end must not exceed the sample count, and out needs room for twice the side
// asked for.
std::size_t seamSamples(const int16_t* samples, LoopPoints loop, std::size_t side, int16_t* out) {
    if (loop.start >= loop.end) return 0;
    side = std::min<std::size_t>(side, loop.length());
    std::copy(samples + loop.end - side, samples + loop.end, out);
    std::copy(samples + loop.start, samples + loop.start + side, out + side);
    return 2 * side;
}

std::size_t seamSamples(const Tx16wWave& wave, std::size_t side, int16_t* out) {
    const uint32_t count = uint32_t(wave.samples.size());
    // A wave that plays once, or whose attack leaves nothing to loop, has no seam.
    if (!wave.looped || wave.attackLength >= count) return 0;
    return seamSamples(wave.samples.data(), {wave.attackLength, count}, side, out);
}

WaveViewPicture wavePicture(const Tx16wWave& wave, const WaveFigures& figures) {
    WaveViewPicture p;
    // The picture borrows the wave's samples, so the wave must outlive it and keep its samples
    // unchanged in size.
    p.samples = wave.samples.data();
    p.count = uint32_t(wave.samples.size());
    p.looped = figures.looped;
    // The loop runs to the last sample, so no column of the overview takes the cut colour.
    p.loop = {figures.attack, p.count};
    p.figures = figures;
    return p;
}

void drawWaveOverview(const Window& window, const WaveViewPicture& picture) {
    hidePointer();
    drawOverview(window, picture);
    showPointer();
}

void drawWaveSeam(const Window& window, const WaveViewPicture& picture) {
    hidePointer();
    drawSeam(window, picture);
    showPointer();
}

void drawWaveFigures(const Window& window, const WaveViewPicture& picture) {
    hidePointer();
    // The figures' part of the body, so that shorter texts leave nothing
    // of longer ones.
    const int16_t left = int16_t(window.x + CELL_WIDTH * (FIGURES_COLUMN - 2));
    // Starts two cells left of the labels because the heading of the warnings does, and runs to
    // the window's right edge, down to the seam field's last row.
    fillRect(left, int16_t(window.y + CELL_HEIGHT * FIGURES_ROW), int16_t(window.x + window.width - left),
             int16_t(CELL_HEIGHT * (SEAM_ROW + SEAM_ROWS - FIGURES_ROW)), BODY_COLOUR);
    drawFigures(window, picture.figures, picture.scored, picture.seam);
    showPointer();
}

void drawWaveView(const Window& window, const WaveViewPicture& picture) {
    hidePointer();
    fillRect(window.x, window.y, window.width, int16_t(CELL_HEIGHT * WAVE_VIEW_BODY_ROWS), BODY_COLOUR);
    char label[48];
    // A rate of 0 shows 0 ms instead of dividing by it; 25000 samples at 50000 Hz show 500 ms.
    std::snprintf(label, sizeof label, "Whole Wave: %lu samples, %.0f ms", static_cast<unsigned long>(picture.count),
                  picture.figures.rate ? picture.count * 1000.0 / picture.figures.rate : 0.0);
    drawString(uint8_t(window.column + OVERVIEW_COLUMN), window.row, label, TEXT_COLOUR);
    // The internal functions are called here, not drawWaveOverview and its like, so the pointer is
    // hidden once for the whole body.
    drawOverview(window, picture);
    drawLegend(window);
    drawSeam(window, picture);
    drawFigures(window, picture.figures, picture.scored, picture.seam);
    showPointer();
}

void drawWaveView(const Window& window, const Tx16wWave& wave, const WaveFigures& figures) {
    drawWaveView(window, wavePicture(wave, figures));
}

WavePlot waveOverviewPlot(const Window& window) {
    // Has to match the area field() returns for the overview, one pixel inside the outline on each
    // side; a change to the outline there must be made here too.
    return {int16_t(window.x + CELL_WIDTH * OVERVIEW_COLUMN + 1), int16_t(window.y + CELL_HEIGHT * OVERVIEW_ROW + 1),
            int16_t(CELL_WIDTH * OVERVIEW_CELLS - 2), int16_t(CELL_HEIGHT * OVERVIEW_ROWS - 2)};
}
