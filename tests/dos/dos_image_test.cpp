// Drives that are floppy disk images: the DOS services and the archivers run
// as children on real image files, checked with mkfs.fat, fsck.fat -n and
// mtools. Names with blanks and long-name entries are patched in by hand.
// At the end, a floppy image mounted as a FAT file system, a folder drive.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos/image_drive.h"
#include "dos/fat12.h"
#include "host/host_files.h"
#include "support/fat_bytes.h"
#include "support/files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using fatbytes::setFat720K;

namespace {

constexpr std::size_t ROOT_720K = 7 * 512;

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes data(size);
    for (uint8_t& b : data) b = uint8_t(generator());
    return data;
}

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class DosImage : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dos_image_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = fs::canonical(pattern);
        stick = base / "stick";
        c = base / "c";
        fs::create_directories(stick);
        fs::create_directories(c);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ASSERT_EQ(::chdir(base.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir("/"), 0);
        ::unsetenv(dos::ENV_DRIVES);
        ::unsetenv(dos::ENV_STATE);
        fs::remove_all(base);
    }

    // Maps the drives afresh, C: always the library folder.
    void map(const std::string& drives) {
        ::setenv(dos::ENV_DRIVES, ("C=" + c.string() + ";" + drives).c_str(), 1);
        ::unsetenv(dos::ENV_STATE);
        ASSERT_TRUE(dos::init());
    }

    fs::path mkfs(const std::string& name, int kilobytes, const std::string& label = "") {
        fs::path image = stick / name;
        fs::remove(image);
        std::string command = "mkfs.fat -C -i 1234ABCD " + (label.empty() ? "" : "-n " + label + " ") +
                              quoted(image.string()) + " " + std::to_string(kilobytes) + " >/dev/null";
        EXPECT_TRUE(support::run(command)) << command;
        return image;
    }
    void mcopyIn(const fs::path& image, const std::string& target, const Bytes& data) {
        fs::path source = base / "source.bin";
        writeBytes(source, data);
        std::string out;
        EXPECT_TRUE(support::run("mcopy -o -i " + quoted(image.string()) + " " + source.string() + " " +
                                     quoted("::" + target),
                                 &out))
            << out;
    }
    bool mcopyOut(const fs::path& image, const std::string& name, Bytes& data) {
        fs::path target = base / "out.bin";
        fs::remove(target);
        if (!support::run("mcopy -n -i " + quoted(image.string()) + " " + quoted("::" + name) + " " +
                          target.string() + " 2>/dev/null"))
            return false;
        data = readBytes(target);
        return true;
    }
    // Every file and directory mtools finds, "SUB/" for a directory.
    std::vector<std::string> mdir(const fs::path& image) {
        std::string out;
        support::run("mdir -/ -b -i " + quoted(image.string()) + " ::", &out);
        std::vector<std::string> names;
        for (std::size_t at = 0; (at = out.find("::/", at)) != std::string::npos;) {
            std::size_t end = out.find('\n', at);
            names.push_back(out.substr(at + 3, end - at - 3));
            at = end;
        }
        return names;
    }
    ::testing::AssertionResult fsckClean(const fs::path& image) {
        std::string out;
        if (support::run("fsck.fat -n " + quoted(image.string()), &out)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << out;
    }
    // A zip in the library folder holding the given entries.
    fs::path makeZip(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& entries) {
        fs::path folder = base / "zipping";
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::string list;
        for (const auto& [entry, data] : entries) {
            writeBytes(folder / entry, data);
            list += ' ';
            list += quoted(entry);
        }
        fs::path zip = c / name;
        EXPECT_TRUE(support::run("cd " + quoted(folder.string()) + " && zip -q -X " + quoted(zip.string()) + list));
        return zip;
    }

    // The archivers as the program runs them: children that get the drives,
    // with the destination drive current for pkunzip.
    int pkunzip(char drive, const std::string& archive, const std::string& name) {
        const int remembered = dos::currentDrive();
        dos::selectDrive(drive - 'A');
        const char* args[] = {archive.c_str(), "-e", name.c_str(), nullptr};
        const int status = dos::runProgram("PKUNZIP.EXE", args);
        dos::selectDrive(remembered);
        return status;
    }
    int pkzipAdd(const std::string& archive, const std::string& file) {
        const char* args[] = {archive.c_str(), "-a", file.c_str(), nullptr};
        return dos::runProgram("PKZIP.EXE", args);
    }
    Bytes unzipped(const fs::path& zip, const std::string& name) {
        fs::path out = base / "unzipped";
        fs::remove_all(out);
        fs::create_directories(out);
        EXPECT_TRUE(support::run("unzip -qq -o " + quoted(zip.string()) + " " + quoted(name) + " -d " +
                                 quoted(out.string())));
        return readBytes(out / name);
    }
    std::vector<std::string> search(const char* pattern, uint8_t attributes) {
        std::vector<std::string> names;
        dos::FindData found;
        for (bool more = dos::findFirst(pattern, attributes, found); more; more = dos::findNext(found))
            names.push_back(found.name);
        return names;
    }
    // Files left beside the images: none, after anything that finished.
    std::vector<std::string> strays() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(stick))
            if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename());
        return names;
    }

    fs::path base, stick, c;
};

// The kinds of image a drive takes: each is read, its free space is exact,
// the archivers read a file from it and write one to it, and what was not
// changed stays as it was.
TEST_F(DosImage, ImagesOfEachKindAreDrives) {
    const Bytes old = randomBytes(5000, 1), fresh = randomBytes(70000, 2);
    fs::path zip = makeZip("NEW.ZIP", {{"FRESH.W01", fresh}});
    struct Case {
        const char* what;
        int kilobytes;
        const char* options;
        bool msxBootSector;  // no parameter block, no 0x55AA: the stock system's disks
        uint64_t clusterBytes;
    } cases[] = {
        {"mkfs 720K", 720, "-n SAMPLES", false, 1024},
        {"mkfs 1.44M", 1440, "", false, 512},
        {"720K, MSX boot sector", 720, "", true, 1024},
        {"720K, MSX boot sector, one FAT", 720, "-f 1", true, 1024},
        {"1.44M, MSX boot sector", 1440, "", true, 512},
        {"1.44M, 1024-byte sectors", 1440, "-S 1024", false, 1024},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path image = stick / "DISK.IMG", check = base / "check.img";
        fs::remove(image);
        ASSERT_TRUE(support::run(std::string("mkfs.fat -C ") + k.options + " " + image.string() + " " +
                                 std::to_string(k.kilobytes) + " >/dev/null"));
        mcopyIn(image, "OLD.W01", old);
        // mtools' own count of free bytes.
        std::string out;
        support::run("mdir -i " + quoted(image.string()) + " ::", &out);
        const std::size_t end = out.find(" bytes free");
        ASSERT_NE(end, std::string::npos) << out;
        std::string digits;
        for (char ch : out.substr(out.rfind('\n', end) + 1, end)) if (ch >= '0' && ch <= '9') digits += ch;
        const uint64_t mtoolsFree = std::stoull(digits);
        // The tools read an MSX disk only with its parameter block put back.
        const Bytes made = readBytes(image), dosBoot(made.begin(), made.begin() + 512);
        if (k.msxBootSector) {
            Bytes b = readBytes(image);
            std::fill(b.begin() + 3, b.begin() + 512, 0);
            writeBytes(image, b);
        }
        const Bytes before = readBytes(image);
        map("A=" + image.string());
        ASSERT_TRUE(dos::driveExists(0));
        EXPECT_EQ(dos::clusterSize(0), k.clusterBytes);
        EXPECT_EQ(dos::freeBytes(0), mtoolsFree);

        EXPECT_EQ(search("A:\\*.*", 0), (std::vector<std::string>{"OLD.W01"}));
        fs::remove(c / "OUT.ZIP");
        ASSERT_EQ(pkzipAdd("C:\\OUT.ZIP", "A:\\OLD.W01"), 0);
        EXPECT_EQ(unzipped(c / "OUT.ZIP", "OLD.W01"), old);

        ASSERT_EQ(pkunzip('A', "C:\\NEW.ZIP", "FRESH.W01"), 0);
        EXPECT_EQ(dos::freeBytes(0), mtoolsFree - (fresh.size() + k.clusterBytes - 1) / k.clusterBytes * k.clusterBytes);
        Bytes after = readBytes(image);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512, after.begin())) << "boot sector changed";
        std::copy(dosBoot.begin(), dosBoot.end(), after.begin());
        writeBytes(check, after);
        Bytes back;
        ASSERT_TRUE(mcopyOut(check, "FRESH.W01", back));
        EXPECT_EQ(back, fresh);
        ASSERT_TRUE(mcopyOut(check, "OLD.W01", back));
        EXPECT_EQ(back, old);
        EXPECT_TRUE(fsckClean(check));
        EXPECT_TRUE(strays().empty());
    }
}

// A file read or written whole is one version of it on either kind of drive:
// a writer's file takes the name only when finished (until then, or when
// given up, the old one is there), a file that cannot fit or has a
// directory in its way is refused, and a reader keeps reading what it
// opened whatever replaces it.
TEST_F(DosImage, WholeFilesAreOneVersionOnEitherKindOfDrive) {
    const fs::path image = mkfs("DSKA0000.IMG", 720);
    const fs::path folder = base / "floppy";
    fs::create_directories(folder);
    map("A=" + image.string() + ";B=" + folder.string() + ":720K");
    const Bytes old = randomBytes(3000, 5), fresh = randomBytes(200, 6);
    for (const char* drive : {"A:", "B:"}) {
        SCOPED_TRACE(drive);
        const std::string kick = std::string(drive) + "\\KICK.W01", sub = std::string(drive) + "\\SUB";
        ASSERT_EQ(dos::writeWholeFile(kick.c_str(), old.data(), old.size(), 1000000000), 0);
        Bytes read;
        dos::FileFacts facts;
        ASSERT_EQ(dos::readWholeFile(kick.c_str(), read, &facts), 0);
        EXPECT_EQ(read, old);
        EXPECT_EQ(facts.name, "KICK.W01");
        EXPECT_EQ(facts.size, old.size());
        EXPECT_EQ(facts.modified, 1000000000);  // an even second: the image's time keeps it

        dos::WholeFileReader reader;
        ASSERT_EQ(reader.open(kick.c_str()), 0);
        {
            dos::WholeFileWriter writer;
            ASSERT_TRUE(writer.prepare(kick.c_str(), fresh.size()));
            ASSERT_TRUE(writer.start());
            ASSERT_TRUE(writer.write(fresh.data(), fresh.size()));
            ASSERT_EQ(dos::readWholeFile(kick.c_str(), read), 0);
            EXPECT_EQ(read, old);
            EXPECT_EQ(search((std::string(drive) + "*.*").c_str(), dos::ATTR_HIDDEN), std::vector<std::string>{"KICK.W01"});
        }  // given up
        ASSERT_EQ(dos::readWholeFile(kick.c_str(), read), 0);
        EXPECT_EQ(read, old);
        ASSERT_EQ(dos::writeWholeFile(kick.c_str(), fresh.data(), fresh.size()), 0);
        ASSERT_EQ(dos::readWholeFile(kick.c_str(), read), 0);
        EXPECT_EQ(read, fresh);
        Bytes first(old.size() + 1);
        EXPECT_EQ(reader.read(first.data(), first.size()), int64_t(old.size()));
        first.resize(old.size());
        EXPECT_EQ(first, old);

        dos::WholeFileWriter tooLarge;
        EXPECT_FALSE(tooLarge.prepare((std::string(drive) + "BIG.W01").c_str(), 800 * 1024));
        EXPECT_EQ(tooLarge.error(), ENOSPC);
        EXPECT_STREQ(dos::lastError(), "disk full");
        ASSERT_TRUE(dos::makeDirectory(sub.c_str()));
        EXPECT_EQ(dos::writeWholeFile(sub.c_str(), fresh.data(), fresh.size()), EISDIR);
        EXPECT_EQ(dos::readWholeFile((std::string(drive) + "NONE.W01").c_str(), read), ENOENT);
        EXPECT_EQ(search((std::string(drive) + "*.*").c_str(), dos::ATTR_HIDDEN | dos::ATTR_DIRECTORY),
                  (std::vector<std::string>{"KICK.W01", "SUB"}));
    }
    EXPECT_TRUE(fsckClean(image));
}

// Directory order, wildcards and attributes; names with blanks as they are;
// long names passed over for their 8.3 names; nothing merged.
TEST_F(DosImage, SearchAndNamesAreTheDisks) {
    fs::path image = mkfs("DSKA0000.IMG", 720, "TX16W");
    const Bytes blank = randomBytes(1500, 3), plain = randomBytes(600, 4);
    mcopyIn(image, "ZETA.W01", randomBytes(100, 5));
    mcopyIn(image, "DRUMXX.W02", blank);
    mcopyIn(image, "DRUM1.W02", plain);
    mcopyIn(image, "long sample name.w05", randomBytes(100, 6));
    support::run("mmd -i " + quoted(image.string()) + " ::SUB");
    mcopyIn(image, "SUB/INNER.W01", randomBytes(10, 7));
    mcopyIn(image, "ALPHA.TXT", randomBytes(10, 8));
    Bytes b = readBytes(image);
    // Root: label, ZETA, DRUMXX -> "DRUM 1  W02", DRUM1, two long-name pieces
    // and LONGSA~1, SUB, ALPHA made hidden.
    ASSERT_EQ(std::string(reinterpret_cast<char*>(b.data()) + ROOT_720K + 64, 11), "DRUMXX  W02");
    std::memcpy(b.data() + ROOT_720K + 64, "DRUM 1  W02", 11);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(b.data()) + ROOT_720K + 8 * 32, 11), "ALPHA   TXT");
    b[ROOT_720K + 8 * 32 + 11] |= fat12::ATTR_HIDDEN;
    writeBytes(image, b);
    map("A=" + image.string());

    EXPECT_EQ(search("A:\\*.*", 0), (std::vector<std::string>{"ZETA.W01", "DRUM 1.W02", "DRUM1.W02", "LONGSA~1.W05"}));
    EXPECT_EQ(search("A:\\*.*", dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN),
              (std::vector<std::string>{"ZETA.W01", "DRUM 1.W02", "DRUM1.W02", "LONGSA~1.W05", "SUB", "ALPHA.TXT"}));
    EXPECT_EQ(search("A:\\*.*", dos::ATTR_VOLUME), (std::vector<std::string>{"TX16W"}));
    EXPECT_EQ(search("A:DRUM?.W*", 0), (std::vector<std::string>{"DRUM1.W02"}));
    EXPECT_EQ(search("A:\\SUB\\*.*", dos::ATTR_DIRECTORY), (std::vector<std::string>{".", "..", "INNER.W01"}));
    EXPECT_EQ(search("a:\\sub\\inner.w01", 0), (std::vector<std::string>{"INNER.W01"}));
    EXPECT_TRUE(search("A:\\*.W09", 0).empty());

    // Read and written back under the name with the blank, beside the one
    // without it.
    ASSERT_EQ(pkzipAdd("C:\\OUT.ZIP", "A:\\DRUM 1.W02"), 0);
    ASSERT_EQ(pkzipAdd("C:\\OUT.ZIP", "A:\\DRUM1.W02"), 0);
    EXPECT_EQ(unzipped(c / "OUT.ZIP", "DRUM 1.W02"), blank);
    EXPECT_EQ(unzipped(c / "OUT.ZIP", "DRUM1.W02"), plain);
    fs::path other = mkfs("DSKA0001.IMG", 720);
    map("A=" + image.string() + ";B=" + other.string());
    for (const char* name : {"DRUM 1.W02", "DRUM1.W02"}) ASSERT_EQ(pkunzip('B', "C:\\OUT.ZIP", name), 0) << name;
    Bytes written = readBytes(other);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(written.data()) + ROOT_720K, 22), "DRUM 1  W02\x20" +
                                                                                      std::string(10, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(written.data()) + ROOT_720K + 32, 11), "DRUM1   W02");
    EXPECT_EQ(written[ROOT_720K + 64], 0) << "a third entry was written";
    EXPECT_EQ(search("B:*.*", 0), (std::vector<std::string>{"DRUM 1.W02", "DRUM1.W02"}));
    Bytes back;
    ASSERT_TRUE(mcopyOut(other, "DRUM1.W02", back));
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(fsckClean(other));
}

// The other services: directories made, entered and removed, files written
// and read as streams, renamed and deleted.
TEST_F(DosImage, FilesAndDirectories) {
    fs::path image = mkfs("DISK.IMG", 720);
    map("A=" + image.string());
    ASSERT_TRUE(dos::makeDirectory("A:\\SAMPLES"));
    EXPECT_FALSE(dos::makeDirectory("A:\\SAMPLES"));
    ASSERT_TRUE(dos::changeDirectory("A:\\SAMPLES"));
    char here[dos::PATH_SIZE];
    ASSERT_TRUE(dos::currentDirectory(0, here, sizeof here));
    EXPECT_STREQ(here, "A:\\SAMPLES");

    const Bytes data = randomBytes(3000, 9);
    std::FILE* out = dos::openFile("A:KICK.W01", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), out), data.size());
    ASSERT_EQ(std::fclose(out), 0);
    Bytes back;
    ASSERT_TRUE(mcopyOut(image, "SAMPLES/KICK.W01", back));
    EXPECT_EQ(back, data);

    std::FILE* in = dos::openFile("A:\\SAMPLES\\KICK.W01", "rb");
    ASSERT_NE(in, nullptr);
    Bytes read(data.size() + 10);
    EXPECT_EQ(std::fread(read.data(), 1, read.size(), in), data.size());
    std::fclose(in);
    read.resize(data.size());
    EXPECT_EQ(read, data);

    // The archiver, run with the drive current, writes where the drive is.
    fs::path zip = makeZip("W.ZIP", {{"HAT.W03", randomBytes(500, 22)}});
    ASSERT_EQ(pkunzip('A', "C:\\W.ZIP", "HAT.W03"), 0);
    ASSERT_TRUE(mcopyOut(image, "SAMPLES/HAT.W03", back));
    EXPECT_TRUE(dos::deleteFile("A:HAT.W03"));

    EXPECT_TRUE(dos::renameFile("A:KICK.W01", "A:SNARE 2.W02"));
    EXPECT_EQ(search("A:*.*", 0), (std::vector<std::string>{"SNARE 2.W02"}));
    std::string listing;
    support::run("mdir -i " + quoted(image.string()) + " ::SAMPLES", &listing);
    EXPECT_NE(listing.find("SNARE 2  W02      3000"), std::string::npos) << listing;
    EXPECT_FALSE(dos::removeDirectory("A:\\SAMPLES"));  // current, and not empty
    EXPECT_TRUE(dos::deleteFile("A:\\SAMPLES\\SNARE 2.W02"));
    EXPECT_FALSE(dos::deleteFile("A:\\SAMPLES\\SNARE 2.W02"));
    ASSERT_TRUE(dos::changeDirectory("A:\\"));
    EXPECT_TRUE(dos::removeDirectory("A:\\SAMPLES"));
    EXPECT_TRUE(mdir(image).empty());
    EXPECT_EQ(dos::freeBytes(0), 713u * 1024);
    EXPECT_TRUE(fsckClean(image));
    EXPECT_TRUE(strays().empty());
}

// A disk runs full on clusters or on root entries: pkunzip says disk full
// (50) and the image is byte for byte what it was.
TEST_F(DosImage, FullDiskIsFullAndUnchanged) {
    const Bytes big = randomBytes(300000, 10);
    fs::path zip = makeZip("BIG.ZIP", {{"BIG.W01", big}, {"TINY.W01", randomBytes(10, 11)}, {"TINY2.W01", randomBytes(10, 11)}});
    fs::path clusters = mkfs("CLUSTERS.IMG", 720);
    mcopyIn(clusters, "ONE.W01", randomBytes(300000, 12));
    mcopyIn(clusters, "TWO.W01", randomBytes(200000, 13));
    // 110 files and the label: one root entry is left.
    fs::path entries = mkfs("ENTRIES.IMG", 720, "FULL");
    {
        fat12::Image disk;
        ASSERT_EQ(disk.load(readBytes(entries)), fat12::Problem::None);
        for (int i = 0; i < 110; ++i) {
            const std::string name = std::string("F") + std::to_string(i) + ".TXT";
            ASSERT_EQ(disk.writeFile(0, name.c_str(), nullptr, 0, 0, 0x21), fat12::Result::Ok);
        }
        writeBytes(entries, disk.bytes());
    }
    map("A=" + clusters.string() + ";B=" + entries.string());
    ASSERT_EQ(pkunzip('B', "C:\\BIG.ZIP", "TINY.W01"), 0);  // the last entry
    struct Case {
        char drive;
        fs::path image;
        const char* name;
    } cases[] = {{'A', clusters, "BIG.W01"}, {'B', entries, "BIG.W01"}, {'B', entries, "TINY2.W01"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.image.filename().string() + " " + k.name);
        const Bytes before = readBytes(k.image);
        EXPECT_EQ(pkunzip(k.drive, "C:\\BIG.ZIP", k.name), 50);
        EXPECT_EQ(readBytes(k.image), before);
        EXPECT_TRUE(fsckClean(k.image));
        EXPECT_TRUE(strays().empty());
    }
}

// An entry that cannot be read gives the status it gives onto a folder
// drive, and the image stays as it was.
TEST_F(DosImage, AnEncryptedEntryIsRefusedAsOnAFolderDrive) {
    fs::path folder = base / "secret";
    fs::create_directories(folder);
    writeBytes(folder / "LOCKED.W01", randomBytes(2000, 14));
    ASSERT_TRUE(support::run("cd " + quoted(folder.string()) + " && zip -q -X -P word " +
                             quoted((c / "LOCKED.ZIP").string()) + " LOCKED.W01"));
    fs::path image = mkfs("LOCKED.IMG", 720);
    map("A=" + image.string());
    const Bytes before = readBytes(image);
    EXPECT_EQ(pkunzip('A', "C:\\LOCKED.ZIP", "LOCKED.W01"), 82);
    EXPECT_EQ(readBytes(image), before);
    EXPECT_TRUE(strays().empty());
}

// Someone else changed the image (mtools here, a stick pulled and put back):
// it is read afresh, and a change of ours keeps theirs.
TEST_F(DosImage, ChangesMadeElsewhereAreReadAfresh) {
    fs::path image = mkfs("DISK.IMG", 720);
    fs::path zip = makeZip("W.ZIP", {{"OURS.W01", randomBytes(2000, 14)}});
    map("A=" + image.string());
    EXPECT_TRUE(search("A:\\*.*", 0).empty());
    const uint64_t free = dos::freeBytes(0);
    mcopyIn(image, "THEIRS.W01", randomBytes(4000, 15));  // in place: same file, same size
    EXPECT_EQ(search("A:\\*.*", 0), (std::vector<std::string>{"THEIRS.W01"}));
    EXPECT_EQ(dos::freeBytes(0), free - 4096);
    ASSERT_EQ(pkunzip('A', "C:\\W.ZIP", "OURS.W01"), 0);
    // A copy put in its place while we hold the drive.
    fs::path copy = base / "copy.img";
    fs::copy_file(image, copy);
    mcopyIn(copy, "LATER.W01", randomBytes(10, 16));
    fs::rename(copy, image);
    EXPECT_TRUE(dos::deleteFile("A:\\OURS.W01"));
    EXPECT_EQ(mdir(image), (std::vector<std::string>{"THEIRS.W01", "LATER.W01"}));
    EXPECT_TRUE(fsckClean(image));
}

// Damaged images and write-protected ones: a clear reason, nothing written,
// and the other drives go on.
TEST_F(DosImage, BadImagesSayWhyAndStayAsTheyAre) {
    fs::path zip = makeZip("W.ZIP", {{"NEW.W01", randomBytes(100, 17)}});
    auto damaged = [&](const std::string& name, auto change) {
        fs::path image = mkfs(name, 720);
        mcopyIn(image, "LONG.BIN", randomBytes(3000, 18));  // clusters 2-4
        Bytes b = readBytes(image);
        change(b);
        writeBytes(image, b);
        return image;
    };
    fs::path readOnly = mkfs("LOCKED.IMG", 720);
    mcopyIn(readOnly, "LONG.BIN", randomBytes(3000, 18));
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        fs::path image;
        const char* reason;  // "" for an image that reads but is not written
        bool cutInTheDrive = false;
    } cases[] = {
        {damaged("LOOP.IMG", [&](Bytes& b) { setFat720K(b, 4, 2); }), "FAT chain loops"},
        {damaged("OUTSIDE.IMG", [&](Bytes& b) { setFat720K(b, 3, 800); }), "FAT points outside the disk"},
        {damaged("BEYOND.IMG", [](Bytes& b) { b[ROOT_720K + 26] = 0xCB, b[ROOT_720K + 27] = 0x02; }),
         "directory entry points beyond the disk"},
        // Cut short once in the drive, as a copy to the stick that is not done.
        {mkfs("CUT.IMG", 720), "disk image cut short", true},
        {readOnly, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.image.filename().string());
        map("A=" + k.image.string());
        if (k.cutInTheDrive) {
            mcopyIn(k.image, "LONG.BIN", randomBytes(3000, 18));
            fs::resize_file(k.image, 400000);
        }
        const Bytes before = readBytes(k.image);
        dos::FindData found;
        if (*k.reason) {
            EXPECT_FALSE(dos::findFirst("A:\\*.*", 0, found));
            EXPECT_NE(std::string(dos::lastError()).find(k.reason), std::string::npos) << dos::lastError();
            EXPECT_NE(dos::driveProblem(0).find(k.reason), std::string::npos) << dos::driveProblem(0);
            EXPECT_NE(pkzipAdd("C:\\OUT.ZIP", "A:\\LONG.BIN"), 0);
            EXPECT_FALSE(fs::exists(c / "OUT.ZIP"));
        } else {
            EXPECT_EQ(search("A:\\*.*", 0), (std::vector<std::string>{"LONG.BIN"}));
        }
        EXPECT_EQ(pkunzip('A', "C:\\W.ZIP", "NEW.W01"), 1);
        EXPECT_FALSE(dos::deleteFile("A:\\LONG.BIN"));
        if (!*k.reason) {
            EXPECT_STREQ(dos::lastError(), "read-only");
        }
        EXPECT_FALSE(dos::makeDirectory("A:\\SUB"));
        EXPECT_EQ(readBytes(k.image), before);
        EXPECT_TRUE(strays().empty());
        // The library drive is not held up.
        EXPECT_TRUE(dos::findFirst("C:\\*.ZIP", 0, found));
        dos::findClose(found);
    }
    // The image gone from the drive (the stick pulled): the archivers say so
    // and write nowhere else, not even to the folder they start in.
    fs::path gone = mkfs("GONE.IMG", 720);
    map("A=" + gone.string());
    fs::remove(gone);
    EXPECT_EQ(pkunzip('A', "C:\\W.ZIP", "NEW.W01"), 1);
    EXPECT_EQ(pkzipAdd("C:\\OUT.ZIP", "A:\\LONG.BIN"), 18);
    for (const fs::path& folder : {base, c, stick}) EXPECT_FALSE(fs::exists(folder / "NEW.W01")) << folder;
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_NE(dos::driveProblem(0).find("GONE.IMG"), std::string::npos) << dos::driveProblem(0);

    // A file of no floppy's size is no image drive at all.
    writeBytes(stick / "ODD.IMG", Bytes(700000, 0));
    map("A=" + (stick / "ODD.IMG").string());
    EXPECT_FALSE(dos::driveExists(0));
    ASSERT_EQ(dos::driveTableErrors().size(), 1u);
    EXPECT_EQ(dos::driveTableErrors()[0].reason, std::string("not a 720K or 1.44M disk image"));
}

// Two writers change one image at the same moment (two archivers, two
// programs): each change is kept, or the one that could not wait says the
// image is in use; never is one written over by the other.
TEST_F(DosImage, TwoWritersOfOneImageKeepBothChanges) {
    fs::path image = mkfs("DISK.IMG", 720);
    const Bytes blank = readBytes(image), one = randomBytes(30000, 50), two = randomBytes(20000, 51);
    map("A=" + image.string());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        writeBytes(image, blank);
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        pid_t writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i] = ::fork();
            if (writers[i] == 0) {
                ::close(start[1]);
                char go;
                (void)!::read(start[0], &go, 1);  // both start when the pipe closes
                const Bytes& data = i == 0 ? one : two;
                _exit(dos::writeWholeFile(i == 0 ? "A:\\ONE.W01" : "A:\\TWO.W01", data.data(), data.size(), 0));
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        int results[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ASSERT_EQ(::waitpid(writers[i], &status, 0), writers[i]);
            ASSERT_TRUE(WIFEXITED(status));
            results[i] = WEXITSTATUS(status);
            EXPECT_TRUE(results[i] == 0 || results[i] == EBUSY) << results[i];
        }
        std::vector<std::string> expected;
        if (results[0] == 0) expected.push_back("ONE.W01");
        if (results[1] == 0) expected.push_back("TWO.W01");
        std::vector<std::string> names = mdir(image);
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names, expected);
        Bytes back;
        ASSERT_TRUE(mcopyOut(image, "ONE.W01", back));
        EXPECT_EQ(back, one);
        EXPECT_TRUE(fsckClean(image));
    }
    EXPECT_TRUE(strays().empty());
}

// A writer that holds the image longer than a change may wait: the change
// says the image is in use and leaves it as it was.
TEST_F(DosImage, AnImageHeldTooLongIsInUse) {
    fs::path image = mkfs("DISK.IMG", 720);
    map("A=" + image.string());
    const Bytes before = readBytes(image), data = randomBytes(100, 52);
    platform::FileLock other;
    ASSERT_EQ(other.take(image.string(), 0), platform::FileLock::Taken);
    dos::detail::setImageLockWait(50);
    EXPECT_EQ(dos::writeWholeFile("A:\\NEW.W01", data.data(), data.size(), 0), EBUSY);
    EXPECT_STREQ(dos::lastError(), "disk image in use");
    EXPECT_FALSE(dos::makeDirectory("A:\\SUB"));
    EXPECT_STREQ(dos::lastError(), "disk image in use");
    EXPECT_EQ(readBytes(image), before);
    other.release();
    EXPECT_EQ(dos::writeWholeFile("A:\\NEW.W01", data.data(), data.size(), 0), 0);
    dos::detail::setImageLockWait(10000);
    EXPECT_EQ(mdir(image), std::vector<std::string>{"NEW.W01"});
}

// What writers killed on the way left beside the images goes when the drive
// is mapped (at the next start), however new; what a writer still writes
// stays.
TEST_F(DosImage, WhatKilledWritersLeftGoesAtTheNextStart) {
    fs::path image = mkfs("DSKA0000.IMG", 720);
    const fs::path dead = stick / ".DSKA0000.IMG.tovanel-a1B2c3", live = stick / ".DSKA0000.IMG.tovanel-x9Y8z7",
                   other = stick / ".DSKA0000.IMG.tovanel-mine";
    for (const fs::path& p : {dead, live, other}) writeBytes(p, Bytes(1000, 7));
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a writer holds its file
    for (const std::string& drive : {"A=" + image.string(), "A=" + (stick / "DSKA*.IMG").string()}) {
        SCOPED_TRACE(drive);
        writeBytes(dead, Bytes(1000, 7));
        map(drive);
        EXPECT_FALSE(fs::exists(dead));
        EXPECT_TRUE(fs::exists(live));
        EXPECT_TRUE(fs::exists(other));  // no name of ours
    }
    ::close(held);
}

// An image file the drive cannot use: pkzip, run by hand with the drive in
// TOVANEL_DRIVES or by the program, says why the drive cannot be read, not
// that the file is missing.
TEST_F(DosImage, AnImageThatCannotBeUsedIsSaidByPkzip) {
    fs::path fat16 = stick / "FAT16.IMG", odd = stick / "ODD.IMG", cut = mkfs("CUT.IMG", 720);
    ASSERT_TRUE(support::run("mkfs.fat -C -F 16 " + quoted(fat16.string()) + " 16384 >/dev/null"));
    writeBytes(odd, Bytes(700000, 0));
    fs::resize_file(cut, 400000);
    fs::path uneven = stick / "UNEVEN.IMG";
    ASSERT_TRUE(support::run("mkfs.fat -C -S 2048 " + quoted(uneven.string()) + " 1440 >/dev/null"));
    const std::string pkzip = dos::findProgram("PKZIP.EXE");
    ASSERT_FALSE(pkzip.empty());
    struct Case {
        fs::path image;
        const char* reason;
    } cases[] = {
        {fat16, "drive A: FAT16.IMG: not a 720K or 1.44M disk image"},
        {odd, "drive A: ODD.IMG: not a 720K or 1.44M disk image"},
        {cut, "drive A: CUT.IMG: disk image cut short"},
        {uneven, "UNEVEN.IMG: root directory does not fill its sectors"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.image.filename().string());
        std::string out;
        const std::string command = "cd " + quoted(c.string()) + " && env -u TOVANEL_DOS_STATE TOVANEL_DRIVES=" +
                                    quoted("C=" + c.string() + ";A=" + k.image.string()) + " " + pkzip +
                                    " 'C:\\OUT.ZIP' -a 'A:\\KICK.W01' 2>&1; echo \"status $?\"";
        ASSERT_TRUE(support::run(command, &out));
        EXPECT_NE(out.find(std::string("pkzip: A:\\KICK.W01: cannot open (") + k.reason + ")\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("status 18"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(c / "OUT.ZIP"));
    }
    // The disk in a set drive, for pkzip run by the program.
    fs::path set = base / "set";
    fs::create_directories(set);
    fs::copy_file(fat16, set / "DSKA0000.IMG");
    map("A=" + (set / "DSKA*.IMG").string());
    EXPECT_EQ(pkzipAdd("C:\\OUT.ZIP", "A:\\KICK.W01"), 18);
    EXPECT_EQ(dos::driveProblem(0), "DSKA0000.IMG: not a 720K or 1.44M disk image");
}

// pkunzip killed at any moment of writing leaves the old image or the new
// one, each whole and clean.
TEST_F(DosImage, AKilledWriteLeavesTheOldImageOrTheNew) {
    fs::path image = mkfs("DISK.IMG", 720);
    mcopyIn(image, "OLD.W01", randomBytes(50000, 19));
    const Bytes old = readBytes(image), fresh = randomBytes(400000, 20);
    fs::path zip = makeZip("W.ZIP", {{"NEW.W01", fresh}});
    map("A=" + image.string());
    std::mt19937 generator(21);
    for (int round = 0; round < 16; ++round) {
        writeBytes(image, old);
        pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            dos::selectDrive(0);
            const char* args[] = {"C:\\W.ZIP", "-e", "NEW.W01", nullptr};
            _exit(dos::runProgram("PKUNZIP.EXE", args));
        }
        ::setpgid(child, child);
        std::this_thread::sleep_for(std::chrono::microseconds(generator() % 40000));
        ::kill(-child, SIGKILL);
        int status;
        ::waitpid(child, &status, 0);
        // What the grandchild left once it is gone too.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Bytes now = readBytes(image);
        ASSERT_EQ(now.size(), old.size());
        EXPECT_TRUE(fsckClean(image)) << "round " << round;
        Bytes back;
        if (now != old) {
            ASSERT_TRUE(mcopyOut(image, "NEW.W01", back)) << "round " << round;
            EXPECT_EQ(back, fresh);
        }
    }
    // A new mapping clears what the killed ones left once it is old.
    for (const auto& e : fs::directory_iterator(stick))
        if (e.path().filename().string()[0] == '.')
            fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::minutes(5));
    map("A=" + image.string());
    EXPECT_TRUE(strays().empty());
}

}  // namespace

namespace {

// A folder of images as one drive: the floppy emulators' index order, the
// next disk, a blank one made when none is left, and an empty set.
TEST_F(DosImage, DiskSetsGoInIndexOrder) {
    mkfs("DSKA0010.IMG", 720, "TEN");
    mkfs("DSKA0002.IMG", 720, "TWO");
    fs::path first = mkfs("DSKA0000.IMG", 1440, "FIRST");
    mkfs("DSKA0001.IMG", 720, "ONE");
    mkfs("OTHER.IMG", 720);
    mcopyIn(first, "KICK.W01", randomBytes(10000, 30));
    fs::path folder = base / "notes";
    fs::create_directories(folder);
    map("A=" + (stick / "DSKA*.IMG").string() + ";B=" + c.string());
    ASSERT_TRUE(dos::isDiskSet(0));
    EXPECT_FALSE(dos::isDiskSet(1));
    EXPECT_EQ(dos::driveRoot(0), (stick / "DSKA0000.IMG").string());
    EXPECT_EQ(search("A:*.*", 0), (std::vector<std::string>{"KICK.W01"}));

    std::vector<dos::Disk> disks;
    int current = -1;
    ASSERT_TRUE(dos::diskSet(0, disks, current));
    EXPECT_EQ(current, 0);
    std::vector<std::string> shown;
    for (const dos::Disk& d : disks) shown.push_back(d.name + " " + d.label + " " + std::to_string(d.freeBytes));
    EXPECT_EQ(shown, (std::vector<std::string>{"DSKA0000.IMG FIRST " + std::to_string((2847 - 20) * 512),
                                               "DSKA0001.IMG ONE 730112", "DSKA0002.IMG TWO 730112",
                                               "DSKA0010.IMG TEN 730112"}));

    // The archivers see the disk in the drive.
    fs::path zip = makeZip("W.ZIP", {{"SNARE.W01", randomBytes(3000, 31)}});
    bool blankNext = true;
    EXPECT_EQ(dos::nextDiskName(0, blankNext), "DSKA0001.IMG");
    EXPECT_FALSE(blankNext);
    ASSERT_TRUE(dos::nextDisk(0));
    EXPECT_EQ(dos::driveRoot(0), (stick / "DSKA0001.IMG").string());
    ASSERT_EQ(pkunzip('A', "C:\\W.ZIP", "SNARE.W01"), 0);
    EXPECT_EQ(mdir(stick / "DSKA0001.IMG"), (std::vector<std::string>{"SNARE.W01"}));
    EXPECT_EQ(dos::freeBytes(0), 730112u - 3072);

    ASSERT_TRUE(dos::insertDisk(0, 3));
    EXPECT_EQ(dos::driveRoot(0), (stick / "DSKA0010.IMG").string());
    // None left: a blank one with the next number, the first disk's layout,
    // a serial number of its own and the first disk's label with its index,
    // nothing on it.
    EXPECT_EQ(dos::nextDiskName(0, blankNext), "DSKA0011.IMG");
    EXPECT_TRUE(blankNext);
    ASSERT_TRUE(dos::nextDisk(0));
    const fs::path made = stick / "DSKA0011.IMG";
    EXPECT_EQ(dos::driveRoot(0), made.string());
    const Bytes model = readBytes(first), blank = readBytes(made);
    ASSERT_EQ(blank.size(), model.size());
    EXPECT_TRUE(std::equal(model.begin(), model.begin() + 39, blank.begin()));  // up to the serial number
    EXPECT_FALSE(std::equal(model.begin() + 39, model.begin() + 43, blank.begin() + 39)) << "the first disk's serial";
    EXPECT_TRUE(search("A:*.*", 0).empty());
    EXPECT_EQ(search("A:*.*", dos::ATTR_VOLUME), (std::vector<std::string>{"FIRST 11"}));
    std::string label;
    support::run("mlabel -s -i " + quoted(made.string()) + " ::", &label);
    EXPECT_NE(label.find("Volume label is FIRST 11"), std::string::npos) << label;
    EXPECT_EQ(dos::freeBytes(0), 2847u * 512);
    EXPECT_TRUE(fsckClean(made));
    ASSERT_TRUE(dos::diskSet(0, disks, current));
    EXPECT_EQ(disks.size(), 5u);
    EXPECT_EQ(current, 4);
    EXPECT_TRUE(strays().empty());
    EXPECT_FALSE(dos::insertDisk(0, 5));
    EXPECT_FALSE(dos::nextDisk(1));

    // An empty set starts with a standard 720K disk as mkfs.fat makes it.
    fs::path empty = base / "empty";
    fs::create_directories(empty);
    map("A=" + (empty / "DSKA*.IMG").string());
    const fs::path zero = empty / "DSKA0000.IMG";
    ASSERT_TRUE(fs::exists(zero));
    EXPECT_EQ(dos::driveRoot(0), zero.string());
    EXPECT_TRUE(fsckClean(zero));
    ASSERT_EQ(pkunzip('A', "C:\\W.ZIP", "SNARE.W01"), 0);
    EXPECT_EQ(mdir(zero), (std::vector<std::string>{"SNARE.W01"}));
    const Bytes standard = readBytes(mkfs("STANDARD.IMG", 720)), ours = readBytes(zero);
    for (std::size_t field : {11u, 13u, 14u, 16u, 17u, 19u, 21u, 22u, 24u, 26u})
        EXPECT_EQ(ours[field], standard[field]) << "boot sector byte " << field;
}

// The Typhoon's drives: marked by their drive line, or known by their
// disks (the system disk's boot sector, its waves or voices in the root).
// Its system disk is never written, not by the services nor by pkunzip;
// a set's new disk is not made from it, and is labelled in the Typhoon's
// way, as mtools and fsck.fat see it.
TEST_F(DosImage, TyphoonDrivesAreMarkedOrKnownByTheirDisks) {
    auto systemDisk = [&](const std::string& name, const std::string& label) {
        const fs::path image = mkfs(name, 720, label);
        Bytes bytes = readBytes(image);
        std::memcpy(bytes.data() + 3, fat12::TYPHOON_SYSTEM_MARK, 8);
        writeBytes(image, bytes);
        mcopyIn(image, "TYPHOON.SYS", randomBytes(20000, 40));
        return image;
    };
    const fs::path plain = mkfs("PLAIN.IMG", 720), voices = mkfs("VOICES.IMG", 720), system = systemDisk("SYS.IMG", "TYPHOON");
    mcopyIn(voices, "PAD_1.O01", randomBytes(300, 41));
    fs::path folder = base / "floppy";
    fs::create_directories(folder);
    struct Case {
        std::string line;
        bool typhoon;
    } cases[] = {
        {"A=" + plain.string(), false},
        {"A=" + plain.string() + ":typhoon", true},
        {"A=" + plain.string() + ":TYPHOON", true},
        {"A=" + folder.string() + ":720K:Typhoon", true},
        {"A=" + folder.string() + ":typhoon:720K", true},
        {"A=" + folder.string(), false},
        {"A=" + voices.string(), true},
        {"A=" + system.string(), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        map(k.line);
        ASSERT_TRUE(dos::driveExists(0)) << dos::driveProblem(0);
        EXPECT_EQ(dos::isTyphoonDrive(0), k.typhoon);
        EXPECT_TRUE(dos::driveTableErrors().empty());
    }
    map("A=" + folder.string() + ":720K:typhoon");
    EXPECT_EQ(dos::driveCapacity(0), 720u * 1024);

    // The system disk: nothing written, whoever writes.
    map("A=" + system.string());
    EXPECT_TRUE(dos::isTyphoonSystemDisk(0));
    const Bytes before = readBytes(system), data = randomBytes(100, 42);
    EXPECT_EQ(dos::writeWholeFile("A:\\NEW.C01", data.data(), data.size()), EROFS);
    EXPECT_STREQ(dos::lastError(), "Typhoon system disk, never written");
    EXPECT_FALSE(dos::deleteFile("A:\\TYPHOON.SYS"));
    EXPECT_FALSE(dos::setDiskLabel(0, 0, "OTHER"));
    EXPECT_STREQ(dos::lastError(), "Typhoon system disk, never written");
    makeZip("W.ZIP", {{"NEW.C01", data}});
    EXPECT_NE(pkunzip('A', "C:\\W.ZIP", "NEW.C01"), 0);
    EXPECT_EQ(readBytes(system), before);

    // A stick: the system disk first, a disk of waves in the drive after a
    // change; new disks are plain ones, labelled for the Typhoon.
    fs::remove_all(stick);
    fs::create_directories(stick);
    systemDisk("DSKA0000.IMG", "TYPHOON");
    const fs::path second = mkfs("DSKA0001.IMG", 720, "DRUMS");
    map("A=" + (stick / "DSKA*.IMG").string());
    EXPECT_TRUE(dos::isTyphoonDrive(0));
    ASSERT_TRUE(dos::nextDisk(0));
    EXPECT_FALSE(dos::isTyphoonSystemDisk(0));
    EXPECT_TRUE(dos::isTyphoonDrive(0)) << "by the set's first disk";
    ASSERT_TRUE(dos::nextDisk(0));
    ASSERT_TRUE(dos::nextDisk(0));
    for (const char* name : {"DSKA0002.IMG", "DSKA0003.IMG"}) {
        SCOPED_TRACE(name);
        const fs::path made = stick / name;
        const Bytes blank = readBytes(made), model = readBytes(second);
        EXPECT_FALSE(fat12::isTyphoonSystemDisk(blank.data(), blank.size()));
        EXPECT_TRUE(std::equal(model.begin(), model.begin() + 39, blank.begin())) << "the first data disk's boot sector";
        EXPECT_TRUE(fsckClean(made));
        std::string label;
        support::run("mlabel -s -i " + quoted(made.string()) + " ::", &label);
        EXPECT_NE(label.find(std::string("Volume label is DRUMS_") + name[7]), std::string::npos) << label;
    }
    std::vector<dos::Disk> disks;
    int current = -1;
    ASSERT_TRUE(dos::diskSet(0, disks, current));
    ASSERT_EQ(disks.size(), 4u);
    EXPECT_TRUE(disks[0].typhoonSystem);
    EXPECT_FALSE(disks[1].typhoonSystem);
    EXPECT_EQ(disks[3].label, "DRUMS_3");

    // A marked empty set: its first disk is labelled too, by its name.
    fs::path empty = base / "empty";
    fs::create_directories(empty);
    map("A=" + (empty / "DSKA*.IMG").string() + ":typhoon");
    ASSERT_TRUE(fs::exists(empty / "DSKA0000.IMG"));
    ASSERT_TRUE(dos::diskSet(0, disks, current));
    EXPECT_EQ(disks.at(0).label, "DSKA0000");
    EXPECT_TRUE(fsckClean(empty / "DSKA0000.IMG"));
}

// A label is given to any image of the drive, in its root directory and its
// boot sector alike (fsck.fat compares them); a Typhoon disk's has eight
// characters at most, "_" for blanks, and is its own in the set.
TEST_F(DosImage, LabelsAreGivenPerImage) {
    mkfs("DSKA0000.IMG", 720, "FIRST");
    mkfs("DSKA0001.IMG", 1440);
    map("A=" + (stick / "DSKA*.IMG").string());
    auto shown = [&](const char* name) {
        std::string out;
        support::run("mlabel -s -i " + quoted((stick / name).string()) + " ::", &out);
        return out;
    };
    struct Case {
        int position;
        std::string label;
        bool given;
        std::string mlabel;  // what mlabel -s says after it, or why it was refused
    } stock[] = {
        {1, "long label", true, "Volume label is LONG LABEL"},
        {0, "SAMPLES 1993", false, "label too long"},
        {0, "A.B", false, "not a label"},
        {0, " LEAD", false, "not a label"},
        {0, "", true, "has no label"},
        {0, "KIT 2", true, "Volume label is KIT 2"},
        {2, "NONE", false, "no such disk"},
    };
    auto give = [&](const std::vector<Case>& cases) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.label);
            EXPECT_EQ(dos::setDiskLabel(0, k.position, k.label), k.given);
            const std::string text = k.given ? shown(k.position ? "DSKA0001.IMG" : "DSKA0000.IMG") : dos::lastError();
            EXPECT_NE(text.find(k.mlabel), std::string::npos) << text;
        }
        EXPECT_TRUE(fsckClean(stick / "DSKA0000.IMG"));
        EXPECT_TRUE(fsckClean(stick / "DSKA0001.IMG"));
    };
    give(std::vector<Case>(std::begin(stock), std::end(stock)));
    std::vector<dos::Disk> disks;
    int current = -1;
    ASSERT_TRUE(dos::driveImages(0, disks, current));
    EXPECT_EQ(disks[0].label + "/" + disks[1].label, "KIT 2/LONG LABEL");
    // The disk in the drive is read again.
    EXPECT_EQ(search("A:*.*", dos::ATTR_VOLUME), std::vector<std::string>{"KIT 2"});

    map("A=" + (stick / "DSKA*.IMG").string() + ":typhoon");
    EXPECT_EQ(dos::labelLength(0), 8u);
    struct Case typhoon[] = {
        {0, "pads a", true, "Volume label is PADS_A"},
        {1, "PADS_A", false, "DSKA0000.IMG has that label"},
        {1, "LONG LABEL", false, "label too long"},
        {1, "", false, "a Typhoon disk is known by its label"},
        {1, "PADS B", true, "Volume label is PADS_B"},
    };
    give(std::vector<Case>(std::begin(typhoon), std::end(typhoon)));

    // A single image takes one too; a folder none.
    const fs::path single = mkfs("KIT.IMG", 720);
    fs::path folder = base / "floppy";
    fs::create_directories(folder);
    map("A=" + single.string() + ";B=" + folder.string());
    ASSERT_TRUE(dos::driveImages(0, disks, current));
    EXPECT_EQ(disks.size(), 1u);
    EXPECT_EQ(current, 0);
    EXPECT_TRUE(dos::setDiskLabel(0, 0, "KIT"));
    EXPECT_NE(shown("KIT.IMG").find("Volume label is KIT"), std::string::npos);
    EXPECT_TRUE(fsckClean(single));
    EXPECT_FALSE(dos::driveImages(1, disks, current));
    EXPECT_FALSE(dos::setDiskLabel(1, 0, "KIT"));
    EXPECT_TRUE(strays().empty());
}

// A floppy as a user mounts it: a FAT file system (the kernel's vfat where
// it may be mounted, else the image through fusefat, a mount in user space)
// as a folder drive, with its capacity. Skipped, with the reason, where no
// FAT file system can be mounted.
class FatMount : public DosImage {
protected:
    void SetUp() override {
        DosImage::SetUp();
        image = base / "floppy.img";
        floppy = base / "floppy";
        fs::create_directories(floppy);
        ASSERT_TRUE(support::run("mkfs.fat -C -n FLOPPY " + quoted(image.string()) + " 1440 >/dev/null"));
        std::string out, why;
        if (::geteuid() == 0 &&
            support::run("mount -t vfat -o loop " + quoted(image.string()) + " " + quoted(floppy.string()), &out)) {
            unmount = "umount " + quoted(floppy.string());
        } else {
            why = "vfat: " + (::geteuid() == 0 ? out : std::string("mounting needs root")) + "; ";
            out.clear();
            if (::access("/dev/fuse", R_OK | W_OK) != 0)
                why += "fusefat: no /dev/fuse";
            else if (!support::run("command -v fusefat >/dev/null"))
                why += "fusefat: not installed (Debian's package fusefat)";
            else if (support::run("fusefat -o rw+ " + quoted(image.string()) + " " + quoted(floppy.string()), &out))
                unmount = "fusermount -u " + quoted(floppy.string());
            else
                why += "fusefat: " + out;
        }
        if (unmount.empty()) GTEST_SKIP() << "no FAT file system can be mounted here (" << why << ")";
        map("A=" + floppy.string() + ":1440K");
    }
    void TearDown() override {
        if (!unmount.empty()) {
            EXPECT_EQ(::chdir("/"), 0);
            EXPECT_TRUE(unmounted());
        }
        DosImage::TearDown();
    }
    bool unmounted() {
        if (unmount.empty()) return true;
        const bool done = support::run(unmount);
        if (done) unmount.clear();
        return done;
    }

    fs::path image, floppy;
    std::string unmount;
};

// pkunzip killed at random moments of an extraction onto the mounted
// floppy leaves the file there whole or not at all, the file it replaces
// whole until then; the next run clears what a killed one left, and
// fsck.fat finds the file system clean.
TEST_F(FatMount, AKilledExtractionLeavesTheFileWholeOrNotAtAll) {
    const Bytes fresh = randomBytes(400000, 1), old = randomBytes(100000, 2);
    makeZip("W.ZIP", {{"BIG.W01", fresh}});
    // pkunzip, the child's child, comes back to us when its parent is
    // killed, so that we can wait for it to be gone too.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::mt19937 generator(3);
    int whole = 0, none = 0;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        // Every other round replaces a file of that name already there.
        fs::remove(floppy / "BIG.W01");
        const bool replacing = round % 2 == 1;
        if (replacing) writeBytes(floppy / "BIG.W01", old);
        pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            _exit(pkunzip('A', "C:\\W.ZIP", "BIG.W01"));
        }
        ::setpgid(child, child);
        std::this_thread::sleep_for(std::chrono::microseconds(generator() % 60000));
        ::kill(-child, SIGKILL);
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        if (fs::exists(floppy / "BIG.W01")) {
            const Bytes now = readBytes(floppy / "BIG.W01");
            if (now == fresh) {
                ++whole;
            } else {
                EXPECT_TRUE(replacing && now == old) << "a part-written BIG.W01 of " << now.size() << " bytes";
            }
        } else {
            EXPECT_FALSE(replacing) << "the file it was to replace is gone";
            ++none;
        }
    }
    std::printf("[ killed  ] %d runs had put the new file in place, %d none (the rest left the old one)\n", whole,
                none);
    // The next run takes the file out whole and clears what the killed
    // ones left (fusefat lists the label among the files).
    EXPECT_EQ(pkunzip('A', "C:\\W.ZIP", "BIG.W01"), 0);
    EXPECT_EQ(readBytes(floppy / "BIG.W01"), fresh);
    for (const auto& e : fs::directory_iterator(floppy))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path().filename() << " left by a killed run";
    // The export's own rename on this file system: never over a file.
    writeBytes(floppy / "OTHER.W01", old);
    EXPECT_FALSE(dos::renameFile("A:\\BIG.W01", "A:\\OTHER.W01"));
    EXPECT_TRUE(dos::renameFile("A:\\BIG.W01", "A:\\BIG.W02"));
    EXPECT_EQ(readBytes(floppy / "OTHER.W01"), old);
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(unmounted());
    EXPECT_TRUE(fsckClean(image));
    Bytes back;
    ASSERT_TRUE(mcopyOut(image, "BIG.W02", back));
    EXPECT_EQ(back, fresh);
}

}  // namespace
