// The file listing over a drive mapped onto a temporary folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "dos/dos.h"
#include "windowing/filebox.h"

namespace {

namespace fs = std::filesystem;

// Checks listFiles against real files in a fresh folder, named after the process and the test,
// that TOVANEL_DRIVES presents as drive A. SetUp sets the variable before dos::init, and each test
// then creates its files and lists them. The table and count are members, so a second call meets
// the first call's names and TearDown can free whatever the last call left.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tovanel-filebox-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        ::setenv("TOVANEL_DRIVES", ("A=" + root.string()).c_str(), 1);
        ASSERT_TRUE(dos::init());
    }
    void TearDown() override {
        freeFileNames(table);
        ::unsetenv("TOVANEL_DRIVES");
        dos::init();
        fs::remove_all(root);
    }
    void touch(const std::string& name) { std::ofstream(root / name) << "x"; }

    fs::path root;
    char* table[FILE_LIST_SIZE] = {};
    // Starts at a value no test expects, so a listing that never writes the count fails.
    uint16_t count = 0xFFFF;
};

TEST_F(FileListTest, ListsOrdinaryFilesButNoDirectories) {
    touch("KICK.W01");
    touch("SNARE.W02");
    touch("README.TXT");
    fs::create_directories(root / "SAMPLES.W03");
    fs::create_directories(root / "BANK");
    listFiles("A:*.*", table, &count);
    ASSERT_EQ(count, 3);
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) names.insert(table[i]);
    EXPECT_EQ(names, (std::set<std::string>{"KICK.W01", "SNARE.W02", "README.TXT"}));
    for (int i = 3; i < FILE_LIST_SIZE; ++i) ASSERT_EQ(table[i], nullptr) << i;

    listFiles("A:*.W0?", table, &count);
    // KICK.W01 and SNARE.W02 match; the folder SAMPLES.W03 fits the pattern too but is not
    // counted.
    ASSERT_EQ(count, 2);
}

TEST_F(FileListTest, SecondCallReplacesTheFirstList) {
    touch("ONE.W01");
    touch("TWO.W02");
    listFiles("A:*.*", table, &count);
    ASSERT_EQ(count, 2);
    // The names of the first call are freed (the leak checker watches).
    listFiles("A:*.ZZZ", table, &count);
    EXPECT_EQ(count, 0);
    for (char* name : table) ASSERT_EQ(name, nullptr);
}

TEST_F(FileListTest, StopsAt255Names) {
    for (int i = 0; i < 300; ++i) {
        std::string name = "F";
        name += std::to_string(i);
        name += ".W01";
        touch(name);
    }
    listFiles("A:*.*", table, &count);
    EXPECT_EQ(count, 255);
    std::set<std::string> names;
    for (char* name : table) {
        ASSERT_NE(name, nullptr);
        names.insert(name);
    }
    // The set drops duplicates, so 255 entries mean that no name was listed twice.
    EXPECT_EQ(names.size(), 255u);
}

TEST_F(FileListTest, MissingDriveOrFolderGivesNothing) {
    touch("ONE.W01");
    // Fills the table first, so the empty results below show that the old list was cleared.
    listFiles("A:*.*", table, &count);
    listFiles("Q:*.*", table, &count);
    EXPECT_EQ(count, 0);
    listFiles("A:\\NOWHERE\\*.*", table, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(table[0], nullptr);
}

}  // namespace
