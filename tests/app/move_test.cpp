// Move Group/File and Move Tagged Groups/Files through the whole program,
// with the real archivers: where the files and archives are afterwards (as
// Info-ZIP reads them), the catalogue's lists, tags and totals, the question
// for a name that is taken, and a destination disk that is full.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "app_fixture.h"

namespace apptest {
namespace {

using support::screenShows;

constexpr uint16_t KEY_M = 0x324D;

class MoveTool : public AppSession {
protected:
    // LIB: DRUMS\KICKS (KICK01, KICK02), OLD\SET1 (SNAP, and a KICK02 of its
    // own), BASS at the root.
    void makeLibrary(const std::string& lib) {
        makeGroup(lib + "/DRUMS/KICKS.ZIP", "Kicks, dry",
                  {{"KICK01.W01", 3500, "Bright kick"}, {"KICK02.W02", 1500, "Dull kick"}});
        makeGroup(lib + "/OLD/SET1.ZIP", "Old set", {{"SNAP.W01", 700, "Snap"}, {"KICK02.W02", 900, "Other"}});
        makeGroup(lib + "/BASS.ZIP", "Basses", {{"SUB.W01", 2000, "Sub"}});
    }
    void SetUp() override {
        AppSession::SetUp();
        makeLibrary("LIB");
        configure("LIB");
    }

    std::string names(const std::string& archive) {
        return shell("zipinfo -1 '" + path(archive) + "' 2>&1");
    }
    bool archiveSound(const std::string& archive) {
        return shell("unzip -tq '" + path(archive) + "' 2>&1").find("No errors detected") != std::string::npos;
    }
    std::string crcOf(const std::string& archive, const std::string& name) {
        return shell("unzip -Z -v '" + path(archive) + "' '" + name + "' 2>/dev/null | grep 'CRC value' | head -1");
    }

    // From the file list of the group: M, then the destination's line.
    void moveFileTo(const std::string& group, int fileLine, const std::string& destination) {
        selectLine(group);
        script().key(TAB);
        for (int i = 1; i < fileLine; ++i) script().key(DOWN);
        script().key(KEY_M).wait(50);
        chooseLine(destination);
    }
    // In the destination dialog (its list focused, the current line
    // preselected): Home, down to the line, Ok.
    void chooseLine(const std::string& destination) {
        script().expand([destination](platform::HeadlessHost& h) {
            const int target = destination == "Root" ? 1 : lineOf(destination);
            if (target == 0) ADD_FAILURE() << destination << " is not in the tree";
            h.key(HOME);
            for (int i = 1; i < target; ++i) h.key(DOWN);
            h.key(ENTER);
        });
        script().wait(50);
    }
};

TEST_F(MoveTool, AFileGoesWithItsCommentAndLeavesItsGroup) {
    moveFileTo("KICKS", 1, "SET1");
    check([&] {
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK02.W02\n");
        EXPECT_EQ(names("LIB/OLD/SET1.ZIP"), "SNAP.W01\nKICK02.W02\nKICK01.W01\n");
        EXPECT_TRUE(archiveSound("LIB/OLD/SET1.ZIP"));
        EXPECT_EQ(fileComment("LIB/OLD/SET1.ZIP", "KICK01.W01"), "Bright kick");
        // The catalogue: the source group's list as it is now, the file in
        // the other group, the totals the same.
        EXPECT_EQ(directorySelection, lineOf("KICKS"));
        EXPECT_EQ(library.fileLineCount, 1);
        EXPECT_TRUE(screenShows("KICK02"));
        EXPECT_FALSE(support::screenContains("KICK01"));
        EXPECT_EQ(library.fileCount, 5);
        EXPECT_STREQ(library.fileAt(lineOf("SET1"), 3)->name, "KICK01.W01");
        EXPECT_STREQ(library.fileAt(lineOf("SET1"), 3)->comment, "Bright kick");
        EXPECT_TRUE(support::screenContains("Total 5 Files"));
    });
    EXPECT_EQ(run(), 0);
}

// A comment that runs past the listing's line, made by another tool, goes
// along whole, not as far as the list shows it.
TEST_F(MoveTool, ACommentLongerThanTheListShowsGoesWhole) {
    std::string comment = "Long:";
    while (comment.size() < 300) {
        const std::string number = std::to_string(comment.size());
        comment += ' ';
        comment += number;
    }
    shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); i=zipfile.ZipInfo('LONG.W01'); "
          "i.comment=sys.argv[2].encode(); z.writestr(i,'x'*1500); z.close()\" '" + path("LIB/LONGS.ZIP") + "' '" +
          comment + "'");
    moveFileTo("LONGS", 1, "SET1");
    check([&] { EXPECT_FALSE(support::screenContains("MOVE FAILED")) << support::screenDump(); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(names("LIB/OLD/SET1.ZIP"), "SNAP.W01\nKICK02.W02\nLONG.W01\n");
    EXPECT_TRUE(archiveSound("LIB/OLD/SET1.ZIP"));
    EXPECT_EQ(shell("python3 -c \"import zipfile,sys; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1])"
                    ".getinfo('LONG.W01').comment)\" '" + path("LIB/OLD/SET1.ZIP") + "'"),
              comment);
}

TEST_F(MoveTool, ANameTakenIsAskedAboutAndReplacedOnlyOnYes) {
    const std::string before = crcOf("LIB/OLD/SET1.ZIP", "KICK02.W02");
    const std::string moved = crcOf("LIB/DRUMS/KICKS.ZIP", "KICK02.W02");
    // The two differ: the check below tells which one is there.
    ASSERT_NE(before, moved);
    moveFileTo("KICKS", 2, "SET1");
    check([] { EXPECT_TRUE(screenShows("KICK02.W02 File Exists. Overwrite ?")); });
    script().key(platform::altKeyCode('n')).wait(50);
    check([&] {
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK01.W01\nKICK02.W02\n");
        EXPECT_EQ(crcOf("LIB/OLD/SET1.ZIP", "KICK02.W02"), before);
        EXPECT_EQ(library.fileLineCount, 2);
    });
    // Again, and Yes: SET1's KICK02 is the one from KICKS now, listed once.
    script().key(KEY_M).wait(50);
    chooseLine("SET1");
    script().key(platform::altKeyCode('y')).wait(50);
    check([&] {
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK01.W01\n");
        EXPECT_EQ(names("LIB/OLD/SET1.ZIP"), "SNAP.W01\nKICK02.W02\n");
        EXPECT_EQ(crcOf("LIB/OLD/SET1.ZIP", "KICK02.W02"), moved);
        EXPECT_EQ(fileComment("LIB/OLD/SET1.ZIP", "KICK02.W02"), "Dull kick");
        const int set1 = lineOf("SET1");
        EXPECT_EQ(library.fileAt(set1, 3), nullptr);
        EXPECT_STREQ(library.fileAt(set1, 2)->comment, "Dull kick");
        EXPECT_EQ(library.fileCount, 4);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MoveTool, AGroupsArchiveGoesToAnotherDirectoryOrRoot) {
    // KICKS to the root, then into OLD beside SET1.
    selectLine("KICKS");
    script().key(KEY_M).wait(50);
    chooseLine("Root");
    check([&] {
        EXPECT_TRUE(archiveSound("LIB/KICKS.ZIP"));
        EXPECT_FALSE(shell("ls '" + path("LIB/DRUMS") + "'").find("KICKS") != std::string::npos);
        EXPECT_EQ(directorySelection, lineOf("KICKS"));
        // At the top level, after what was there.
        EXPECT_GT(lineOf("KICKS"), lineOf("BASS"));
        EXPECT_EQ(library.fileLineCount, 2);
        EXPECT_EQ(library.fileCount, 5);
    });
    script().key(KEY_M).wait(50);
    chooseLine("OLD");
    check([&] {
        EXPECT_EQ(names("LIB/OLD/KICKS.ZIP"), "KICK01.W01\nKICK02.W02\n");
        EXPECT_EQ(archiveComment("LIB/OLD/KICKS.ZIP"), "Kicks, dry");
        EXPECT_EQ(lineOf("KICKS"), lineOf("SET1") + 1);
    });
    // A file is no destination for a group, nor a directory for a file.
    script().key(KEY_M).wait(50);
    chooseLine("BASS");
    check([] { EXPECT_TRUE(screenShows("Choose a directory or Root !")); });
    script().key(ENTER).key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Move Group")); });
    EXPECT_EQ(run(), 0);
}

TEST_F(MoveTool, TaggedGroupsGoTogetherAndATakenNameIsAsked) {
    makeGroup("LIB/PADS/KICKS.ZIP", "Other kicks", {{"SOFT.W01", 800, "Soft"}});
    // BASS and DRUMS\KICKS tagged, into PADS, which has a KICKS of its own.
    selectLine("BASS");
    script().type("t");
    selectLine("KICKS");
    script().type("t");
    script().key(platform::ctrlKeyCode('M')).wait(50);
    chooseLine("PADS");
    check([] { EXPECT_TRUE(screenShows("KICKS.ZIP File Exists. Overwrite ?")); });
    script().key(platform::altKeyCode('n')).wait(50);
    check([&] {
        EXPECT_EQ(names("LIB/PADS/BASS.ZIP"), "SUB.W01\n");
        EXPECT_EQ(names("LIB/PADS/KICKS.ZIP"), "SOFT.W01\n");
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK01.W01\nKICK02.W02\n");
        EXPECT_EQ(library.fileCount, 6);
    });
    // Again, and Yes: the KICKS of DRUMS takes the place of the other.
    script().key(platform::ctrlKeyCode('M')).wait(50);
    chooseLine("PADS");
    script().key(platform::altKeyCode('y')).wait(50);
    check([&] {
        EXPECT_EQ(names("LIB/PADS/KICKS.ZIP"), "KICK01.W01\nKICK02.W02\n");
        EXPECT_EQ(shell("ls '" + path("LIB/PADS") + "' '" + path("LIB/DRUMS") + "'"),
                  path("LIB/DRUMS") + ":\n\n" + path("LIB/PADS") + ":\nBASS.ZIP\nKICKS.ZIP\n");
        EXPECT_EQ(library.fileCount, 5);
        EXPECT_EQ(library.taggedCount, 3);
        const int pads = lineOf("PADS");
        EXPECT_EQ(lineOf("BASS"), pads + 1);
        EXPECT_EQ(lineOf("KICKS"), pads + 2);
        EXPECT_EQ(library.fileAt(lineOf("KICKS"), 3), nullptr);
        EXPECT_TRUE(library.groupAt(lineOf("KICKS"))->tagged);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MoveTool, TaggedFilesGoTogetherKeepingTheirTags) {
    // KICK01 and SUB tagged; SNAP of the destination tagged too.
    selectLine("KICKS");
    script().key(TAB).type("t").key(TAB);
    selectLine("BASS");
    script().key(TAB).type("t").key(TAB);
    selectLine("SET1");
    script().key(TAB).type("t");
    script().key(platform::ctrlKeyCode('M')).wait(50);
    chooseLine("SET1");
    check([&] {
        // In the order of the tree: BASS at the top level comes first.
        EXPECT_EQ(names("LIB/OLD/SET1.ZIP"), "SNAP.W01\nKICK02.W02\nSUB.W01\nKICK01.W01\n");
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK02.W02\n");
        EXPECT_EQ(library.taggedCount, 3);
        EXPECT_EQ(library.fileCount, 5);
        EXPECT_EQ(library.fileLineCount, 4);
        EXPECT_TRUE(support::screenContains("3 Files Tagged"));
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MoveTool, NothingTaggedIsSaid) {
    script().key(platform::ctrlKeyCode('M')).wait(50);
    check([] { EXPECT_TRUE(screenShows("No group is tagged !")); });
    script().key(ENTER).key(TAB).key(platform::ctrlKeyCode('M')).wait(50);
    check([] { EXPECT_TRUE(screenShows("No file is tagged !")); });
    script().key(ENTER);
    EXPECT_EQ(run(), 0);
}

// A move whose add to the destination breaks off: the archiver is killed
// while it writes the new archive (SIGXFSZ at a file size limit, as a kill
// or a power cut would stop it), or finds the disk refusing the write. The
// file stays whole in its own archive; the destination is as it was.
class MoveBrokenOff : public MoveTool {
protected:
    static constexpr int BIG = 300000;
    void SetUp() override {
        AppSession::SetUp();
        shell("mkdir -p '" + path("LIB/DRUMS") + "' && cd '" + path("LIB/DRUMS") + "' && head -c " +
              std::to_string(BIG) + " /dev/urandom > BIG.W01 && zip -q -X -m KICKS.ZIP BIG.W01"
              " && printf 'Big one\\n' | zip -q -c KICKS.ZIP BIG.W01");
        makeGroup("LIB/OLD/SET1.ZIP", "Old set", {{"SNAP.W01", 700, "Snap"}});
        configure("LIB");
    }
    void TearDown() override {
        limitFileSize(RLIM_INFINITY, SIG_DFL);
        AppSession::TearDown();
    }
    // For the archivers started from now on (and this process): no file
    // written beyond the size, and what the signal does then.
    static void limitFileSize(rlim_t size, void (*action)(int)) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = size;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, action);
    }
    void moveBrokenOff(void (*action)(int)) {
        // The copy taken out fits; an archive holding it does not.
        script().call([action] { limitFileSize(BIG + 200, action); });
        moveFileTo("KICKS", 1, "SET1");
        check([] {
            EXPECT_TRUE(screenShows("MOVE FAILED : BIG.W01"));
            EXPECT_TRUE(screenShows("not added to SET1"));
        });
        script().call([] { limitFileSize(RLIM_INFINITY, SIG_DFL); });
        script().key(ENTER).wait(50);
    }
};

TEST_F(MoveBrokenOff, TheFileStaysWholeWhereItWas) {
    const std::string crc = crcOf("LIB/DRUMS/KICKS.ZIP", "BIG.W01");
    const std::string set1 = shell("md5sum < '" + path("LIB/OLD/SET1.ZIP") + "'");
    ASSERT_NE(crc, "");
    const std::pair<const char*, void (*)(int)> cases[] = {{"killed", SIG_DFL}, {"write refused", SIG_IGN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        moveBrokenOff(c.second);
        check([&] {
            EXPECT_TRUE(archiveSound("LIB/DRUMS/KICKS.ZIP"));
            EXPECT_EQ(crcOf("LIB/DRUMS/KICKS.ZIP", "BIG.W01"), crc);
            EXPECT_EQ(fileComment("LIB/DRUMS/KICKS.ZIP", "BIG.W01"), "Big one");
            EXPECT_EQ(shell("md5sum < '" + path("LIB/OLD/SET1.ZIP") + "'"), set1);
            EXPECT_EQ(directorySelection, lineOf("KICKS"));
            EXPECT_EQ(library.fileLineCount, 1);
            EXPECT_EQ(library.fileAt(lineOf("SET1"), 2), nullptr);
            EXPECT_EQ(library.fileCount, 2);
        });
        script().key(TAB);
    }
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
