/*
 * Lets libsndfile read a byte span or write a growing vector through callbacks that share one
 * SndfileMemory. The open functions reset that struct and pass its address as the user pointer, so
 * later callbacks find their buffer and position in it. A non-null out selects the vector;
 * otherwise the span and its zeros are used.
 */
#include "wave/sndfile_memory.h"

#include <algorithm>
#include <cstring>

namespace {

SndfileMemory* memoryOf(void* user) { return static_cast<SndfileMemory*>(user); }

sf_count_t sizeOf(const SndfileMemory& memory) {
    return sf_count_t(memory.out ? memory.out->size() : memory.size + memory.zeros);
}

sf_count_t memoryLength(void* user) { return sizeOf(*memoryOf(user)); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    SndfileMemory& memory = *memoryOf(user);
    const sf_count_t base = whence == SEEK_CUR ? memory.at : whence == SEEK_END ? sizeOf(memory) : 0;
    // A target before the start fails and leaves the position unchanged; one past the end is
    // accepted.
    if (offset < -base) return -1;
    memory.at = base + offset;
    return memory.at;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    SndfileMemory& memory = *memoryOf(user);
    const uint8_t* bytes = memory.out ? memory.out->data() : memory.bytes;
    // With size 10, zeros 4, at 8 and count 10, n is 6: two real bytes, then four zeros. Past the
    // end the difference is negative, hence the clamp to 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, sizeOf(memory) - memory.at));
    if (n <= 0) return 0;
    // What lies beyond the bytes (their zeros) reads as 0.
    const sf_count_t real = memory.out ? n : std::max<sf_count_t>(0, std::min(n, sf_count_t(memory.size) - memory.at));
    if (real > 0) std::memcpy(out, bytes + memory.at, std::size_t(real));
    if (real < n) std::memset(static_cast<uint8_t*>(out) + real, 0, std::size_t(n - real));
    memory.at += n;
    return n;
}

sf_count_t memoryWrite(const void* in, sf_count_t count, void* user) {
    SndfileMemory& memory = *memoryOf(user);
    if (!memory.out || count < 0) return 0;
    const std::size_t end = std::size_t(memory.at + count);
    // Grows only, so rewriting earlier bytes after a seek back keeps what follows; a gap left by
    // seeking past the end becomes zeros.
    if (end > memory.out->size()) memory.out->resize(end);
    if (count > 0) std::memcpy(memory.out->data() + memory.at, in, std::size_t(count));
    memory.at += count;
    return count;
}

sf_count_t memoryTell(void* user) { return memoryOf(user)->at; }

SF_VIRTUAL_IO MEMORY_IO = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};

}  // namespace

SNDFILE* openSndfileReading(SndfileMemory& memory, const uint8_t* bytes, std::size_t size, SF_INFO& info,
                            std::size_t zeros) {
    // The bytes are borrowed, not copied, so they must stay valid while the SNDFILE reads.
    memory = SndfileMemory{bytes, size, zeros, nullptr, 0};
    return sf_open_virtual(&MEMORY_IO, SFM_READ, &info, &memory);
}

SNDFILE* openSndfileWriting(SndfileMemory& memory, std::vector<uint8_t>& out, SF_INFO& info) {
    out.clear();
    memory = SndfileMemory{nullptr, 0, 0, &out, 0};
    return sf_open_virtual(&MEMORY_IO, SFM_WRITE, &info, &memory);
}
