#pragma once
// SFZ instruments, as software samplers read them: the text of one .sfz
// file for a voice of a setup, a region for each of its timbres, and the
// names of the files an export writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SfzRegion {
    std::string sample;  // the WAV file beside the .sfz file
    int lowKey = 0;      // MIDI notes, 0..127
    int highKey = 127;
    int rootKey = 60;    // the note the sample plays at its own pitch
    std::optional<int> tune;  // cents, when the setup says
    bool looped = false;
    // Samples, the end inclusive (as in a WAV's sampler chunk); looped only.
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
};

struct SfzInstrument {
    std::string title;  // the comment line at the top
    std::vector<SfzRegion> regions;
};

// The file's text: a comment line, then a region for each timbre with its
// sample, key range, root key, tune and loop (loop_continuous for a looped
// wave, one_shot otherwise). Texts are cut to printable ASCII.
std::string sfzText(const SfzInstrument& instrument);

// A name as a part of a file name that every file system takes: letters,
// digits, '-' and '_' kept (letters in upper case), blanks and every other
// character as '_', trailing ones dropped; fallback when nothing is left.
std::string sfzNamePart(const std::string& name, const char* fallback);
