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
// The same from a central directory read without libzip; index is the
// entry's place in directory.entries.
std::vector<Entry> fileEntries(const Directory& directory);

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
// error code, or ERROR_NO_LIBZIP with the reason in loadError. An archive
// opened for a change is written to a file of our own on closing, without
// a name until it replaces the archive (see writable_source.h).
inline constexpr int ERROR_NO_LIBZIP = -1;
zip_t* open(const Location& where, int flags, int& zipError, std::string& loadError);

// Files the programs write are made beside their targets under these
// prefixes when they cannot be made without a name.
inline constexpr const char* ARCHIVE_TEMPORARY = ".pkzip-";
inline constexpr const char* EXTRACT_TEMPORARY = ".pkunzip-";
// The host directory a host path lies in.
std::string hostDirectory(const std::string& hostPath);
// Removes what a killed run of either program left in a host directory.
void removeLeftovers(const std::string& directory);

// The listing, in the classic layout (see archive.cpp), from the central
// directory read without libzip.
void writeListing(const Directory& directory, const std::string& shownName, std::FILE* out);

// Comments as the raw bytes stored, cut at the first line end (listings are
// read line by line).
std::string firstLine(const char* text, std::size_t length);
// The comment with its first line replaced by line, the lines after it
// kept: the program shows and edits the first line only.
std::string replaceFirstLine(const std::string& comment, const std::string& line);
// The first line as replaceFirstLine replaces it: up to the first line end,
// a NUL in it kept.
std::string wholeFirstLine(const std::string& comment);
// First line of standard input, line end removed; false at once on end of
// input with nothing read.
bool readCommentLine(std::string& line);

// Rewrites an archive as the first keep bytes of the one there, up to the
// comment length of its end record (Directory::endOffset + 20), and the
// comment; keep 0 makes an archive without entries holding only its end
// record, also where there is none yet. Through a file of our own and
// rename, without libzip (which refuses comments that are not UTF-8, and
// deletes archives left without entries). Returns 0, or errno of the
// failing write.
inline constexpr uint64_t END_RECORD_COMMENT = 20;  // where the comment length stands in an end record
int writeEndRecord(const std::string& hostPath, uint64_t keep, const std::string& comment);

// Whether any argument asks for the usage text ("--help", "-h", "-?", "/?").
bool askedForHelp(int argc, char** argv);

// Messages go to standard error as one line: "pkzip: <text>".
void fail(const char* program, const std::string& text);
std::string zipErrorText(int zipError, int systemError);

}  // namespace archiver
