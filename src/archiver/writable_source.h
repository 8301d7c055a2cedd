#pragma once
// The archive file as libzip sees it when it changes one: read from the
// archive as it is, written to a file of our own beside it that has no name
// until it is whole (where the file system allows), and put in place by
// rename. libzip's own file source would write GROUP.ZIP.xxxxxx, which a
// killed run leaves behind for good.
#include <zip.h>

#include <string>

namespace archiver {

// A source for zip_open_from_source; null with error set when no memory.
// A missing file reads as no archive yet (ZIP_CREATE makes one).
zip_source_t* writableSource(const std::string& hostPath, zip_error_t* error);

}  // namespace archiver
