#pragma once
// DOS paths walked on a FAT12 image: from the root or the drive's current
// directory down to the entry a path names. Not for use outside src/dos.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dos/fat12.h"

namespace dos::detail {

struct Walk {
    // The directories from the root down to the one that holds the last part:
    // each one's first cluster and its name as shown.
    std::vector<std::pair<uint16_t, std::string>> chain;
    std::string name;  // the last part; "" when the path ends at a directory
    bool exists = false;
    fat12::Entry entry;

    uint16_t directory() const { return chain.empty() ? 0 : chain.back().first; }
};

// Walks a path (what follows its drive letter) on an image whose current
// directory is here (its names from the root down; a directory gone since
// leaves the root current). false when a directory on the way is missing or
// a part holds a wildcard; a missing last part is a walk that does not
// exist.
bool walk(const fat12::Image& image, const std::vector<std::string>& here, const char* path, Walk& w);

// The directory a walk ends at (its last part being one); false when none.
bool directoryOf(const Walk& w, uint16_t& cluster);

}  // namespace dos::detail
