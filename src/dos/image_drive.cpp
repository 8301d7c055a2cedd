// The image drive's services: every DOS service on a FAT12 image held in
// memory (image_file.cpp), paths walked on it (image_paths.cpp), each change
// one change of the image file; and the mapping of a drive onto an image or
// a set of them.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/image_drive.h"
#include "dos/image_paths.h"
#include "host/host_files.h"

namespace dos::detail {
namespace {

// A DOS date holds the years since 1980 in its top seven bits, then four bits of month and five of
// day; a time holds hours, minutes and seconds halved. Date 0x5A21 gives year 45, month 1, day 1,
// so 1 January 2025, and time 0x6000 gives 12:00:00. A month or day of 0, as in an entry never
// dated, is raised to 1, so that mktime does not slip back into the month or year before.
int64_t fromDosTime(uint16_t time, uint16_t date) {
    struct tm local = {};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = std::max((date >> 5 & 15) - 1, 0);
    local.tm_mday = std::max(date & 31, 1);
    local.tm_hour = time >> 11;
    local.tm_min = time >> 5 & 63;
    local.tm_sec = (time & 31) * 2;
    // The disk stores local time without saying whether summer time applied; -1 leaves that to
    // mktime.
    local.tm_isdst = -1;
    return int64_t(::mktime(&local));
}

int64_t now() { return int64_t(::time(nullptr)); }

// Turns a result of the FAT12 code into an errno value, the one currency of errors between the
// changes below, ImageFile::change and failedChange. The switch has no default, so a result it
// does not list falls through to EIO.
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

// A search holds its own list of entries, already filtered by findFirst, so advance only hands
// them out in turn and never goes back to the image.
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

// A file of an image read whole: its bytes as the image held them.
class ImageReading final : public FileReading {
public:
    // Filled by openWhole before the first read, so reading needs neither the drive nor the image
    // file again.
    std::vector<uint8_t> data;
    std::size_t at = 0;

    int64_t read(void* into, std::size_t length) override {
        // The position never passes the end, so the subtraction cannot wrap. Ten bytes read in
        // pieces of eight give 8, then 2, then 0, which is the end of the file.
        const std::size_t n = std::min(length, data.size() - at);
        std::memcpy(into, data.data() + at, n);
        at += n;
        return int64_t(n);
    }
};

// A file written whole on an image: gathered in memory (nothing larger than
// the disk is taken), then written in one change of the image.
class ImageWriting final : public FileWriting {
public:
    // The path stays a DOS path and is walked only in finish, so a relative one is taken from the
    // directory current at that moment. The drive is held by reference and must outlive the
    // writer.
    ImageWriting(ImageDrive& drive, std::string path, uint64_t size, int64_t modified)
        : drive_(drive), path_(std::move(path)), size_(size), modified_(modified) {}

    bool start() override {
        // The size is only a hint for the memory to set aside; prepareWhole has already held it to
        // the capacity of the disk. A file may still turn out longer or shorter than announced.
        data_.reserve(std::size_t(size_));
        return true;
    }
    bool write(const void* data, std::size_t length) override {
        // Written as a subtraction, so that a huge length cannot overflow a sum; the data gathered
        // never exceeds the limit, so the difference cannot wrap either. Whether the file fits in
        // the free clusters shows only in finish.
        if (length > LARGEST_IMAGE - data_.size()) {
            fail("disk full");
            errno = ENOSPC;
            return false;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        data_.insert(data_.end(), bytes, bytes + length);
        return true;
    }
    bool finish() override {
        // The failure text is already set by writeFile; what remains is to hand its error number
        // on in errno.
        const int error = drive_.writeFile(path_.c_str(), data_.data(), data_.size(), modified_);
        errno = error;
        return error == 0;
    }

private:
    ImageDrive& drive_;
    std::string path_;
    uint64_t size_;
    int64_t modified_;
    std::vector<uint8_t> data_;
};

}  // namespace

ImageDrive::ImageDrive(int number, std::string root, std::unique_ptr<DiskSet> set)
    : number_(number), root_(std::move(root)), set_(std::move(set)) {}

// The current directory belonged to the disk that was in the drive before, so a new one starts at
// its root. Whoever wants another directory must call setDirectory after this, as mapImage does.
void ImageDrive::insert(const std::string& path) {
    file_.setPath(path);
    directory_.clear();
    if (set_) set_->clearProblem();
}

// Empty parts are dropped, so a leading or doubled backslash does no harm: \A\\B becomes A and B.
// The names are not looked up here; the next walk from the current directory finds out whether
// they exist.
void ImageDrive::setDirectory(const std::string& dosDirectory) {
    directory_.clear();
    std::size_t start = 0;
    while (start < dosDirectory.size()) {
        std::size_t at = dosDirectory.find('\\', start);
        std::string name = dosDirectory.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!name.empty()) directory_.push_back(name);
        if (at == std::string::npos) break;
        start = at + 1;
    }
}

// Refreshes the image from its file before it is used, and leaves the reason as the failure text
// when that does not work. Services that read the image call this before they touch file_.image().
bool ImageDrive::usable() { return file_.refresh() || fail(file_.problem().c_str()); }

// The errors that mean something special for an image get their own text; the rest, such as ENOENT
// or ENOSPC, get the drive's usual one for a failed write. EROFS goes there too unless the disk is
// a Typhoon system disk.
bool failedChange(int number, const ImageFile& file, int error) {
    if (error == EIO) return fail(file.problem().empty() ? "cannot use the disk image" : file.problem().c_str());
    if (error == EAGAIN) return fail("disk image changed meanwhile");
    if (error == EBUSY) return fail("disk image in use");
    if (error == EINVAL) return fail("invalid name");
    if (error == EROFS && file.typhoonSystemDisk()) return fail("Typhoon system disk, never written");
    return failHost(number, error, true);
}

bool ImageDrive::failed(int error) { return failedChange(number_, file_, error); }

bool ImageDrive::typhoonSystemDisk() { return file_.refresh() && file_.typhoonSystemDisk(); }

bool ImageDrive::looksTyphoon() {
    // An image that cannot be read is no answer yet: the search goes on with the first image of
    // the set.
    if (file_.refresh()) {
        if (file_.typhoonSystemDisk()) return true;
        for (const fat12::Entry& e : file_.image().list(0))
            if (!e.isLabel() && !e.isDirectory() && fat12::isTyphoonFileName(e.shownName())) return true;
    }
    if (!set_) return false;
    // A stick's first image is the disk the sampler starts from.
    const std::vector<std::string> images = set_->images();
    // If the first image is the one in the drive, the checks above have already judged it.
    if (images.empty() || set_->folder() + "/" + images.front() == file_.path()) return false;
    std::vector<uint8_t> head;
    int error = 0;
    fat12::Summary summary;
    struct stat st;
    const std::string first = set_->folder() + "/" + images.front();
    // Only the head of the first image is read, and the disk in the drive stays where it is. The
    // size comes from stat, since the summary is judged against the length of the whole file.
    return ::stat(first.c_str(), &st) == 0 && readHostFile(first, fat12::HEAD_BYTES, head, error) &&
           fat12::readSummary(head, std::size_t(st.st_size), summary) == fat12::Problem::None &&
           (summary.typhoonSystem || summary.typhoonFiles);
}

std::vector<std::string> ImageDrive::imagePaths() {
    if (!set_) return {file_.path()};
    std::vector<std::string> paths;
    for (const std::string& name : set_->images()) paths.push_back(set_->folder() + "/" + name);
    return paths;
}

// The operation returns 0 or an errno value. It walks its paths on the image it is handed, so that
// what it checks and what it changes are the same image.
bool ImageDrive::changed(const std::function<int(fat12::Image&)>& op) {
    const int error = file_.change(op);
    return error == 0 || failed(error);
}

std::string ImageDrive::problem() {
    file_.refresh();
    // A set's own problem comes first, such as why no first disk could be made for it; only then
    // does the image's problem count.
    return set_ && !set_->problem().empty() ? set_->problem() : file_.problem();
}

std::string ImageDrive::stateEntry() {
    // The image in the drive, and the directory on the image.
    return escapeState(file_.path()) + ",image," + escapeState(currentDirectory());
}

std::string ImageDrive::currentDirectory() {
    std::string text;
    file_.refresh();
    Walk w;
    // An empty path walks to the current directory itself. When that is no longer on the disk the
    // result is empty, the same as for the root.
    if (!walk(file_.image(), directory_, "", w)) return text;
    for (const auto& level : w.chain) text += (text.empty() ? "" : "\\") + level.second;
    return text;
}

bool ImageDrive::changeDirectory(const char* path) {
    Walk w;
    uint16_t cluster;
    if (!usable()) return false;
    // Only the success of directoryOf matters here; the cluster is not used.
    if (!walk(file_.image(), directory_, path, w) || !directoryOf(w, cluster))
        return fail("no such file or directory");
    // Nothing is changed until the whole path has been found, so a failure leaves the current
    // directory as it was. The chain holds the levels above the last name, and an empty name means
    // that the path ended on the chain itself. The names kept are those the disk shows, not those
    // typed.
    directory_.clear();
    for (const auto& level : w.chain) directory_.push_back(level.second);
    if (!w.name.empty()) directory_.push_back(w.entry.shownName());
    return true;
}

bool ImageDrive::entryName(const char* path, std::string& name) {
    Walk w;
    if (!usable()) return false;
    if (!walk(file_.image(), directory_, path, w) || !w.exists) return fail("no such file or directory");
    if (w.name.empty()) return fail("a drive's root has no name");
    name = w.entry.shownName();
    return true;
}

bool ImageDrive::hostPath(const char*, std::string&) { return fail("not on a disk image"); }

bool ImageDrive::findFirst(const char* directory, const std::string& pattern, uint8_t attributes,
                           FindData& found) {
    Walk w;
    uint16_t cluster;
    if (!usable()) return false;
    if (!walk(file_.image(), directory_, directory, w) || !directoryOf(w, cluster))
        return fail("no such file or directory");
    auto search = std::make_unique<ImageSearch>();
    // Entries with one of these attributes appear only when the search asks for it: a hidden file
    // stays out of a search for ATTR_DIRECTORY alone. Read-only and archive never keep an entry
    // out.
    const uint8_t special = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_VOLUME;
    for (const fat12::Entry& e : file_.image().list(cluster)) {
        if (!matchPattern(pattern.c_str(), e.shownName().c_str())) continue;
        // The label alone is asked for by its attribute alone, as DOS has it.
        if (attributes == ATTR_VOLUME ? !e.isLabel() : (e.attributes & special & ~attributes) != 0) continue;
        search->entries.push_back(e);
    }
    // Ownership passes to the caller's FindData. A search without matches still succeeds here; the
    // first call of advance then returns false.
    found.search = static_cast<SearchBase*>(search.release());
    return true;
}

bool ImageDrive::makeDirectory(const char* path) {
    return changed([&](fat12::Image& image) {
        Walk w;
        // An empty name means that the path leads to the root or to a directory already on the
        // chain, which leaves nothing to create.
        if (!walk(image, directory_, path, w) || w.name.empty()) return ENOENT;
        if (w.exists) return EEXIST;
        uint16_t time, date;
        packTime(now(), time, date);
        return errorFor(image.makeDirectory(w.directory(), w.name.c_str(), time, date));
    });
}

bool ImageDrive::removeDirectory(const char* path) {
    return changed([&](fat12::Image& image) {
        Walk w, here;
        if (!walk(image, directory_, path, w) || w.name.empty() || !w.exists || !w.entry.isDirectory())
            return ENOENT;
        // As DOS: never the drive's current directory, nor one it lies in.
        walk(image, directory_, "", here);
        // Directories are compared by their first cluster, so the spelling of the path does not
        // matter. With A\B current, removing A meets the first level of the chain and is refused.
        for (const auto& level : here.chain)
            if (level.first == w.entry.cluster) return EBUSY;
        return errorFor(image.removeDirectory(w.directory(), w.name.c_str()));
    });
}

bool ImageDrive::deleteFile(const char* path) {
    return changed([&](fat12::Image& image) {
        Walk w;
        if (!walk(image, directory_, path, w) || w.name.empty() || !w.exists || w.entry.isDirectory())
            return ENOENT;
        return errorFor(image.removeFile(w.directory(), w.name.c_str()));
    });
}

bool ImageDrive::renameFile(const char* from, const char* to) {
    return changed([&](fat12::Image& image) {
        Walk source, target;
        if (!walk(image, directory_, from, source) || source.name.empty() || !source.exists) return ENOENT;
        if (!walk(image, directory_, to, target) || target.name.empty()) return ENOENT;
        // A target that exists is allowed when it is the source's own entry, so a rename that
        // changes only the case of the letters gets through.
        if (target.exists && target.entry.offset != source.entry.offset) return EEXIST;
        return errorFor(
            image.rename(source.directory(), source.name.c_str(), target.directory(), target.name.c_str()));
    });
}

// Returns 0 or an errno value, with the failure text set as well. The date is filled in only on
// success.
int ImageDrive::readFile(const char* path, std::vector<uint8_t>& data, int64_t& modified) {
    if (!usable()) return EIO;
    Walk w;
    const fat12::Image& image = file_.image();
    if (!walk(image, directory_, path, w) || w.name.empty() || !w.exists || w.entry.isDirectory() ||
        w.entry.isLabel() || !image.read(w.entry, data)) {
        fail("no such file or directory");
        return ENOENT;
    }
    modified = fromDosTime(w.entry.time, w.entry.date);
    return 0;
}

int ImageDrive::writeFile(const char* path, const uint8_t* data, std::size_t size, int64_t modified) {
    uint16_t time, date;
    packTime(modified, time, date);
    // Unlike makeDirectory, this does not refuse a file that already exists. The number is
    // returned instead of a bool because ImageWriting::finish passes it on in errno.
    const int error = file_.change([&](fat12::Image& image) {
        Walk w;
        if (!walk(image, directory_, path, w) || w.name.empty()) return ENOENT;
        if (w.exists && w.entry.isDirectory()) return EISDIR;
        return errorFor(image.writeFile(w.directory(), w.name.c_str(), data, size, time, date));
    });
    if (error != 0) failed(error);
    return error;
}

std::FILE* ImageDrive::openFile(const char* path, const char* mode) {
    if (!mode) return nullptr;
    std::vector<uint8_t> data;
    int64_t modified = 0;
    const int error = readFile(path, data, modified);
    // A missing file stops only a mode that reads first; for the others the stream starts empty.
    // Any other error, such as an unreadable image, ends here whatever the mode.
    if (error != 0 && (mode[0] == 'r' || error != ENOENT)) return nullptr;
    return openImageStream(number_, path, data, error == 0, mode);
}

int ImageDrive::openHandle(const char* path, int flags) {
    // Handles are for reading only: a descriptor cannot tell when the
    // writing is done, and the image is written whole.
    if ((flags & 3) != OPEN_READ || (flags & (OPEN_CREATE | OPEN_TRUNCATE))) {
        fail("read-only");
        return -1;
    }
    std::vector<uint8_t> data;
    int64_t modified = 0;
    if (readFile(path, data, modified) != 0) return -1;
    return memoryHandle(data);
}

std::unique_ptr<FileReading> ImageDrive::openWhole(const char* path, bool named, FileFacts& facts, int& error) {
    auto reading = std::make_unique<ImageReading>();
    error = readFile(path, reading->data, facts.modified);
    // The name is looked up only when asked for, by a walk of its own after the bytes are read.
    if (error == 0 && named && !entryName(path, facts.name)) error = ENOENT;
    if (error != 0) return nullptr;
    facts.size = reading->data.size();
    // The disk keeps no permissions: the file has what a new one gets.
    facts.mode = platform::newFileMode();
    return reading;
}

std::unique_ptr<FileWriting> ImageDrive::prepareWhole(const char* path, uint64_t size,
                                                      std::optional<int64_t> modified) {
    // A drive that cannot be used says why, whatever is to be written.
    if (const std::string why = problem(); !why.empty()) {
        fail(why.c_str());
        errno = EIO;
        return nullptr;
    }
    // The call of problem above has refreshed the image, so this judges the disk as it is now.
    if (file_.typhoonSystemDisk()) {
        failed(EROFS);
        errno = EROFS;
        return nullptr;
    }
    // Measured against the whole disk, not its free room; what is really free is settled when
    // finish writes the file.
    if (size > capacity()) {
        fail("disk full");
        errno = ENOSPC;
        return nullptr;
    }
    return std::make_unique<ImageWriting>(*this, path, size, modified.value_or(now()));
}

uint64_t ImageDrive::freeBytes() { return file_.refresh() ? file_.image().freeBytes() : 0; }

// An unusable image still gives a size other than 0, so that rounding to clusters can divide by
// it.
uint32_t ImageDrive::clusterSize() { return file_.refresh() ? file_.image().layout().clusterBytes() : 1024; }

uint32_t ImageDrive::freeEntries() {
    Walk w;
    uint16_t cluster = 0;
    if (!file_.refresh() || !walk(file_.image(), directory_, "", w) || !directoryOf(w, cluster)) return 0;
    // The root of a FAT12 disk has a fixed number of entries, while a subdirectory grows by
    // clusters and so counts as without limit.
    return cluster == 0 ? file_.image().freeEntries(0) : UINT32_MAX;
}

uint64_t ImageDrive::capacity() {
    if (!file_.refresh()) return 0;
    const fat12::Layout& layout = file_.image().layout();
    // Widened before the multiplication. A standard 1440K disk has 2847 clusters of 512 bytes,
    // 1457664 bytes in all.
    return uint64_t(layout.clusterCount) * layout.clusterBytes();
}

// When this returns false, named tells the two cases apart: false means that the path is no image
// at all, true that an image was meant but could not be mapped, with the reason as the failure
// text.
bool mapImage(int number, const std::string& path, bool& named, bool inherited, const std::string& directory) {
    std::size_t slash = path.find_last_of('/');
    // A path without a slash lies in the current folder, and /a.img must give / and not an empty
    // folder.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    struct stat st;
    if (inherited) {
        // The parent's image as it is now: one that is gone (the stick
        // pulled) or none at all still makes the drive, which says why it
        // cannot be used, rather than no drive and files written elsewhere.
        named = true;
        // An empty path must not be resolved, as its folder would come out as the current one.
        const std::string realFolder = path.empty() ? std::string() : realPath(folder);
        auto image = std::make_shared<ImageDrive>(number, realFolder.empty() ? "/" : realFolder, nullptr);
        image->insert(path);
        image->setDirectory(directory);
        drive(number).kind = std::move(image);
        return true;
    }
    // A name with wildcards counts as a set of images even when no file matches it yet.
    named = last.find_first_of("*?") != std::string::npos ||
            (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    if (!named) return false;
    std::string realFolder = realPath(folder);
    if (realFolder.empty() || !isDirectory(realFolder)) return fail("no such folder");
    std::shared_ptr<ImageDrive> image;
    if (last.find_first_of("*?") != std::string::npos) {
        // Programs run from an image drive start in the folder that holds it.
        image = std::make_shared<ImageDrive>(number, realFolder, std::make_unique<DiskSet>(realFolder, last));
        removeImageLeftovers(realFolder);
        std::vector<std::string> images = image->set()->images();
        std::string first = images.empty() ? std::string() : images.front();
        // An empty set gets its first disk now, so that it is in the drive.
        // Without one, why none could be made is the drive's problem.
        if (first.empty() && !image->set()->addBlank(images, first, drive(number).typhoon)) first.clear();
        if (!first.empty()) image->insert(realFolder + "/" + first);
    } else {
        std::string file = realPath(path);
        if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("no such file");
        // A file of another size is no floppy image at all, not a damaged
        // one, unless its boot sector tells of a disk it falls short of.
        if (st.st_size != off_t(fat12::SIZE_720K) && st.st_size != off_t(fat12::SIZE_1440K)) {
            std::vector<uint8_t> head;
            int error = 0;
            fat12::Summary summary;
            // Only a file shorter than the largest image can have been cut short, so the head of a
            // larger one is not read. A boot sector that tells of 1440K on a file of 1000000 bytes
            // gives Truncated, and anything else is WrongSize.
            const bool cut = uint64_t(st.st_size) < LARGEST_IMAGE &&
                             readHostFile(file, fat12::HEAD_BYTES, head, error) &&
                             fat12::readSummary(head, std::size_t(st.st_size), summary) == fat12::Problem::Truncated;
            return fail(fat12::problemText(cut ? fat12::Problem::Truncated : fat12::Problem::WrongSize));
        }
        removeImageLeftovers(realFolder);
        image = std::make_shared<ImageDrive>(number, realFolder, nullptr);
        image->insert(file);
    }
    // The drive is switched over only here, so every failure above leaves its former mapping in
    // place.
    drive(number).kind = std::move(image);
    return true;
}

}  // namespace dos::detail
