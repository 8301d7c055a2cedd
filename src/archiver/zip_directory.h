#pragma once
// A read-only look at an archive's central directory, for the listing: the
// archive comment and, per entry, what the listing shows. Bytes as stored.
#include <cstddef>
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
    uint16_t flags = 0;        // general purpose bits
    uint64_t localOffset = 0;  // where its local header starts
    bool readOnly = false;
};

struct Directory {
    std::string comment;
    std::vector<DirectoryEntry> entries;  // directory entries ("x/") included
    uint64_t endOffset = 0;               // where the end record taken starts
};

enum class DirectoryStatus { Ok, CannotOpen, NotZip, Damaged };

// The end record taken is the last one whose directory reads, first among
// those whose comment reaches exactly to the end of the file. Whatever
// changes the end record goes by the same one, so that the change is seen.
DirectoryStatus readDirectory(const std::string& hostPath, Directory& directory);

// Whether an entry's local header is there and says what its directory
// entry says of its CRC and sizes, where it says anything (not deferred to
// a data descriptor, not left to a ZIP64 field).
bool localHeaderAgrees(const std::string& hostPath, const DirectoryEntry& entry);

// CRC-32 of the ZIP format, continued from crc over length more bytes.
uint32_t crc32(uint32_t crc, const void* data, std::size_t length);

}  // namespace archiver
