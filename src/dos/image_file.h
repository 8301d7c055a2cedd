#pragma once
// The image file of an image drive: read into memory when it changed on
// disk, and every change written back whole, under a lock, never over a
// change made elsewhere meanwhile, and never half. Not for use outside
// src/dos.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/fat12.h"

namespace dos::detail {

// Nothing an image holds is larger than the largest image.
inline constexpr std::size_t LARGEST_IMAGE = fat12::SIZE_1440K;

// The last part of a host path: "DSKA0000.IMG".
std::string fileName(const std::string& path);
// Up to limit bytes from the start of a host file; false with the error
// number in error.
bool readHostFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes, int& error);

class ImageFile {
public:
    // What tells one version of the file from another. Every write of ours
    // makes a new file (a new inode); a change made in place elsewhere
    // moves the times.
    struct Stamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modified[2] = {};  // seconds, nanoseconds
        int64_t changed[2] = {};
        bool operator==(const Stamp&) const = default;
    };

    // The file the drive has in it now; "" for none (a set without images).
    // The next use reads it.
    void setPath(std::string path);
    const std::string& path() const { return path_; }

    // Reads the image again when the file is not the one last read: true
    // when it can be used, else problem() says why.
    bool refresh();
    // The image as refresh last read it.
    const fat12::Image& image() const { return image_; }
    // Why the image cannot be used, or why the last change could not be
    // written: "DSKA0001.IMG: FAT chain loops"; "" when nothing is wrong.
    const std::string& problem() const { return problem_; }

    // Runs a change on the image as the file holds it now and writes it
    // back: 0, or the change's own errno value, or EIO (the image cannot be
    // used or written: problem() says why), EROFS (the file is
    // write-protected, or the image is the Typhoon's system disk, which is
    // never written), EBUSY (another writer holds it longer than a change
    // can take), EAGAIN (changed elsewhere however often it was read again).
    int change(const std::function<int(fat12::Image&)>& op);
    // Whether the image as last read is the Typhoon's system disk.
    bool typhoonSystemDisk() const;

private:
    int commit();

    std::string path_;
    fat12::Image image_;
    std::string problem_;
    bool read_ = false;  // image, problem and stamp are those of the file at stamp
    Stamp stamp_;
};

// How long a change waits for another writer to let go of the image before
// it is EBUSY (10 s; tests make it short).
void setImageLockWait(int milliseconds);

// What writers killed while they wrote an image left beside the images of a
// folder: removed, unless a writer still holds it.
void removeImageLeftovers(const std::string& folder);
// Writes a new image file under a name nobody has taken, whole or not at
// all; false with the error number in error (EEXIST when the name is taken).
bool createImage(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes, int& error);

}  // namespace dos::detail
