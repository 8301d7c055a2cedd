#pragma once
// A kind of drive: what the DOS services ask of a drive, whatever holds its
// files. Two kinds stand behind the interface: a folder of the host
// (folder_drive.h) and a FAT12 disk image or a set of them (image_drive.h).
// The services in dos_*.cpp find the drive a path names and hand the rest of
// the path to its kind; nothing outside src/dos sees which kind it is.
// Not for use outside src/dos.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos::detail {

// A file being read whole (WholeFileReader): its bytes from where the last
// read ended; the length read, 0 at the end, -1 with errno.
class FileReading {
public:
    virtual ~FileReading() = default;
    virtual int64_t read(void* data, std::size_t length) = 0;
};

// A file being written whole (WholeFileWriter): prepared by the kind, then
// started, written and finished, and removed unless finished. Each step
// false with errno set and lastError saying why.
class FileWriting {
public:
    virtual ~FileWriting() = default;
    virtual bool start() = 0;
    virtual bool write(const void* data, std::size_t length) = 0;
    virtual bool finish() = 0;
};

// A directory search of either kind of drive: FindData::search points to one.
struct SearchBase {
    virtual ~SearchBase() = default;
    // Fills found with the next match; false at the end.
    virtual bool advance(FindData& found) = 0;
};

// Paths handed to a kind are what follows the drive letter of a DOS path:
// "\\SUB\\KICK.W01" from the root, "KICK.W01" from the current directory,
// "" for the current directory itself. Failures leave their reason for
// lastError, as the services do.
class DriveKind {
public:
    virtual ~DriveKind() = default;

    // ---- where the drive is ----

    // The host folder the drive lives in: a folder drive's root, the folder
    // that holds an image.
    virtual const std::string& root() const = 0;
    // The host folder a program started on the drive runs in: a folder
    // drive's current directory, the folder that holds an image.
    virtual std::string hostDirectory() const = 0;
    // What driveRoot shows: the folder, or the image in the drive.
    virtual std::string shownRoot() const = 0;
    // Why the drive cannot be used; "" when it can.
    virtual std::string problem() = 0;
    // Whether its directories are host folders, a process's working
    // directory among them (a folder drive's are, an image's are not).
    virtual bool hasHostFolders() const = 0;
    // Makes a host folder the drive's current directory when it lies on the
    // drive; false when it does not, or the drive has no host folders.
    virtual bool enter(const std::string& hostFolder) = 0;
    // The drive as TOVANEL_DRIVES names it for a child ("/srv/floppy:720K",
    // an image's path), and as TOVANEL_DOS_STATE hands it over, its current
    // directory with it: "<root>,<capacity>,<directory>", each text escaped.
    virtual std::string tableEntry() const = 0;
    virtual std::string stateEntry() = 0;

    // ---- directories and names ----

    virtual bool changeDirectory(const char* path) = 0;
    // The current directory as DOS shows it: "SAMPLES\\DRUMS", "" at the root.
    virtual std::string currentDirectory() = 0;
    virtual bool makeDirectory(const char* path) = 0;
    virtual bool removeDirectory(const char* path) = 0;
    // The name the search shows for the entry a path names.
    virtual bool entryName(const char* path, std::string& name) = 0;
    // The name a file has where it is kept (see dos::ownName).
    virtual bool ownName(const char* path, std::string& name) = 0;
    // The host path of a path; false where files have none.
    virtual bool hostPath(const char* path, std::string& host) = 0;
    // Whether names longer than 8.3 are kept as they are.
    virtual bool keepsLongNames() const = 0;
    // A search of directory (a path as above) for names matching pattern.
    virtual bool findFirst(const char* directory, const std::string& pattern, uint8_t attributes,
                           FindData& found) = 0;

    // ---- files ----

    virtual bool deleteFile(const char* path) = 0;
    // Renames within the drive; refuses when the target exists.
    virtual bool renameFile(const char* from, const char* to) = 0;
    virtual std::FILE* openFile(const char* path, const char* mode) = 0;
    virtual int openHandle(const char* path, int flags) = 0;
    // A file opened to be read whole, its facts filled in (its name only
    // when named: a folder lists its directory for it); null with the error
    // number in error (see WholeFileReader::open).
    virtual std::unique_ptr<FileReading> openWhole(const char* path, bool named, FileFacts& facts, int& error) = 0;
    // A file to be written whole, the checks that need no file yet made:
    // room for size bytes among them; null with errno set when it cannot go
    // there.
    virtual std::unique_ptr<FileWriting> prepareWhole(const char* path, uint64_t size,
                                                      std::optional<int64_t> modified) = 0;

    // ---- space ----

    virtual uint64_t freeBytes() = 0;
    virtual uint32_t clusterSize() = 0;
    // How many more files the current directory takes when it cannot grow.
    virtual uint32_t freeEntries() = 0;
    virtual uint64_t capacity() = 0;

    // ---- disk images and sets ----

    // The drive as a set of images in the drive one at a time; null for a
    // drive that is none (image_drive.h, disk_set.cpp).
    virtual class ImageDrive* asDiskSet() { return nullptr; }
    // The drive as an image drive, a set or a single image; null for a
    // folder.
    virtual class ImageDrive* asImage() { return nullptr; }

    // ---- the Typhoon ----

    // Whether what the drive holds shows it to be the Typhoon's (see
    // dos::isTyphoonDrive); a folder never tells.
    virtual bool looksTyphoon() { return false; }
    // Whether the disk in the drive is the Typhoon's system disk.
    virtual bool typhoonSystemDisk() { return false; }
};

}  // namespace dos::detail
