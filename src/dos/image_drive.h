#pragma once
// Image drives inside the DOS services; not for use outside src/dos.
// Each DOS service asks imageDriveOf first and, for a path on an image
// drive, hands the work to the function here that matches it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dos/dos.h"

namespace dos::detail {

struct ImageDrive;

// Maps a drive onto an image file or a set pattern. false when it cannot;
// named then tells whether the path named a file or a pattern at all (the
// reason is left for lastError) rather than something else, a folder perhaps.
// inherited: the image a parent has in the drive, for its child: taken as
// it is, whatever its size and even when it is gone, so that the child finds
// the drive unusable rather than missing; no folder is swept or image made.
bool mapImage(int number, const std::string& path, bool& named, bool inherited = false);
bool isImageDrive(int number);
// The drive a DOS path is on when that is an image drive (rest: the path
// after its drive letter), else -1.
int imageDriveOf(const char* dosPath, const char*& rest);

// The child's view: the image in the drive and the directory on it.
std::string imagePath(int number);
std::string imageDirectory(int number);  // "SUB\\INNER", "" at the root
// Makes a DOS directory path ("SUB\\INNER") current on an image drive.
void setImageDirectory(int number, const std::string& dosDirectory);

// The services, for a path on an image drive (rest as above).
bool imageChangeDirectory(int number, const char* rest);
bool imageEntryName(int number, const char* rest, std::string& name);
bool imageFindFirst(int number, const std::string& directory, const std::string& pattern, uint8_t attributes,
                    FindData& found);
bool imageMakeDirectory(int number, const char* rest);
bool imageRemoveDirectory(int number, const char* rest);
bool imageDeleteFile(int number, const char* rest);
bool imageRenameFile(int number, const char* from, const char* to);
std::FILE* imageOpenFile(int number, const char* rest, const char* mode);
int imageOpenHandle(int number, const char* rest, int flags);
uint64_t imageFreeBytes(int number);
uint32_t imageClusterSize(int number);
uint32_t imageFreeEntries(int number);
uint64_t imageCapacity(int number);

// How long a change waits for another writer to let go of the image before
// it says "disk image in use" (10 s; tests make it short).
void setImageLockWait(int milliseconds);

// A directory search of either kind of drive: FindData::search points to one.
struct SearchBase {
    virtual ~SearchBase() = default;
    // Fills found with the next match; false at the end.
    virtual bool advance(FindData& found) = 0;
};

}  // namespace dos::detail
