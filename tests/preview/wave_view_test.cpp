// The wave view: its figures and warnings from the header and the samples,
// the lowest and highest sample of each pixel column, the loop seam, and
// what the drawing puts in the frame buffer.

#include "preview/wave_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "screen/video.h"
#include "support/pixels.h"
#include "support/screen_reader.h"
#include "support/session.h"
#include "windowing/cwindow.h"

namespace {

// The raw file and the wave decoded from it are kept side by side, because the view takes its
// lengths and markers from the header but its peak from the samples. header() points into bytes,
// so it holds as long as this object does.
struct WaveFile {
    std::vector<uint8_t> bytes;
    Tx16wWave wave;
    const uint8_t* header() const { return bytes.data() + WAVE_MAGIC_SIZE; }
};

// A wave written by our writer, its header then changed by patch, and read
// back as the view reads it.
template <typename Patch>
WaveFile waveFile(uint8_t code, bool looped, uint32_t attack, std::size_t count, Patch patch) {
    // Every sample gets the same value; a test that cares about the samples puts in its own
    // afterwards.
    Tx16wWave wave;
    wave.rateCode = code;
    wave.looped = looped;
    wave.attackLength = attack;
    wave.samples.assign(count, 100);
    WaveFile file;
    // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_EQ(encodeTx16w(wave, file.bytes), WAVE_ENCODED);
    // Changed between writing and reading, so that the decoded wave follows the patched header and
    // not what the writer was asked for.
    patch(file.bytes.data() + WAVE_MAGIC_SIZE);
    EXPECT_TRUE(decodeTx16w(file.bytes.data(), file.bytes.size(), file.wave));
    return file;
}

WaveFile waveFile(uint8_t code, bool looped, uint32_t attack, std::size_t count) {
    return waveFile(code, looped, attack, count, [](uint8_t*) {});
}

// A length has 17 bits: the low 16 in two bytes, low byte first, and the last in bit 0 of a third.
// That byte's other bits are rate markers and are kept. 131071 gives 0xFF, 0xFF and a set bit; 63
// gives 0x3F, 0x00 and a clear one.
void setLength(uint8_t* header, std::size_t low, std::size_t high, uint32_t length) {
    header[low] = uint8_t(length);
    header[low + 1] = uint8_t(length >> 8);
    header[high] = uint8_t((header[high] & 0xFE) | (length >> 16 & 1));
}

// The warnings are bits that can add up. The marked rate comes from the marker bytes whatever the
// rate code says, and is 0 when they fit no rate. Loop warnings are for looped waves: the same
// short loop field in a wave that plays once raises none.
TEST(WaveViewFigures, WhatTheSamplerWillNotLike) {
    const struct {
        const char* what;
        WaveFile file;
        uint8_t warnings;
        uint16_t markedRate;
    } cases[] = {
        {"a loop after an attack", waveFile(1, true, 100, 300), 0, 33333},
        {"a loop of 64", waveFile(2, true, 100, 164), 0, 50000},
        {"a loop of 63",
         waveFile(1, true, 100, 300, [](uint8_t* h) { setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, 63); }),
         WARN_LOOP_TOO_SHORT, 33333},
        {"a loop from sample 0", waveFile(3, true, 0, 300), WARN_LOOP_AT_START, 16666},
        {"a wave that plays once, all of it in the loop field",
         waveFile(1, false, 0, 300,
                  [](uint8_t* h) {
                      // Moves all 300 samples from the attack field to the loop field, so the
                      // total stays as it was.
                      setLength(h, WAVE_ATTACK_LENGTH, WAVE_ATTACK_HIGH, 0);
                      setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, 300);
                  }),
         0, 33333},
        {"once, shorter than 64 in its loop field: no loop to be short",
         waveFile(1, false, 0, 300, [](uint8_t* h) { setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, 10); }), 0,
         33333},
        {"the longest", waveFile(3, false, 0, WAVE_MAX_SAMPLES), 0, 16666},
        {"one sample more, bit 16 of the attack set",
         waveFile(3, false, 0, WAVE_MAX_SAMPLES,
                  [](uint8_t* h) {
                      // The writer fills the attack field to its limit of 131071 and puts the rest
                      // in the loop field. The next line makes that rest one longer, so the total
                      // is one above WAVE_MAX_SAMPLES.
                      ASSERT_EQ(waveAttackLength(h), WAVE_MAX_LENGTH);
                      setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, WAVE_MAX_SAMPLES - WAVE_MAX_LENGTH + 1);
                  }),
         WARN_TOO_LONG, 16666},
        {"rate code 1 with the markers of 50 kHz",
         waveFile(1, false, 0, 300,
                  [](uint8_t* h) {
                      // Bit 0 is kept in both bytes because it belongs to the lengths; the other
                      // bits become the 50 kHz markers.
                      h[WAVE_ATTACK_HIGH] = uint8_t(0x10 | (h[WAVE_ATTACK_HIGH] & 1));
                      h[WAVE_LOOP_HIGH] = uint8_t(0x00 | (h[WAVE_LOOP_HIGH] & 1));
                  }),
         WARN_RATE_MARKERS, 50000},
        {"rate code 2 with no markers",
         waveFile(2, false, 0, 300,
                  [](uint8_t* h) {
                      // The loop byte has the marker that goes with 33333 Hz, but the attack byte
                      // has none, and one of the two is not enough.
                      h[WAVE_ATTACK_HIGH] &= 1;
                      h[WAVE_LOOP_HIGH] = 0x52;
                  }),
         WARN_RATE_MARKERS, 0},
        {"rate code 0 with the markers of 33 kHz", waveFile(1, false, 0, 300, [](uint8_t* h) { h[WAVE_RATE_CODE] = 0; }),
         WARN_RATE_MARKERS, 33333},
        {"rate code 9 and no markers",
         waveFile(1, false, 0, 300,
                  [](uint8_t* h) {
                      // Neither the code nor the markers name a rate here, so the marked rate is
                      // 0.
                      h[WAVE_RATE_CODE] = 9;
                      h[WAVE_ATTACK_HIGH] &= 1;
                      h[WAVE_LOOP_HIGH] &= 1;
                  }),
         WARN_RATE_MARKERS, 0},
        {"a short loop from sample 0 at a wrong rate code",
         waveFile(1, true, 0, 300,
                  [](uint8_t* h) {
                      // Three faults at once, to show that one warning does not hide another.
                      setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, 20);
                      h[WAVE_RATE_CODE] = 7;
                  }),
         WARN_LOOP_TOO_SHORT | WARN_LOOP_AT_START | WARN_RATE_MARKERS, 33333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WaveFigures f = waveFigures(c.file.header(), c.file.wave);
        EXPECT_EQ(int(f.warnings), int(c.warnings));
        EXPECT_EQ(f.markedRate, c.markedRate);
        // The total is the sum of both header fields, for waves that loop and waves that do not.
        EXPECT_EQ(f.samples, waveAttackLength(c.file.header()) + waveLoopLength(c.file.header()));
    }
}

TEST(WaveViewFigures, SamplesLoopPeakAndDcOffset) {
    const WaveFile looped = waveFile(1, true, 1000, 5000);
    const WaveFigures f = waveFigures(looped.header(), looped.wave);
    EXPECT_EQ(f.samples, 5000u);
    EXPECT_EQ(f.attack, 1000u);
    EXPECT_EQ(f.loopLength, 4000u);
    EXPECT_EQ(f.rate, 33333u);
    // For a wave that plays once the loop length is 0, whatever its loop field holds. Both
    // temporaries live to the end of the full expression, so the header pointer stays good during
    // the call.
    EXPECT_EQ(waveFigures(waveFile(1, false, 0, 300).header(), waveFile(1, false, 0, 300).wave).loopLength, 0u);

    // The level is measured against 2048: a peak of 1024 is 20 x log10(0.5) = -6.02 dB. The DC
    // offset is the mean, so one sample of -2048 in 1000 gives -2.048. The peak is a magnitude,
    // which is why that same sample counts as 2048.
    const struct {
        const char* what;
        std::vector<int16_t> samples;
        int peak;
        double dbfs;
        double dc;
    } cases[] = {
        {"half scale, all positive", std::vector<int16_t>(400, 1024), 1024, -6.0206, 1024},
        {"one full-scale negative sample among silence",
         [] {
             std::vector<int16_t> s(1000, 0);
             s[500] = -2048;
             return s;
         }(),
         2048, 0.0, -2.048},
        {"a square wave about zero", [] {
             std::vector<int16_t> s(1000);
             for (std::size_t i = 0; i < s.size(); ++i) s[i] = int16_t(i % 2 ? 2047 : -2047);
             return s;
         }(), 2047, 20 * std::log10(2047 / 2048.0), 0.0},
        {"silence", std::vector<int16_t>(400, 0), 0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveFile file = waveFile(1, false, 0, c.samples.size());
        // The samples are swapped in after decoding; the header already has the matching count.
        file.wave.samples = c.samples;
        const WaveFigures g = waveFigures(file.header(), file.wave);
        EXPECT_EQ(g.peak, c.peak);
        // Silence has no level in decibels, since the logarithm of 0 has no value, so it is
        // checked by its peak alone.
        if (c.peak) {
            EXPECT_NEAR(g.peakDbfs, c.dbfs, 0.001);
        }
        EXPECT_NEAR(g.dcOffset, c.dc, 1e-9);
    }
}

TEST(WaveViewColumns, EverySampleCountsInItsColumn) {
    // The longest wave, silent but for two single-sample spikes: a view
    // that picks one sample a column instead of the lowest and highest
    // would miss them.
    std::vector<int16_t> samples(WAVE_MAX_SAMPLES, 0);
    samples[131001] = 2047;
    samples[200003] = -2048;
    const int columns = 590;
    std::vector<WaveColumn> out(columns);
    waveColumns(samples.data(), uint32_t(samples.size()), columns, out.data());
    // Sample i belongs to column i x 590 / 262016, rounded down: the spikes fall in columns 294
    // and 450.
    const int up = int(131001ull * columns / samples.size());
    const int down = int(200003ull * columns / samples.size());
    for (int c = 0; c < columns; ++c) {
        SCOPED_TRACE(c);
        // The silence around a spike still counts: in the spike's column the other limit stays 0.
        EXPECT_EQ(out[c].high, c == up ? 2047 : 0);
        EXPECT_EQ(out[c].low, c == down ? -2048 : 0);
    }

    // Fewer samples than columns: each column shows the sample it falls on.
    const std::vector<int16_t> few = {-5, 7, 300, -2000, 9};
    // Five samples over twelve columns: sample 0 fills columns 0 to 2, sample 1 columns 3 and 4,
    // sample 2 columns 5 to 7, sample 3 columns 8 and 9, and sample 4 the last two.
    out.assign(12, {});
    waveColumns(few.data(), uint32_t(few.size()), 12, out.data());
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(out[c].low, few[std::size_t(c) * 5 / 12]) << c;
        EXPECT_EQ(out[c].high, few[std::size_t(c) * 5 / 12]) << c;
    }
}

TEST(WaveViewSeam, TheLoopsLastSamplesThenItsFirst) {
    Tx16wWave wave;
    wave.looped = true;
    wave.attackLength = 10;
    // Each sample's value is its own index, so the results below can be read as positions.
    for (int i = 0; i < 110; ++i) wave.samples.push_back(int16_t(i));
    // Room for 48 samples from each side of the seam.
    int16_t out[96];
    ASSERT_EQ(seamSamples(wave, 48, out), 96u);
    // The loop runs from 10 to 109, so its last 48 samples start at 62 and its first 48 at 10.
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(out[i], 62 + i);
        EXPECT_EQ(out[48 + i], 10 + i);
    }
    // A loop shorter than the look: all of it on each side.
    wave.samples.resize(15);
    ASSERT_EQ(seamSamples(wave, 48, out), 10u);
    const int16_t expected[10] = {10, 11, 12, 13, 14, 10, 11, 12, 13, 14};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expected[i]);
    // Without a loop there is no seam, and the count returned is 0.
    wave.looped = false;
    EXPECT_EQ(seamSamples(wave, 48, out), 0u);
}

// The drawing in the frame buffer: the plot of the whole wave starts one
// pixel inside its field, one cell right and one row down in the interior.
class WaveViewDrawing : public support::SessionTest {
protected:
    static constexpr int PLOT_X = 8 * (WAVE_VIEW_COLUMN + 1) + 1;
    static constexpr int PLOT_Y = 12 * (WAVE_VIEW_ROW + 2) + 1;
    // Written out as numbers and not taken from the view, so a change to the plot's size there has
    // to be made here too.
    static constexpr int PLOT_WIDTH = 590;
    static constexpr int PLOT_HEIGHT = 142;

    // The frame buffer has one byte for each pixel, row after row.
    uint8_t pixel(int x, int y) { return host().frameBuffer()[y * SCREEN_WIDTH + x]; }

    // The colours found down one pixel column of the plot.
    std::vector<uint8_t> columnColours(int c) {
        std::vector<uint8_t> colours;
        for (int y = PLOT_Y; y < PLOT_Y + PLOT_HEIGHT; ++y) colours.push_back(pixel(PLOT_X + c, y));
        return colours;
    }
    static bool has(const std::vector<uint8_t>& colours, uint8_t colour) {
        return std::find(colours.begin(), colours.end(), colour) != colours.end();
    }
};

TEST_F(WaveViewDrawing, AttackAndLoopInTheirColoursMarkersAndSpikesReachTheEdge) {
    // Comes before the window is made, since the window and the view draw straight into the frame
    // buffer.
    enterGraphicsMode();
    WaveFile file = waveFile(1, true, 131000, WAVE_MAX_SAMPLES);
    // Silence apart from the two spikes, so a colour far from the centre line can come from
    // nothing else in the wave.
    std::fill(file.wave.samples.begin(), file.wave.samples.end(), 0);
    file.wave.samples[50001] = 2047;   // in the attack
    file.wave.samples[200003] = -2048;  // in the loop
    // Worked out after the samples are changed, so that the figures describe the wave being drawn.
    const WaveFigures figures = waveFigures(file.header(), file.wave);
    Window window(WAVE_VIEW_COLUMN, WAVE_VIEW_ROW, WAVE_VIEW_WIDTH, WAVE_VIEW_HEIGHT, WAVE_VIEW_TITLE,
                  WF_FRAMED | WF_MODAL, 4);
    drawWaveView(window, file.wave, figures);
    ASSERT_TRUE(support::screenShows("Wave View"));
    EXPECT_TRUE(support::screenShows("262016"));  // samples, and the loop's
    EXPECT_TRUE(support::screenShows("131016"));

    const uint64_t n = WAVE_MAX_SAMPLES;
    // The same scaling as for the columns: the loop starts in column 294, and the spikes stand in
    // columns 112 and 450.
    const int start = int(131000 * PLOT_WIDTH / n);
    const int up = int(50001 * PLOT_WIDTH / n), down = int(200003 * PLOT_WIDTH / n);
    // The spikes reach the plot's top and bottom rows.
    EXPECT_EQ(pixel(PLOT_X + up, PLOT_Y + 1), 5);
    EXPECT_EQ(pixel(PLOT_X + down, PLOT_Y + PLOT_HEIGHT - 2), 12);
    // Colour 5 is the attack and 12 the loop. Three columns before the start, at 291, is just
    // clear of the marker, which covers 292 to 296.
    for (int c : {1, up - 3, start - 3}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(has(columnColours(c), 5));
        EXPECT_FALSE(has(columnColours(c), 12));
    }
    // Colour 12 must now stand alone. The last column tried is 586, next to the end marker in 587
    // to 589.
    for (int c : {start + 3, down + 3, PLOT_WIDTH - 4}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(has(columnColours(c), 12));
        EXPECT_FALSE(has(columnColours(c), 5));
    }
    // The markers: at the loop's start and at the end, nowhere else.
    for (int c = 0; c < PLOT_WIDTH; ++c) {
        // Colour 10 is looked for in the plot's top line, where the markers must show and the
        // silent wave does not reach.
        const bool marker = pixel(PLOT_X + c, PLOT_Y) == 10;
        EXPECT_EQ(marker, std::abs(c - start) <= 2 || c >= PLOT_WIDTH - 3) << c;
    }
}

// Pictures of what must be seen at two places of the view, written out
// here: the figures beside their labels, and the seam of a loud wave.
TEST_F(WaveViewDrawing, TheFiguresAndALoudSeamShowAsTheyMust) {
    enterGraphicsMode();
    // Attack 1000 and a loop of 4000, the loop's samples a full-scale
    // square wave: its seam needs no zoom.
    WaveFile file = waveFile(1, true, 1000, 5000);
    for (std::size_t i = 1000; i < 5000; ++i) file.wave.samples[i] = int16_t(i % 2 ? -2047 : 2047);
    const WaveFigures figures = waveFigures(file.header(), file.wave);
    Window window(WAVE_VIEW_COLUMN, WAVE_VIEW_ROW, WAVE_VIEW_WIDTH, WAVE_VIEW_HEIGHT, WAVE_VIEW_TITLE,
                  WF_FRAMED | WF_MODAL, 4);
    drawWaveView(window, file.wave, figures);
    // The figures from screen column 42, row 20: labels in black, the
    // values from column 58 in red.
    EXPECT_EQ(support::screenText(42, 20, 20), "      Samples : 5000");
    EXPECT_EQ(support::screenText(42, 21, 20), "       Attack : 1000");
    EXPECT_EQ(support::screenText(42, 22, 20), "  Loop Length : 4000");
    EXPECT_GT(support::countPixels(8 * 58, 12 * 20, 8 * 4, 12, 10), 20);
    EXPECT_EQ(support::countPixels(8 * 58, 12 * 20, 8 * 4, 12, 0), 0);
    EXPECT_EQ(support::countPixels(8 * 42, 12 * 20, 8 * 15, 12, 10), 0);
    EXPECT_TRUE(support::screenShows("Loop Seam: last 48, first 48, x1"));
    // The seam's field from pixel (24, 240): its black outline, then the
    // samples 2047, -2047, 2047 about three pixels apart, as black dots in
    // the plot's top two rows and its bottom two, joined by lines in the
    // loop's green.
    EXPECT_TRUE(support::screenShowsPicture(24, 240, {
                                                         "0000000000",
                                                         "0F00FFF00F",
                                                         "0F00FFF00F",
                                                         "0FFCFFFCCF",
                                                         "0FFCFFFCCF",
                                                     }));
    EXPECT_TRUE(support::screenShowsPicture(24, 380, {
                                                         "0FFFCCFFFF",
                                                         "0FFF00FFFF",
                                                         "0FFF00FFFF",
                                                         "0000000000",
                                                     }));
}

}  // namespace

namespace {

// Waves the sampler would refuse still draw, and only inside the window.
TEST_F(WaveViewDrawing, OddWavesDrawInsideTheWindow) {
    enterGraphicsMode();
    // One flat colour over the whole screen, so that a stray pixel of another colour shows up
    // wherever it lands.
    fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 3);
    const std::vector<uint8_t> before(host().frameBuffer(), host().frameBuffer() + platform::kFrameBytes);
    const struct {
        const char* what;
        WaveFile file;
        bool lowest = false;  // every sample the lowest: the longest DC offset
        const char* seam = nullptr;  // what the seam's field says instead of a seam
    } cases[] = {
        {"no samples, looped",
         waveFile(1, true, 100, 300,
                  [](uint8_t* h) {
                      // Both lengths are 0, so the wave is marked as looped but has nothing to
                      // repeat or to plot.
                      setLength(h, WAVE_ATTACK_LENGTH, WAVE_ATTACK_HIGH, 0);
                      setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, 0);
                  }),
         false, "No samples in the loop"},
        {"a wave that plays once", waveFile(2, false, 0, 300), false, "Plays once: no seam"},
        {"one sample, its loop", waveFile(1, true, 0, 300, [](uint8_t* h) { setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, 1); })},
        {"a loop of two after a long attack",
         waveFile(1, true, 100, 300, [](uint8_t* h) { setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, 2); })},
        {"too long, and the rate its markers say is not its code's",
         waveFile(1, true, 0, 300,
                  [](uint8_t* h) {
                      // The order is free: setLength leaves the marker bits alone, and the marker
                      // lines leave bit 0 alone, so neither undoes the other.
                      setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, WAVE_MAX_LENGTH);
                      h[WAVE_ATTACK_HIGH] = uint8_t(0x10 | (h[WAVE_ATTACK_HIGH] & 1));
                      h[WAVE_LOOP_HIGH] = uint8_t(0x00 | (h[WAVE_LOOP_HIGH] & 1));
                      // An attack of 131071 and a loop of 131071 samples.
                      setLength(h, WAVE_ATTACK_LENGTH, WAVE_ATTACK_HIGH, WAVE_MAX_LENGTH);
                      h[WAVE_RATE_CODE] = 3;
                  })},
        {"the longest figures: rate code 255, every sample the lowest",
         waveFile(2, true, 100, 300, [](uint8_t* h) { h[WAVE_RATE_CODE] = 255; }), true},
        {"both lengths at 17 bits, the file far shorter",
         waveFile(2, true, 100, 300,
                  [](uint8_t* h) {
                      setLength(h, WAVE_ATTACK_LENGTH, WAVE_ATTACK_HIGH, WAVE_MAX_LENGTH);
                      setLength(h, WAVE_LOOP_LENGTH, WAVE_LOOP_HIGH, WAVE_MAX_LENGTH);
                  })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so the samples are changed in a copy.
        Tx16wWave wave = c.file.wave;
        // Full scale both ways, so any row outside the plots would show.
        for (std::size_t i = 0; i < wave.samples.size(); ++i)
            wave.samples[i] = int16_t(c.lowest || i % 2 ? -2048 : 2047);
        {
            // The inner braces end the window's life before the last comparison, which needs the
            // screen as the window leaves it.
            Window window(WAVE_VIEW_COLUMN, WAVE_VIEW_ROW, WAVE_VIEW_WIDTH, WAVE_VIEW_HEIGHT, WAVE_VIEW_TITLE,
                          WF_FRAMED | WF_MODAL, 4);
            // The header comes from the case and the samples from the changed copy, so odd lengths
            // meet full-scale data.
            drawWaveView(window, wave, waveFigures(c.file.header(), wave));
            if (c.seam) {
                EXPECT_TRUE(support::screenShows(c.seam));
            }
            const uint8_t* f = host().frameBuffer();
            // The window's own frame lies outside its interior: 8 pixels on the left and right, 24
            // above and 12 below. Drawing there is allowed; right and bottom are the first pixels
            // beyond it.
            const int left = window.x - 8, top = window.y - 24;
            const int right = window.x + window.width + 8, bottom = window.y + window.height + 12;
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    if (x < left || x >= right || y < top || y >= bottom) {
                        // ASSERT stops at the first stray pixel and names its place, where EXPECT
                        // could print a message for each of thousands.
                        ASSERT_EQ(f[y * SCREEN_WIDTH + x], 3) << x << "," << y;
                    }
                }
            }
        }
        // With the window gone, the whole screen must be the flat colour again, the area it
        // covered included.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), host().frameBuffer()));
    }
}

}  // namespace
