#pragma once
// Names of waves made from audio files, and of WAV files made from waves.

#include <cstddef>
#include <string>
#include <vector>

#include "wave/typhoon_wave.h"

inline constexpr std::size_t WAVE_NAME_SIZE = 13;  // "NAME1234.W01" and its 0
inline constexpr int WAVE_NUMBER_COUNT = 64;

// A file name's part before its first '.', as it is ("DRUM 1" of
// "DRUM 1.W02"); the whole name when it has none.
std::string namePart(const std::string& name);

// The DOS base name (up to 8 characters) for a file name: the part before its
// first '.', upper case, characters DOS does not take in names as '_';
// "WAVE" when nothing is left.
std::string waveBaseName(const char* name);

// The base name the sampler would give a wave made from a file: the first
// eight letters, digits or blanks of the name before its extension (its last
// '.'), upper case, every other character left out, no blank at either end
// (the directory entry's padding would swallow it); "WAVE" when nothing is
// left. "Warm Pad 44k.wav" gives "WARM PAD", "choir.flac" "CHOIR".
std::string samplerBaseName(const char* name);

// The wave name for an audio file joining a group: the sampler's base name
// for the file's own name (not a DOS alias of it), the extension W and the
// lowest number from 01 to 64 that no file of the group uses (whatever its
// base name, as the sampler's slots are numbered). false when all 64 are
// taken.
bool waveNameFor(const char* audioName, const std::vector<std::string>& groupNames, char* out);

// The Typhoon wave name for a wave of a base name (as the caller has made
// it: samplerBaseName of an audio file, the stock wave's own base name, up
// to 8 characters) joining a group or a disk: the base name, ".C" for a
// compressed wave or ".A" for a plain one, and the lowest two digits from 01
// to 99 that no file of that base name and kind among names uses (the
// digits only tell waves of one name apart: they are no slot). Names are
// compared as DOS compares them, whatever their case. false when all 99 are
// taken.
bool typhoonNameFor(const std::string& baseName, TyphoonFormat format, const std::vector<std::string>& names,
                    char* out);

// The kind of Typhoon wave a name is, by its extension: C or A (of either
// case) and two digits. false for every other name.
bool isTyphoonWaveName(const char* name, TyphoonFormat* format = nullptr);

// "NAME.WAV" for a wave file's name (out holds WAVE_NAME_SIZE bytes).
void wavNameFor(const char* waveName, char* out);
