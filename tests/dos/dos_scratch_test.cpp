// Scratch folders: one kind for every use (the transfers', the preview's,
// a catalogue run's listings), each marked as its run's while the run
// lives, so that a start removes those whose run died and no other; gone
// with what they hold when their run is done with them or ends.
#include "dos/dos_scratch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {

class ScratchFolders : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dos_scratch_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        tmp_ = fs::canonical(pattern);
        const char* saved = std::getenv("TMPDIR");
        hadTmp_ = saved != nullptr;
        if (saved) savedTmp_ = saved;
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        ::unsetenv(dos::ENV_DRIVES);
        ::unsetenv(dos::ENV_STATE);
        ASSERT_EQ(::chdir(tmp_.c_str()), 0);
        ASSERT_TRUE(dos::init());
    }
    void TearDown() override {
        if (hadTmp_) ::setenv("TMPDIR", savedTmp_.c_str(), 1);
        else ::unsetenv("TMPDIR");
        ASSERT_EQ(::chdir("/"), 0);
        fs::remove_all(tmp_);
    }

    // The folders in the temporary folder, by name.
    std::vector<std::string> folders() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp_))
            if (entry.is_directory()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A child that opens a scratch folder for use, puts a file and a link to
    // a file outside in it, says so, and waits to be killed; its id.
    pid_t holder(dos::ScratchUse use) {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            dos::ScratchFolder scratch(use);
            char path[dos::PATH_SIZE];
            if (!scratch.open() || !scratch.path("KICK.W01", path, sizeof path)) ::_exit(1);
            std::FILE* file = dos::openFile(path, "wb");
            if (!file || std::fputs("wave", file) < 0 || std::fclose(file) != 0) ::_exit(1);
            fs::create_symlink(tmp_ / "precious", fs::path(scratch.hostPath()) / "LINK");
            (void)!::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char x;
        const bool told = ::read(ready[0], &x, 1) == 1;
        ::close(ready[0]);
        return told ? child : -1;
    }

    fs::path tmp_;
    std::string savedTmp_;
    bool hadTmp_ = false;
};

const dos::ScratchUse USES[] = {dos::ScratchUse::Transfer, dos::ScratchUse::Preview, dos::ScratchUse::Listings};

TEST_F(ScratchFolders, EveryUsesFolderIsMarkedAndARunThatDiedLeavesItToTheNextStart) {
    std::ofstream(tmp_ / "precious") << "not the program's";
    std::vector<pid_t> dead, alive;
    for (dos::ScratchUse use : USES) {
        dead.push_back(holder(use));
        ASSERT_GT(dead.back(), 0);
    }
    const std::vector<std::string> deadOnes = folders();
    ASSERT_EQ(deadOnes.size(), 3u);
    EXPECT_EQ(deadOnes[0].rfind("tovanel-listings-", 0), 0u) << deadOnes[0];
    EXPECT_EQ(deadOnes[1].rfind("tovanel-preview-", 0), 0u) << deadOnes[1];
    EXPECT_EQ(deadOnes[2].rfind("tovanel-transfer-", 0), 0u) << deadOnes[2];
    // Only what the run put there shows in the folder (the mark is a folder).
    for (const std::string& name : deadOnes) {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(tmp_ / name))
            if (!entry.is_directory()) files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"KICK.W01", "LINK"})) << name;
    }
    for (pid_t child : dead) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    for (dos::ScratchUse use : USES) {
        alive.push_back(holder(use));
        ASSERT_GT(alive.back(), 0);
    }
    // Folders of those names the program did not make.
    fs::create_directory(tmp_ / "tovanel-preview-OTHERS");
    fs::create_directory(tmp_ / "tovanel-listings-abcdef");
    std::vector<std::string> kept = folders();
    for (const std::string& name : deadOnes) kept.erase(std::find(kept.begin(), kept.end(), name));
    ASSERT_EQ(kept.size(), 5u);

    EXPECT_EQ(dos::removeAbandonedScratch(), 3);
    EXPECT_EQ(folders(), kept);
    std::ifstream precious(tmp_ / "precious");
    std::string text;
    std::getline(precious, text);
    EXPECT_EQ(text, "not the program's");

    for (pid_t child : alive) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(dos::removeAbandonedScratch(), 3);
    EXPECT_EQ(folders(), (std::vector<std::string>{"tovanel-listings-abcdef", "tovanel-preview-OTHERS"}));
}

// Done with, a folder goes with what it holds and frees its letter; a run
// that ends through exit (a memory failure's report) leaves none either,
// while a child forked from it that exits leaves its parent's alone.
TEST_F(ScratchFolders, AFolderGoesWhenItsRunIsDoneWithItOrEnds) {
    {
        dos::ScratchFolder scratch(dos::ScratchUse::Preview);
        ASSERT_TRUE(scratch.open());
        char path[dos::PATH_SIZE];
        ASSERT_TRUE(scratch.path("KICK.W01", path, sizeof path));
        EXPECT_STREQ(path, "Z:\\KICK.W01");
        ASSERT_TRUE(scratch.enter());
        EXPECT_EQ(dos::currentDrive(), 25);
        std::FILE* file = dos::openFile("KICK.W01", "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        scratch.leave();
        EXPECT_EQ(dos::currentDrive(), 2);
        EXPECT_EQ(folders().size(), 1u);
        scratch.close();
        EXPECT_FALSE(dos::driveExists(25));
        EXPECT_EQ(folders(), std::vector<std::string>{});
    }

    for (dos::ScratchUse use : USES) {
        const support::ChildResult ended = support::runInChild([use] {
            dos::ScratchFolder scratch(use);
            if (!scratch.create()) std::_Exit(3);
            // A child of this run that exits takes nothing of its parent's.
            const pid_t child = ::fork();
            if (child == 0) std::exit(0);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (!fs::is_directory(scratch.hostPath())) std::_Exit(4);
            std::exit(0);
        });
        EXPECT_TRUE(ended.exited);
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(folders(), std::vector<std::string>{});
    }
}

}  // namespace
