#pragma once
// The archive file as libzip sees it when it changes one: read from the
// archive as it is, written to a file of our own beside it that has no name
// until it is whole (where the file system allows), and put in place by
// rename. libzip's own file source would write GROUP.ZIP.xxxxxx, which a
// killed run leaves behind for good.
#include <zip.h>

#include <cstdint>
#include <string>

namespace platform {
class ReadFile;
}

namespace archiver {

// Where libzip's view of the archive starts in the file (the offsets it
// states count from there), and how many bytes at the start of the file a
// new one begins with (the data before the first entry, kept: a
// self-extracting program). libzip is told the places it writes at from
// the start of its view, so the offsets it writes count as the old ones did.
struct SourceLayout {
    uint64_t window = 0;
    uint64_t keep = 0;
};

// A source for zip_open_from_source; null with error set when no memory.
// The archive is read through file, open for as long as the source lives;
// with none, it reads as no archive yet (ZIP_CREATE makes one).
zip_source_t* writableSource(const std::string& hostPath, const platform::ReadFile* file, SourceLayout layout,
                             zip_error_t* error);

}  // namespace archiver
