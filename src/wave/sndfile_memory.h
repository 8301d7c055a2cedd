#pragma once
// libsndfile on bytes in memory: a file to read from a span of bytes, or to
// write into a vector. Only for src/wave's own files (it includes sndfile.h).

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The place libsndfile reads or writes; it must outlive the SNDFILE.
struct SndfileMemory {
    const uint8_t* bytes = nullptr;   // reading
    std::size_t size = 0;
    std::size_t zeros = 0;            // read as zero bytes after them
    std::vector<uint8_t>* out = nullptr;  // writing
    sf_count_t at = 0;
};

// Opens bytes for reading (info filled in, or given for RAW), followed by
// so many zero bytes; null when libsndfile refuses them.
SNDFILE* openSndfileReading(SndfileMemory& memory, const uint8_t* bytes, std::size_t size, SF_INFO& info,
                            std::size_t zeros = 0);

// Opens out (emptied) for writing a file of the given info; null when
// libsndfile refuses.
SNDFILE* openSndfileWriting(SndfileMemory& memory, std::vector<uint8_t>& out, SF_INFO& info);
