#pragma once
// Waves of the same sound: what the sampler plays of a wave file, apart from
// the bytes that do not change it (the name, the version bytes 7 to 15, the
// envelope bytes 16 to 21, the padding after the last sample), and the sets
// of catalogued files that hold the same one.

#include <cstddef>
#include <cstdint>
#include <vector>

class GroupNode;
class FileNode;

// What makes the sound: the rate, the loop (or none), the channels and the
// samples, these as a 128-bit digest.
struct WaveSound {
    uint32_t rate = 0;  // Hz
    uint8_t channels = 1;
    uint8_t looped = 0;
    uint32_t attack = 0;  // a wave that plays once: all its samples
    uint32_t loop = 0;    // 0 for a wave that plays once
    uint64_t digest[2] = {};

    bool operator==(const WaveSound& other) const;
    bool operator<(const WaveSound& other) const;
};

// The sound of a file's bytes; false when they are no wave. A TX16W wave
// sounds as the sampler plays it; a Typhoon wave (or any AIFF read whole
// enough) as the program plays it: at its rate, up to its loop's end, in
// 12-bit steps, so that one made from a stock wave sounds as that wave
// does. A wave of more channels is its frames of every channel, not their
// mix: two of one mix and other channels do not sound the same.
bool soundOf(const uint8_t* bytes, std::size_t size, WaveSound& sound);

// One catalogued wave: its group's directory-list line and its line in the
// group's file list (from 1).
struct DuplicateMember {
    GroupNode* group = nullptr;
    FileNode* file = nullptr;
    int16_t line = 0;
    int16_t fileLine = 0;
};

// Collects the waves in the order they were catalogued and gives the sets of
// those that sound the same.
class DuplicateFinder {
public:
    void add(const WaveSound& sound, const DuplicateMember& member);
    std::size_t waveCount() const { return waves_.size(); }
    // Every set of two or more waves of one sound, each in catalogue order
    // (its first member the one catalogued first), the sets in the order of
    // their first members.
    std::vector<std::vector<DuplicateMember>> sets() const;

private:
    struct Wave {
        WaveSound sound;
        DuplicateMember member;
    };
    std::vector<Wave> waves_;
};
