#pragma once
// The image drive: a FAT12 floppy image, or a set of them in the drive one
// at a time, served from memory. image_drive.cpp holds its services,
// image_file.cpp the image file's reading and writing, image_paths.cpp the
// DOS paths walked on it, image_streams.cpp its files opened as streams and
// handles, disk_set.cpp the set's policy. Not for use outside src/dos.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/disk_set.h"
#include "dos/drive_kind.h"
#include "dos/image_file.h"

namespace dos::detail {

class ImageDrive final : public DriveKind {
public:
    // root: the folder that holds the image (programs run from the drive
    // start there); set: the set it is one of, null for a single image.
    ImageDrive(int number, std::string root, std::unique_ptr<DiskSet> set);

    // Puts an image file in the drive ("" for none): its root directory
    // current, nothing read yet.
    void insert(const std::string& path);
    const std::string& imagePath() const { return file_.path(); }
    DiskSet* set() { return set_.get(); }
    // Makes a DOS directory path ("SUB\\INNER") current, as a parent hands
    // it over; whether it is there is asked when it is used.
    void setDirectory(const std::string& dosDirectory);

    // A whole file of the image and its time; 0 or an errno value: ENOENT
    // (no such file), EIO (the image cannot be used: problem()).
    int readFile(const char* path, std::vector<uint8_t>& data, int64_t& modified);
    // Creates or replaces a file of the image in one change of it; 0 or an
    // errno value (see dos.h), lastError saying why.
    int writeFile(const char* path, const uint8_t* data, std::size_t size, int64_t modified);

    const std::string& root() const override { return root_; }
    std::string hostDirectory() const override { return root_; }
    std::string shownRoot() const override { return file_.path(); }
    std::string problem() override;
    bool hasHostFolders() const override { return false; }
    bool enter(const std::string&) override { return false; }
    std::string tableEntry() const override { return file_.path(); }
    std::string stateEntry() override;

    // Names as the image's entries hold them, paths walked on the image
    // (image_paths.cpp); a file's own name is its 8.3 name.
    bool changeDirectory(const char* path) override;
    std::string currentDirectory() override;
    bool entryName(const char* path, std::string& name) override;
    bool ownName(const char* path, std::string& name) override { return entryName(path, name); }
    bool hostPath(const char* path, std::string& host) override;  // none: "not on a disk image"
    bool keepsLongNames() const override { return false; }
    // Entries in the image's own order, as the sampler and DOS list them.
    bool findFirst(const char* directory, const std::string& pattern, uint8_t attributes,
                   FindData& found) override;

    // Each change one change of the image file; files read from the image
    // in memory, streams written back whole when closed, handles for
    // reading only (image_streams.cpp).
    bool makeDirectory(const char* path) override;
    bool removeDirectory(const char* path) override;
    bool deleteFile(const char* path) override;
    bool renameFile(const char* from, const char* to) override;
    std::FILE* openFile(const char* path, const char* mode) override;
    int openHandle(const char* path, int flags) override;
    std::unique_ptr<FileReading> openWhole(const char* path, bool named, FileFacts& facts, int& error) override;
    std::unique_ptr<FileWriting> prepareWhole(const char* path, uint64_t size,
                                              std::optional<int64_t> modified) override;

    // The image's clusters; the root directory's entries, which cannot
    // grow.
    uint64_t freeBytes() override;
    uint32_t clusterSize() override;
    uint32_t freeEntries() override;
    uint64_t capacity() override;

    ImageDrive* asDiskSet() override { return set_ ? this : nullptr; }
    ImageDrive* asImage() override { return this; }

    // The disk in the drive, or a set's first image, is the Typhoon's
    // system disk or holds its waves or voices in its root.
    bool looksTyphoon() override;
    bool typhoonSystemDisk() override;
    // The images of the drive, in order: a set's, or the one image.
    std::vector<std::string> imagePaths();

private:
    // The image as the file holds it now, or false with its problem said.
    bool usable();
    // One change of the image; true, or false with the reason said.
    bool changed(const std::function<int(fat12::Image&)>& op);
    // The reason for a failed change, for lastError; false.
    bool failed(int error);

    int number_;
    std::string root_;
    ImageFile file_;
    std::unique_ptr<DiskSet> set_;
    std::vector<std::string> directory_;  // current directory on the image, names as shown
};

// Maps a drive onto an image file or a set pattern. false when it cannot;
// named then tells whether the path named a file or a pattern at all (the
// reason is left for lastError) rather than something else, a folder perhaps.
// inherited: the image a parent has in the drive, for its child, with the
// directory current on it: taken as it is, whatever its size and even when
// it is gone, so that the child finds the drive unusable rather than
// missing; no folder is swept or image made.
bool mapImage(int number, const std::string& path, bool& named, bool inherited = false,
              const std::string& directory = "");

// The reason a change of an image file failed (its errno value from
// ImageFile::change), for lastError; false.
bool failedChange(int number, const ImageFile& file, int error);

// Streams and handles on a file of an image drive (image_streams.cpp): the
// file read whole when opened, and a stream written back whole when closed.
std::FILE* openImageStream(int number, const char* path, const std::vector<uint8_t>& data, bool exists,
                           const char* mode);
// A handle for reading bytes held in memory; -1 with errno.
int memoryHandle(const std::vector<uint8_t>& data);

}  // namespace dos::detail
