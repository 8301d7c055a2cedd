#pragma once
// The CRC-32 of the ZIP format: the archivers' check of what they read and
// write, and the program's check that a file it moved arrived whole. A
// small library of its own, so that both use this one.
#include <cstddef>
#include <cstdint>

namespace archiver {

// CRC-32 of the ZIP format, continued from crc over length more bytes.
uint32_t crc32(uint32_t crc, const void* data, std::size_t length);

}  // namespace archiver
