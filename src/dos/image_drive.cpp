// DOS services on image drives: a FAT12 image file, or a set of them, served
// from memory. The file is the only truth: it is read afresh whenever it
// changed on disk (the stick pulled and put back, a child archiver that
// wrote to it), and every change goes to a temporary file beside it that
// replaces it by rename only when whole, and only when nobody changed the
// image in between.
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/image_drive.h"
#include "dos/dos_internal.h"
#include "dos/fat12.h"
#include "host/host_files.h"

namespace dos {
namespace detail {

namespace {

// What tells one version of the image file from another. Every write of
// ours makes a new file (a new inode); a change made in place elsewhere
// moves the times.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified = {};
    struct timespec changed = {};

    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
    bool operator!=(const Stamp& o) const { return !(*this == o); }
};

Stamp stampOf(const struct stat& st) {
    Stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    return s;
}

constexpr off_t LARGEST_IMAGE = off_t(fat12::SIZE_1440K);
constexpr const char* TEMPORARY_MARK = ".tovanel-";

std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

struct ImageDrive {
    std::string path;     // the image in the drive; "" when a set has none
    bool isSet = false;
    std::string folder;   // a set's folder and file name pattern
    std::string pattern;
    fat12::Image image;
    std::string problem;  // why the image cannot be used; "" when it can
    std::string setProblem;  // why no next image could be made; "" when none was asked for
    bool read = false;    // image, problem and stamp are those of the file at stamp
    Stamp stamp;
    std::vector<std::string> directory;  // current directory on the image, names as shown
};

namespace {

ImageDrive* imageOf(int number) { return validDrive(number) ? drive(number).image.get() : nullptr; }

bool readWhole(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes, int& error) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    std::vector<uint8_t> buffer(limit);
    std::size_t have = 0;
    while (have < limit) {
        ssize_t n = ::read(fd, buffer.data() + have, limit - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        have += std::size_t(n);
    }
    ::close(fd);
    buffer.resize(have);
    bytes = std::move(buffer);
    return true;
}

// ---- the image as the file holds it now ----

// Reads the image again when the file is not the one last read. true when
// it can be used.
bool refresh(ImageDrive& d) {
    if (d.path.empty()) {
        d.image = fat12::Image{};
        d.problem = "no disk image in the set";
        d.read = false;
        return false;
    }
    struct stat st;
    if (::stat(d.path.c_str(), &st) != 0) {
        d.image = fat12::Image{};
        d.problem = fileName(d.path) + ": " + std::strerror(errno);
        d.read = false;
        return false;
    }
    Stamp now = stampOf(st);
    if (d.read && now == d.stamp) return d.image.loaded();
    d.stamp = now;
    d.read = true;
    d.image = fat12::Image{};
    int error = 0;
    std::vector<uint8_t> bytes;
    if (!S_ISREG(st.st_mode)) {
        d.problem = fileName(d.path) + ": not a disk image file";
    } else if (st.st_size > LARGEST_IMAGE) {
        d.problem = fileName(d.path) + ": " + fat12::problemText(fat12::Problem::WrongSize);
    } else if (!readWhole(d.path, std::size_t(st.st_size), bytes, error)) {
        d.problem = fileName(d.path) + ": " + std::strerror(error);
    } else if (fat12::Problem p = d.image.load(std::move(bytes)); p != fat12::Problem::None) {
        d.problem = fileName(d.path) + ": " + fat12::problemText(p);
    } else {
        d.problem.clear();
    }
    return d.image.loaded();
}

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
    return file.create(folderOf(target), "." + fileName(target) + TEMPORARY_MARK) && file.setMode(mode) &&
           file.write(bytes.data(), bytes.size()) && file.sync();
}

// Writes the image back: a new file beside it, put in place by rename once
// whole, unless the file changed since it was read. 0, EAGAIN (changed
// meanwhile), EROFS, or EIO.
int commit(ImageDrive& d) {
    struct stat old;
    if (::stat(d.path.c_str(), &old) != 0) return EIO;
    // An image without write permission is write-protected, for root too.
    if (::access(d.path.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0) return EROFS;
    platform::ReplacementFile file;
    if (!writeReplacement(file, d.path, d.image.bytes(), old.st_mode & 07777)) {
        const int error = errno;
        file.discard();
        if (error == EROFS || error == EACCES || error == EPERM) return EROFS;
        d.problem = "cannot write " + fileName(d.path) + ": " + std::strerror(error);
        return EIO;
    }
    // Someone else's change since it was read (a writer that takes no
    // lock, mtools say) is never overwritten.
    if (stampOf(old) != d.stamp) {
        file.discard();
        return EAGAIN;
    }
    if (!file.replace(d.path)) {
        d.problem = "cannot write " + fileName(d.path) + ": " + std::strerror(errno);
        file.discard();
        return EIO;
    }
    // The new contents were on the medium before the rename: whatever
    // becomes of the rename itself (a stick pulled at once), the name holds
    // the old image or the new one, never one half written.
    struct stat st;
    if (::stat(d.path.c_str(), &st) == 0) d.stamp = stampOf(st);
    else d.read = false;
    return 0;
}

int errorFor(fat12::Result result) {
    switch (result) {
        case fat12::Result::Ok: return 0;
        case fat12::Result::NotFound: return ENOENT;
        case fat12::Result::Exists: return EEXIST;
        case fat12::Result::DiskFull: return ENOSPC;
        case fat12::Result::Denied: return EACCES;
        case fat12::Result::NotEmpty: return ENOTEMPTY;
        case fat12::Result::BadName: return EINVAL;
    }
    return EIO;
}

int lockWaitMs = 10000;  // far longer than any change takes

// Runs a change on the image as the file holds it now and writes it back;
// 0 or an errno value. The image is locked from before it is read until the
// new one is in its place, so that two changes (two archivers, two
// programs) never start from the same old image and lose one of them;
// EBUSY when another holds it longer than a change can take. A change
// found stale (a writer that takes no lock) is made again on the fresh
// image.
int change(ImageDrive& d, const std::function<int(fat12::Image&)>& op) {
    platform::FileLock lock;
    switch (lock.take(d.path, lockWaitMs / 1000.0)) {
        case platform::FileLock::Taken: break;
        case platform::FileLock::InUse: return EBUSY;
        case platform::FileLock::Failed: {
            // Unreadable, or its folder gone: refresh says why.
            const int error = errno;
            d.read = false;
            return refresh(d) ? error : EIO;
        }
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!refresh(d)) return EIO;
        int error = op(d.image);
        if (error != 0) return error;  // the image is as it was
        error = commit(d);
        if (error == 0) return 0;
        // What is in memory is not what the file holds: read it again
        // (the reason for a failed write stays until then).
        d.read = false;
        if (error != EAGAIN) return error;
    }
    return EAGAIN;
}

// The reason for a failed service, for lastError; false.
bool failed(int number, const ImageDrive& d, int error) {
    if (error == EIO) return fail(d.problem.empty() ? "cannot use the disk image" : d.problem.c_str());
    if (error == EAGAIN) return fail("disk image changed meanwhile");
    if (error == EBUSY) return fail("disk image in use");
    if (error == EINVAL) return fail("invalid name");
    return failHost(number, error, true);
}

bool usable(ImageDrive& d) { return refresh(d) || fail(d.problem.c_str()); }

// ---- DOS paths on an image ----

struct Walk {
    // The directories from the root down to the one that holds the last part.
    std::vector<std::pair<uint16_t, std::string>> chain;
    std::string name;  // the last part; "" when the path ends at a directory
    bool exists = false;
    fat12::Entry entry;

    uint16_t directory() const { return chain.empty() ? 0 : chain.back().first; }
};

bool walk(const ImageDrive& d, const char* rest, Walk& w) {
    w = Walk{};
    if (!rest) return false;
    const bool absolute = *rest == '\\' || *rest == '/';
    const std::vector<std::string> parts = pathParts(rest);
    if (!absolute) {
        for (const std::string& name : d.directory) {
            fat12::Entry e;
            if (!d.image.find(w.directory(), name.c_str(), e) || !e.isDirectory()) {
                w.chain.clear();  // gone: the root is left
                break;
            }
            w.chain.emplace_back(e.cluster, e.shownName());
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        const bool last = i + 1 == parts.size();
        if (name == ".") continue;
        if (name == "..") {
            if (!w.chain.empty()) w.chain.pop_back();
            continue;
        }
        if (name.find_first_of("*?") != std::string::npos) return false;
        fat12::Entry e;
        bool found = d.image.find(w.directory(), name.c_str(), e);
        if (last) {
            w.name = name;
            w.exists = found;
            w.entry = e;
        } else {
            if (!found || !e.isDirectory()) return false;
            w.chain.emplace_back(e.cluster, e.shownName());
        }
    }
    return true;
}

// The directory a walk ends at (its last part being one); false when none.
bool directoryOf(const Walk& w, uint16_t& cluster) {
    if (w.name.empty()) {
        cluster = w.directory();
        return true;
    }
    if (!w.exists || !w.entry.isDirectory()) return false;
    cluster = w.entry.cluster;
    return true;
}

// ---- times ----

int64_t fromDosTime(uint16_t time, uint16_t date) {
    struct tm local = {};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = std::max((date >> 5 & 15) - 1, 0);
    local.tm_mday = std::max(date & 31, 1);
    local.tm_hour = time >> 11;
    local.tm_min = time >> 5 & 63;
    local.tm_sec = (time & 31) * 2;
    local.tm_isdst = -1;
    return int64_t(::mktime(&local));
}

int64_t now() { return int64_t(::time(nullptr)); }

// ---- sets ----

// The number a file name's base ends in, which orders the images as the
// floppy emulators index them; names without one come last.
long indexOf(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::size_t start = base.find_last_not_of("0123456789") + 1;
    if (start >= base.size() || base.size() - start > 9) return -1;
    return std::strtol(base.c_str() + start, nullptr, 10);
}

bool earlier(const std::string& a, const std::string& b) {
    long x = indexOf(a), y = indexOf(b);
    if ((x < 0) != (y < 0)) return x >= 0;
    if (x != y) return x < y;
    return a < b;
}

std::vector<std::string> setImages(const ImageDrive& d) {
    std::vector<std::string> entries, names;
    listDirectory(d.folder, entries);
    for (const std::string& name : entries) {
        if (name[0] == '.' || ::fnmatch(d.pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        struct stat st;
        if (::stat((d.folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), earlier);
    return names;
}

// The pattern with its wildcards filled by a number ("DSKA*.IMG", 3 gives
// DSKA0003.IMG).
std::string fromPattern(const std::string& pattern, long number) {
    std::string out;
    bool starDone = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*') {
            if (!starDone) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%04ld", number);
                out += digits;
            }
            starDone = true;
        } else if (pattern[i] == '?') {
            std::size_t run = pattern.find_first_not_of('?', i);
            std::size_t width = (run == std::string::npos ? pattern.size() : run) - i;
            char digits[32];
            std::snprintf(digits, sizeof digits, "%0*ld", int(width), number);
            out += digits;
            i += width - 1;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The name after the last image's: its number one up, as wide as before.
std::string followingName(const std::string& last) {
    std::size_t dot = last.find_last_of('.');
    std::string base = dot == std::string::npos ? last : last.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : last.substr(dot);
    std::size_t start = base.find_last_not_of("0123456789") + 1;
    long number = std::strtol(base.c_str() + start, nullptr, 10) + 1;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*ld", int(base.size() - start), number);
    return base.substr(0, start) + digits + extension;
}

// Writes a new image file under a name nobody has taken, whole or not at all.
bool createImage(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                 int& error) {
    const std::string target = folder + "/" + name;
    platform::ReplacementFile file;
    if (writeReplacement(file, target, bytes, platform::newFileMode()) && file.placeNew(target)) return true;
    error = errno;
    file.discard();
    return false;
}

// A fresh image for a set: the first image's boot sector and layout (a
// disk the sampler formatted is the safest model), else the standard 720K.
// The label of a set's new disk: the first disk's with the new one's index
// ("TX16W 3"), cut to leave room for it; without a label on the first, the
// new file's base name.
std::string blankLabel(const fat12::Image& model, const std::string& name) {
    const long index = indexOf(name);
    std::string label = model.loaded() ? model.label() : std::string();
    if (label.empty() || index < 0) {
        label.clear();
        for (char c : name.substr(0, name.find('.'))) {
            if (label.size() == 8) break;
            if (std::isalnum((unsigned char)c) || c == '_' || c == '-') label += char(std::toupper((unsigned char)c));
        }
        return label;
    }
    const std::string suffix = " " + std::to_string(index);
    label = label.substr(0, 11 - std::min<std::size_t>(suffix.size(), 11));
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label + suffix;
}

// A serial number of its own for each new disk: made from the time and the
// disk's index, and never the model's.
uint32_t blankSerial(const fat12::Image& model, const std::string& name) {
    uint32_t serial = uint32_t(now()) ^ (uint32_t(indexOf(name) + 1) * 2654435761u);
    const std::vector<uint8_t>& from = model.bytes();
    if (model.loaded() && from.size() > 42) {
        const uint32_t old = uint32_t(from[39]) | uint32_t(from[40]) << 8 | uint32_t(from[41]) << 16 |
                             uint32_t(from[42]) << 24;
        if (serial == old) ++serial;
    }
    return serial;
}

bool addBlankImage(ImageDrive& d, const std::vector<std::string>& images, std::string& made) {
    fat12::Image model;
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!images.empty() && readWhole(d.folder + "/" + images.front(), std::size_t(LARGEST_IMAGE) + 1, bytes, error))
        model.load(std::move(bytes));
    uint16_t time, date;
    packTime(now(), time, date);
    std::string name = images.empty() ? fromPattern(d.pattern, 0) : followingName(images.back());
    for (int tries = 0; tries < 1000; ++tries, name = followingName(name)) {
        const std::vector<uint8_t> blank =
            fat12::blankImage(model.loaded() ? &model : nullptr, blankSerial(model, name),
                              images.empty() ? std::string() : blankLabel(model, name), time, date);
        if (createImage(d.folder, name, blank, error)) {
            made = name;
            return true;
        }
        if (error != EEXIST) break;
    }
    d.setProblem = "cannot make " + name + ": " + std::strerror(error);
    return false;
}

void insert(ImageDrive& d, const std::string& path) {
    d.path = path;
    d.read = false;
    d.directory.clear();
    d.problem.clear();
    d.setProblem.clear();
}

// Temporary files left by a program killed while writing: those that no
// writer holds locked any longer.
void removeLeftovers(const std::string& folder) {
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

// ---- searches ----

struct ImageSearch : SearchBase {
    std::vector<fat12::Entry> entries;
    std::size_t next = 0;

    bool advance(FindData& found) override {
        if (next >= entries.size()) return false;
        const fat12::Entry& e = entries[next++];
        std::snprintf(found.name, sizeof found.name, "%s", e.shownName().c_str());
        found.attributes = uint8_t(e.attributes & 0x3F);
        found.size = e.isDirectory() || e.isLabel() ? 0 : e.size;
        found.time = e.time;
        found.date = e.date;
        return true;
    }
};

// ---- files opened as streams ----

struct StreamCookie {
    int drive = -1;
    std::string rest;  // the path on the drive, for the write back
    std::vector<uint8_t> data;
    std::size_t position = 0;
    bool writable = false;
    bool dirty = false;
};

ssize_t streamRead(void* cookie, char* buffer, std::size_t size) {
    auto* c = static_cast<StreamCookie*>(cookie);
    std::size_t take = c->position >= c->data.size() ? 0 : std::min(size, c->data.size() - c->position);
    std::memcpy(buffer, c->data.data() + c->position, take);
    c->position += take;
    return ssize_t(take);
}

ssize_t streamWrite(void* cookie, const char* buffer, std::size_t size) {
    auto* c = static_cast<StreamCookie*>(cookie);
    if (!c->writable) return -1;
    // Nothing an image holds is larger than the image.
    if (c->position + size > std::size_t(LARGEST_IMAGE)) {
        errno = ENOSPC;
        return -1;
    }
    if (c->data.size() < c->position + size) c->data.resize(c->position + size);
    std::memcpy(c->data.data() + c->position, buffer, size);
    c->position += size;
    c->dirty = true;
    return ssize_t(size);
}

int streamSeek(void* cookie, off64_t* offset, int whence) {
    auto* c = static_cast<StreamCookie*>(cookie);
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(c->position) : off64_t(c->data.size());
    off64_t target = base + *offset;
    if (target < 0) return -1;
    c->position = std::size_t(target);
    *offset = target;
    return 0;
}

int streamClose(void* cookie) {
    std::unique_ptr<StreamCookie> c(static_cast<StreamCookie*>(cookie));
    if (!c->dirty) return 0;
    char path[PATH_SIZE + 3];
    std::snprintf(path, sizeof path, "%c:%s", 'A' + c->drive, c->rest.c_str());
    int error = writeImageFile(path, c->data.data(), c->data.size(), now());
    if (error == 0) return 0;
    errno = error;
    return -1;
}

}  // namespace

// ---- the seams ----

void setImageLockWait(int milliseconds) { lockWaitMs = milliseconds; }

bool isImageDrive(int number) { return imageOf(number) != nullptr; }

int imageDriveOf(const char* dosPath, const char*& rest) {
    ensureInit();
    rest = dosPath;
    if (!dosPath) return -1;
    const int number = driveOf(rest);
    return isImageDrive(number) ? number : -1;
}

bool mapImage(int number, const std::string& path, bool& named, bool inherited) {
    auto image = std::make_shared<ImageDrive>();
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    struct stat st;
    if (inherited) {
        // The parent's image as it is now: one that is gone (the stick
        // pulled) or none at all still makes the drive, which says why it
        // cannot be used, rather than no drive and files written elsewhere.
        named = true;
        insert(*image, path);
        const std::string realFolder = path.empty() ? std::string() : realPath(folder);
        Drive& d = drive(number);
        d = Drive{};
        d.exists = true;
        d.root = realFolder.empty() ? "/" : realFolder;
        d.image = std::move(image);
        return true;
    }
    named = last.find_first_of("*?") != std::string::npos ||
            (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    if (!named) return false;
    std::string realFolder = realPath(folder);
    if (realFolder.empty() || !isDirectory(realFolder)) return fail("no such folder");
    if (last.find_first_of("*?") != std::string::npos) {
        image->isSet = true;
        image->folder = realFolder;
        image->pattern = last;
        removeLeftovers(realFolder);
        std::vector<std::string> images = setImages(*image);
        std::string first = images.empty() ? std::string() : images.front();
        // An empty set gets its first disk now, so that it is in the drive.
        if (first.empty() && !addBlankImage(*image, images, first)) first.clear();
        if (!first.empty()) insert(*image, realFolder + "/" + first);
    } else {
        std::string file = realPath(path);
        if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("no such file");
        // A file of another size is no floppy image at all, not a damaged
        // one, unless its boot sector tells of a disk it falls short of.
        if (st.st_size != off_t(fat12::SIZE_720K) && st.st_size != off_t(fat12::SIZE_1440K)) {
            std::vector<uint8_t> head;
            int error = 0;
            std::string label;
            uint64_t free = 0;
            const bool cut = st.st_size < LARGEST_IMAGE && readWhole(file, fat12::HEAD_BYTES, head, error) &&
                             fat12::readSummary(head, std::size_t(st.st_size), label, free) == fat12::Problem::Truncated;
            return fail(fat12::problemText(cut ? fat12::Problem::Truncated : fat12::Problem::WrongSize));
        }
        removeLeftovers(realFolder);
        insert(*image, file);
    }
    Drive& d = drive(number);
    d = Drive{};
    d.exists = true;
    // Programs run from an image drive start in the folder that holds it.
    d.root = realFolder;
    d.image = std::move(image);
    return true;
}

std::string imagePath(int number) {
    ImageDrive* d = imageOf(number);
    return d ? d->path : std::string();
}

std::string imageDirectory(int number) {
    ImageDrive* d = imageOf(number);
    std::string text;
    if (!d) return text;
    refresh(*d);
    Walk w;
    if (!walk(*d, "", w)) return text;
    for (const auto& level : w.chain) text += (text.empty() ? "" : "\\") + level.second;
    return text;
}

void setImageDirectory(int number, const std::string& dosDirectory) {
    ImageDrive* d = imageOf(number);
    if (!d) return;
    d->directory.clear();
    std::size_t start = 0;
    while (start < dosDirectory.size()) {
        std::size_t at = dosDirectory.find('\\', start);
        std::string name = dosDirectory.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!name.empty()) d->directory.push_back(name);
        if (at == std::string::npos) break;
        start = at + 1;
    }
}

bool imageChangeDirectory(int number, const char* rest) {
    ImageDrive& d = *imageOf(number);
    Walk w;
    uint16_t cluster;
    if (!usable(d)) return false;
    if (!walk(d, rest, w) || !directoryOf(w, cluster)) return fail("no such file or directory");
    d.directory.clear();
    for (const auto& level : w.chain) d.directory.push_back(level.second);
    if (!w.name.empty()) d.directory.push_back(w.entry.shownName());
    return true;
}

bool imageEntryName(int number, const char* rest, std::string& name) {
    ImageDrive& d = *imageOf(number);
    Walk w;
    if (!usable(d)) return false;
    if (!walk(d, rest, w) || !w.exists) return fail("no such file or directory");
    if (w.name.empty()) return fail("a drive's root has no name");
    name = w.entry.shownName();
    return true;
}

bool imageFindFirst(int number, const std::string& directory, const std::string& pattern, uint8_t attributes,
                    FindData& found) {
    ImageDrive& d = *imageOf(number);
    Walk w;
    uint16_t cluster;
    if (!usable(d)) return false;
    if (!walk(d, directory.c_str(), w) || !directoryOf(w, cluster)) return fail("no such file or directory");
    auto search = std::make_unique<ImageSearch>();
    const uint8_t special = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_VOLUME;
    for (const fat12::Entry& e : d.image.list(cluster)) {
        if (!matchPattern(pattern.c_str(), e.shownName().c_str())) continue;
        // The label alone is asked for by its attribute alone, as DOS has it.
        if (attributes == ATTR_VOLUME ? !e.isLabel() : (e.attributes & special & ~attributes) != 0) continue;
        search->entries.push_back(e);
    }
    found.search = static_cast<SearchBase*>(search.release());
    if (static_cast<SearchBase*>(found.search)->advance(found)) return true;
    findClose(found);
    return fail("no matching files");
}

bool imageMakeDirectory(int number, const char* rest) {
    ImageDrive& d = *imageOf(number);
    const int error = change(d, [&](fat12::Image& image) {
               Walk w;
               if (!walk(d, rest, w) || w.name.empty()) return ENOENT;
               if (w.exists) return EEXIST;
               uint16_t time, date;
               packTime(now(), time, date);
               return errorFor(image.makeDirectory(w.directory(), w.name.c_str(), time, date));
           });
    return error == 0 || failed(number, d, error);
}

bool imageRemoveDirectory(int number, const char* rest) {
    ImageDrive& d = *imageOf(number);
    const int error = change(d, [&](fat12::Image& image) {
               Walk w, here;
               if (!walk(d, rest, w) || w.name.empty() || !w.exists || !w.entry.isDirectory()) return ENOENT;
               // As DOS: never the drive's current directory, nor one it lies in.
               walk(d, "", here);
               for (const auto& level : here.chain)
                   if (level.first == w.entry.cluster) return EBUSY;
               return errorFor(image.removeDirectory(w.directory(), w.name.c_str()));
           });
    return error == 0 || failed(number, d, error);
}

bool imageDeleteFile(int number, const char* rest) {
    ImageDrive& d = *imageOf(number);
    const int error = change(d, [&](fat12::Image& image) {
               Walk w;
               if (!walk(d, rest, w) || w.name.empty() || !w.exists || w.entry.isDirectory()) return ENOENT;
               return errorFor(image.removeFile(w.directory(), w.name.c_str()));
           });
    return error == 0 || failed(number, d, error);
}

bool imageRenameFile(int number, const char* from, const char* to) {
    ImageDrive& d = *imageOf(number);
    const int error = change(d, [&](fat12::Image& image) {
               Walk source, target;
               if (!walk(d, from, source) || source.name.empty() || !source.exists) return ENOENT;
               if (!walk(d, to, target) || target.name.empty()) return ENOENT;
               if (target.exists && target.entry.offset != source.entry.offset) return EEXIST;
               return errorFor(
                   image.rename(source.directory(), source.name.c_str(), target.directory(), target.name.c_str()));
           });
    return error == 0 || failed(number, d, error);
}

std::FILE* imageOpenFile(int number, const char* rest, const char* mode) {
    if (!mode) return nullptr;
    const bool reading = mode[0] == 'r', update = std::strchr(mode, '+') != nullptr;
    auto cookie = std::make_unique<StreamCookie>();
    cookie->drive = number;
    cookie->rest = rest;
    cookie->writable = !reading || update;
    char path[PATH_SIZE + 3];
    std::snprintf(path, sizeof path, "%c:%s", 'A' + number, rest);
    int64_t modified = 0;
    int error = readImageFile(path, cookie->data, modified);
    if (error != 0 && (reading || error != ENOENT)) return nullptr;
    if (mode[0] == 'w') cookie->data.clear();
    if (mode[0] == 'a') cookie->position = cookie->data.size();
    // A file that is made but never written is there afterwards all the same.
    cookie->dirty = mode[0] == 'w' || (mode[0] == 'a' && error == ENOENT);
    cookie_io_functions_t functions = {streamRead, streamWrite, streamSeek, streamClose};
    std::FILE* stream = ::fopencookie(cookie.get(), mode, functions);
    if (stream) cookie.release();
    return stream;
}

int imageOpenHandle(int number, const char* rest, int flags) {
    // Handles are for reading only: a descriptor cannot tell when the
    // writing is done, and the image is written whole.
    if ((flags & 3) != OPEN_READ || (flags & (OPEN_CREATE | OPEN_TRUNCATE))) {
        fail("read-only");
        return -1;
    }
    char path[PATH_SIZE + 3];
    std::snprintf(path, sizeof path, "%c:%s", 'A' + number, rest);
    std::vector<uint8_t> data;
    int64_t modified = 0;
    if (readImageFile(path, data, modified) != 0) return -1;
    int fd = ::memfd_create("image-file", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (!data.empty() && ::write(fd, data.data(), data.size()) != ssize_t(data.size())) {
        ::close(fd);
        return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

uint64_t imageFreeBytes(int number) {
    ImageDrive& d = *imageOf(number);
    return refresh(d) ? d.image.freeBytes() : 0;
}

uint32_t imageClusterSize(int number) {
    ImageDrive& d = *imageOf(number);
    return refresh(d) ? d.image.layout().clusterBytes() : 1024;
}

uint32_t imageFreeEntries(int number) {
    ImageDrive& d = *imageOf(number);
    Walk w;
    uint16_t cluster = 0;
    if (!refresh(d) || !walk(d, "", w) || !directoryOf(w, cluster)) return 0;
    return cluster == 0 ? d.image.freeEntries(0) : UINT32_MAX;
}

uint64_t imageCapacity(int number) {
    ImageDrive& d = *imageOf(number);
    return refresh(d) ? uint64_t(d.image.layout().clusterCount) * d.image.layout().clusterBytes() : 0;
}

}  // namespace detail

using detail::ImageDrive;

bool onImage(const char* dosPath) {
    const char* rest;
    return detail::imageDriveOf(dosPath, rest) >= 0;
}

int readImageFile(const char* dosPath, std::vector<uint8_t>& data, int64_t& modified) {
    const char* rest;
    int number = detail::imageDriveOf(dosPath, rest);
    if (number < 0) return ENOENT;
    ImageDrive& d = *detail::imageOf(number);
    if (!detail::usable(d)) return EIO;
    detail::Walk w;
    if (!detail::walk(d, rest, w) || w.name.empty() || !w.exists || w.entry.isDirectory() || w.entry.isLabel() ||
        !d.image.read(w.entry, data)) {
        detail::fail("no such file or directory");
        return ENOENT;
    }
    modified = detail::fromDosTime(w.entry.time, w.entry.date);
    return 0;
}

int writeImageFile(const char* dosPath, const uint8_t* data, std::size_t size, int64_t modified) {
    const char* rest;
    int number = detail::imageDriveOf(dosPath, rest);
    if (number < 0) {
        detail::fail("not on a disk image");
        return ENOENT;
    }
    ImageDrive& d = *detail::imageOf(number);
    uint16_t time, date;
    detail::packTime(modified, time, date);
    int error = detail::change(d, [&](fat12::Image& image) {
        detail::Walk w;
        if (!detail::walk(d, rest, w) || w.name.empty()) return ENOENT;
        if (w.exists && w.entry.isDirectory()) return EISDIR;
        return detail::errorFor(image.writeFile(w.directory(), w.name.c_str(), data, size, time, date));
    });
    if (error != 0) detail::failed(number, d, error);
    return error;
}

std::string driveProblem(int number) {
    detail::ensureInit();
    ImageDrive* d = detail::imageOf(number);
    if (!d) return detail::folderProblem(number);
    detail::refresh(*d);
    return d->setProblem.empty() ? d->problem : d->setProblem;
}

bool isDiskSet(int number) {
    detail::ensureInit();
    ImageDrive* d = detail::imageOf(number);
    return d && d->isSet;
}

bool diskSet(int number, std::vector<Disk>& disks, int& current) {
    detail::ensureInit();
    disks.clear();
    current = -1;
    ImageDrive* d = detail::imageOf(number);
    if (!d || !d->isSet) return false;
    for (const std::string& name : detail::setImages(*d)) {
        Disk disk;
        disk.name = name;
        const std::string path = d->folder + "/" + name;
        if (path == d->path) current = int(disks.size());
        struct stat st;
        std::vector<uint8_t> head;
        int error = 0;
        if (::stat(path.c_str(), &st) != 0 || !detail::readWhole(path, fat12::HEAD_BYTES, head, error)) {
            disk.problem = std::strerror(error ? error : errno);
        } else if (fat12::Problem p = fat12::readSummary(head, std::size_t(st.st_size), disk.label, disk.freeBytes);
                   p != fat12::Problem::None) {
            disk.problem = fat12::problemText(p);
        }
        disks.push_back(disk);
    }
    return true;
}

bool insertDisk(int number, int position) {
    detail::ensureInit();
    ImageDrive* d = detail::imageOf(number);
    if (!d || !d->isSet) return false;
    std::vector<std::string> images = detail::setImages(*d);
    if (position < 0 || position >= int(images.size())) return false;
    detail::insert(*d, d->folder + "/" + images[std::size_t(position)]);
    return true;
}

std::string nextDiskName(int number, bool& blank) {
    detail::ensureInit();
    blank = false;
    ImageDrive* d = detail::imageOf(number);
    if (!d || !d->isSet) return std::string();
    std::vector<std::string> images = detail::setImages(*d);
    auto at = std::find(images.begin(), images.end(), detail::fileName(d->path));
    if (at != images.end() && at + 1 != images.end()) return *(at + 1);
    blank = true;
    return images.empty() ? detail::fromPattern(d->pattern, 0) : detail::followingName(images.back());
}

bool nextDisk(int number) {
    bool blank = false;
    const std::string next = nextDiskName(number, blank);
    if (next.empty()) return false;
    ImageDrive* d = detail::imageOf(number);
    if (!blank) {
        detail::insert(*d, d->folder + "/" + next);
        return true;
    }
    std::string made;
    if (!detail::addBlankImage(*d, detail::setImages(*d), made)) return false;
    detail::insert(*d, d->folder + "/" + made);
    return true;
}

}  // namespace dos
