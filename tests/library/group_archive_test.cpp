// A group's archive: each of its runs of the real archivers on a real
// archive, checked with Info-ZIP's unzip; its reading of a listing, and the
// CRC its checks use.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "archiver/zip_crc.h"
#include "dos/dos.h"
#include "library/archiver_runner.h"
#include "library/group_archive.h"
#include "library/program_state.h"
#include "support/files.h"
#include "support/session.h"

namespace {

std::string shell(const std::string& command) { return support::stdoutOf(command); }

// The stream is a temporary, so the file is flushed and closed when the statement ends, before an
// archiver opens it.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so a missing extraction shows up as a
// plain mismatch.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test runs in a fresh temporary start directory that is drive C:.
class GroupArchiveRuns : public support::SessionTest {
protected:
    // The relative mkdir calls count on start_ having made its directory current, so they come
    // after it; LIB takes the archive and OUT the extracted files.
    void SetUp() override {
        support::SessionTest::SetUp();
        start_.emplace("group-archive");
        root_ = start_->path();
        recordStartDirectory();
        mkdir("LIB", 0755);
        mkdir("OUT", 0755);
    }
    void TearDown() override {
        start_.reset();
        support::SessionTest::TearDown();
    }

    // What unzip says of the archive: its names (-Z1), or one file's bytes.
    std::string names() const { return shell("unzip -Z1 '" + root_ + "/LIB/KITS.ZIP' 2>&1"); }
    // Stderr is not folded in here as it is in names(), so an absent name gives an empty string
    // rather than unzip's message.
    std::string bytesOf(const std::string& name) const {
        return shell("unzip -p '" + root_ + "/LIB/KITS.ZIP' '" + name + "'");
    }

    // Optional, so that the directory is made after the base class's SetUp() and gone before its
    // TearDown().
    std::optional<support::TemporaryStartDirectory> start_;
    std::string root_;
};

TEST_F(GroupArchiveRuns, EachRunChangesOrReadsTheArchiveAsInfoZipSeesIt) {
    // Different lengths and letters, so the bytes tell which of the two files an entry holds after
    // a rename.
    const std::string kick(5000, 'k'), snare(300, 's');
    writeFile(root_ + "/KICK.W01", kick);
    writeFile(root_ + "/SNARE.W02", snare);
    const GroupArchive archive("C:\\LIB\\KITS");
    ASSERT_TRUE(archive.located());
    ASSERT_TRUE(archive.locatedFromAnyDrive());

    ASSERT_EQ(archive.add("C:KICK.W01"), 0);
    ASSERT_EQ(archive.add("C:SNARE.W02"), 0);
    EXPECT_EQ(names(), "KICK.W01\nSNARE.W02\n");

    // A comment longer than a listing's line comes back whole.
    const std::string title = "Kits - " + std::string(180, 'c');
    // A null name sets the archive's own comment, here 7 + 180 = 187 characters; an entry's name
    // sets that entry's.
    EXPECT_EQ(archive.setComment(nullptr, title.c_str()), 0);
    EXPECT_EQ(archive.setComment("KICK.W01", "Punchy"), 0);
    // unzip -z prints the archive's name first; tail keeps the comment line alone.
    EXPECT_EQ(shell("unzip -z '" + root_ + "/LIB/KITS.ZIP' | tail -n 1"), title + "\n");
    std::string line;
    char why[160] = "";
    EXPECT_TRUE(archive.readWholeComment(nullptr, line, why, sizeof why)) << why;
    EXPECT_EQ(line, title);
    EXPECT_TRUE(archive.readWholeComment("KICK.W01", line, why, sizeof why)) << why;
    EXPECT_EQ(line, "Punchy");

    ListedEntry entry;
    ASSERT_TRUE(archive.findEntry("kick.w01", entry));
    EXPECT_EQ(entry.size, kick.size());
    EXPECT_EQ(entry.crc, archiver::crc32(0, kick.data(), kick.size()));
    EXPECT_FALSE(archive.findEntry("HAT.W03", entry));

    // A name that is taken gives way only when asked to.
    EXPECT_EQ(archive.renameEntry("SNARE.W02", "SNARE.W03", false), 0);
    // The refused rename must leave both entries in place, which the next listing confirms.
    EXPECT_NE(archive.renameEntry("SNARE.W03", "KICK.W01", false), 0);
    EXPECT_EQ(names(), "KICK.W01\nSNARE.W03\n");
    // The old KICK.W01 goes, and the one entry left holds the 300 bytes of the snare.
    EXPECT_EQ(archive.renameEntry("SNARE.W03", "KICK.W01", true), 0);
    EXPECT_EQ(names(), "KICK.W01\n");
    EXPECT_EQ(bytesOf("KICK.W01"), snare);

    // Out into the current directory, wherever that is; then out of the
    // archive for good.
    ASSERT_TRUE(dos::changeDirectory("C:\\OUT"));
    EXPECT_EQ(archive.extract("*.*"), 0);
    EXPECT_EQ(readFile(root_ + "/OUT/KICK.W01"), snare);
    EXPECT_EQ(archive.remove("KICK.W01"), 0);
    EXPECT_EQ(bytesOf("KICK.W01"), "");
    // The only entry was removed just above, so an extraction must report failure.
    EXPECT_NE(archive.extract("KICK.W01"), 0);
}

TEST_F(GroupArchiveRuns, APathThatDoesNotFitRunsNothing) {
    // "C:\" and PATH_SIZE letters make PATH_SIZE + 3 characters, too long whatever the constant's
    // value.
    const std::string longPath = "C:\\" + std::string(dos::PATH_SIZE, 'A');
    const GroupArchive archive(longPath.c_str());
    EXPECT_FALSE(archive.located());
    EXPECT_FALSE(archive.locatedFromAnyDrive());
    // Taken before the calls and compared after them: -1 has to come without an archiver having
    // been started.
    const long runs = archiverRunCount();
    std::string line;
    char why[160] = "";
    ListedEntry entry;
    EXPECT_EQ(archive.add("C:KICK.W01"), -1);
    EXPECT_EQ(archive.extract("*.*"), -1);
    EXPECT_EQ(archive.setComment(nullptr, "x"), -1);
    EXPECT_FALSE(archive.readWholeComment(nullptr, line, why, sizeof why));
    EXPECT_STREQ(why, "path too long");
    EXPECT_FALSE(archive.findEntry("KICK.W01", entry));
    EXPECT_EQ(archive.renameEntry("A.W01", "B.W01", false), -1);
    EXPECT_EQ(archive.remove("KICK.W01"), -1);
    EXPECT_EQ(archiverRunCount(), runs);
}

TEST(ListedEntryTest, TheLengthAndCrcOfTheNamedFile) {
    // The second row has no figures, and BAD.W04 has a CRC that is not hexadecimal, so a matching
    // name alone does not make an entry.
    const char listing[] =
        "PKZIP-compatible archiver\n\nSearching ZIP: X.ZIP - A comment\n\n"
        " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"
        " ------  ------   ----- -----   ----    ----   -------- ----  ----\n"
        "   20224 DeflatN   11864  41%  03-01-93 12:00  968cdd65 --w-  KICK01.W01\n"
        "         Name in a comment\n"
        "    7680 Stored     7680   0%  03-01-93 12:00  0000e6de --w-  KICK03.W03\n"
        "       1 Stored        1   0%  03-01-93 12:00  xyz --w-  BAD.W04\n"
        " ------          ------  ---                                  -------\n";
    struct Case {
        const char* name;
        bool found;
        uint64_t size;
        uint32_t crc;
    };
    const Case cases[] = {
        {"KICK01.W01", true, 20224, 0x968cdd65u},
        {"kick03.w03", true, 7680, 0xe6deu},
        {"BAD.W04", false, 0, 0},
        {"KICK02.W02", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own stream, so the search starts at the top of the listing; the size
        // leaves out the closing null character.
        std::FILE* file = fmemopen(const_cast<char*>(listing), sizeof listing - 1, "r");
        ListedEntry entry;
        EXPECT_EQ(findListedEntry(file, c.name, entry), c.found);
        if (c.found) {
            EXPECT_EQ(entry.size, c.size);
            EXPECT_EQ(entry.crc, c.crc);
        }
        std::fclose(file);
    }
    const char text[] = "123456789";
    // The customary check value of CRC-32 over these nine digits, with 0 as the starting value.
    EXPECT_EQ(archiver::crc32(0, text, 9), 0xCBF43926u);
}

}  // namespace
