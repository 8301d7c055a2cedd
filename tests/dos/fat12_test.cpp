// The FAT12 image code against the outside tools: mkfs.fat makes the images,
// fsck.fat -n must find nothing wrong in what we write, and mtools reads it
// back. Names with blanks and long-name entries are patched in byte by byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dos/fat12.h"
#include "support/fat_bytes.h"
#include "support/files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using fatbytes::setFat720K;
using fat12::Problem;
using fat12::Result;

namespace {

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes data(size);
    for (uint8_t& b : data) b = uint8_t(generator());
    return data;
}

uint16_t le16(const Bytes& b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void put16(Bytes& b, std::size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
constexpr std::size_t ROOT_720K = 7 * 512;  // root directory of a 720K disk

std::vector<std::string> names(const std::vector<fat12::Entry>& entries) {
    std::vector<std::string> out;
    for (const fat12::Entry& e : entries) out.push_back(e.shownName());
    return out;
}

class Fat12 : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fat12_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    }
    void TearDown() override { fs::remove_all(base); }

    fs::path file(const std::string& name) const { return base / name; }
    static Bytes readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void writeBytes(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    fs::path imageFile(const Bytes& bytes) const {
        writeBytes(file("disk.img"), bytes);
        return file("disk.img");
    }

    // A fresh image from mkfs.fat; label "" for none.
    Bytes mkfs(int kilobytes, const std::string& label = "") {
        fs::path image = file("mkfs.img");
        fs::remove(image);
        std::string command = "mkfs.fat -C -i 1234ABCD " + (label.empty() ? "" : "-n " + label + " ") +
                              image.string() + " " + std::to_string(kilobytes);
        EXPECT_TRUE(support::run(command)) << command;
        return readBytes(image);
    }
    // Files put on an image by mtools.
    void mcopyIn(Bytes& image, const std::string& target, const Bytes& data) {
        fs::path img = imageFile(image), source = file("source.bin");
        writeBytes(source, data);
        std::string out;
        EXPECT_TRUE(support::run("mcopy -o -i " + img.string() + " " + source.string() + " '::" + target + "'", &out))
            << out;
        image = readBytes(img);
    }
    void mmd(Bytes& image, const std::string& directory) {
        fs::path img = imageFile(image);
        EXPECT_TRUE(support::run("mmd -i " + img.string() + " '::" + directory + "'"));
        image = readBytes(img);
    }
    // fsck.fat -n finds no error; its report in the failure message.
    ::testing::AssertionResult fsckClean(const Bytes& image) {
        std::string out;
        if (support::run("fsck.fat -n " + imageFile(image).string(), &out)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << out;
    }
    // What mtools reads back of a file, and whether it could.
    bool mcopyOut(const Bytes& image, const std::string& name, Bytes& data) {
        fs::path target = file("out.bin");
        fs::remove(target);
        if (!support::run("mcopy -n -i " + imageFile(image).string() + " '::" + name + "' " + target.string()))
            return false;
        data = readBytes(target);
        return true;
    }
    std::string mdir(const Bytes& image, const std::string& options = "") {
        std::string out;
        support::run("mdir " + options + " -i " + imageFile(image).string() + " ::", &out);
        return out;
    }

    fs::path base;
};

TEST_F(Fat12, ReadsLayouts) {
    Bytes plain720 = mkfs(720), plain1440 = mkfs(1440);
    // Stock-system disks: no parameter block, no 0x55AA, perhaps no second FAT.
    auto withoutBootSector = [](Bytes b) {
        std::fill(b.begin() + 3, b.begin() + 512, 0);
        return b;
    };
    Bytes oneFat(fat12::SIZE_720K, 0);
    oneFat[0] = 0xEB;
    oneFat[1] = 0xFE;
    oneFat[2] = 0x90;
    oneFat[512] = 0xF9;
    oneFat[513] = oneFat[514] = 0xFF;
    struct Case {
        const char* what;
        Bytes image;
        bool fromBootSector;
        uint32_t fats, rootStart, dataStart, clusters, clusterBytes;
    } cases[] = {
        {"mkfs 720K", plain720, true, 2, 7, 14, 713, 1024},
        {"mkfs 1.44M", plain1440, true, 2, 19, 33, 2847, 512},
        {"720K, no boot sector", withoutBootSector(plain720), false, 2, 7, 14, 713, 1024},
        {"1.44M, no boot sector", withoutBootSector(plain1440), false, 2, 19, 33, 2847, 512},
        {"720K, no boot sector, one FAT", oneFat, false, 1, 4, 11, 714, 1024},
    };
    for (const Case& c : cases) {
        fat12::Image image;
        ASSERT_EQ(image.load(c.image), Problem::None) << c.what;
        const fat12::Layout& l = image.layout();
        EXPECT_EQ(l.fromBootSector, c.fromBootSector) << c.what;
        EXPECT_EQ(l.fatCount, c.fats) << c.what;
        EXPECT_EQ(l.rootStart, c.rootStart) << c.what;
        EXPECT_EQ(l.dataStart, c.dataStart) << c.what;
        EXPECT_EQ(l.clusterCount, c.clusters) << c.what;
        EXPECT_EQ(l.clusterBytes(), c.clusterBytes) << c.what;
        EXPECT_EQ(image.freeBytes(), uint64_t(c.clusters) * c.clusterBytes) << c.what;
    }
}

// Sectors larger than 512 bytes, as mkfs.fat -S makes them: read, written,
// and what is written is what fsck.fat and mtools read. A root directory
// that ends inside a sector is refused: the tools do not agree where the
// data begins after it.
TEST_F(Fat12, TakesEverySectorSizeTheBootSectorStates) {
    struct Case {
        int bytes, kilobytes, rootEntries;  // 0: as mkfs.fat chooses
        Problem problem;
    } cases[] = {
        {1024, 1440, 0, Problem::None},    {1024, 720, 128, Problem::None}, {2048, 1440, 256, Problem::None},
        {4096, 720, 128, Problem::None},   {4096, 1440, 256, Problem::None},
        {2048, 1440, 0, Problem::UnevenRoot}, {1024, 720, 0, Problem::UnevenRoot},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.bytes) + "-byte sectors, " + std::to_string(k.kilobytes) + "K, root " +
                     std::to_string(k.rootEntries));
        fs::path made = file("mkfs.img");
        fs::remove(made);
        ASSERT_TRUE(support::run("mkfs.fat -C -S " + std::to_string(k.bytes) +
                                 (k.rootEntries ? " -r " + std::to_string(k.rootEntries) : std::string()) +
                                 " -n BIG " + made.string() + " " + std::to_string(k.kilobytes) + " >/dev/null"));
        if (k.problem != Problem::None) {
            fat12::Image image;
            EXPECT_EQ(image.load(readBytes(made)), k.problem);
            continue;
        }
        Bytes b = readBytes(made);
        const Bytes old = randomBytes(5000, 40);
        mcopyIn(b, "OLD.W01", old);
        fat12::Image image;
        ASSERT_EQ(image.load(b), Problem::None);
        EXPECT_EQ(image.layout().bytesPerSector, uint32_t(k.bytes));
        EXPECT_EQ(image.label(), "BIG");
        fat12::Entry entry;
        Bytes data;
        ASSERT_TRUE(image.find(0, "OLD.W01", entry));
        ASSERT_TRUE(image.read(entry, data));
        EXPECT_EQ(data, old);
        const Bytes fresh = randomBytes(20000, 41);
        ASSERT_EQ(image.writeFile(0, "NEW.W02", fresh.data(), fresh.size(), 0, 0x21), Result::Ok);
        ASSERT_EQ(image.makeDirectory(0, "SUB", 0, 0x21), Result::Ok);
        ASSERT_TRUE(image.find(0, "SUB", entry));
        ASSERT_EQ(image.writeFile(entry.cluster, "IN.W03", old.data(), old.size(), 0, 0x21), Result::Ok);
        EXPECT_TRUE(fsckClean(image.bytes()));
        ASSERT_TRUE(mcopyOut(image.bytes(), "NEW.W02", data));
        EXPECT_EQ(data, fresh);
        ASSERT_TRUE(mcopyOut(image.bytes(), "SUB/IN.W03", data));
        EXPECT_EQ(data, old);
        std::string free = std::to_string(image.freeBytes());  // as mdir groups the digits
        for (std::size_t at = free.size(); at > 3; at -= 3) free.insert(at - 3, 1, ' ');
        EXPECT_NE(mdir(image.bytes()).find(free + " bytes free"), std::string::npos) << free;
        // A new disk for a set made from it reads the same way.
        fat12::Image blank;
        ASSERT_EQ(blank.load(fat12::blankImage(&image, 1)), Problem::None);
        EXPECT_EQ(blank.layout().bytesPerSector, uint32_t(k.bytes));
        EXPECT_TRUE(fsckClean(blank.bytes()));
    }
}

TEST_F(Fat12, RefusesDamagedImages) {
    // A disk with a three-cluster file at clusters 2-4 and a one-cluster
    // file at 5, both in the root, which the cases below damage.
    Bytes good = mkfs(720);
    mcopyIn(good, "LONG.BIN", randomBytes(3000, 1));
    mcopyIn(good, "SHORT.BIN", randomBytes(100, 2));
    ASSERT_EQ(le16(good, ROOT_720K + 26), 2);
    ASSERT_EQ(le16(good, ROOT_720K + 32 + 26), 5);
    auto damaged = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        Bytes image;
        Problem problem;
    } cases[] = {
        {"tiny file", Bytes(1000, 0), Problem::WrongSize},
        {"a byte too many", damaged([](Bytes& b) { b.push_back(0); }), Problem::WrongSize},
        {"cut short", damaged([](Bytes& b) { b.resize(700000); }), Problem::Truncated},
        {"nothing on it", Bytes(fat12::SIZE_720K, 0), Problem::NoLayout},
        {"FAT points past the disk", damaged([](Bytes& b) { setFat720K(b, 3, 800); }), Problem::FatOutOfRange},
        {"free FAT entry points past the disk", damaged([](Bytes& b) { setFat720K(b, 100, 0xF00); }),
         Problem::FatOutOfRange},
        {"chain runs into a free cluster", damaged([](Bytes& b) { setFat720K(b, 3, 9); }), Problem::FatOutOfRange},
        {"chain loops", damaged([](Bytes& b) { setFat720K(b, 4, 2); }), Problem::FatLoop},
        {"entry beyond the disk", damaged([](Bytes& b) { put16(b, ROOT_720K + 32 + 26, 715); }),
         Problem::ClusterBeyondDisk},
        {"entry at cluster 1", damaged([](Bytes& b) { put16(b, ROOT_720K + 32 + 26, 1); }),
         Problem::ClusterBeyondDisk},
        {"two files on one cluster", damaged([](Bytes& b) { put16(b, ROOT_720K + 32 + 26, 4); }),
         Problem::SharedCluster},
        {"size beyond its chain", damaged([](Bytes& b) { put16(b, ROOT_720K + 28, 3073); }), Problem::ShortChain},
        {"a name that begins with a dot on another file's cluster", damaged([](Bytes& b) {
             b[ROOT_720K + 32] = '.';
             put16(b, ROOT_720K + 32 + 26, 4);
         }),
         Problem::SharedCluster},
    };
    for (const Case& c : cases) {
        fat12::Image image;
        EXPECT_EQ(image.load(c.image), c.problem) << c.what;
        EXPECT_FALSE(image.loaded()) << c.what;
        Bytes data(10, 1);
        EXPECT_NE(image.writeFile(0, "NEW.BIN", data.data(), data.size(), 0, 0), Result::Ok) << c.what;
        EXPECT_STRNE(fat12::problemText(c.problem), "") << c.what;
    }
    fat12::Image image;
    EXPECT_EQ(image.load(good), Problem::None);
}

TEST_F(Fat12, ReadsWhatMtoolsWrote) {
    Bytes b = mkfs(720, "TX16W");
    Bytes empty, small = randomBytes(1000, 3), large = randomBytes(5000, 4), deep = randomBytes(2100, 5);
    mcopyIn(b, "EMPTY.TXT", empty);
    mcopyIn(b, "KICK.W01", small);
    mmd(b, "SUB");
    mcopyIn(b, "SUB/SNARE.W02", deep);
    mcopyIn(b, "a long name.w03", large);

    fat12::Image image;
    ASSERT_EQ(image.load(b), Problem::None);
    // The long name is passed over: the file is its 8.3 name.
    EXPECT_EQ(names(image.list(0)),
              (std::vector<std::string>{"TX16W", "EMPTY.TXT", "KICK.W01", "SUB", "ALONGN~1.W03"}));
    EXPECT_EQ(image.label(), "TX16W");
    fat12::Entry sub, entry;
    ASSERT_TRUE(image.find(0, "sub", sub));
    EXPECT_TRUE(sub.isDirectory());
    EXPECT_EQ(names(image.list(sub.cluster)), (std::vector<std::string>{".", "..", "SNARE.W02"}));
    struct Case {
        uint16_t directory;
        const char* name;
        const Bytes& data;
    } cases[] = {{0, "EMPTY.TXT", empty}, {0, "kick.w01", small}, {sub.cluster, "SNARE.W02", deep},
                 {0, "ALONGN~1.W03", large}};
    for (const Case& c : cases) {
        ASSERT_TRUE(image.find(c.directory, c.name, entry)) << c.name;
        Bytes data;
        ASSERT_TRUE(image.read(entry, data)) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    EXPECT_FALSE(image.find(0, "a long name.w03", entry));
    EXPECT_EQ(image.freeBytes(), 730112u - (1 + 1 + 3 + 5) * 1024u);
}

// Every kind of change, on each size of disk; mtools and fsck.fat check the result.
TEST_F(Fat12, WritesWhatTheToolsRead) {
    for (int kilobytes : {720, 1440}) {
        SCOPED_TRACE(kilobytes);
        Bytes b = mkfs(kilobytes, "SAMPLES");
        mcopyIn(b, "OLD.TXT", randomBytes(4000, 6));
        fat12::Image image;
        ASSERT_EQ(image.load(b), Problem::None);
        const uint16_t time = (13 << 11) | (45 << 5), date = (44 << 9) | (5 << 5) | 17;  // 2024-05-17 13:45

        std::vector<std::pair<std::string, Bytes>> expected;  // mtools path, contents
        for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(512), std::size_t(1025),
                                 std::size_t(100000)}) {
            std::string name = "F" + std::to_string(size) + ".BIN";
            Bytes data = randomBytes(size, unsigned(size));
            ASSERT_EQ(image.writeFile(0, name.c_str(), data.data(), data.size(), time, date), Result::Ok) << name;
            expected.emplace_back(name, data);
        }
        // Replacing with a smaller file, then removing, renaming in place and moving.
        Bytes replaced = randomBytes(700, 7);
        ASSERT_EQ(image.writeFile(0, "old.txt", replaced.data(), replaced.size(), time, date), Result::Ok);
        ASSERT_EQ(image.makeDirectory(0, "SUB", time, date), Result::Ok);
        fat12::Entry sub;
        ASSERT_TRUE(image.find(0, "SUB", sub));
        // More files than one cluster of a directory holds: it grows.
        for (int i = 0; i < 40; ++i) {
            std::string name = "W" + std::to_string(i) + ".W01";
            Bytes data = randomBytes(300 + std::size_t(i), unsigned(100 + i));
            ASSERT_EQ(image.writeFile(sub.cluster, name.c_str(), data.data(), data.size(), time, date), Result::Ok);
            expected.emplace_back("SUB/" + name, data);
        }
        ASSERT_EQ(image.makeDirectory(sub.cluster, "INNER", time, date), Result::Ok);
        ASSERT_EQ(image.removeFile(0, "F1.BIN"), Result::Ok);
        ASSERT_EQ(image.rename(0, "F512.BIN", 0, "RENAMED.BIN"), Result::Ok);
        ASSERT_EQ(image.rename(0, "F1025.BIN", sub.cluster, "MOVED.BIN"), Result::Ok);
        ASSERT_EQ(image.makeDirectory(0, "GONE", time, date), Result::Ok);
        ASSERT_EQ(image.removeDirectory(0, "GONE"), Result::Ok);
        for (auto& [name, data] : expected) {
            if (name == "F1.BIN") name = "-";
            if (name == "F512.BIN") name = "RENAMED.BIN";
            if (name == "F1025.BIN") name = "SUB/MOVED.BIN";
        }
        expected.emplace_back("OLD.TXT", replaced);

        const Bytes& written = image.bytes();
        EXPECT_TRUE(fsckClean(written));
        for (const auto& [name, data] : expected) {
            if (name == "-") continue;
            Bytes back;
            ASSERT_TRUE(mcopyOut(written, name, back)) << name;
            EXPECT_EQ(back, data) << name;
        }
        Bytes none;
        EXPECT_FALSE(mcopyOut(written, "F1.BIN", none));
        std::string listing = mdir(written);
        EXPECT_NE(listing.find("SAMPLES"), std::string::npos) << listing;
        EXPECT_NE(listing.find("2024-05-17  13:45"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("GONE"), std::string::npos) << listing;
        std::string free = std::to_string(image.freeBytes());  // as mdir groups the digits
        for (std::size_t at = free.size(); at > 3; at -= 3) free.insert(at - 3, 1, ' ');
        EXPECT_NE(listing.find(free + " bytes free"), std::string::npos) << free << "\n" << listing;
        EXPECT_NE(mdir(written, "-/").find("INNER"), std::string::npos);
        // Reading it back ourselves finds it the same.
        fat12::Image again;
        EXPECT_EQ(again.load(written), Problem::None);
        EXPECT_EQ(again.freeBytes(), image.freeBytes());
    }
}

// The stock system's names ("DRUM 1  W02") are entries of their own, never
// merged with "DRUM1.W02"; long names of other systems are passed over and
// never written.
TEST_F(Fat12, KeepsRawNames) {
    Bytes b = mkfs(720);
    Bytes one = randomBytes(1500, 8), other = randomBytes(600, 9);
    mcopyIn(b, "DRUMXX.W02", one);
    mcopyIn(b, "DRUM1.W02", other);
    mcopyIn(b, "long sample name.w05", randomBytes(100, 10));
    std::memcpy(b.data() + ROOT_720K, "DRUM 1  W02", 11);
    ASSERT_EQ(b[ROOT_720K + 64 + 11], fat12::ATTR_LONG_NAME);  // mtools wrote a long-name piece first

    fat12::Image image;
    ASSERT_EQ(image.load(b), Problem::None);
    EXPECT_EQ(names(image.list(0)), (std::vector<std::string>{"DRUM 1.W02", "DRUM1.W02", "LONGSA~1.W05"}));
    fat12::Entry entry;
    Bytes data;
    ASSERT_TRUE(image.find(0, "drum 1.w02", entry));
    ASSERT_TRUE(image.read(entry, data));
    EXPECT_EQ(data, one);
    ASSERT_TRUE(image.find(0, "DRUM1.W02", entry));
    ASSERT_TRUE(image.read(entry, data));
    EXPECT_EQ(data, other);

    // A new blank name takes one slot and no long-name piece; replacing one
    // leaves the other alone.
    Bytes third = randomBytes(50, 11), newer = randomBytes(2500, 12);
    ASSERT_EQ(image.writeFile(0, "DRUM 1.W03", third.data(), third.size(), 0, 0x21), Result::Ok);
    ASSERT_EQ(image.writeFile(0, "drum 1.w02", newer.data(), newer.size(), 0, 0x21), Result::Ok);
    Bytes written = image.bytes();
    const std::size_t longPieces = 2;  // "long sample name.w05" takes two
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(written.data()) + ROOT_720K + (3 + longPieces) * 32, 11),
              "DRUM 1  W03");
    int longNameSlots = 0;
    for (std::size_t slot = 0; slot < 112; ++slot)
        if (written[ROOT_720K + slot * 32] != 0 && written[ROOT_720K + slot * 32 + 11] == fat12::ATTR_LONG_NAME)
            ++longNameSlots;
    EXPECT_EQ(longNameSlots, int(longPieces));
    EXPECT_EQ(names(image.list(0)),
              (std::vector<std::string>{"DRUM 1.W02", "DRUM1.W02", "LONGSA~1.W05", "DRUM 1.W03"}));
    ASSERT_TRUE(image.find(0, "DRUM 1.W02", entry));
    ASSERT_TRUE(image.read(entry, data));
    EXPECT_EQ(data, newer);
    EXPECT_TRUE(mcopyOut(written, "DRUM1.W02", data));
    EXPECT_EQ(data, other);
    EXPECT_TRUE(fsckClean(written));
    std::string listing = mdir(written);
    EXPECT_NE(listing.find("DRUM 1   W03"), std::string::npos) << listing;

    // Renaming or removing a file with a long name takes the long name with
    // it, so no piece is left without its entry.
    for (bool remove : {false, true}) {
        fat12::Image changed;
        ASSERT_EQ(changed.load(written), Problem::None);
        ASSERT_EQ(remove ? changed.removeFile(0, "LONGSA~1.W05") : changed.rename(0, "LONGSA~1.W05", 0, "SHORT.W05"),
                  Result::Ok);
        EXPECT_TRUE(fsckClean(changed.bytes())) << remove;
        listing = mdir(changed.bytes());
        EXPECT_EQ(listing.find("long sample name"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("SHORT    W05") != std::string::npos, !remove) << listing;
    }
    EXPECT_EQ(image.rename(0, "DRUM 1.W03", 0, "drum1.w02"), Result::Exists);
}

// A disk runs full on clusters or on root entries; whatever does not fit
// changes nothing, and what fits leaves no cluster lost.
TEST_F(Fat12, FullDiskChangesNothing) {
    const std::size_t room = 730112;
    struct Case {
        const char* what;
        std::size_t filler;  // bytes in one file written first
        int files;           // then that many empty files in the root
        bool subdirectoryFull;  // then a subdirectory with one cluster of entries
        std::size_t size;    // the file that is tried last, in the root (or the subdirectory)
        Result result;
    } cases[] = {
        {"one byte too many", 0, 0, false, room + 1, Result::DiskFull},
        {"exactly the disk", 0, 0, false, room, Result::Ok},
        {"no cluster left", room, 0, false, 1, Result::DiskFull},
        {"no cluster left, empty file", room, 0, false, 0, Result::Ok},
        {"root full with 111 files and the label", 0, 111, false, 0, Result::DiskFull},
        {"root has room for one more", 0, 110, false, 0, Result::Ok},
        {"directory cannot grow", room - 1024, 0, true, 0, Result::DiskFull},
        {"directory grows into the last cluster", room - 2048, 0, true, 0, Result::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fat12::Image image;
        ASSERT_EQ(image.load(mkfs(720, "TX16W")), Problem::None);
        uint16_t directory = 0;
        if (c.subdirectoryFull) {
            ASSERT_EQ(image.makeDirectory(0, "SUB", 0, 0x21), Result::Ok);
            fat12::Entry sub;
            ASSERT_TRUE(image.find(0, "SUB", sub));
            directory = sub.cluster;
            for (int i = 0; i < 30; ++i)  // with "." and "..", the cluster's 32 slots
                ASSERT_EQ(image.writeFile(directory, ("E" + std::to_string(i)).c_str(), nullptr, 0, 0, 0x21),
                          Result::Ok);
        }
        if (c.filler) {
            Bytes filler(c.filler, 0x55);
            ASSERT_EQ(image.writeFile(0, "FILLER", filler.data(), filler.size(), 0, 0x21), Result::Ok);
        }
        for (int i = 0; i < c.files; ++i)
            ASSERT_EQ(image.writeFile(0, (std::string("N") + std::to_string(i)).c_str(), nullptr, 0, 0, 0x21), Result::Ok);
        if (c.files == 111) {
            EXPECT_EQ(image.makeDirectory(0, "DIR", 0, 0x21), Result::DiskFull);
            EXPECT_EQ(image.rename(0, "N0", 0, "N0.TXT"), Result::Ok);  // a rename needs no slot
        }
        Bytes before = image.bytes(), data = randomBytes(c.size, 14);
        if (c.filler == room) {
            // No cluster for a directory either, in the root or inside one.
            EXPECT_EQ(image.makeDirectory(0, "DIR", 0, 0x21), Result::DiskFull);
            EXPECT_TRUE(image.bytes() == before);
        }
        EXPECT_EQ(image.writeFile(directory, "LAST.BIN", data.data(), data.size(), 0, 0x21), c.result);
        if (c.result == Result::Ok) {
            EXPECT_TRUE(fsckClean(image.bytes()));
        } else {
            EXPECT_TRUE(image.bytes() == before);
        }
    }
    // A replacement counts the clusters of the file it replaces.
    fat12::Image image;
    ASSERT_EQ(image.load(mkfs(720)), Problem::None);
    Bytes big(room - 1024, 1), bigger(room, 2);
    ASSERT_EQ(image.writeFile(0, "BIG", big.data(), big.size(), 0, 0x21), Result::Ok);
    EXPECT_EQ(image.writeFile(0, "BIG", bigger.data(), bigger.size(), 0, 0x21), Result::Ok);
    EXPECT_EQ(image.freeBytes(), 0u);
    EXPECT_TRUE(fsckClean(image.bytes()));
}

// A slot taken at the end of a directory moves the end mark on, so that
// stale entries after it (another system's, left behind past the mark) do
// not come back as files: for a new file, a new directory and a file moved
// in, in the root and in a subdirectory.
TEST_F(Fat12, ATakenEndSlotMovesTheEndMarkOn) {
    Bytes b = mkfs(720);
    mcopyIn(b, "KEEP.W01", randomBytes(100, 20));
    mmd(b, "SUB");
    mcopyIn(b, "SUB/OTHER.W01", randomBytes(100, 21));
    fat12::Image image;
    ASSERT_EQ(image.load(b), Problem::None);
    fat12::Entry sub;
    ASSERT_TRUE(image.find(0, "SUB", sub));
    // After the directory's end mark: a stale entry on a cluster far past
    // what is used, then another end mark.
    auto staleAfterEnd = [&](std::size_t endSlot) {
        Bytes stale = b;
        uint8_t* p = stale.data() + endSlot;
        EXPECT_EQ(p[0], 0);
        std::memcpy(p + 32, "STALE   W01", 11);
        p[32 + 11] = fat12::ATTR_ARCHIVE;
        put16(stale, endSlot + 32 + 26, 600);
        p[32 + 28] = 100;
        return stale;
    };
    const std::size_t rootEnd = ROOT_720K + 2 * 32, subEnd = std::size_t(14 + (sub.cluster - 2) * 2) * 512 + 3 * 32;
    struct Case {
        const char* what;
        std::function<Result(fat12::Image&, uint16_t)> change;
        bool inSub;
    } cases[] = {
        {"a new file in the root", [](fat12::Image& i, uint16_t) { return i.writeFile(0, "NEW.W02", nullptr, 0, 0, 0x21); }, false},
        {"a new directory in the root", [](fat12::Image& i, uint16_t) { return i.makeDirectory(0, "NEWDIR", 0, 0x21); }, false},
        {"a new file in a subdirectory",
         [](fat12::Image& i, uint16_t s) { return i.writeFile(s, "NEW.W02", nullptr, 0, 0, 0x21); }, true},
        {"a file moved into a subdirectory",
         [](fat12::Image& i, uint16_t s) { return i.rename(0, "KEEP.W01", s, "KEEP.W01"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fat12::Image changed;
        ASSERT_EQ(changed.load(staleAfterEnd(c.inSub ? subEnd : rootEnd)), Problem::None);  // nothing past the mark counts
        ASSERT_EQ(c.change(changed, sub.cluster), Result::Ok);
        const Bytes& after = changed.bytes();
        EXPECT_EQ(after[(c.inSub ? subEnd : rootEnd) + 32], 0) << "the end mark did not move on";
        for (uint16_t directory : {uint16_t(0), sub.cluster})
            for (const fat12::Entry& e : changed.list(directory)) EXPECT_NE(e.shownName(), "STALE.W01");
        fat12::Image again;
        EXPECT_EQ(again.load(after), Problem::None);
        EXPECT_TRUE(fsckClean(after));
        EXPECT_EQ(mdir(after, "-/").find("STALE"), std::string::npos);
    }
}

// What an operation does not touch stays: the boot sector, a missing
// second FAT, the label, other entries' bytes and places, attributes, times.
TEST_F(Fat12, KeepsWhatItDoesNotChange) {
    // A disk as the stock system leaves it: no parameter block, no 0x55AA,
    // one FAT; a label, a read-only system file, a deleted entry between.
    Bytes b(fat12::SIZE_720K, 0);
    const uint8_t boot[] = {0xEB, 0xFE, 0x90, 'S', 'A', 'M', 'P', 'L', 'E', 'R', '!'};
    std::memcpy(b.data(), boot, sizeof boot);
    b[512] = 0xF9;
    b[513] = b[514] = 0xFF;
    const std::size_t root = 4 * 512;
    auto entry = [&](int slot, const char* raw, uint8_t attributes, uint16_t cluster, uint32_t size) {
        uint8_t* p = b.data() + root + std::size_t(slot) * 32;
        std::memcpy(p, raw, 11);
        p[11] = attributes;
        p[22] = 0x12, p[23] = 0x34, p[24] = 0x56, p[25] = 0x18;
        p[26] = uint8_t(cluster), p[27] = uint8_t(cluster >> 8);
        std::memcpy(p + 28, &size, 4);
    };
    entry(0, "SAMPLER    ", fat12::ATTR_VOLUME, 0, 0);
    entry(1, "T8WSYS  SYS", fat12::ATTR_READONLY | fat12::ATTR_SYSTEM | fat12::ATTR_HIDDEN, 2, 1500);
    entry(2, "\xE5OLD    W01", fat12::ATTR_ARCHIVE, 0, 0);
    entry(3, "PIANO   W01", fat12::ATTR_ARCHIVE, 4, 10);
    // Clusters 2-3 for the system file, 4 for the wave.
    b[512 + 3] = 0x03, b[512 + 4] = 0xF0, b[512 + 5] = 0xFF, b[512 + 6] = 0xFF, b[512 + 7] = 0x0F;
    std::fill(b.begin() + 11 * 512, b.begin() + 13 * 512, 0x77);
    std::fill(b.begin() + 13 * 512, b.begin() + 15 * 512, 0x88);

    fat12::Image image;
    ASSERT_EQ(image.load(b), Problem::None);
    ASSERT_EQ(image.layout().fatCount, 1u);
    Bytes data = randomBytes(3000, 15);
    EXPECT_EQ(image.writeFile(0, "T8WSYS.SYS", data.data(), data.size(), 0, 0), Result::Denied);
    EXPECT_EQ(image.removeFile(0, "T8WSYS.SYS"), Result::Denied);
    EXPECT_EQ(image.removeFile(0, "SAMPLER"), Result::NotFound);
    ASSERT_EQ(image.writeFile(0, "NEW.W02", data.data(), data.size(), 0x1111, 0x2222), Result::Ok);
    ASSERT_EQ(image.writeFile(0, "PIANO.W01", data.data(), 20, 0x3333, 0x4444), Result::Ok);
    const Bytes& after = image.bytes();

    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 512, after.begin()));
    EXPECT_EQ(image.label(), "SAMPLER");
    EXPECT_TRUE(std::equal(b.begin() + root, b.begin() + root + 64, after.begin() + root));  // label, system file
    EXPECT_TRUE(std::equal(b.begin() + 11 * 512, b.begin() + 13 * 512, after.begin() + 11 * 512));
    // The new file took the deleted slot; the replaced one kept its slot,
    // its attributes, and took its new time.
    std::vector<fat12::Entry> entries = image.list(0);
    ASSERT_EQ(names(entries), (std::vector<std::string>{"SAMPLER", "T8WSYS.SYS", "NEW.W02", "PIANO.W01"}));
    EXPECT_EQ(entries[2].offset, root + 64);
    EXPECT_EQ(entries[3].attributes, fat12::ATTR_ARCHIVE);
    EXPECT_EQ(entries[3].time, 0x3333);
    EXPECT_EQ(entries[3].size, 20u);
    // One FAT only: what follows it is still the root directory, and the
    // reloaded image reads the same.
    fat12::Image again;
    ASSERT_EQ(again.load(after), Problem::None);
    EXPECT_EQ(again.layout().fatCount, 1u);
    fat12::Entry found;
    ASSERT_TRUE(again.find(0, "NEW.W02", found));
    Bytes back;
    ASSERT_TRUE(again.read(found, back));
    EXPECT_EQ(back, data);

    // fsck.fat and mtools agree once told the layout in a parameter block.
    Bytes told = after;
    const uint8_t block[] = {0x00, 0x02, 2, 1, 0, 1, 112, 0, 0xA0, 0x05, 0xF9, 3, 0, 9, 0, 2, 0};
    std::memcpy(told.data() + 11, block, sizeof block);
    told[38] = 0x29;
    std::memcpy(told.data() + 43, "SAMPLER    FAT12   ", 19);
    EXPECT_TRUE(fsckClean(told));
    ASSERT_TRUE(mcopyOut(told, "NEW.W02", back));
    EXPECT_EQ(back, data);
}

TEST_F(Fat12, BlankImages) {
    // The standard layout is mkfs.fat's, and the tools take it.
    Bytes standard = fat12::blankImage(nullptr, 0x1234ABCD), made = mkfs(720);
    ASSERT_EQ(standard.size(), made.size());
    EXPECT_TRUE(std::equal(made.begin() + 11, made.begin() + 36, standard.begin() + 11));
    EXPECT_TRUE(std::equal(made.begin() + 512, made.begin() + 515, standard.begin() + 512));
    EXPECT_TRUE(fsckClean(standard));
    EXPECT_NE(mdir(standard).find("730 112 bytes free"), std::string::npos);

    // With a label: in the root and in the boot sector, as mlabel reads it.
    Bytes labelled = fat12::blankImage(nullptr, 0x0BADCAFE, "DISK 7", 0x6000, 0x5821);
    EXPECT_TRUE(fsckClean(labelled));
    EXPECT_NE(mdir(labelled).find("Volume in drive : is DISK 7"), std::string::npos) << mdir(labelled);
    EXPECT_NE(mdir(labelled).find("Volume Serial Number is 0BAD-CAFE"), std::string::npos) << mdir(labelled);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(labelled.data()) + 43, 11), "DISK 7     ");

    // From a model: its boot sector and layout, nothing of its contents; the
    // serial number given, and its label or the one given.
    Bytes model = mkfs(1440, "MODEL");
    model[3] = 'X';
    mcopyIn(model, "KICK.W01", randomBytes(5000, 16));
    fat12::Image image;
    ASSERT_EQ(image.load(model), Problem::None);
    for (const char* label : {"", "MODEL 3"}) {
        SCOPED_TRACE(label);
        const std::string shown = *label ? label : "MODEL";
        Bytes blank = fat12::blankImage(&image, 0x0BADCAFE, label);
        EXPECT_TRUE(std::equal(model.begin(), model.begin() + 39, blank.begin()));
        EXPECT_EQ(blank[39] | blank[40] << 8 | blank[41] << 16 | uint32_t(blank[42]) << 24, 0x0BADCAFEu);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(blank.data()) + 43, 11),
                  *label ? std::string("MODEL 3    ") : std::string(reinterpret_cast<const char*>(model.data()) + 43, 11));
        EXPECT_TRUE(std::equal(model.begin() + 54, model.begin() + 512, blank.begin() + 54));
        fat12::Image fresh;
        ASSERT_EQ(fresh.load(blank), Problem::None);
        EXPECT_EQ(names(fresh.list(0)), std::vector<std::string>{shown});
        EXPECT_EQ(fresh.freeBytes(), 2847u * 512u);
        EXPECT_TRUE(fsckClean(blank));
        EXPECT_NE(mdir(blank).find("Volume in drive : is " + shown + std::string(11 - shown.size(), ' ') + "\n"),
                  std::string::npos)
            << mdir(blank);
    }
    fat12::Image fresh;

    // A model of the stock system's kind (one FAT, no parameter block).
    Bytes oneFat(fat12::SIZE_720K, 0);
    oneFat[0] = 0xEB;
    oneFat[512] = 0xF9;
    oneFat[513] = oneFat[514] = 0xFF;
    fat12::Image msx;
    ASSERT_EQ(msx.load(oneFat), Problem::None);
    Bytes d = randomBytes(4000, 17);
    ASSERT_EQ(msx.writeFile(0, "A.W01", d.data(), d.size(), 0, 0x21), Result::Ok);
    ASSERT_EQ(fresh.load(fat12::blankImage(&msx, 0)), Problem::None);
    EXPECT_EQ(fresh.layout().fatCount, 1u);
    EXPECT_TRUE(fresh.list(0).empty());
    EXPECT_EQ(fresh.freeBytes(), 714u * 1024u);
}

TEST(Fat12Names, RawFields) {
    struct Case {
        const char* name;
        const char* raw;  // null: refused
    } cases[] = {
        {"KICK.W01", "KICK    W01"}, {"drum 1.w02", "DRUM 1  W02"}, {"README", "README     "},
        {"ABCDEFGH.XYZ", "ABCDEFGHXYZ"}, {"A.B C", "A       B C"}, {"\xE5X", "\x05X         "},
        {"ABCDEFGHI", nullptr}, {"A.WAVE", nullptr}, {"A.B.C", nullptr}, {" LEAD", nullptr},
        {"A. B", nullptr}, {".", nullptr}, {"", nullptr}, {"A+B", nullptr}, {"A*", nullptr}, {"A\x01", nullptr},
    };
    for (const Case& c : cases) {
        char raw[11];
        bool ok = fat12::rawName(c.name, raw);
        EXPECT_EQ(ok, c.raw != nullptr) << c.name;
        if (ok && c.raw) {
            EXPECT_EQ(std::string(raw, 11), std::string(c.raw, 11)) << c.name;
            fat12::Entry e;
            std::memcpy(e.name, raw, 11);
            std::string shown = c.name;
            for (char& ch : shown) ch = char(std::toupper((unsigned char)ch));
            EXPECT_EQ(e.shownName(), shown) << c.name;
        }
    }
}

}  // namespace
