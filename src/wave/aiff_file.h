#pragma once
// AIFF and AIFF-C files at the level of their chunks: what a file's chunks
// say (its samples are left to libsndfile, see typhoon_wave.h), and the
// pieces a writer puts together. Every number is big-endian; a chunk is a
// four-character id, a 32-bit length and its data, padded to an even length.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t fourCc(const char (&id)[5]) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
           uint32_t(uint8_t(id[3]));
}

// A 32-bit big-endian number, as IFF files hold them.
inline uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline constexpr uint32_t AIFF_NONE = fourCc("NONE");  // plain samples (and a plain AIFF's)
inline constexpr uint32_t AIFF_DWVW = fourCc("DWVW");
// The AIFF-C version stamp of its only version.
inline constexpr uint32_t AIFC_VERSION = 0xA2805140;

// An instrument loop's play mode, and the marker ids of its ends.
inline constexpr uint16_t AIFF_LOOP_NONE = 0;
inline constexpr uint16_t AIFF_LOOP_FORWARD = 1;
inline constexpr uint16_t AIFF_LOOP_BACK_AND_FORTH = 2;
struct AiffLoop {
    uint16_t mode = AIFF_LOOP_NONE;
    uint16_t begin = 0;
    uint16_t end = 0;
};

// The INST chunk. The defaults are what a wave without one plays as: at
// its own pitch on middle C, over every key and velocity.
struct AiffInstrument {
    uint8_t baseNote = 60;  // MIDI note
    int8_t detune = 0;      // cents
    uint8_t lowNote = 0;
    uint8_t highNote = 127;
    uint8_t lowVelocity = 1;
    uint8_t highVelocity = 127;
    int16_t gain = 0;  // dB
    AiffLoop sustain;
    AiffLoop release;
};

// A MARK chunk's marker: a place between samples, 0 before the first.
struct AiffMarker {
    uint16_t id = 0;
    uint32_t position = 0;
};

// The Typhoon's own block in its APPL chunk ("stoc", "Typhoon", "VInf"): a
// 12-byte stamp and the 4-byte id by which its voices find the wave.
inline constexpr std::size_t TYPHOON_STAMP_SIZE = 12;
struct TyphoonInfo {
    uint8_t stamp[TYPHOON_STAMP_SIZE] = {};
    uint32_t id = 0;
};

// The Typhoon's APPL chunk's data ("stoc", "Typhoon", the block): its
// stamp and id; false when it is none. With anyBlock a block of another
// name than "VInf" is read the same way (the Typhoon's voices and the rest
// carry theirs so, as typhoon/typhoon_object.h reads them).
bool readTyphoonInfo(const uint8_t* data, std::size_t size, TyphoonInfo& info, bool anyBlock = false);

struct AiffChunks {
    bool compressed = false;        // FORM AIFC
    uint32_t compression = AIFF_NONE;
    uint16_t channels = 0;
    uint32_t frames = 0;            // as COMM says
    uint16_t sampleSize = 0;        // bits
    double rate = 0;                // Hz
    const uint8_t* sound = nullptr; // SSND's sample data after its offset
    std::size_t soundSize = 0;      // as much of it as the file holds
    bool soundCut = false;          // the file ends before SSND does
    bool hasInstrument = false;
    AiffInstrument instrument;
    std::vector<AiffMarker> markers;
    bool hasTyphoonInfo = false;
    TyphoonInfo typhoon;
};

enum AiffParseResult : uint8_t {
    AIFF_PARSED = 0,
    AIFF_NOT_AIFF,  // no FORM of AIFF or AIFC
    AIFF_DAMAGED,   // no COMM or SSND, or a COMM of no channels, no rate or no sample size
};

// True when the bytes begin as an AIFF or AIFF-C file does.
bool looksLikeAiff(const uint8_t* bytes, std::size_t size);

// The chunks of a file's bytes (sound points into them). The first COMM,
// SSND, INST, MARK and Typhoon APPL count; other chunks are passed over;
// a chunk the file cuts short is taken as far as it goes.
AiffParseResult parseAiff(const uint8_t* bytes, std::size_t size, AiffChunks& chunks);

// The position a marker of that id stands at; false when there is none.
bool markerPosition(const AiffChunks& chunks, uint16_t id, uint32_t& position);

// 80-bit IEEE 754 extended numbers, as COMM gives the rate. Reading gives
// 0 for what is not a finite number.
double readExtended(const uint8_t* bytes);
void writeExtended(double value, uint8_t* bytes);

// Puts an AIFF or AIFF-C file together, chunk by chunk.
class AiffWriter {
public:
    // Starts the FORM of the given type (AIFF or AIFC) in out, emptied.
    AiffWriter(std::vector<uint8_t>& out, bool compressed);

    void beginChunk(uint32_t id);
    void endChunk();  // its length filled in, padded to even
    // Ends the FORM: its length filled in.
    void finish();

    void put8(uint8_t value) { out_.push_back(value); }
    void put16(uint16_t value);
    void put32(uint32_t value);
    void putExtended(double value);
    void putBytes(const uint8_t* bytes, std::size_t size);
    // A count byte and the text, padded to an even length.
    void putPascal(const char* text);

    std::vector<uint8_t>& out() { return out_; }

private:
    std::vector<uint8_t>& out_;
    std::size_t chunk_ = 0;
};
