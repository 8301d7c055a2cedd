// A FAT12 floppy image as a drive reads it, and the changes a drive makes
// to one. The input's first byte picks the size (720K or 1.44M) and the
// length of the file written; the rest is the start of the image, the
// remainder zeros.
//
// Checks: an image that is refused holds nothing and takes no change; one
// that loads lists every directory without a loop, reads every file at its
// size, and has no more free clusters than clusters. A file written,
// renamed into a new directory and removed again leaves an image that
// loads without a problem at every step, holds the file's bytes while it
// is there, reads every other file as before, and in the end has the free
// clusters it began with; a change refused leaves the bytes as they were.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "dos/fat12.h"

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

// Every file under a directory by its path, subdirectories walked once.
void collect(const fat12::Image& image, uint16_t directory, const std::string& path, std::set<uint16_t>& seen,
             Files& files) {
    if (!seen.insert(directory).second) return;
    for (const fat12::Entry& entry : image.list(directory)) {
        const std::string name = entry.shownName();
        if (entry.isLabel() || name == "." || name == "..") continue;
        REQUIRE(name.size() <= 12);
        if (entry.isDirectory()) {
            collect(image, entry.cluster, path + name + "\\", seen, files);
            continue;
        }
        std::vector<uint8_t> data;
        REQUIRE(image.read(entry, data));
        REQUIRE(data.size() == entry.size);
        files[path + name] = data;
    }
}

Files everything(const fat12::Image& image) {
    std::set<uint16_t> seen;
    Files files;
    collect(image, 0, "", seen, files);
    return files;
}

// The image as a drive takes it again after a change.
fat12::Image reloaded(const fat12::Image& image) {
    fat12::Image again;
    REQUIRE(again.load(image.bytes()) == fat12::Problem::None);
    return again;
}

// Everything but the names given reads as before.
void othersKept(const Files& before, const Files& after, const std::set<std::string>& changed) {
    for (const auto& [name, data] : before)
        if (!changed.count(name)) REQUIRE(after.count(name) && after.at(name) == data);
    for (const auto& [name, data] : after) REQUIRE(before.count(name) || changed.count(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t imageSize = data[0] & 1 ? fat12::SIZE_1440K : fat12::SIZE_720K;
    if (size - 1 > imageSize) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    bytes.resize(imageSize, 0);
    const uint32_t fileSize = uint32_t(data[0] >> 1) * 700 + uint32_t(size % 511);
    std::vector<uint8_t> file(fileSize);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 131 + size);

    fat12::Image image;
    const fat12::Problem problem = image.load(bytes);
    REQUIRE(fat12::problemText(problem) != nullptr);
    if (problem != fat12::Problem::None) {
        REQUIRE(!image.loaded() && image.list(0).empty());
        REQUIRE(image.writeFile(0, "FUZZ.W01", file.data(), file.size(), 0, 0) != fat12::Result::Ok);
        REQUIRE(image.makeDirectory(0, "FUZZDIR", 0, 0) != fat12::Result::Ok);
        return 0;
    }
    REQUIRE(image.bytes().size() == imageSize);
    const fat12::Layout& layout = image.layout();
    REQUIRE(layout.clusterBytes() > 0);
    const uint32_t free = image.freeClusters();
    REQUIRE(free <= layout.clusterCount);
    const Files before = everything(image);
    (void)image.label();

    // Written into the root: there, whole, and nothing else changed.
    const std::vector<uint8_t> original = image.bytes();
    const bool existed = before.count("FUZZ.W01") != 0;
    fat12::Result written = image.writeFile(0, "fuzz.w01", file.data(), file.size(), 0x6A2B, 0x5A6B);
    if (written != fat12::Result::Ok) {
        REQUIRE(image.bytes() == original);
        return 0;
    }
    fat12::Image after = reloaded(image);
    Files files = everything(after);
    REQUIRE(files.count("FUZZ.W01") && files["FUZZ.W01"] == file);
    othersKept(before, files, {"FUZZ.W01"});
    const uint32_t clusters = uint32_t((file.size() + layout.clusterBytes() - 1) / layout.clusterBytes());
    if (!existed) REQUIRE(after.freeClusters() == free - clusters);

    // Moved into a directory of its own, then both removed.
    std::vector<uint8_t> kept = after.bytes();
    fat12::Result made = after.makeDirectory(0, "FUZZDIR", 0x6A2B, 0x5A6B);
    if (made == fat12::Result::Ok) {
        after = reloaded(after);
        fat12::Entry directory;
        REQUIRE(after.find(0, "FUZZDIR", directory) && directory.isDirectory());
        fat12::Result moved = after.rename(0, "FUZZ.W01", directory.cluster, "MOVED.W01");
        REQUIRE(moved == fat12::Result::Ok || moved == fat12::Result::DiskFull);
        if (moved == fat12::Result::Ok) {
            after = reloaded(after);
            files = everything(after);
            REQUIRE(files.count("FUZZDIR\\MOVED.W01") && files["FUZZDIR\\MOVED.W01"] == file);
            othersKept(before, files, {"FUZZ.W01", "FUZZDIR\\MOVED.W01"});
            REQUIRE(files.count("FUZZ.W01") == 0);
            REQUIRE(after.removeFile(directory.cluster, "MOVED.W01") == fat12::Result::Ok);
        } else {
            REQUIRE(after.removeFile(0, "FUZZ.W01") == fat12::Result::Ok);
        }
        after = reloaded(after);
        REQUIRE(after.removeDirectory(0, "FUZZDIR") == fat12::Result::Ok);
    } else {
        REQUIRE(after.bytes() == kept);
        REQUIRE(after.removeFile(0, "FUZZ.W01") == fat12::Result::Ok);
    }
    after = reloaded(after);
    files = everything(after);
    othersKept(before, files, {"FUZZ.W01"});
    if (!existed) REQUIRE(after.freeClusters() == free);
    return 0;
}
