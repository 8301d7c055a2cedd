#pragma once
// The pitch player: sounds the loaded wave at one of 61 semitone pitches.
// The old machine sped the interval timer up to about 22 kHz and sent one
// byte to the Sound Blaster DAC on every timer interrupt. Here the host's
// audio stream, opened at the same rate, stands in for both: its callback is
// the interrupt (pitchTick) and returns the DAC value.
//
// Hand-over: the program changes the position fields only while playStep is
// 0; it starts a note by storing playStep last, and the tick reads playStep
// before anything else.

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr uint16_t DSP_BASE = 0x220;
inline constexpr uint32_t PIT_CLOCK = 1193182;       // interval timer input, Hz
inline constexpr uint8_t DSP_DIRECT_OUTPUT = 0x10;  // next byte goes to the DAC
inline constexpr uint8_t DSP_SPEAKER_ON = 0xD1;
inline constexpr uint32_t PLAY_NO_LOOP = 0xFFFFFFFF;
inline constexpr int PITCH_COLUMNS = 61;

// Requested rate until the first start, then the rate really obtained.
extern uint16_t pitchTimerRate;
extern const uint16_t semitoneTable[12];

// Player state shared with the tick.
extern std::atomic<uint16_t> playStep;        // 8.8 samples per tick; 0 = silent
extern std::atomic<uint32_t> playPosition;    // index of the next sample to send
extern std::atomic<uint8_t> playFraction;     // 1/256 sample
extern std::atomic<uint32_t> playRemaining;   // ticks left in this pass
extern std::atomic<uint32_t> playLoopStart;   // restart index, or PLAY_NO_LOOP
extern std::atomic<uint32_t> playLoopCount;   // ticks in one pass of the loop

// Timer arithmetic: it fixes the rate the stream runs at.
extern uint16_t timerDivisor;
extern uint16_t chainEvery;
extern std::atomic<uint16_t> chainCountdown;

// Opens the audio stream at pitchTimerRate with the player silent. Without an
// audio device the player goes on silently: false, and the host tells why
// (platform::host().audioFailure()).
bool startPitchTimer();
void stopPitchTimer();

// Plays the loaded wave from its start with the given step (see pitchStep).
// A step of 0, or a wave too short for one tick at that step, stays silent.
void startNote(uint16_t step);
void stopNote();

// Step that plays the loaded wave at the pitch of a pitch-window column
// (0..60; 24 is the recorded pitch).
uint16_t pitchStep(int column);

// The column last pressed in the pitch window (24, the recorded pitch,
// until then): the wave view plays at its pitch.
inline constexpr int PITCH_RECORDED = 24;
extern int chosenPitchColumn;
// The note a column plays the wave at, its recorded pitch as C0: "C0",
// "F#-1", "C3" (out: 5 characters and the end at least).
void pitchName(int column, char* out, std::size_t size);

// One byte to the DSP: a direct-output command, its data byte (the new DAC
// value), or the speaker-on command.
void dspWrite(uint8_t byte);
// What the DAC puts out now (0x80 until the first byte is sent).
uint8_t dacValue();

// One timer interrupt: sends the next sample while a note plays.
void pitchTick();
