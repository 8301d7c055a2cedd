// The disk-set policy: the images of a set in index order, the image after
// another, a new blank image and its name, serial and label; and the DOS
// services that show a set's disks and change the disk in the drive.
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/disk_set.h"
#include "dos/fat12.h"
#include "dos/image_drive.h"

namespace dos::detail {
namespace {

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

// A label made of a file's base name: its letters, digits, '_' and '-',
// upper case, at most eight.
std::string baseLabel(const std::string& name) {
    std::string label;
    for (char c : name.substr(0, name.find('.'))) {
        if (label.size() == 8) break;
        if (std::isalnum((unsigned char)c) || c == '_' || c == '-') label += char(std::toupper((unsigned char)c));
    }
    return label;
}

// The label of a set's new disk: the model disk's with the new one's index
// ("TX16W 3"), cut to leave room for it; without a label on the model, the
// new file's base name. A Typhoon disk's label is at most eight
// characters, as the Typhoon's objects name their disks, with "_" for a
// blank ("DRUMS_3"); a model labelled with its own file's base name gives
// the new file's.
std::string blankLabel(const fat12::Image& model, const std::string& modelName, const std::string& name,
                       bool typhoon) {
    const long index = indexOf(name);
    std::string label = model.loaded() ? model.label() : std::string();
    if (label.empty() || index < 0 || (typhoon && label == baseLabel(modelName))) return baseLabel(name);
    const std::size_t room = typhoon ? 8 : 11;
    // Appended, not added: GCC 12 sees an overlap in " " + text at -O2.
    std::string suffix(1, typhoon ? '_' : ' ');
    suffix += std::to_string(index);
    label = label.substr(0, room - std::min<std::size_t>(suffix.size(), room));
    while (!label.empty() && (label.back() == ' ' || (typhoon && label.back() == '_'))) label.pop_back();
    label += suffix;
    if (typhoon) std::replace(label.begin(), label.end(), ' ', '_');
    return label;
}

// A serial number of its own for each new disk: made from the time and the
// disk's index, and never the model's.
uint32_t blankSerial(const fat12::Image& model, const std::string& name) {
    uint32_t serial = uint32_t(::time(nullptr)) ^ (uint32_t(indexOf(name) + 1) * 2654435761u);
    const std::vector<uint8_t>& from = model.bytes();
    if (model.loaded() && from.size() > 42) {
        const uint32_t old = uint32_t(from[39]) | uint32_t(from[40]) << 8 | uint32_t(from[41]) << 16 |
                             uint32_t(from[42]) << 24;
        if (serial == old) ++serial;
    }
    return serial;
}


}  // namespace

DiskSet::DiskSet(std::string folder, std::string pattern) : folder_(std::move(folder)), pattern_(std::move(pattern)) {}

std::vector<std::string> DiskSet::images() const {
    std::vector<std::string> entries, names;
    listDirectory(folder_, entries);
    for (const std::string& name : entries) {
        if (name[0] == '.' || ::fnmatch(pattern_.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        struct stat st;
        if (::stat((folder_ + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), earlier);
    return names;
}

std::string DiskSet::following(const std::string& current, const std::vector<std::string>& images, bool& blank) const {
    blank = false;
    auto at = std::find(images.begin(), images.end(), current);
    if (at != images.end() && at + 1 != images.end()) return *(at + 1);
    blank = true;
    return images.empty() ? fromPattern(pattern_, 0) : followingName(images.back());
}

bool DiskSet::addBlank(const std::vector<std::string>& images, std::string& made, bool typhoon) {
    // The model is the first image that is no Typhoon system disk: a new
    // disk with the system's boot sector would be taken for one, and never
    // written.
    fat12::Image model;
    std::string modelName;
    int error = 0;
    for (const std::string& image : images) {
        std::vector<uint8_t> bytes;
        if (!readHostFile(folder_ + "/" + image, LARGEST_IMAGE + 1, bytes, error)) break;
        if (fat12::isTyphoonSystemDisk(bytes.data(), bytes.size())) continue;
        model.load(std::move(bytes));
        modelName = image;
        break;
    }
    uint16_t time, date;
    packTime(int64_t(::time(nullptr)), time, date);
    std::string name = images.empty() ? fromPattern(pattern_, 0) : followingName(images.back());
    for (int tries = 0; tries < 1000; ++tries, name = followingName(name)) {
        // The first disk of a stock set goes without a label; every new
        // Typhoon disk has one, since its objects name their disks by it.
        const std::string label =
            images.empty() && !typhoon ? std::string() : blankLabel(model, modelName, name, typhoon);
        const std::vector<uint8_t> blank =
            fat12::blankImage(model.loaded() ? &model : nullptr, blankSerial(model, name), label, time, date);
        if (createImage(folder_, name, blank, error)) {
            made = name;
            return true;
        }
        if (error != EEXIST) break;
    }
    problem_ = "cannot make " + name + ": " + std::strerror(error);
    return false;
}

}  // namespace dos::detail

namespace dos {
namespace {

detail::ImageDrive* setDrive(int number) {
    detail::ensureInit();
    return detail::validDrive(number) ? detail::kind(number).asDiskSet() : nullptr;
}

detail::ImageDrive* imageDrive(int number) {
    detail::ensureInit();
    return detail::validDrive(number) ? detail::kind(number).asImage() : nullptr;
}

// The images of an image drive, each with its summary.
void listDisks(detail::ImageDrive& d, std::vector<Disk>& disks, int& current) {
    for (const std::string& path : d.imagePaths()) {
        Disk disk;
        disk.name = detail::fileName(path);
        if (path == d.imagePath()) current = int(disks.size());
        struct stat st;
        std::vector<uint8_t> head;
        int error = 0;
        fat12::Summary summary;
        if (::stat(path.c_str(), &st) != 0 || !detail::readHostFile(path, fat12::HEAD_BYTES, head, error)) {
            disk.problem = std::strerror(error ? error : errno);
        } else if (fat12::Problem p = fat12::readSummary(head, std::size_t(st.st_size), summary);
                   p != fat12::Problem::None) {
            disk.problem = fat12::problemText(p);
        } else {
            disk.label = summary.label;
            disk.freeBytes = summary.freeBytes;
            disk.typhoonSystem = summary.typhoonSystem;
        }
        disks.push_back(disk);
    }
}

}  // namespace

bool isDiskSet(int number) { return setDrive(number) != nullptr; }

bool diskSet(int number, std::vector<Disk>& disks, int& current) {
    disks.clear();
    current = -1;
    return isDiskSet(number) && driveImages(number, disks, current);
}

bool isImageDrive(int number) { return imageDrive(number) != nullptr; }

bool driveImages(int number, std::vector<Disk>& disks, int& current) {
    disks.clear();
    current = -1;
    detail::ImageDrive* d = imageDrive(number);
    if (!d) return false;
    listDisks(*d, disks, current);
    return true;
}

bool insertDisk(int number, int position) {
    detail::ImageDrive* d = setDrive(number);
    if (!d) return false;
    std::vector<std::string> images = d->set()->images();
    if (position < 0 || position >= int(images.size())) return false;
    d->insert(d->set()->folder() + "/" + images[std::size_t(position)]);
    return true;
}

std::string nextDiskName(int number, bool& blank) {
    blank = false;
    detail::ImageDrive* d = setDrive(number);
    if (!d) return std::string();
    return d->set()->following(detail::fileName(d->imagePath()), d->set()->images(), blank);
}

bool nextDisk(int number) {
    detail::ImageDrive* d = setDrive(number);
    if (!d) return false;
    const std::vector<std::string> images = d->set()->images();
    bool blank = false;
    std::string next = d->set()->following(detail::fileName(d->imagePath()), images, blank);
    if (blank && !d->set()->addBlank(images, next, isTyphoonDrive(number))) return false;
    d->insert(d->set()->folder() + "/" + next);
    return true;
}

bool isTyphoonDrive(int number) {
    detail::ensureInit();
    return detail::validDrive(number) && (detail::drive(number).typhoon || detail::kind(number).looksTyphoon());
}

bool isTyphoonSystemDisk(int number) {
    detail::ensureInit();
    return detail::validDrive(number) && detail::kind(number).typhoonSystemDisk();
}

std::size_t labelLength(int number) { return isTyphoonDrive(number) ? TYPHOON_LABEL_LENGTH : 11; }

bool setDiskLabel(int number, int position, const std::string& label) {
    detail::ImageDrive* d = imageDrive(number);
    if (!d) return detail::fail("not a disk image");
    const std::vector<std::string> paths = d->imagePaths();
    if (position < 0 || position >= int(paths.size())) return detail::fail("no such disk");
    const bool typhoon = isTyphoonDrive(number);
    char raw[11];
    if (!fat12::rawLabel(label, labelLength(number), typhoon, raw))
        return detail::fail(label.size() > labelLength(number) ? "label too long" : "not a label");
    if (typhoon && label.empty()) return detail::fail("a Typhoon disk is known by its label");
    // The Typhoon asks for a disk by its label: two alike could not be told
    // apart.
    if (typhoon && d->set()) {
        std::vector<Disk> disks;
        int current = -1;
        listDisks(*d, disks, current);
        const std::string wanted = std::string(raw, 11).substr(0, std::string(raw, 11).find_last_not_of(' ') + 1);
        for (std::size_t i = 0; i < disks.size(); ++i)
            if (int(i) != position && disks[i].label == wanted)
                return detail::fail((disks[i].name + " has that label").c_str());
    }
    uint16_t time, date;
    detail::packTime(int64_t(::time(nullptr)), time, date);
    // The image's own file, whether or not it is the one in the drive: the
    // drive reads it again when it sees it changed.
    detail::ImageFile file;
    file.setPath(paths[std::size_t(position)]);
    const int error = file.change([&](fat12::Image& image) {
        return image.setLabel(raw, time, date) == fat12::Result::Ok ? 0 : ENOSPC;
    });
    if (error == ENOSPC) return detail::fail("no room for a label in the root directory");
    return error == 0 || detail::failedChange(number, file, error);
}

}  // namespace dos
