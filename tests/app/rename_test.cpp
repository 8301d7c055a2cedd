// Rename through the whole program, with the real archivers: a file renamed
// in its archive (as Info-ZIP reads it afterwards: the same data, CRC and
// comment, the other files untouched), a wave keeping its number, a group's
// archive and a directory renamed on the disk, and the names that are taken
// or not valid.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "app_fixture.h"
#include "support/setup_bytes.h"

namespace apptest {
namespace {

using support::screenShows;

constexpr uint16_t KEY_R = 0x1352, KEY_T = 0x1454, BACKSPACE = 0x0E08;

class RenameTool : public AppSession {
protected:
    // LIB: DRUMS\KICKS (KICK01.W01, KICK02.W02, README.TXT), DRUMS\SNARES,
    // OLD\SET1.
    void SetUp() override {
        AppSession::SetUp();
        makeGroup("LIB/DRUMS/KICKS.ZIP", "Kicks, dry",
                  {{"KICK01.W01", 3500, "Bright kick"}, {"KICK02.W01", 1500, "Dull kick"}, {"README.TXT", 20, "Notes"}});
        makeGroup("LIB/DRUMS/SNARES.ZIP", "Snares", {{"SNAP.W01", 700, "Snap"}});
        makeGroup("LIB/OLD/SET1.ZIP", "Old set", {{"TOM.W03", 900, "Tom"}});
        configure("LIB");
    }

    std::string names(const std::string& archive) { return shell("zipinfo -1 '" + path(archive) + "' 2>&1"); }
    // Info-ZIP's word on every entry but its name: sizes, method, time, CRC.
    std::string details(const std::string& archive) {
        return shell("unzip -v '" + path(archive) + "' 2>&1 | grep -E '^ *[0-9]+ +(Defl|Stored)' | cut -c1-58");
    }
    bool archiveSound(const std::string& archive) {
        return shell("unzip -tq '" + path(archive) + "' 2>&1").find("No errors detected") != std::string::npos;
    }

    // R on the current object, the field emptied, the new name typed, Ok.
    void renameTo(const std::string& typed, const std::string& shown) {
        script().key(KEY_R).wait(50);
        check([shown] { EXPECT_TRUE(screenShows(shown)); });
        script().key(END);
        for (int i = 0; i < 12; ++i) script().key(BACKSPACE);
        script().type(typed).key(ENTER).wait(50);
    }
    void selectFile(const std::string& group, int fileLine) {
        selectLine(group);
        script().key(TAB);
        for (int i = 1; i < fileLine; ++i) script().key(DOWN);
    }
};

TEST_F(RenameTool, AWaveKeepsItsNumberDataAndComment) {
    const std::string before = details("LIB/DRUMS/KICKS.ZIP");
    selectFile("KICKS", 1);
    // The dialog edits the name part; the number stays beside it.
    renameTo("kick 1", "Rename File");
    check([&] {
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK 1.W01\nKICK02.W01\nREADME.TXT\n");
        EXPECT_EQ(details("LIB/DRUMS/KICKS.ZIP"), before);
        EXPECT_EQ(fileComment("LIB/DRUMS/KICKS.ZIP", "KICK 1.W01"), "Bright kick");
        EXPECT_EQ(archiveComment("LIB/DRUMS/KICKS.ZIP"), "Kicks, dry");
        EXPECT_TRUE(archiveSound("LIB/DRUMS/KICKS.ZIP"));
        EXPECT_STREQ(library.fileAt(lineOf("KICKS"), 1)->name, "KICK 1.W01");
        EXPECT_TRUE(screenShows("KICK 1   W01"));
        EXPECT_EQ(library.fileCount, 5);
    });
    // Any other file takes a whole 8.3 name.
    script().key(DOWN).key(DOWN);
    renameTo("notes.doc", "README.TXT");
    check([&] {
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK 1.W01\nKICK02.W01\nNOTES.DOC\n");
        EXPECT_EQ(fileComment("LIB/DRUMS/KICKS.ZIP", "NOTES.DOC"), "Notes");
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(RenameTool, ATakenFileNameIsAskedAboutAndReplacedOnlyOnYes) {
    const std::string kept = shell("unzip -v '" + path("LIB/DRUMS/KICKS.ZIP") + "' | grep KICK01 | cut -c1-58");
    selectFile("KICKS", 1);
    renameTo("kick02", "Rename File");
    check([] { EXPECT_TRUE(screenShows("KICK02.W01 File Exists. Overwrite ?")); });
    script().key(platform::altKeyCode('n')).wait(50);
    check([&] { EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK01.W01\nKICK02.W01\nREADME.TXT\n"); });
    renameTo("kick02", "Rename File");
    script().key(platform::altKeyCode('y')).wait(50);
    check([&] {
        EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK02.W01\nREADME.TXT\n");
        EXPECT_EQ(shell("unzip -v '" + path("LIB/DRUMS/KICKS.ZIP") + "' | grep KICK02 | cut -c1-58"), kept);
        EXPECT_EQ(fileComment("LIB/DRUMS/KICKS.ZIP", "KICK02.W01"), "Bright kick");
        EXPECT_EQ(library.fileLineCount, 2);
        EXPECT_STREQ(library.fileAt(lineOf("KICKS"), 1)->name, "KICK02.W01");
        EXPECT_EQ(library.fileCount, 4);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(RenameTool, NamesThatAreNoDosNamesAreRefused) {
    selectFile("KICKS", 3);
    const char* refused[] = {"a*b.txt", "two.ext.x", "notes.t t", " lead.txt", ".txt", ""};
    for (const char* typed : refused) {
        renameTo(typed, "Rename File");
        check([typed] { EXPECT_TRUE(screenShows("Not a valid name !")) << typed; });
        script().key(ENTER).wait(50);
    }
    // Blanks inside the name part are the sampler's own.
    renameTo("my notes.txt", "Rename File");
    check([&] { EXPECT_EQ(names("LIB/DRUMS/KICKS.ZIP"), "KICK01.W01\nKICK02.W01\nMY NOTES.TXT\n"); });
    EXPECT_EQ(run(), 0);
}

TEST_F(RenameTool, AGroupsArchiveIsRenamedWithItsCommentAndTags) {
    const std::string before = details("LIB/DRUMS/KICKS.ZIP");
    selectLine("KICKS");
    script().key(KEY_T);
    renameTo("snares", "Rename Group");
    check([] { EXPECT_TRUE(screenShows("Group already exists !")); });
    script().key(ENTER).wait(50);
    renameTo("a.b", "Rename Group");
    check([] { EXPECT_TRUE(screenShows("Not a valid name !")); });
    script().key(ENTER).wait(50);
    renameTo("beats", "DRUMS");
    check([&] {
        EXPECT_FALSE(shell("ls '" + path("LIB/DRUMS") + "'").find("KICKS.ZIP") != std::string::npos);
        EXPECT_EQ(details("LIB/DRUMS/BEATS.ZIP"), before);
        EXPECT_EQ(archiveComment("LIB/DRUMS/BEATS.ZIP"), "Kicks, dry");
        const int line = lineOf("BEATS");
        ASSERT_GT(line, 0);
        EXPECT_EQ(directorySelection, line);
        EXPECT_TRUE(library.groupAt(line)->tagged);
        EXPECT_TRUE(library.fileAt(line, 1)->tagged);
        EXPECT_EQ(library.taggedCount, 3);
        EXPECT_TRUE(screenShows("BEATS"));
    });
    EXPECT_EQ(run(), 0);
    // The next start finds it under its new name.
    restart();
    check([] { EXPECT_GT(lineOf("BEATS"), 0); EXPECT_EQ(lineOf("KICKS"), 0); });
    EXPECT_EQ(run(), 0);
}

TEST_F(RenameTool, ADirectoryIsRenamedOnTheDiskWithWhatItHolds) {
    writeFile(path("LIB/NOTES"), "a file of that name");
    selectLine("DRUMS");
    for (const char* taken : {"old", "notes"}) {
        renameTo(taken, "Rename Directory");
        check([] { EXPECT_TRUE(screenShows("Directory already exists !")); });
        script().key(ENTER).wait(50);
    }
    renameTo("beats", "Rename Directory");
    check([&] {
        EXPECT_EQ(names("LIB/BEATS/KICKS.ZIP"), "KICK01.W01\nKICK02.W01\nREADME.TXT\n");
        EXPECT_GT(lineOf("BEATS"), 0);
        EXPECT_EQ(lineOf("DRUMS"), 0);
        EXPECT_GT(lineOf("KICKS"), 0);
    });
    // Its groups are found where they are now.
    selectLine("KICKS");
    renameTo("kick", "Rename Group");
    check([&] { EXPECT_EQ(names("LIB/BEATS/KICK.ZIP"), "KICK01.W01\nKICK02.W01\nREADME.TXT\n"); });
    EXPECT_EQ(run(), 0);
}

// A setup whose table takes the wave for an entry follows it: SET names A
// in its slot, FAR names A in slot 5, whose own file the group lacks, so
// A.W01 is its wave there (as the setup view shows it). OTHER names A in
// slot 2, whose own file A.W02 the group holds: it stays as it was.
TEST_F(RenameTool, ASetupNamingTheWaveIsChangedWithItAndTheUserTold) {
    const std::string dir = path("STAGE");
    shell("mkdir -p '" + dir + "'");
    const setupbytes::Bytes set = setupbytes::s01(1, {{0, "A"}, {2, "B"}});
    const setupbytes::Bytes other = setupbytes::s01(2, {{1, "A"}, {0, "Z"}});
    const setupbytes::Bytes far = setupbytes::s01(2, {{4, "A"}});
    setupbytes::Bytes broken = set;
    broken.pop_back();
    const std::vector<std::pair<std::string, setupbytes::Bytes>> setups{
        {"SET.S01", set}, {"OTHER.S01", other}, {"FAR.S01", far}, {"BROKEN.S01", broken}};
    for (const auto& [name, bytes] : setups) writeFile(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
    writeFile(dir + "/A.W01", "wave a");
    writeFile(dir + "/A.W02", "another a");
    writeFile(dir + "/B.W03", "wave b");
    writeFile(dir + "/comments", "Wave A\nOther A\nWave B\nThe set\nAnother\nFar\nBroken\n");
    shell("cd '" + dir + "' && zip -q -X -m -c ../LIB/KIT.ZIP A.W01 A.W02 B.W03 SET.S01 OTHER.S01 FAR.S01 BROKEN.S01"
          " < comments && rm comments");
    const std::string files = "A.W02\nB.W03\nSET.S01\nOTHER.S01\nFAR.S01\nBROKEN.S01\n";
    const std::string otherBefore = shell("unzip -v '" + path("LIB/KIT.ZIP") + "' | grep OTHER | cut -c1-58");

    selectFile("KIT", 3);
    renameTo("a", "Rename File");  // B in slot 3 named as A, which slot 1 names
    check([] { EXPECT_TRUE(screenShows("SET.S01 names A as wave 1 already:")); });
    script().key(ENTER).wait(50);
    check([&] { EXPECT_EQ(names("LIB/KIT.ZIP"), "A.W01\n" + files); });
    script().key(HOME);
    renameTo("alpha", "Rename File");
    check([] {
        EXPECT_TRUE(screenShows("A.W01 is ALPHA.W01 now."));
        EXPECT_TRUE(screenShows("SET.S01 names it as wave 1 now"));
        EXPECT_TRUE(screenShows("FAR.S01 names it as wave 5 now"));
        EXPECT_TRUE(screenShows("BROKEN.S01 not read: wrong size"));
        EXPECT_FALSE(support::screenContains("OTHER.S01"));
    });
    script().key(ENTER).wait(50);
    check([&] {
        EXPECT_EQ(names("LIB/KIT.ZIP"), "ALPHA.W01\n" + files);
        EXPECT_TRUE(archiveSound("LIB/KIT.ZIP"));
        // Only the entry's name changed, and the setup kept its comment.
        for (const auto& [name, entry, original] :
             {std::tuple{"SET.S01", 0, set}, std::tuple{"FAR.S01", 4, far}}) {
            setupbytes::Bytes expected = original;
            std::memcpy(expected.data() + setupbytes::tableAt(setupbytes::version(original)) + 16 * entry, "ALPHA   ", 8);
            EXPECT_TRUE(shell("unzip -p '" + path("LIB/KIT.ZIP") + "' " + name) ==
                        std::string(expected.begin(), expected.end()))
                << name;
        }
        EXPECT_EQ(fileComment("LIB/KIT.ZIP", "SET.S01"), "The set");
        EXPECT_EQ(shell("unzip -v '" + path("LIB/KIT.ZIP") + "' | grep OTHER | cut -c1-58"), otherBefore);
        EXPECT_EQ(fileComment("LIB/KIT.ZIP", "ALPHA.W01"), "Wave A");
    });
    EXPECT_EQ(run(), 0);
}

// The three files of a setup share one name, by which the sampler loads
// them: renaming one renames the others; a name one of them cannot take
// renames none.
TEST_F(RenameTool, ASetupsFilesAreRenamedTogether) {
    makeGroup("LIB/KIT.ZIP", "Kit",
              {{"SET.S01", 1271, "Table"}, {"SET.U01", 300, "Performances"}, {"SET.V01", 400, "Voices"},
               {"SOLO.V01", 400, "Other voices"}, {"SOLO.S01", 1271, "Other table"}});
    configure("LIB");
    selectFile("KIT", 1);
    renameTo("solo.s01", "Rename File");
    check([] { EXPECT_TRUE(screenShows("SOLO.V01 exists: SET.V01 would no longer")); });
    script().key(ENTER).wait(50);
    check([&] { EXPECT_EQ(names("LIB/KIT.ZIP"), "SET.S01\nSET.U01\nSET.V01\nSOLO.V01\nSOLO.S01\n"); });
    renameTo("drums.s01", "Rename File");
    check([] {
        EXPECT_TRUE(screenShows("SET.S01 is DRUMS.S01 now."));
        EXPECT_TRUE(screenShows("SET.U01 is DRUMS.U01 now"));
        EXPECT_TRUE(screenShows("SET.V01 is DRUMS.V01 now"));
    });
    script().key(ENTER).wait(50);
    check([&] {
        EXPECT_EQ(names("LIB/KIT.ZIP"), "DRUMS.S01\nDRUMS.U01\nDRUMS.V01\nSOLO.V01\nSOLO.S01\n");
        EXPECT_TRUE(archiveSound("LIB/KIT.ZIP"));
        EXPECT_EQ(fileComment("LIB/KIT.ZIP", "DRUMS.V01"), "Voices");
    });
    // Another extension leaves the setup's other files alone.
    script().key(DOWN);
    renameTo("drums.txt", "Rename File");
    check([&] { EXPECT_EQ(names("LIB/KIT.ZIP"), "DRUMS.S01\nDRUMS.TXT\nDRUMS.V01\nSOLO.V01\nSOLO.S01\n"); });
    EXPECT_EQ(run(), 0);
}

TEST_F(RenameTool, RootAndEscapeChangeNothing) {
    selectLine("DRUMS");
    script().key(HOME).key(KEY_R).wait(50);  // Root: nothing opens
    check([] { EXPECT_FALSE(support::screenContains("Rename")); });
    selectLine("KICKS");
    script().key(KEY_R).wait(50).type("X").key(ESC).wait(50);
    check([&] {
        EXPECT_GT(lineOf("KICKS"), 0);
        EXPECT_FALSE(support::screenContains("Rename Group"));
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
