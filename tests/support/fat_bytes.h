#pragma once
// FAT12 bytes for tests, set by hand without the program's own codec: an
// image made by mkfs.fat of 720K has 512-byte sectors, one reserved sector
// and two FATs of three sectors each.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fatbytes {

// Sets one 12-bit entry in both FATs of a 720K mkfs.fat image.
inline void setFat720K(std::vector<uint8_t>& b, uint32_t cluster, uint32_t value) {
    for (std::size_t fat : {std::size_t(512), std::size_t(512 * 4)}) {
        uint8_t* p = b.data() + fat + cluster * 3 / 2;
        if (cluster & 1) {
            p[0] = uint8_t((p[0] & 0x0F) | (value << 4 & 0xF0));
            p[1] = uint8_t(value >> 4);
        } else {
            p[0] = uint8_t(value);
            p[1] = uint8_t((p[1] & 0xF0) | (value >> 8 & 0x0F));
        }
    }
}

}  // namespace fatbytes
