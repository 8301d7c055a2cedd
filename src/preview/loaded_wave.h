#pragma once
// The loaded wave (one at a time) in the form the pitch player sends straight
// to the DAC; the file's layout is in wave/tx16w.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "wave/tx16w.h"

struct TyphoonWave;

// Room for the longest values, a Typhoon wave's (seven lines).
inline constexpr std::size_t WAVE_INFO_SIZE = 192;

// The loaded wave.
extern uint32_t sampleRate;     // Hz (a Typhoon wave's need not be a stock rate)
extern uint32_t sampleCount;    // samples in sampleBuffer
extern uint32_t playLength;     // samples a first pass plays (sampleCount - 4, or 0)
extern uint32_t loopSamples;    // samples in the loop
extern bool looped;
extern uint8_t* sampleBuffer;   // unsigned 8-bit samples, 0x80 is silence
extern uint32_t loopStart;      // index into sampleBuffer where the loop begins

// Loads the wave whose header bytes 16..31 are given; the file stands right
// after byte 31. Releases any wave loaded before. False only when no memory
// was left for the samples (nothing is then held).
bool loadWave(std::FILE* file, const uint8_t* header);

// Loads a wave decoded already, at its rate in Hz (a Typhoon wave's
// played form, see wave/typhoon_wave.h), as loadWave loads one from its
// file: the upper eight bits of each 12-bit sample. False only when no
// memory was left for the samples.
bool loadDecodedWave(const Tx16wWave& wave, uint32_t rate);

// Releases the sample buffer and clears the loaded values.
void releaseWave();

// Another wave loaded for as long as the object lives (the wave view's
// edited loop, which PLAY sounds): the wave loaded before stays as it was
// and is loaded again when the object goes. Nothing may play while the
// loaded wave changes hands (stopNote first).
class LoadedWaveSwap {
public:
    LoadedWaveSwap();
    ~LoadedWaveSwap();
    LoadedWaveSwap(const LoadedWaveSwap&) = delete;
    LoadedWaveSwap& operator=(const LoadedWaveSwap&) = delete;

    // Loads the wave's samples (12-bit, sent as their upper eight bits as
    // loadWave sends a file's) at rate Hz, looped from its attack's end
    // when it loops. false when no memory was left: nothing is loaded then.
    bool load(const Tx16wWave& wave, uint32_t rate);

private:
    uint8_t* buffer_ = nullptr;
    uint16_t rate_;
    uint32_t count_, playLength_, loopSamples_, loopStart_;
    bool looped_;
    uint8_t* samples_;
};

// The preview window's texts for the loaded wave: the label lines, and the
// value lines written into values (WAVE_INFO_SIZE characters).
void waveInfoText(const char*& labels, char* values);
// The same for a Typhoon wave loaded from its played form: its format, the
// rate and length as loaded, and its own: channels, root key, loop, and
// whether the file was cut short.
void typhoonInfoText(const TyphoonWave& wave, const char*& labels, char* values);
