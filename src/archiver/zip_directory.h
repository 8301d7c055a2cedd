#pragma once
// A read-only look at an archive's central directory, for the listing: the
// archive comment and, per entry, what the listing shows. Bytes as stored.
#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

struct DirectoryEntry {
    std::string name;  // raw, as stored (cut at a NUL, as C strings end there)
    std::string comment;
    uint64_t size = 0;
    uint64_t packed = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    uint16_t time = 0;  // DOS packed time and date
    uint16_t date = 0;
    bool readOnly = false;
};

struct Directory {
    std::string comment;
    std::vector<DirectoryEntry> entries;  // directory entries ("x/") included
};

enum class DirectoryStatus { Ok, CannotOpen, NotZip, Damaged };

DirectoryStatus readDirectory(const std::string& hostPath, Directory& directory);

}  // namespace archiver
