#pragma once
// What pkzip and pkunzip share: finding and opening an archive by its DOS
// path, the DOS names of its entries, the listing, and the writes that libzip
// cannot do for us (an archive without entries, a comment in code page 437).
#include <zip.h>

#include "archiver/libzip_loader.h"
#include "archiver/zip_directory.h"
#include "host/host_files.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace archiver {

// One file entry of an archive (directory entries are left out).
// Names of an archive are code page 437 unless flagged UTF-8. The DOS name
// of an entry is its name in the code page (a UTF-8 one in the code page's
// letters), when that is an 8.3 name; else an alias.
struct Entry {
    zip_uint64_t index = 0;
    std::string storedName;  // as the archive holds it, possibly with a path
    bool utf8 = false;       // storedName is UTF-8
    std::string dosName;     // 8.3 name in code page 437, or its alias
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
// there is read through file, whose directory has been read: libzip sees it
// from where its offsets count, and a change keeps the bytes before its
// first entry (a self-extracting program); file and directory are null for
// one that is to be made. An archive opened for a change is written to a
// file of our own on closing, without a name until it replaces the archive
// (see writable_source.h).
inline constexpr int ERROR_NO_LIBZIP = -1;
zip_t* open(const Location& where, const platform::ReadFile* file, const Directory* directory, int flags,
            int& zipError, std::string& loadError);

// Files the programs write are made beside their targets under these
// prefixes when they cannot be made without a name: an archive by pkzip,
// an extracted file by the DOS services in pkunzip (the program's name).
inline constexpr const char* ARCHIVE_TEMPORARY = ".pkzip-";
inline constexpr const char* EXTRACT_TEMPORARY = ".pkunzip-";
// The host directory a host path lies in.
std::string hostDirectory(const std::string& hostPath);
// Removes what a killed run of either program left in a host directory.
void removeLeftovers(const std::string& directory);

// The listing, in the classic layout (see archive.cpp), from the central
// directory read without libzip.
void writeListing(const Directory& directory, const std::string& shownName, std::FILE* out);

// The first line of an entry's comment as the program shows and edits it,
// in code page 437: one flagged UTF-8 in the code page's letters (a
// character it lacks as '?'), the others as the bytes stored. Cut at a NUL
// as the listing cuts it, or with wholeLine as -cv prints it.
std::string shownComment(const DirectoryEntry& entry, bool wholeLine = false);
// A line typed in code page 437 as the entry stores it.
std::string storedComment(const DirectoryEntry& entry, const std::string& line);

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

// Changes written by hand, without libzip (which refuses comments that are
// not UTF-8, rewrites every header of the archive, and deletes archives
// left without entries): through a file of our own and rename, every byte
// not changed kept as it was. file and directory are the archive as read;
// returns 0, or errno of the failing write (EINVAL: the archive is not as
// its directory was read).
// The archive comment: the end record's comment replaced. With no archive
// there (file null) one is made holding only the comment.
int writeArchiveComment(const std::string& hostPath, const platform::ReadFile* file, const Directory* directory,
                        const std::string& comment);
// The comment of directory.entries[index], as it is to be stored.
// ERROR_AMBIGUOUS_LAYOUT, nothing written, where data in front of the
// archive holds what would read as its ZIP64 end record once the comment
// has moved the real one.
inline constexpr int ERROR_AMBIGUOUS_LAYOUT = -2;
int writeFileComment(const std::string& hostPath, const platform::ReadFile& file, const Directory& directory,
                     std::size_t index, const std::string& comment);
// An archive without entries: the bytes before its first entry, an end
// record and the archive comment.
int writeEmptyArchive(const std::string& hostPath, const platform::ReadFile& file, const Directory& directory);

// How long a change waits for another run changing the same archive: the
// seconds of TOVANEL_LOCK_WAIT, 10 unless it sets a number.
double lockWait();

// What both programs do first with their arguments: the usage text, on
// standard output, when any argument asks for it ("--help", "-h", "-?",
// "/?"), which ends the program with status 0; without an archive and an
// option, the failure said and badParameters. -1 when the call goes on.
int begin(int argc, char** argv, const char* program, void (*usage)(std::FILE*), int badParameters);
// The DOS services started, or the failure said: false without a drive.
bool startDrives(const char* program);

// The central directory of the archive at where, read through file (opened
// here): Ok, or the failure said ("cannot open the archive (...)", "not a
// ZIP file", "error in the archive (...)").
DirectoryStatus openDirectory(const char* program, const Location& where, platform::ReadFile& file,
                              Directory& directory);

// Messages go to standard error as one line: "pkzip: <text>".
void fail(const char* program, const std::string& text);
// libzip's text for an error; the system's alone when libzip cannot be
// loaded, so that no failure needs it to be said.
std::string zipErrorText(int zipError, int systemError);

}  // namespace archiver
