/*
 * Reads AIFF and AIFF-C files from memory into AiffChunks and builds new ones in a byte vector.
 * For reading, parseAiff checks the twelve-byte header with looksLikeAiff, then walks the chunks
 * and gives each reader only the bytes that are present. For writing, the constructor puts down
 * the FORM header with a zero length, each chunk goes between beginChunk and endChunk, and finish
 * comes last, because lengths are filled in once the data behind them is known.
 */
#include "wave/aiff_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return bigEndian32(p); }

constexpr uint32_t FORM = fourCc("FORM");
constexpr uint32_t AIFF = fourCc("AIFF");
constexpr uint32_t AIFC = fourCc("AIFC");
constexpr uint32_t COMM = fourCc("COMM");
constexpr uint32_t SSND = fourCc("SSND");
constexpr uint32_t INST = fourCc("INST");
constexpr uint32_t MARK = fourCc("MARK");
constexpr uint32_t APPL = fourCc("APPL");
constexpr uint32_t STOC = fourCc("stoc");
constexpr uint32_t VINF = fourCc("VInf");
const char TYPHOON_NAME[] = "Typhoon";

void readLoop(const uint8_t* p, AiffLoop& loop) {
    loop.mode = be16(p);
    loop.begin = be16(p + 2);
    loop.end = be16(p + 4);
}

// Reads 20 bytes unchecked, two six-byte loops from offset 8 being the last; the caller must have
// made sure of them.
void readInstrument(const uint8_t* p, AiffInstrument& instrument) {
    instrument.baseNote = p[0];
    instrument.detune = int8_t(p[1]);
    instrument.lowNote = p[2];
    instrument.highNote = p[3];
    instrument.lowVelocity = p[4];
    instrument.highVelocity = p[5];
    instrument.gain = int16_t(be16(p + 6));
    readLoop(p + 8, instrument.sustain);
    readLoop(p + 14, instrument.release);
}

void readMarkers(const uint8_t* p, std::size_t size, std::vector<AiffMarker>& markers) {
    if (size < 2) return;
    const unsigned count = be16(p);
    std::size_t at = 2;
    // Seven bytes are the id, the position and the name's count byte, so a count larger than the
    // chunk can hold ends the loop early.
    for (unsigned i = 0; i < count && at + 7 <= size; ++i) {
        markers.push_back(AiffMarker{be16(p + at), be32(p + at + 2)});
        // The name: a count byte and its text, padded to an even length.
        const std::size_t name = 1 + std::size_t(p[at + 6]);
        // A name of 4 letters takes 5 bytes and a pad, moving on by 12; one of 3 letters takes 4
        // and moves on by 10.
        at += 6 + name + (name & 1);
    }
}

}  // namespace

// "stoc", the application's name as a Pascal string (as AIFF-C has it),
// its data: for the Typhoon "VInf", the stamp and the id. The name without
// its count byte, ended by "VInf" or a zero, is taken too, and a length
// after "VInf", for a block laid out as a chunk.
bool readTyphoonInfo(const uint8_t* p, std::size_t size, TyphoonInfo& info, bool anyBlock) {
    const std::size_t nameLength = sizeof TYPHOON_NAME - 1;
    // Twelve bytes at least, which keeps both name comparisons below within the data.
    if (size < 4 + 1 + nameLength || be32(p) != STOC) return false;
    std::size_t at;
    if (p[4] == nameLength && std::memcmp(p + 5, TYPHOON_NAME, nameLength) == 0) {
        at = 5 + nameLength + ((1 + nameLength) & 1);
    } else if (std::memcmp(p + 4, TYPHOON_NAME, nameLength) == 0) {
        at = 4 + nameLength;
        if (at < size && p[at] == 0) ++at;
    } else {
        return false;
    }
    const std::size_t block = TYPHOON_STAMP_SIZE + 4;
    // With a Pascal name the block's id is at 12, so 12 + 4 + 16 = 32 bytes are needed. info is
    // written only after this check.
    if (at + 4 + block > size || (!anyBlock && be32(p + at) != VINF)) return false;
    at += 4;
    // Four bytes equal to 16 count as a length only if a whole block still follows them; otherwise
    // they are the start of the stamp.
    if (at + 4 + block <= size && be32(p + at) == block) at += 4;
    std::memcpy(info.stamp, p + at, TYPHOON_STAMP_SIZE);
    info.id = be32(p + at + TYPHOON_STAMP_SIZE);
    return true;
}

bool looksLikeAiff(const uint8_t* bytes, std::size_t size) {
    if (!bytes || size < 12 || be32(bytes) != FORM) return false;
    const uint32_t type = be32(bytes + 8);
    return type == AIFF || type == AIFC;
}

AiffParseResult parseAiff(const uint8_t* bytes, std::size_t size, AiffChunks& chunks) {
    chunks = AiffChunks{};
    if (!looksLikeAiff(bytes, size)) return AIFF_NOT_AIFF;
    chunks.compressed = be32(bytes + 8) == AIFC;
    // The FORM's own length is not relied on: writers get it wrong, and
    // the chunks say where they end.
    bool haveComm = false, haveSound = false, haveMarkers = false;
    // 64 bits wide, so that adding a chunk length near 4 GB cannot wrap around and send the walk
    // backwards.
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint32_t id = be32(bytes + at);
        const uint64_t length = be32(bytes + at + 4);
        const uint8_t* data = bytes + at + 8;
        const uint64_t left = size - (at + 8);
        const std::size_t have = std::size_t(length < left ? length : left);
        // A COMM too short for its 18 fixed bytes does not count as the first, so a later one can
        // still be taken.
        if (id == COMM && !haveComm && have >= 18) {
            haveComm = true;
            chunks.channels = be16(data);
            chunks.frames = be32(data + 2);
            chunks.sampleSize = be16(data + 6);
            chunks.rate = readExtended(data + 8);
            if (chunks.compressed && have >= 22) chunks.compression = be32(data + 18);
        } else if (id == SSND && !haveSound && have >= 8) {
            haveSound = true;
            const uint64_t offset = be32(data);
            // The offset is held to the data present: with 108 bytes and an offset of 4, sound
            // starts at data + 12 and has 96 bytes; an offset of 200 leaves it at the end with
            // none.
            chunks.sound = data + 8 + (offset < have - 8 ? offset : have - 8);
            chunks.soundSize = std::size_t(offset < have - 8 ? have - 8 - offset : 0);
            chunks.soundCut = length > left;
        } else if (id == INST && !chunks.hasInstrument && have >= 20) {
            chunks.hasInstrument = true;
            readInstrument(data, chunks.instrument);
        } else if (id == MARK && !haveMarkers) {
            haveMarkers = true;
            readMarkers(data, have, chunks.markers);
        } else if (id == APPL && !chunks.hasTyphoonInfo) {
            // An APPL of another application leaves the flag false, so the search goes on with the
            // next one.
            chunks.hasTyphoonInfo = readTyphoonInfo(data, have, chunks.typhoon);
        }
        // Steps by the stated length, not by what was present, so a chunk cut short puts the
        // position past the end and stops the walk.
        at += 8 + length + (length & 1);
    }
    // The rate test also turns away negative rates and the 0 that readExtended gives for
    // infinities and NaNs.
    if (!haveComm || !haveSound || chunks.channels == 0 || chunks.sampleSize == 0 || !(chunks.rate > 0))
        return AIFF_DAMAGED;
    return AIFF_PARSED;
}

bool markerPosition(const AiffChunks& chunks, uint16_t id, uint32_t& position) {
    for (const AiffMarker& marker : chunks.markers) {
        if (marker.id == id) {
            position = marker.position;
            return true;
        }
    }
    return false;
}

double readExtended(const uint8_t* bytes) {
    const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | bytes[2 + i];
    if (exponent == 0x7FFF) return 0;  // infinities and NaNs
    // The mantissa carries its leading 1 in bit 63, hence the extra 63. For 44100 the exponent is
    // 16398 and the mantissa 44100 * 2^48, scaled here by 2^-48.
    const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    // The format's exponent reaches beyond a double's, so a finite number in the file can still
    // overflow here.
    if (!std::isfinite(value)) return 0;
    return bytes[0] & 0x80 ? -value : value;
}

void writeExtended(double value, uint8_t* bytes) {
    std::memset(bytes, 0, 10);
    if (!(value != 0) || !std::isfinite(value)) return;
    if (value < 0) {
        bytes[0] = 0x80;
        value = -value;
    }
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // in [0.5, 1)
    // The fraction is at least a half, so the product has bit 63 set, as the format's explicit
    // leading 1, and stays below 2^64.
    const uint64_t mantissa = uint64_t(std::ldexp(fraction, 64));
    // frexp's exponent is one above that of a number written as 1.x: 44100 gives 16, stored as 15
    // + 16383 = 16398.
    const int biased = exponent - 1 + 16383;
    bytes[0] |= uint8_t(biased >> 8 & 0x7F);
    bytes[1] = uint8_t(biased);
    for (int i = 0; i < 8; ++i) bytes[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

AiffWriter::AiffWriter(std::vector<uint8_t>& out, bool compressed) : out_(out) {
    out_.clear();
    put32(FORM);
    put32(0);
    put32(compressed ? AIFC : AIFF);
}

// One length position is remembered, so a chunk must be ended before the next begins.
void AiffWriter::beginChunk(uint32_t id) {
    put32(id);
    chunk_ = out_.size();
    put32(0);
}

void AiffWriter::endChunk() {
    // Measured before the pad byte is added: the length leaves the pad out, while the FORM's
    // length in finish counts it.
    const std::size_t length = out_.size() - chunk_ - 4;
    for (int i = 0; i < 4; ++i) out_[chunk_ + std::size_t(i)] = uint8_t(length >> (24 - 8 * i));
    if (length & 1) out_.push_back(0);
}

void AiffWriter::finish() {
    const std::size_t length = out_.size() - 8;
    for (int i = 0; i < 4; ++i) out_[4 + std::size_t(i)] = uint8_t(length >> (24 - 8 * i));
}

void AiffWriter::put16(uint16_t value) {
    out_.push_back(uint8_t(value >> 8));
    out_.push_back(uint8_t(value));
}

void AiffWriter::put32(uint32_t value) {
    put16(uint16_t(value >> 16));
    put16(uint16_t(value));
}

void AiffWriter::putExtended(double value) {
    uint8_t bytes[10];
    writeExtended(value, bytes);
    putBytes(bytes, sizeof bytes);
}

void AiffWriter::putBytes(const uint8_t* bytes, std::size_t size) { out_.insert(out_.end(), bytes, bytes + size); }

void AiffWriter::putPascal(const char* text) {
    // The count is a single byte, so longer text is cut to 255.
    const std::size_t length = std::min<std::size_t>(std::strlen(text), 255);
    put8(uint8_t(length));
    putBytes(reinterpret_cast<const uint8_t*>(text), length);
    if ((1 + length) & 1) put8(0);
}
