// The main window and its commands, driven through the whole program as a
// user drives it: keys, clicks with Shift and Ctrl, the comment dialog.

#include <gtest/gtest.h>

#include <cstring>

#include "app_fixture.h"
#include "host/host.h"
#include "support/child_process.h"
#include "support/pixels.h"

namespace apptest {
namespace {

using support::screenShows;

class MainScreen : public AppSession {
protected:
    // LIB: DRUMS holds KICKS (3 files) and SNARES (2 files); BIG (40 files)
    // lies at the top.
    void SetUp() override {
        AppSession::SetUp();
        makeGroup("LIB/DRUMS/KICKS.ZIP", "Kicks, dry",
                  {{"KICK01.W01", 3500, "Bright kick"}, {"KICK02.W02", 1500, "Dull kick"},
                   {"KICK03.W03", 100, "Click"}});
        makeGroup("LIB/DRUMS/SNARES.ZIP", "Snares",
                  {{"SNARE1.W01", 2048, "Snare one"}, {"SNARE2.W02", 5000, "Snare two"}});
        std::vector<FileSpec> many;
        for (int i = 1; i <= 40; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "LOOP%02d.W%02d", i, i);
            many.push_back({name, 1024, "Loop " + std::to_string(i)});
        }
        makeGroup("LIB/BIG.ZIP", "Forty loops", many);
        configure("LIB");
    }

    // The file-list row i (from 0) as shown.
    static std::string fileRow(int i) { return support::screenText(FILE_COLUMN, FIRST_ROW + i, 30); }
    static std::string directoryRow(int i) {
        return support::screenText(DIRECTORY_COLUMN, FIRST_ROW + i, 20);
    }
};

TEST_F(MainScreen, StartsWithEmptyListsWithoutConfigurationAndExitsToTheVideoModeFoundAtStart) {
    std::remove(path("voka.ini").c_str());
    bool graphicsWhileRunning = false;
    // Said first; the empty window follows.
    check([] { EXPECT_TRUE(screenShows("No voka.ini")); });
    script().key(ENTER);
    check([&] {
        graphicsWhileRunning = platform::host().graphicsMode();
        EXPECT_TRUE(screenShows("Tovanel Vers 1.01 Beta 1"));
        EXPECT_TRUE(screenShows("Library"));
        EXPECT_FALSE(support::screenContains("Root"));
        EXPECT_EQ(statusText(2, 24), "Total 0 Files 0k/0k     ");
        EXPECT_EQ(statusText(36, 9), "\xB3 Free 0k");
        EXPECT_EQ(statusText(51, 20), "\xB3 0 Files Tagged 0k ");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(library.directoryLineCount, 0);
    EXPECT_EQ(library.fileLineCount, 0);
    EXPECT_TRUE(graphicsWhileRunning);
    EXPECT_FALSE(platform::host().graphicsMode());
}

TEST_F(MainScreen, ShiftClickTagsCtrlClickUntagsPlainClickOnlyMoves) {
    struct Case {
        const char* what;
        uint16_t shift;
        bool taggedBefore;
        bool taggedAfter;
    };
    const Case cases[] = {
        {"Shift", platform::kShiftLeft, false, true},
        {"right Shift", platform::kShiftRight, false, true},
        {"Ctrl", platform::kShiftCtrl, true, false},
        {"Shift+Ctrl", platform::kShiftLeft | platform::kShiftCtrl, true, true},
        {"plain on an untagged file", 0, false, false},
        {"plain on a tagged file", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectLine("KICKS");
        script().key(TAB);
        // The second file, tagged or not by the keyboard first.
        if (c.taggedBefore) script().key(DOWN).type("t").key(UP);
        script().shift(c.shift);
        support::clickCell(script(), FILE_COLUMN + 4, FIRST_ROW + 1);
        script().shift(0);
        int line = 0;
        check([&] {
            line = lineOf("KICKS");
            EXPECT_EQ(fileSelection, 2);
        });
        EXPECT_EQ(run(), 0);
        FileNode* file = library.fileAt(line, 2);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->tagged != 0, c.taggedAfter);
        EXPECT_EQ(library.taggedCount, c.taggedAfter ? 1 : 0);
        restart();
    }
}

TEST_F(MainScreen, ShiftClickOnTheDirectoryListTagsTheGroup) {
    int line = 0;
    script().expand([&](platform::HeadlessHost& h) {
        line = lineOf("SNARES");
        h.shift(platform::kShiftLeft);
        support::clickCell(h, DIRECTORY_COLUMN + 4, FIRST_ROW + line - 1);
        h.shift(0);
    });
    check([&] {
        EXPECT_EQ(directorySelection, line);
        EXPECT_EQ(library.taggedCount, 2);
        EXPECT_EQ(library.taggedK, 2 + 4);
        EXPECT_NE(statusLine().find("\xB3 2 Files Tagged 6k "), std::string::npos) << statusLine();
        // The mark stands between the name and the arrow, on screen too.
        EXPECT_NE(support::screenText(DIRECTORY_COLUMN, FIRST_ROW + line - 1, 20).find("SNARES\x04\x1A"),
                  std::string::npos)
            << support::screenDump();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MainScreen, ChangingTheDirectoryRefillsTheFileListFromItsFirstRow) {
    // Down to the last of forty files: the list scrolls.
    selectLine("BIG");
    script().key(TAB).key(END).key(TAB);
    check([&] {
        EXPECT_EQ(fileSelection, 40);
        EXPECT_NE(fileRow(31).find("LOOP40"), std::string::npos);
        EXPECT_TRUE(screenShows("Forty loops"));
    });
    selectLine("SNARES");
    check([&] {
        EXPECT_EQ(library.fileLineCount, 2);
        EXPECT_EQ(fileRow(0).substr(0, 6), "SNARE1");
        EXPECT_EQ(fileRow(1).substr(0, 6), "SNARE2");
        EXPECT_EQ(fileRow(2), std::string(30, ' '));
        // The old comment is gone from the strip.
        EXPECT_EQ(support::screenText(FILE_COLUMN, STRIP_ROW, 12), "Snares      ");
        // One of the new group's own files is current, not number 40.
        EXPECT_GE(fileSelection, 1);
        EXPECT_LE(fileSelection, 2);
    });
    // A directory line shows no files and no comment.
    selectLine("DRUMS");
    check([&] {
        EXPECT_EQ(library.fileLineCount, 0);
        EXPECT_EQ(fileRow(0), std::string(30, ' '));
        EXPECT_EQ(support::screenText(FILE_COLUMN, STRIP_ROW, 12), std::string(12, ' '));
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MainScreen, TagAllTagsTheLibraryFromTheDirectoryListAndTheGroupFromTheFileList) {
    // Ctrl-T on the directory list: every file of the library.
    selectLine("SNARES");
    script().key(platform::ctrlKeyCode('T'));
    check([] {
        EXPECT_EQ(library.taggedCount, 45);
        EXPECT_EQ(library.taggedCount, library.fileCount);
        EXPECT_TRUE(screenShows("45 Files Tagged"));
    });
    // Ctrl-U from the file list: only the current group's files.
    script().key(TAB).key(platform::ctrlKeyCode('U'));
    check([] {
        EXPECT_EQ(library.taggedCount, 43);
        EXPECT_EQ(fileRow(0).substr(11, 2), "1 ");  // "SNARE1   W01" without its mark
    });
    // Ctrl-T from the file list again: the two come back, and the group's
    // mark with them.
    script().key(platform::ctrlKeyCode('T'));
    check([] {
        EXPECT_EQ(library.taggedCount, 45);
        EXPECT_NE(directoryRow(lineOf("SNARES") - 1).find("SNARES\x04"), std::string::npos);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MainScreen, UntaggingAFileOfATaggedGroupClearsTheGroupMarkOnScreen) {
    selectLine("KICKS");
    script().type("t");
    check([] {
        EXPECT_EQ(library.taggedCount, 3);
        EXPECT_NE(directoryRow(lineOf("KICKS") - 1).find("KICKS\x04\x1A"), std::string::npos);
        EXPECT_EQ(fileRow(0).substr(0, 14), "KICK01   W01\x04 ");
    });
    script().key(TAB).key(DOWN).type("u");
    check([] {
        GroupNode* group = library.groupAt(lineOf("KICKS"));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->tagged, 0);
        EXPECT_EQ(library.taggedCount, 2);
        EXPECT_EQ(library.taggedK, 3 + 1);
        EXPECT_NE(directoryRow(lineOf("KICKS") - 1).find("KICKS \x1A"), std::string::npos)
            << support::screenDump();
        EXPECT_NE(statusLine().find("\xB3 2 Files Tagged 4k "), std::string::npos) << statusLine();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MainScreen, EditCommentWithoutATargetOpensNoDialog) {
    // Root and a directory.
    script().type("c");
    check([] { EXPECT_FALSE(support::screenContains("Edit Comment")); });
    selectLine("DRUMS");
    script().type("c");
    check([] { EXPECT_FALSE(support::screenContains("Edit Comment")); });
    // A file line past the end of the group no longer comes about: after the
    // fortieth file of BIG, KICKS starts with a file of its own current.
    selectLine("BIG");
    script().key(TAB).key(END).key(TAB);
    selectLine("KICKS");
    script().key(TAB).type("c");
    check([] { EXPECT_TRUE(support::screenContains("Edit Comment")); });
    script().key(ESC);
    EXPECT_EQ(run(), 0);
}

TEST_F(MainScreen, CommentDialogSendsTheCommentOnEnterAndChangesNothingOnEsc) {
    struct Case {
        const char* what;
        bool file;        // focus on the file list (second file) or the group
        bool clear;       // delete the old comment first
        const char* typed;
        uint16_t closeKey;
        const char* expected;
    };
    const Case cases[] = {
        {"group, Enter", false, true, "Kicks, wet", ENTER, "Kicks, wet"},
        {"file, Enter", true, false, " one", ENTER, "Dull kick one"},
        {"group, Esc", false, true, "lost", ESC, "Kicks, dry"},
        {"file, emptied", true, true, "", ENTER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the archive as made.
        makeGroup("LIB/DRUMS/KICKS.ZIP", "Kicks, dry",
                  {{"KICK01.W01", 3500, "Bright kick"}, {"KICK02.W02", 1500, "Dull kick"},
                   {"KICK03.W03", 100, "Click"}});
        selectLine("KICKS");
        if (c.file) script().key(TAB).key(DOWN);
        script().type("c");
        check([&] {
            EXPECT_TRUE(screenShows("Edit Comment"));
            EXPECT_TRUE(screenShows(c.file ? "File : KICK02.W02" : "Group : KICKS"));
            EXPECT_TRUE(screenShows(c.file ? "Dull kick" : "Kicks, dry"));
        });
        if (c.clear)
            for (int i = 0; i < 28; ++i) script().key(DEL);
        else
            script().key(END);
        script().type(c.typed).key(c.closeKey);
        check([&] {
            EXPECT_FALSE(support::screenContains("Edit Comment"));
            GroupNode* group = library.groupAt(lineOf("KICKS"));
            ASSERT_NE(group, nullptr);
            const char* stored = c.file ? library.fileAt(lineOf("KICKS"), 2)->comment : group->comment;
            EXPECT_STREQ(stored, c.expected);
            if (c.file) {
                // The file list shows the new comment; the strip keeps the group's.
                EXPECT_EQ(fileRow(1).substr(18, 12), (std::string(c.expected) + "            ").substr(0, 12));
            } else {
                EXPECT_EQ(support::screenText(FILE_COLUMN, STRIP_ROW, 12),
                          (std::string(c.expected) + "            ").substr(0, 12));
            }
        });
        EXPECT_EQ(run(), 0);
        if (c.file) {
            EXPECT_EQ(fileComment("LIB/DRUMS/KICKS.ZIP", "KICK02.W02"), c.expected);
            EXPECT_EQ(archiveComment("LIB/DRUMS/KICKS.ZIP"), "Kicks, dry");
        } else {
            EXPECT_EQ(archiveComment("LIB/DRUMS/KICKS.ZIP"), c.expected);
        }
        EXPECT_EQ(fileComment("LIB/DRUMS/KICKS.ZIP", "KICK01.W01"), "Bright kick");
        restart();
    }
}

TEST_F(MainScreen, LongCommentsAreEditedWholeAndAnUnchangedOneIsNotRewritten) {
    // A comment of two lines whose first is 110 characters, and a file
    // comment of 73, as another tool made them.
    const std::string first(110, 'a');
    const std::string padComment = std::string(60, 'f') + " thirteen end";
    makeGroup("LIB/LONG.ZIP", "", {{"PAD.W01", 2000, padComment}, {"PAD2.W02", 2000, "Short"}});
    shell("printf '" + first + "\\nsecond line\\n' | zip -q -z '" + path("LIB/LONG.ZIP") + "'");
    const std::string made = shell("cat '" + path("LIB/LONG.ZIP") + "' | od -c");
    selectLine("LONG");
    // Ok on each comment as it stands: the archive is not touched.
    script().type("c").key(ENTER);
    script().key(TAB).type("c").key(ENTER);
    check([&] {
        EXPECT_FALSE(support::screenContains("Edit Comment"));
        EXPECT_EQ(shell("cat '" + path("LIB/LONG.ZIP") + "' | od -c"), made);
        EXPECT_STREQ(library.fileAt(lineOf("LONG"), 1)->comment, padComment.c_str());
        // The listing gives LONG's comment as far as its title line holds it.
        EXPECT_STREQ(library.groupAt(lineOf("LONG"))->comment, first.substr(0, 101).c_str());
    });
    // One character more at the end of the file's comment: the rest stays.
    script().type("c").key(END).type("!").key(ENTER);
    check([&] {
        EXPECT_STREQ(library.fileAt(lineOf("LONG"), 1)->comment, (padComment + "!").c_str());
        EXPECT_EQ(fileComment("LIB/LONG.ZIP", "PAD.W01"), padComment + "!");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(archiveComment("LIB/LONG.ZIP"), first + "\nsecond line");
    EXPECT_EQ(fileComment("LIB/LONG.ZIP", "PAD2.W02"), "Short");
}

// Comments made by another tool whose first lines run far past what the
// listing's lines hold: the field gets them whole, an edit at the start keeps
// all the rest, and Ok on one left as it was changes nothing.
TEST_F(MainScreen, CommentsLongerThanTheListingShowsAreEditedWhole) {
    std::string group = "Group:", pad = "Pad:";
    // Appended a piece at a time: GCC 12's -O2 takes " " + a temporary
    // string for an overlapping copy (a false -Wrestrict).
    while (group.size() < 300) {
        const std::string number = std::to_string(group.size());
        group += ' ';
        group += number;
    }
    while (pad.size() < 300) {
        const std::string number = std::to_string(pad.size() * 7);
        pad += ' ';
        pad += number;
    }
    shell("mkdir -p '" + path("LIB") + "' && python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
          "i=zipfile.ZipInfo('PAD.W01'); i.comment=sys.argv[3].encode()+b'\\nsecond'; z.writestr(i,'x'*2000); "
          "z.comment=sys.argv[2].encode()+b'\\r\\nsecond line'; z.close()\" '" + path("LIB/LONG.ZIP") + "' '" +
          group + "' '" + pad + "'");
    // The bytes as stored (zipinfo shows a CR LF as a line end).
    auto storedComment = [&](const std::string& of) {
        return shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                     "sys.stdout.buffer.write(z.getinfo(sys.argv[2]).comment if sys.argv[2] else z.comment)\" '" +
                     path("LIB/LONG.ZIP") + "' '" + of + "'");
    };
    auto entryComment = [&] { return storedComment("PAD.W01"); };
    ASSERT_EQ(storedComment(""), group + "\r\nsecond line");
    ASSERT_EQ(entryComment(), pad + "\nsecond");
    const std::string made = shell("od -c '" + path("LIB/LONG.ZIP") + "'");
    selectLine("LONG");
    script().type("c").key(ENTER);
    script().key(TAB).type("c").key(ENTER);
    check([&] {
        EXPECT_FALSE(support::screenContains("Edit Comment"));
        EXPECT_EQ(shell("od -c '" + path("LIB/LONG.ZIP") + "'"), made);
        // The catalogue has what the listing gives.
        EXPECT_STREQ(library.groupAt(lineOf("LONG"))->comment, group.substr(0, 101).c_str());
        EXPECT_STREQ(library.fileAt(lineOf("LONG"), 1)->comment, pad.substr(0, 118).c_str());
    });
    // Typed at the start; the field scrolls to its end and takes more there.
    script().type("c").type("My ").key(END).type("!").key(ENTER);
    script().key(uint16_t(0x0F00)).type("c").type("New ").key(ENTER);
    // The catalogue has them as the listing gives them, as after a new run.
    check([&] {
        EXPECT_FALSE(support::screenContains("Edit Comment"));
        EXPECT_STREQ(library.fileAt(lineOf("LONG"), 1)->comment, ("My " + pad).substr(0, 118).c_str());
        EXPECT_STREQ(library.groupAt(lineOf("LONG"))->comment, ("New " + group).substr(0, 101).c_str());
    });
    script().key(platform::ctrlKeyCode('L'));
    check([&] {
        EXPECT_STREQ(library.fileAt(lineOf("LONG"), 1)->comment, ("My " + pad).substr(0, 118).c_str());
        EXPECT_STREQ(library.groupAt(lineOf("LONG"))->comment, ("New " + group).substr(0, 101).c_str());
    });
    // Ok on the edited one, read whole again, leaves the archive as it is.
    std::string edited;
    script().call([&] { edited = shell("od -c '" + path("LIB/LONG.ZIP") + "'"); });
    script().type("c").key(ENTER);
    check([&] { EXPECT_EQ(shell("od -c '" + path("LIB/LONG.ZIP") + "'"), edited); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(storedComment(""), "New " + group + "\r\nsecond line");
    EXPECT_EQ(archiveComment("LIB/LONG.ZIP"), "New " + group + "\nsecond line");
    EXPECT_EQ(entryComment(), "My " + pad + "!\nsecond");
    EXPECT_EQ(fileComment("LIB/LONG.ZIP", "PAD.W01"), "My " + pad + "!");
    EXPECT_EQ(shell("unzip -tq '" + path("LIB/LONG.ZIP") + "' >/dev/null && echo ok"), "ok\n");
}

// A comment that reaches the end of the listing's line and cannot be had
// whole opens no field: what the field would hold is not all of it.
TEST_F(MainScreen, ACommentThatCannotBeReadWholeIsNotEdited) {
    struct Case {
        const char* what;
        std::string fileComment;  // Python bytes
        bool archiveGoes;
        const char* said;
    } cases[] = {
        {"a NUL past the listing's line", "b'n'*130+b'\\0tail'", false, "NUL"},
        {"the archive gone", "b'n'*130", true, "status 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell("mkdir -p '" + path("LIB") + "' && python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
              "i=zipfile.ZipInfo('PAD.W01'); i.comment=" + c.fileComment + "; z.writestr(i,'x'); z.close()\" '" +
              path("LIB/ODD.ZIP") + "'");
        const std::string made = shell("od -c '" + path("LIB/ODD.ZIP") + "'");
        selectLine("ODD");
        if (c.archiveGoes) script().call([&] { std::rename(path("LIB/ODD.ZIP").c_str(), path("ODD.BAK").c_str()); });
        script().key(TAB).type("c");
        check([&] {
            EXPECT_TRUE(screenShows("COMMENT CANNOT BE EDITED"));
            EXPECT_TRUE(screenShows(c.said)) << support::screenDump();
            EXPECT_FALSE(screenShows("Comment :"));
        });
        script().key(ENTER);
        check([] { EXPECT_FALSE(support::screenContains("Edit Comment")); });
        EXPECT_EQ(run(), 0);
        if (c.archiveGoes) std::rename(path("ODD.BAK").c_str(), path("LIB/ODD.ZIP").c_str());
        EXPECT_EQ(shell("od -c '" + path("LIB/ODD.ZIP") + "'"), made);
        std::remove(path("LIB/ODD.ZIP").c_str());
        restart();
    }
}

TEST_F(MainScreen, CommentForAGroupWithoutAnArchiveYetMakesTheArchive) {
    script().key(0x52E0);  // Ins: "Add Directory/Group" at Root
    script().key(platform::altKeyCode('g')).type("fresh").key(ENTER);
    selectLine("FRESH");
    script().type("c").type("Fresh pads").key(ENTER);
    check([] {
        EXPECT_FALSE(support::screenContains("NOT SAVED")) << support::screenDump();
        EXPECT_STREQ(library.groupAt(lineOf("FRESH"))->comment, "Fresh pads");
        EXPECT_EQ(support::screenText(FILE_COLUMN, STRIP_ROW, 10), "Fresh pads");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(archiveComment("LIB/FRESH.ZIP"), "Fresh pads");
}

TEST_F(MainScreen, ACommentThatGrowsTheArchivePastAKilobyteIsCountedInTheTotals) {
    // An archive one byte short of 2k, its comment's second line the padding.
    makeGroup("LIB/EDGE.ZIP", "Edge", {{"E.W01", 100, ""}});
    struct stat st {};
    std::size_t padding = 1000;
    for (int round = 0; round < 5 && st.st_size != 2047; ++round) {
        shell("printf 'Edge\\n" + std::string(padding, 'p') + "\\n' | zip -q -z '" + path("LIB/EDGE.ZIP") + "'");
        stat(path("LIB/EDGE.ZIP").c_str(), &st);
        padding += std::size_t(2047 - st.st_size);
    }
    ASSERT_EQ(st.st_size, 2047);
    int32_t archiveK = -1;
    check([&] { archiveK = library.totalArchiveK; });
    selectLine("EDGE");
    script().type("c").key(END).type(" pads").key(ENTER);
    check([&] {
        EXPECT_EQ(library.totalArchiveK, archiveK + 1);
        EXPECT_NE(statusLine().find("k/" + std::to_string(archiveK + 1) + "k"), std::string::npos)
            << statusLine();
    });
    EXPECT_EQ(run(), 0);
    stat(path("LIB/EDGE.ZIP").c_str(), &st);
    EXPECT_EQ(st.st_size, 2052);
}

TEST_F(MainScreen, CommentIsNotSentWhenItsInputFileCannotBeMade) {
    // An old input file that cannot be replaced (a directory stands there).
    mkdir(path("stdin.fil").c_str(), 0755);
    selectLine("SNARES");
    script().type("c");
    for (int i = 0; i < 28; ++i) script().key(DEL);
    script().type("Never sent").key(ENTER);
    // Not dropped without a word.
    check([&] {
        EXPECT_TRUE(screenShows("COMMENT NOT SAVED"));
        EXPECT_TRUE(screenShows("stdin.fil cannot be written"));
    });
    script().key(ENTER);
    check([] {
        EXPECT_FALSE(support::screenContains("Edit Comment"));
        EXPECT_STREQ(library.groupAt(lineOf("SNARES"))->comment, "Snares");
        EXPECT_TRUE(screenShows("Snares"));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(archiveComment("LIB/DRUMS/SNARES.ZIP"), "Snares");
}

TEST_F(MainScreen, LogLibraryClearsTheTagsAndAGoneGroupLeavesItsDirectorySelected) {
    selectLine("KICKS");
    script().type("t");
    // The disk changes behind the program's back: KICKS goes.
    script().call([&] { shell("rm '" + path("LIB/DRUMS/KICKS.ZIP") + "'"); });
    script().key(platform::ctrlKeyCode('L'));
    check([&] {
        EXPECT_EQ(directorySelection, lineOf("DRUMS"));
        EXPECT_EQ(lineOf("KICKS"), 0);
        EXPECT_EQ(library.taggedCount, 0);
        EXPECT_EQ(library.fileCount, 42);
        EXPECT_TRUE(screenShows("Total 42 Files"));
        EXPECT_TRUE(screenShows("0 Files Tagged 0k"));
        EXPECT_FALSE(support::screenContains("KICKS"));
        EXPECT_EQ(library.fileLineCount, 0);
    });
    EXPECT_EQ(run(), 0);
}

// The file list's rows on the screen: 46 columns of 32 rows from the
// interior's column 30, row 1.
constexpr int FILE_ROWS_X = 8 * 31 - 4, FILE_ROWS_Y = 12 * FIRST_ROW, FILE_ROWS_WIDTH = 8 * 46 + 8;

TEST_F(MainScreen, LogLibraryFollowsTheGroupAndFileWhereverTheNewTreePutsThem) {
    selectLine("SNARES");
    script().key(TAB).key(DOWN);
    // A group that sorts first moves every line below it down one; then
    // Ctrl-L with the file list focused.
    script().call([&] { makeGroup("LIB/ALPHA.ZIP", "First", {{"A.W01", 100, "a"}}); });
    script().key(platform::ctrlKeyCode('L'));
    check([&] {
        EXPECT_EQ(lineOf("SNARES"), 6);
        EXPECT_EQ(directorySelection, 6);
        EXPECT_EQ(fileSelection, 2);
        EXPECT_TRUE(screenShows("Snares"));
        // The bar is on SNARE2's row, the second: black under white text.
        EXPECT_EQ(fileRow(1).substr(0, 6), "SNARE2");
        EXPECT_EQ(support::pixelAt(FILE_ROWS_X + 2, FILE_ROWS_Y + 12 + 1), 0);
        EXPECT_EQ(support::pixelAt(FILE_ROWS_X + 2, FILE_ROWS_Y + 1), 15);
    });
    // SNARES goes too: its directory is selected, whose file list is empty
    // and shows no bar anywhere.
    script().call([&] { shell("rm '" + path("LIB/DRUMS/SNARES.ZIP") + "'"); });
    script().key(platform::ctrlKeyCode('L'));
    check([&] {
        EXPECT_EQ(directorySelection, lineOf("DRUMS"));
        EXPECT_EQ(library.fileLineCount, 0);
        EXPECT_EQ(support::countPixels(FILE_ROWS_X, FILE_ROWS_Y, FILE_ROWS_WIDTH, 12 * 32, 0), 0)
            << support::screenDump();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MainScreen, LogLibraryShowsAShorterCatalogueFromItsFirstLine) {
    for (int i = 1; i <= 40; ++i) mkdir(path("LIB/D" + std::to_string(i)).c_str(), 0755);
    // The list scrolled to its end, then most of the tree goes.
    script().key(END);
    check([] { EXPECT_GT(library.directoryLineCount, 40); });
    script().call([&] {
        for (int i = 1; i <= 40; ++i) rmdir(path("LIB/D" + std::to_string(i)).c_str());
    });
    script().key(platform::ctrlKeyCode('L'));
    check([] {
        EXPECT_EQ(library.directoryLineCount, 5);
        EXPECT_EQ(directoryRow(0).substr(0, 4), "Root");
    });
    // Home comes back to a line the list shows.
    script().key(HOME);
    check([] {
        EXPECT_EQ(directorySelection, 1);
        EXPECT_EQ(directoryRow(0).substr(0, 4), "Root");
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(MainScreen, DosShellComesBackToTheWholeScreen) {
    // The shell the DOS shell runs is the user's: here one that ends at once.
    // Without a terminal on standard input (as under ctest) it runs in a
    // terminal window: here one that runs it and closes.
    const char* oldShell = std::getenv("SHELL");
    std::string saved = oldShell ? oldShell : "";
    setenv("SHELL", "/bin/true", 1);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    shell("mkdir -p '" + path("bin") + "' && printf '#!/bin/sh\\nshift 3\\nexec \"$@\"\\n' > '" +
          path("bin/x-terminal-emulator") + "' && chmod +x '" + path("bin/x-terminal-emulator") + "'");
    setenv("PATH", (path("bin") + ":" + savedPath).c_str(), 1);
    selectLine("SNARES");
    script().key(platform::altKeyCode('L')).key(DOWN).key(DOWN).key(DOWN).key(ENTER);
    check([] {
        EXPECT_TRUE(platform::host().graphicsMode());
        EXPECT_TRUE(platform::host().pointerVisible());
        EXPECT_TRUE(screenShows("Tovanel Vers 1.01 Beta 1"));
        EXPECT_TRUE(screenShows("Import/Export"));
        EXPECT_TRUE(screenShows("Directory"));
        EXPECT_TRUE(screenShows("SNARE2"));
        EXPECT_EQ(support::screenText(FILE_COLUMN, STRIP_ROW, 6), "Snares");
        EXPECT_TRUE(screenShows("Total 45 Files"));
    });
    EXPECT_EQ(run(), 0);
    setenv("PATH", savedPath.c_str(), 1);
    if (oldShell) setenv("SHELL", saved.c_str(), 1);
    else unsetenv("SHELL");
}

TEST_F(MainScreen, DosShellWithoutATerminalWindowSaysSo) {
    // Started from a desktop launcher, on a machine with no terminal program.
    const int savedInput = dos::duplicateHandle(dos::HANDLE_STDIN);
    std::FILE* noTerminal = std::fopen("/dev/null", "r");
    ASSERT_NE(noTerminal, nullptr);
    ASSERT_TRUE(dos::forceDuplicate(fileno(noTerminal), dos::HANDLE_STDIN));
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    shell("mkdir -p '" + path("empty") + "'");
    setenv("PATH", path("empty").c_str(), 1);
    selectLine("SNARES");
    script().key(0x6A00);  // Alt-F3
    check([] {
        EXPECT_TRUE(platform::host().graphicsMode());
        EXPECT_TRUE(screenShows("No terminal window to run the shell in (install xterm)"));
    });
    script().key(ENTER);
    check([] {
        EXPECT_FALSE(support::screenContains("No terminal window"));
        EXPECT_TRUE(screenShows("SNARE2"));
        EXPECT_TRUE(screenShows("Total 45 Files"));
    });
    EXPECT_EQ(run(), 0);
    setenv("PATH", savedPath.c_str(), 1);
    dos::forceDuplicate(savedInput, dos::HANDLE_STDIN);
    dos::closeHandle(savedInput);
    std::fclose(noTerminal);
}

void reportVideoMode() {
    std::printf("graphics %d\n", platform::host().graphicsMode() ? 1 : 0);
    std::fflush(stdout);
}

TEST_F(MainScreen, ClosingTheWindowEndsTheProgramAsExitDoesEvenInADialog) {
    selectLine("KICKS");
    script().type("c").wait(100).quit();
    support::ChildResult result = support::runInChild([] {
        std::atexit(reportVideoMode);
        tovanelMain();
        std::printf("returned\n");
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "graphics 0\n");
    script().clearScript();
}

}  // namespace
}  // namespace apptest
