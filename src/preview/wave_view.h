#pragma once
// The wave view: the whole wave drawn as the lowest and highest sample of
// each pixel column, the attack and the loop in colours of their own with
// markers at the loop's start and end, a close look at the loop seam (where
// the loop's last samples run into its first ones), the wave's figures, and
// what in it the sampler will not like.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "wave/loop_edit.h"
#include "wave/loop_find.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

class Window;
class GroupNode;

// What the sampler will not like, as bits of WaveFigures::warnings.
inline constexpr uint8_t WARN_LOOP_TOO_SHORT = 1;  // a loop under WAVE_MIN_LOOP samples
inline constexpr uint8_t WARN_LOOP_AT_START = 2;   // a loop from sample 0: no attack
inline constexpr uint8_t WARN_TOO_LONG = 4;        // more than WAVE_MAX_SAMPLES
inline constexpr uint8_t WARN_RATE_MARKERS = 8;    // bytes 26 and 29 mark another rate

struct WaveFigures {
    uint32_t samples = 0;     // attack and loop
    uint32_t attack = 0;
    uint32_t loopLength = 0;  // 0 for a wave that plays once
    bool looped = false;
    uint8_t rateCode = 0;     // as the header has it
    uint32_t rate = 0;        // as the program plays it, in Hz
    uint16_t markedRate = 0;  // what bytes 26 and 29 mark; 0 when they mark none
    int peak = 0;             // the largest magnitude, in 12-bit steps
    double peakDbfs = 0;      // relative to 2048 steps; meaningless when peak is 0
    double dcOffset = 0;      // the mean sample, in steps
    uint8_t warnings = 0;
    // A Typhoon wave: its channels, and the first of the Typhoon's limits
    // it breaks as it stands (the warnings above are the stock sampler's).
    bool typhoon = false;
    uint8_t channels = 1;
    TyphoonEncodeResult typhoonLimit = TYPHOON_ENCODED;
};

// The figures of a wave whose header bytes 16..31 are given, decoded from
// the same file.
WaveFigures waveFigures(const uint8_t* header, const Tx16wWave& wave);
// The figures of a Typhoon wave as read, from its played form (see
// playedWave) at its rate in Hz.
WaveFigures typhoonFigures(const TyphoonWave& typhoon, const Tx16wWave& played, uint32_t rate);
// The figures the samples give: their count, peak and DC offset.
void countSamples(const int16_t* samples, uint32_t count, WaveFigures& figures);

// The lowest and the highest sample each of columns pixel columns covers:
// column c holds samples [c * count / columns, (c + 1) * count / columns),
// at least one when there are fewer samples than columns.
struct WaveColumn {
    int16_t low;
    int16_t high;
};
void waveColumns(const int16_t* samples, uint32_t count, int columns, WaveColumn* out);

// The samples around the loop seam: the loop's last side samples followed by
// its first side samples (fewer when the loop is shorter). Returns how many
// were written to out (2 * side at most); 0 for a wave without a loop.
std::size_t seamSamples(const Tx16wWave& wave, std::size_t side, int16_t* out);
// The same for a loop of the samples (its end within them).
std::size_t seamSamples(const int16_t* samples, LoopPoints loop, std::size_t side, int16_t* out);

// What the view draws: the samples the whole wave's plot spans, the loop
// shown over them (what follows its end is cut when the wave is kept, and
// drawn grey), the figures, the seam's score, the marker the keys move,
// and a range marked for Find Loop.
struct WaveViewPicture {
    const int16_t* samples = nullptr;
    uint32_t count = 0;
    bool looped = false;
    LoopPoints loop;          // start: the attack's length; end: the wave's (count when nothing is cut)
    WaveFigures figures;
    bool scored = false;      // the seam's score is shown among the figures
    SeamQuality seam;
    int chosen = -1;          // MARKER_START or MARKER_END, drawn solid; -1 neither
    uint32_t rangeFirst = 0;  // the range marked (none when the two are equal)
    uint32_t rangeEnd = 0;
};
// The picture of a wave as read, with the figures of its header.
WaveViewPicture wavePicture(const Tx16wWave& wave, const WaveFigures& figures);

// Draws the view's interior (above its buttons) into a window of the view's
// size; or one of its parts, over what it showed before.
void drawWaveView(const Window& window, const WaveViewPicture& picture);
void drawWaveView(const Window& window, const Tx16wWave& wave, const WaveFigures& figures);
void drawWaveOverview(const Window& window, const WaveViewPicture& picture);
void drawWaveSeam(const Window& window, const WaveViewPicture& picture);
void drawWaveFigures(const Window& window, const WaveViewPicture& picture);

// The pixels of the whole wave's plot (inside its outline), where the
// mouse takes the markers.
struct WavePlot {
    int16_t x, y, width, height;
};
WavePlot waveOverviewPlot(const Window& window);

// The view's window, at its place on the screen; the rows above the
// buttons' row are the view's drawing.
inline constexpr uint8_t WAVE_VIEW_COLUMN = 2;
inline constexpr uint8_t WAVE_VIEW_ROW = 3;
inline constexpr uint8_t WAVE_VIEW_WIDTH = 76;
inline constexpr uint8_t WAVE_VIEW_HEIGHT = 31;
inline constexpr uint8_t WAVE_VIEW_BODY_ROWS = 29;
inline constexpr uint8_t WAVE_VIEW_STATUS_ROW = 14;
inline constexpr char WAVE_VIEW_TITLE[] = "Wave View";

// What the view shows and edits, and where Keep puts what it makes.
struct WaveViewSource {
    Tx16wWave wave;                      // as the view draws and edits it (a Typhoon wave's played form)
    WaveFigures figures;                 // of the wave as read
    std::vector<uint8_t> header;         // a stock file's first 32 bytes (kept in a file Keep writes)
    TyphoonWave typhoon;                 // a Typhoon wave as read (figures.typhoon), which Keep writes in its kind
    GroupNode* group = nullptr;          // the wave's group: none, and Keep has nowhere to keep it
    std::string name;                    // the file's name in the group
};

// Runs the view until it is closed: the loop edited with keys and mouse,
// found, crossfaded, played, kept. true when Keep changed the group (the
// file the preview shows is then no longer the group's).
bool waveViewWindow(const WaveViewSource& source);
// The view of the wave in the open file (read from its start: a TX16W
// wave, or a Typhoon wave shown in its played form), of the group's file
// of that name. A file that cannot be read, or no memory for it, says so
// in a message box instead.
bool waveViewWindow(std::FILE* file, GroupNode* group = nullptr, const char* name = nullptr);
