/*
 * Computes a CRC-32 a byte at a time through a 256-entry table, built on the first call.
 */
#include "archiver/zip_crc.h"

#include <array>

namespace archiver {

uint32_t crc32(uint32_t crc, const void* data, std::size_t length) {
    static const auto table = [] {
        std::array<uint32_t, 256> values{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit) value = value & 1 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            values[i] = value;
        }
        return values;
    }();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The inversion on return is undone here, so an earlier result continues the sum; a new one
    // starts from 0.
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace archiver
