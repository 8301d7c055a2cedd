#pragma once
// What pkzip and pkunzip share: finding and opening an archive by its DOS
// path, the DOS names of its entries, the listing, and the writes that libzip
// cannot do for us (an archive without entries, a comment in code page 437).
#include <zip.h>

#include "archiver/libzip_loader.h"
#include "archiver/zip_directory.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace archiver {

// One file entry of an archive (directory entries are left out).
struct Entry {
    zip_uint64_t index = 0;
    std::string storedName;  // as the archive holds it, possibly with a path
    std::string dosName;     // 8.3 name as stored, or its alias
};

// DOS names of the file entries, in archive order; aliases as dos::shortNames
// gives them, so they are the same on every call.
std::vector<Entry> fileEntries(zip_t* archive);
// The entry a DOS name (or the stored name) means; null when none.
const Entry* findEntry(const std::vector<Entry>& entries, const char* name);

// Where an archive is: ARCH (a DOS path, without extension, or with ".ZIP")
// plus ".ZIP", found case-insensitively. A missing archive resolves to the
// host path it would be created at, with an upper-case name as DOS makes
// it. false when the path leads nowhere (a missing directory on the way).
struct Location {
    std::string hostPath;
    std::string shownName;  // the DOS path shown in messages and the listing
    bool exists = false;
};
bool locate(const char* arch, Location& where);

// Opening with libzip (loaded here): the archive, or null and the libzip
// error code, or ERROR_NO_LIBZIP with the reason in loadError.
inline constexpr int ERROR_NO_LIBZIP = -1;
zip_t* open(const Location& where, int flags, int& zipError, std::string& loadError);

// The listing, in the classic layout (see archive.cpp), from the central
// directory read without libzip.
void writeListing(const Directory& directory, const std::string& shownName, std::FILE* out);

// Comments as the raw bytes stored, cut at the first line end (listings are
// read line by line).
std::string firstLine(const char* text, std::size_t length);
// First line of standard input, line end removed; false at once on end of
// input with nothing read.
bool readCommentLine(std::string& line);

// Rewrites an archive's end record with a new comment, through a temporary
// file and rename, without libzip (which refuses comments that are not
// UTF-8, and deletes archives left without entries). With noEntries the
// archive becomes an empty one holding only its end record. Returns 0, or
// errno of the failing write.
int writeEndRecord(const std::string& hostPath, const std::string& comment, bool noEntries);
// The archive comment as stored, read with libzip.
std::string archiveComment(zip_t* archive);

// Whether any argument asks for the usage text ("--help", "-h", "-?", "/?").
bool askedForHelp(int argc, char** argv);

// Messages go to standard error as one line: "pkzip: <text>".
void fail(const char* program, const std::string& text);
std::string zipErrorText(int zipError, int systemError);

}  // namespace archiver
