// A floppy as a user mounts it: a FAT file system (the kernel's vfat where
// it may be mounted, else the image through fusefat, a mount in user space)
// as a folder drive. pkunzip killed at random moments of an extraction onto
// it leaves the file there whole or not at all, the next run clears what a
// killed one left, and fsck.fat finds the file system clean. Skipped, with
// the reason, where no FAT file system can be mounted.
#include <signal.h>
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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "support/files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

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

class FatMount : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fat_mount_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = fs::canonical(pattern);
        image = base / "floppy.img";
        floppy = base / "floppy";
        c = base / "c";
        fs::create_directories(floppy);
        fs::create_directories(c);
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
        ::setenv(dos::ENV_DRIVES, ("C=" + c.string() + ";A=" + floppy.string() + ":1440K").c_str(), 1);
        ::unsetenv(dos::ENV_STATE);
        ASSERT_EQ(::chdir(base.c_str()), 0);
        ASSERT_TRUE(dos::init());
    }
    void TearDown() override {
        ASSERT_EQ(::chdir("/"), 0);
        ::unsetenv(dos::ENV_DRIVES);
        if (!unmount.empty()) {
            EXPECT_TRUE(unmounted());
        }
        fs::remove_all(base);
    }
    bool unmounted() {
        if (unmount.empty()) return true;
        const bool done = support::run(unmount);
        if (done) unmount.clear();
        return done;
    }

    // pkunzip as the program runs it for an export: a child, with A: current.
    int pkunzip(const char* archive, const char* name) {
        const int remembered = dos::currentDrive();
        dos::selectDrive(0);
        const char* args[] = {archive, "-e", name, nullptr};
        const int status = dos::runProgram("PKUNZIP.EXE", args);
        dos::selectDrive(remembered);
        return status;
    }
    // The files of the mounted floppy, hidden ones too (fusefat lists the
    // label among them).
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(floppy)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path base, image, floppy, c;
    std::string unmount;
};

TEST_F(FatMount, AKilledExtractionLeavesTheFileWholeOrNotAtAll) {
    const Bytes fresh = randomBytes(400000, 1), old = randomBytes(100000, 2);
    fs::path stage = base / "stage";
    fs::create_directories(stage);
    writeBytes(stage / "BIG.W01", fresh);
    ASSERT_TRUE(support::run("cd " + quoted(stage.string()) + " && zip -q -X " + quoted((c / "W.ZIP").string()) +
                             " BIG.W01"));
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
            _exit(pkunzip("C:\\W.ZIP", "BIG.W01"));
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
    // The next run takes the file out whole and clears what the killed
    // ones left.
    EXPECT_EQ(pkunzip("C:\\W.ZIP", "BIG.W01"), 0);
    EXPECT_EQ(readBytes(floppy / "BIG.W01"), fresh);
    for (const std::string& name : files()) EXPECT_NE(name[0], '.') << name << " left by a killed run";
    // The export's own rename on this file system: never over a file.
    writeBytes(floppy / "OTHER.W01", old);
    EXPECT_FALSE(dos::renameFile("A:\\BIG.W01", "A:\\OTHER.W01"));
    EXPECT_TRUE(dos::renameFile("A:\\BIG.W01", "A:\\BIG.W02"));
    EXPECT_EQ(readBytes(floppy / "OTHER.W01"), old);
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(unmounted());
    std::string out;
    EXPECT_TRUE(support::run("fsck.fat -n " + quoted(image.string()), &out)) << out;
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ASSERT_TRUE(support::run("mcopy -n -i " + quoted(image.string()) + " ::BIG.W02 " + quoted((base / "back").string())));
    EXPECT_EQ(readBytes(base / "back"), fresh);
    std::printf("[ killed  ] %d rounds left the new file, %d none (the rest the old one)\n", whole, none);
}

}  // namespace
