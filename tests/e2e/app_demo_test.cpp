// The whole program on the demo library, from its entry function to Alt-X,
// as a user meets it: the desktop, the tree, a group's files and comment,
// menus, tagging with the status line, the preview, the exit status.

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace apptest {
namespace {

using support::screenShows;

class DemoLibrary : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        const std::string out = shell(TOVANEL_MAKE_DEMO " '" + root_ + "' 2>&1");
        ASSERT_NE(out.find("demo library in"), std::string::npos) << out;
    }
};

TEST_F(DemoLibrary, BrowseTagPreviewAndExit) {
    check([] {
        for (const char* text : {"Tovanel Vers 1.01 Beta 1", "Library", "Manager", "Import/Export", "Tag",
                                 "Comment", "Preview", "Directory", "Root", "DRUMS", "KICKS", "SYNBASS",
                                 "CHOIR", "EFFECTS", "TYPHOON", "Total 38 Files"})
            EXPECT_TRUE(screenShows(text)) << text;
        // The six titles in bar order, two blanks and the '&' apart.
        EXPECT_EQ(support::screenText(1, 1, 60),
                  "Library   Manager   Import/Export   Tag   Comment   Preview ");
    });

    // A group: its files with their comments, its own comment above them.
    selectLine("KICKS");
    check([] {
        EXPECT_TRUE(screenShows("Bass drums, dry"));
        EXPECT_TRUE(screenShows("KICK01   W01"));
        EXPECT_TRUE(screenShows("Deep 808 style kick"));
        EXPECT_TRUE(screenShows("Short click kick"));
    });

    // T on the second file; the status line counts it.
    script().key(TAB).key(DOWN).type("T");
    check([] {
        EXPECT_EQ(library.taggedCount, 1);
        EXPECT_NE(statusLine().find("1 Files Tagged 14k"), std::string::npos) << statusLine();
    });

    // The Tag menu by Alt-T: its items; Down twice and Enter is Untag Group/File.
    script().key(platform::altKeyCode('T'));
    check([] {
        EXPECT_TRUE(screenShows("Tag Group/File"));
        EXPECT_TRUE(screenShows("Untag All"));
        EXPECT_TRUE(screenShows("CTRL-U"));
    });
    script().key(DOWN).key(DOWN).key(DOWN).key(ENTER);
    check([] {
        EXPECT_FALSE(support::screenContains("Untag All"));
        EXPECT_EQ(library.taggedCount, 0);
        EXPECT_NE(statusLine().find("0 Files Tagged 0k"), std::string::npos) << statusLine();
    });

    // Enter previews the current file; Esc closes the preview.
    script().key(ENTER);
    check([] {
        EXPECT_TRUE(screenShows("Preview File"));
        EXPECT_TRUE(screenShows("KICK02.W02"));
    });
    script().key(ESC);
    check([] { EXPECT_FALSE(support::screenContains("Preview File")); });

    // So does a double click on a file.
    script().doubleClick(support::cellX(FILE_COLUMN + 3), support::cellY(FIRST_ROW + 2));
    check([] {
        EXPECT_EQ(fileSelection, 3);
        EXPECT_TRUE(screenShows("Preview File"));
        EXPECT_TRUE(screenShows("KICK03.W03"));
    });
    script().key(ESC);
    check([] { EXPECT_FALSE(support::screenContains("Preview File")); });

    // A double click on the close picture is no preview (nor anything else).
    script().doubleClick(12, 36);
    check([] {
        EXPECT_FALSE(support::screenContains("Preview File"));
        EXPECT_TRUE(screenShows("Short click kick"));
    });

    // Into a subdirectory's group with the keyboard.
    script().key(TAB);
    selectLine("CHOIR");
    check([] {
        EXPECT_TRUE(screenShows("Choir voices"));
        EXPECT_TRUE(screenShows("AAHS     W01"));
        EXPECT_TRUE(screenShows("Choir oohs, male A3"));
        EXPECT_FALSE(support::screenContains("KICK01"));
    });

    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(platform::host().graphicsMode());
}


TEST_F(DemoLibrary, TransferCommandsAnswerTheirKeys) {
    // On the directory list, with a directory selected: Ins asks what to
    // add, Esc leaves it.
    selectLine("DRUMS");
    script().key(0x52E0);
    check([] { EXPECT_TRUE(screenShows("Add Directory or Group ?")) << support::screenDump(); });
    script().key(ESC);
    // On the file list of a group: I asks for the source drive, E for the
    // destination.
    selectLine("KICKS");
    script().key(TAB).type("I");
    check([] {
        EXPECT_TRUE(screenShows("Source Drive"));
        EXPECT_TRUE(screenShows("C:"));
    });
    script().key(ESC).type("E");
    check([] { EXPECT_TRUE(screenShows("Destination Drive")); });
    script().key(ESC);
    check([] {
        EXPECT_FALSE(support::screenContains("Destination Drive"));
        EXPECT_TRUE(screenShows("Deep 808 style kick"));
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(DemoLibrary, ChangeDiskListsTheDemoStickAndPutsTheChosenImageIn) {
    // The demo's stick as scripts/demo maps it.
    setenv(dos::ENV_DRIVES, ("B=" + path("STICK/DSKA*.IMG")).c_str(), 1);
    dos::init();
    script().key(0x0004);  // Ctrl-D
    check([] {
        EXPECT_TRUE(screenShows("Change Disk B:"));
        EXPECT_TRUE(screenShows("DSKA0000.IMG TX16W")) << support::screenDump();
        EXPECT_TRUE(screenShows("DSKA0001.IMG TX16W"));
    });
    script().key(0x50E0).key(0x1C0D);  // Down, Enter
    check([this] { EXPECT_EQ(dos::driveRoot(1), path("STICK/DSKA0001.IMG")); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
