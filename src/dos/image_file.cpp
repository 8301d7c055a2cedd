// The image file of an image drive. The file is the only truth: it is read
// afresh whenever it changed on disk (the stick pulled and put back, a child
// archiver that wrote to it), and every change goes to a new file beside it
// (platform::ReplacementFile) that replaces it by rename only when whole and
// on the medium, and only when nobody changed the image in between.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/image_file.h"
#include "host/host_files.h"

namespace dos::detail {
namespace {

// A new image is written under this mark beside the image it replaces,
// where it cannot be written without a name.
constexpr const char* TEMPORARY_MARK = ".tovanel-";

int lockWaitMs = 10000;  // far longer than any change takes

// The folder a file is in, "/" for one at the top.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The image's bytes in a new file beside target, on the medium before the
// caller puts it in place; false with errno. Locked while it is written, so
// that a cleaner can tell it from what a killed writer left.
bool writeReplacement(platform::ReplacementFile& file, const std::string& target, const std::vector<uint8_t>& bytes,
                      unsigned mode) {
    std::string prefix = ".";  // appended, not added: GCC 12 sees an overlap in "." + name at -O2
    prefix += fileName(target);
    prefix += TEMPORARY_MARK;
    return file.create(folderOf(target), prefix) && file.setMode(mode) && file.write(bytes.data(), bytes.size()) &&
           file.sync();
}

ImageFile::Stamp stampOf(const struct stat& st) {
    return {uint64_t(st.st_dev),
            uint64_t(st.st_ino),
            int64_t(st.st_size),
            {int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)},
            {int64_t(st.st_ctim.tv_sec), int64_t(st.st_ctim.tv_nsec)}};
}

}  // namespace

std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool readHostFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes, int& error) {
    bytes.clear();
    platform::ReadFile file;
    if (!file.open(path)) {
        error = errno;
        return false;
    }
    std::vector<uint8_t> buffer(limit);
    std::size_t have = 0;
    while (have < limit) {
        const int64_t n = file.readAt(buffer.data() + have, limit - have, have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) break;
        have += std::size_t(n);
    }
    buffer.resize(have);
    bytes = std::move(buffer);
    return true;
}

void setImageLockWait(int milliseconds) { lockWaitMs = milliseconds; }

void ImageFile::setPath(std::string path) {
    path_ = std::move(path);
    read_ = false;
    problem_.clear();
}

bool ImageFile::refresh() {
    if (path_.empty()) {
        image_ = fat12::Image{};
        problem_ = "no disk image in the set";
        read_ = false;
        return false;
    }
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) {
        image_ = fat12::Image{};
        problem_ = fileName(path_) + ": " + std::strerror(errno);
        read_ = false;
        return false;
    }
    const Stamp now = stampOf(st);
    if (read_ && now == stamp_) return image_.loaded();
    stamp_ = now;
    read_ = true;
    image_ = fat12::Image{};
    int error = 0;
    std::vector<uint8_t> bytes;
    if (!S_ISREG(st.st_mode)) {
        problem_ = fileName(path_) + ": not a disk image file";
    } else if (uint64_t(st.st_size) > LARGEST_IMAGE) {
        problem_ = fileName(path_) + ": " + fat12::problemText(fat12::Problem::WrongSize);
    } else if (!readHostFile(path_, std::size_t(st.st_size), bytes, error)) {
        problem_ = fileName(path_) + ": " + std::strerror(error);
    } else if (fat12::Problem p = image_.load(std::move(bytes)); p != fat12::Problem::None) {
        problem_ = fileName(path_) + ": " + fat12::problemText(p);
    } else {
        problem_.clear();
    }
    return image_.loaded();
}

// Writes the image back: a new file beside it, put in place by rename once
// whole, unless the file changed since it was read. 0, EAGAIN (changed
// meanwhile), EROFS, or EIO.
int ImageFile::commit() {
    struct stat old;
    if (::stat(path_.c_str(), &old) != 0) return EIO;
    // An image without write permission is write-protected, for root too.
    if (::access(path_.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0) return EROFS;
    platform::ReplacementFile file;
    if (!writeReplacement(file, path_, image_.bytes(), old.st_mode & 07777)) {
        const int error = errno;
        file.discard();
        if (error == EROFS || error == EACCES || error == EPERM) return EROFS;
        problem_ = "cannot write " + fileName(path_) + ": " + std::strerror(error);
        return EIO;
    }
    // Someone else's change since it was read (a writer that takes no
    // lock, mtools say) is never overwritten.
    if (stampOf(old) != stamp_) {
        file.discard();
        return EAGAIN;
    }
    if (!file.replace(path_)) {
        problem_ = "cannot write " + fileName(path_) + ": " + std::strerror(errno);
        file.discard();
        return EIO;
    }
    // The new contents were on the medium before the rename: whatever
    // becomes of the rename itself (a stick pulled at once), the name holds
    // the old image or the new one, never one half written.
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0) stamp_ = stampOf(st);
    else read_ = false;
    return 0;
}

// Runs a change on the image as the file holds it now and writes it back.
// The image is locked from before it is read until the new one is in its
// place, so that two changes (two archivers, two programs) never start from
// the same old image and lose one of them. A change found stale (a writer
// that takes no lock) is made again on the fresh image.
int ImageFile::change(const std::function<int(fat12::Image&)>& op) {
    platform::FileLock lock;
    switch (lock.take(path_, lockWaitMs / 1000.0)) {
        case platform::FileLock::Taken: break;
        case platform::FileLock::InUse: return EBUSY;
        case platform::FileLock::Failed: {
            // Unreadable, or its folder gone: refresh says why.
            const int error = errno;
            read_ = false;
            return refresh() ? error : EIO;
        }
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!refresh()) return EIO;
        if (typhoonSystemDisk()) return EROFS;
        int error = op(image_);
        if (error != 0) return error;  // the image is as it was
        error = commit();
        if (error == 0) return 0;
        // What is in memory is not what the file holds: read it again
        // (the reason for a failed write stays until then).
        read_ = false;
        if (error != EAGAIN) return error;
    }
    return EAGAIN;
}

bool ImageFile::typhoonSystemDisk() const {
    return image_.loaded() && fat12::isTyphoonSystemDisk(image_.bytes().data(), image_.bytes().size());
}

bool createImage(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes, int& error) {
    const std::string target = folder + "/" + name;
    platform::ReplacementFile file;
    if (writeReplacement(file, target, bytes, platform::newFileMode()) && file.placeNew(target)) return true;
    error = errno;
    file.discard();
    return false;
}

void removeImageLeftovers(const std::string& folder) {
    std::vector<std::string> names, prefixes;
    listDirectory(folder, names);
    for (const std::string& name : names) {
        const char* mark = std::strstr(name.c_str(), TEMPORARY_MARK);
        if (name[0] != '.' || !mark || std::strlen(mark) != std::strlen(TEMPORARY_MARK) + 6) continue;
        const std::string prefix = name.substr(0, name.size() - 6);
        if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) prefixes.push_back(prefix);
    }
    for (const std::string& prefix : prefixes) platform::removeLeftovers(folder, prefix);
}

}  // namespace dos::detail
