#pragma once
// A group's archive as the commands read and change it. Each question or
// change is one run of the archiver programs (library/archiver_runner.h);
// their flags, and the files a run is talked to through ("stdin.fil",
// "stdout.fil" in the start directory), are known only here. A run's result
// is the archiver's status: 0 done, -1 not run (a path that does not fit, a
// file that cannot be written), else what the archiver gave; its word on a
// failure is archiverMessage() or takeArchiverMessage(status).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos {
class ScratchFolder;
}

class Library;
class GroupNode;

// One file's line in an archive listing (PKZIP -v): its length and CRC-32.
struct ListedEntry {
    uint64_t size = 0;
    uint32_t crc = 0;
};

// setComment's result when the comment could not be handed on.
inline constexpr int16_t ARCHIVE_NO_INPUT = -2;

class GroupArchive {
public:
    // The archive of a group of the library.
    GroupArchive(const Library& library, const GroupNode* group);
    // The archive at a path (as the archiver takes it, without ".ZIP").
    explicit GroupArchive(const char* path);

    // The path fits in a DOS path; nothing runs when it does not.
    bool located() const { return path_[0] != '\0'; }
    // It also fits written out whole, with the drive and directory current
    // when this was made: an extraction, which runs on the drive it writes
    // to, needs it so.
    bool locatedFromAnyDrive() const { return fullPath_[0] != '\0'; }
    const char* path() const { return path_; }

    // The files matching pattern (one name, or wildcards) taken out into
    // the current directory of the current drive (PKUNZIP -e), each whole
    // or not at all. With feedInput the archiver's standard input is
    // "stdin.fil", whatever that holds, as the preview runs it.
    int16_t extract(const char* pattern, bool feedInput = false) const;
    // One file taken out into the scratch folder (made and mapped on first
    // use), read whole and deleted there again. The archiver's status
    // (bytes hold the file on 0 alone), or -1 when the folder or the copy
    // could not be had.
    int16_t takeOut(dos::ScratchFolder& scratch, const char* name, std::vector<uint8_t>& bytes) const;
    // The files that match pattern (wildcards) taken out into the scratch
    // folder in one run and deleted there again, those of names read whole
    // first (bytes[i] and had[i] for names[i]). The archiver's status (11:
    // none matched), or -1 when the folder could not be had.
    int16_t takeOutMatching(dos::ScratchFolder& scratch, const char* pattern, const std::vector<std::string>& names,
                            std::vector<std::vector<uint8_t>>& bytes, std::vector<bool>& had) const;
    // A file (a DOS path) added, replacing the archive's file of its name
    // (PKZIP -a), whose comment stays; the archive is made when there is
    // none.
    int16_t add(const char* dosPath) const;
    // A file of these bytes put into the archive as name: written whole
    // into the scratch folder (made and mapped on first use), added as add
    // does, and deleted there again. The archiver's status, or -1 when the
    // folder or the copy could not be had (nothing then ran).
    int16_t put(dos::ScratchFolder& scratch, const char* name, const std::vector<uint8_t>& bytes) const;
    // The comment of the archive's file named, or with file null of the
    // archive itself, set to comment (PKZIP -c / -z, given the comment on
    // its standard input). ARCHIVE_NO_INPUT, with nothing run, when that
    // input cannot be written whole: the archiver must not read a stale or
    // cut comment.
    int16_t setComment(const char* file, const char* comment) const;
    // The whole first line of that comment, asked of the archiver (PKZIP
    // -cv / -zv): a listing gives it only as far as its line holds. false,
    // with why in failure, when it cannot be had.
    bool readWholeComment(const char* file, std::string& line, char* failure, std::size_t size) const;
    // The line of the file named in a fresh listing (PKZIP -vcb); false
    // when the listing cannot be had or lists no such file.
    bool findEntry(const char* file, ListedEntry& entry) const;
    // The archive's file from renamed to; with replace, a file already
    // named so gives way (PKZIP -n / -no). Its data and comment stay.
    int16_t renameEntry(const char* from, const char* to, bool replace) const;
    // The file named taken out of the archive for good (PKZIP -d).
    int16_t remove(const char* file) const;

private:
    char path_[dos::PATH_SIZE] = "";
    char fullPath_[dos::PATH_SIZE] = "";
};

// The group's archive changed size (or came into being): the catalogue
// counts it as it is on the disk now. Nothing when there is none.
void updateArchiveSize(Library& library, GroupNode* group);

// The catalogue after the archiver put a file of sizeK into the group as
// name: the archive's size, and the file's (a file of that name replaced)
// or a new file in the group's list. false when no memory was left for it.
bool recordAddedFile(Library& library, GroupNode* group, const char* name, int16_t sizeK);

// Reads an archive listing up to the entry of the file named (any case);
// false when it lists no such file or its line does not read.
bool findListedEntry(std::FILE* listing, const char* name, ListedEntry& entry);
