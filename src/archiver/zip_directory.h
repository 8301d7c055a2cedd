#pragma once
// A read-only look at an archive's central directory, for the listing and
// for the changes written by hand: the archive comment and, per entry, what
// the listing shows and where it stands. Bytes as stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archiver/zip_crc.h"

namespace platform {
class ReadFile;
}

namespace archiver {

struct DirectoryEntry {
    // As stored, a NUL in it read as a blank (as libzip reads it, so that
    // the name listed is the name extracted); the UTF-8 name of an Info-ZIP
    // Unicode path field instead, where one matches the stored name.
    std::string name;
    std::string comment;
    bool utf8Name = false;     // flagged UTF-8 (bit 11), or from that field
    bool utf8Comment = false;  // flagged UTF-8
    uint64_t size = 0;
    uint64_t packed = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    uint16_t time = 0;  // DOS packed time and date
    uint16_t date = 0;
    uint16_t flags = 0;        // general purpose bits
    uint64_t localOffset = 0;  // where its local header starts in the file
    bool readOnly = false;
    // Its central header: where it starts in the file, and the lengths of
    // the name, extra field and comment stored after it.
    uint64_t centralOffset = 0;
    uint16_t nameLength = 0, extraLength = 0, commentLength = 0;
};

struct Directory {
    std::string comment;
    std::vector<DirectoryEntry> entries;  // directory entries ("x/") included
    uint64_t fileSize = 0;
    uint64_t endOffset = 0;      // where the end record taken starts
    uint64_t centralOffset = 0;  // where the central directory starts in the file
    uint64_t centralSize = 0;
    bool centralSizeInEnd = true;  // the end record holds the size (not 0xFFFFFFFF)
    // The ZIP64 end record and its locator, when the end record defers to
    // them: where they stand, and the record's offset as the locator says it.
    bool zip64 = false;
    uint64_t end64Offset = 0, locatorOffset = 0, end64Stated = 0;
    // Bytes before the archive that its offsets do not count (data put in
    // front of it after it was made): every offset it states is this much
    // short of where the thing stands in the file.
    uint64_t shift = 0;
    // Bytes before its first entry, or before its directory when it has
    // none: a self-extracting program or other data it carries. The shift
    // is part of them.
    uint64_t leading = 0;
    // Why it cannot be read, when it cannot: "not a ZIP file", "its central
    // directory is damaged", "its end record counts 2 entries, its central
    // directory holds 3", ...
    std::string problem;
};

enum class DirectoryStatus { Ok, CannotOpen, NotZip, Damaged };

// The end record taken is the last one whose directory reads, first among
// those whose comment reaches exactly to the end of the file. Whatever
// changes the end record goes by the same one, so that the change is seen.
// CannotOpen leaves the reason in errno.
DirectoryStatus readDirectory(const platform::ReadFile& file, Directory& directory);
DirectoryStatus readDirectory(const std::string& hostPath, Directory& directory);

// Whether an entry's local header is there and says what its directory
// entry says of its CRC and sizes, where it says anything (not deferred to
// a data descriptor, not left to a ZIP64 field).
bool localHeaderAgrees(const platform::ReadFile& file, const DirectoryEntry& entry);

}  // namespace archiver
