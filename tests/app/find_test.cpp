// Find and Find Next through the whole program: the dialog, the list of
// hits, and the choice shown in the main window's lists, scrolled into view.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_fixture.h"
#include "host/host.h"

namespace apptest {
namespace {

using support::screenShows;

constexpr uint16_t F3 = 0x3D00;

class FindTool : public AppSession {
protected:
    // LIB: DRUMS\KICKS (3 files), then forty groups MANY\G01..G40 of one
    // file each, so that the directory list scrolls, and BIG (40 files) at
    // the end, so that the file list scrolls as well.
    void SetUp() override {
        AppSession::SetUp();
        makeGroup("LIB/DRUMS/KICKS.ZIP", "Kicks, dry",
                  {{"KICK01.W01", 3500, "Bright kick"}, {"KICK02.W02", 1500, "Dull kick"},
                   {"CLICK.W03", 100, "Short"}});
        for (int i = 1; i <= 40; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "LIB/MANY/G%02d.ZIP", i);
            makeGroup(name, "Group " + std::to_string(i), {{"ONE.W01", 100, "One"}});
        }
        std::vector<FileSpec> many;
        for (int i = 1; i <= 40; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "LOOP%02d.W%02d", i, i);
            many.push_back({name, 1024, i == 37 ? "Kick loop" : "Loop " + std::to_string(i)});
        }
        makeGroup("LIB/ZBIG.ZIP", "Forty loops", many);
        configure("LIB");
    }

    // Types a Find of text and waits for the list of hits.
    void find(const char* text) { script().type("f").wait(50).type(text).key(ENTER).wait(50); }

    // The screen row on which the main window's list shows its line (the
    // rows start at FIRST_ROW); -1 when the line is scrolled out of view.
    static int shownRow(const char* text, int column) {
        for (int row = FIRST_ROW; row < FIRST_ROW + 32; ++row)
            if (support::screenText(column, row, int(std::strlen(text))) == text) return row;
        return -1;
    }
};

TEST_F(FindTool, AChosenHitIsSelectedInBothListsAndScrolledIntoView) {
    find("loop40");
    check([] {
        EXPECT_TRUE(screenShows("1 found for : loop40"));
        EXPECT_TRUE(screenShows("ZBIG"));
        EXPECT_TRUE(screenShows("LOOP40.W40"));
        EXPECT_TRUE(screenShows("Loop 40"));
    });
    script().key(ENTER);
    check([] {
        EXPECT_FALSE(support::screenContains("found for"));
        EXPECT_EQ(directorySelection, lineOf("ZBIG"));
        EXPECT_EQ(fileSelection, 40);
        // The group's line lies beyond the 32 rows of the directory list and
        // the file beyond those of the file list: both scrolled into view.
        EXPECT_GT(lineOf("ZBIG"), 32);
        EXPECT_NE(shownRow("ZBIG", DIRECTORY_COLUMN + 1), -1) << support::screenDump();
        EXPECT_NE(shownRow("LOOP40", FILE_COLUMN), -1) << support::screenDump();
        EXPECT_TRUE(screenShows("Forty loops"));
    });
    // The focus went to the file list: Enter previews the file found, and
    // Down goes on from it without a jump (the list was scrolled, not only
    // drawn).
    script().key(UP);
    check([] {
        EXPECT_EQ(fileSelection, 39);
        EXPECT_NE(shownRow("LOOP39", FILE_COLUMN), -1);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(FindTool, HitsOfEveryKindAreListedAndAGroupHitSelectsTheGroup) {
    // From the file list as well as the directory list the key reaches it.
    selectLine("KICKS");
    script().key(TAB);
    find("kick");
    check([] {
        // The group (by its name and comment), two files, and a file of
        // another group by its comment.
        EXPECT_TRUE(screenShows("4 found for : kick"));
        EXPECT_TRUE(screenShows("DRUMS\\KICKS"));
        EXPECT_TRUE(screenShows("KICK01.W01   Bright kick"));
        EXPECT_TRUE(screenShows("ZBIG" + std::string(23, ' ') + "LOOP37.W37   Kick loop"));
    });
    script().key(ENTER);
    check([] {
        EXPECT_EQ(directorySelection, lineOf("KICKS"));
        EXPECT_EQ(library.fileLineCount, 3);
    });
    // Find Next goes on from there: the group's first file, then the
    // second, then the other group's, then round to the group.
    const int expected[][2] = {{0, 1}, {0, 2}, {1, 37}, {0, 0}};
    for (const auto& e : expected) {
        script().key(F3);
        check([e] {
            EXPECT_EQ(directorySelection, e[0] ? lineOf("ZBIG") : lineOf("KICKS"));
            if (e[1]) {
                EXPECT_EQ(fileSelection, e[1]);
            }
        });
    }
    EXPECT_EQ(run(), 0);
}

TEST_F(FindTool, AClickOnAHitOnlyMovesToItAndADoubleClickOnCancelCancels) {
    selectLine("KICKS");
    script().key(TAB).key(DOWN);  // KICK02 current
    int line = 0, file = 0;
    script().call([&] {
        line = directorySelection;
        file = fileSelection;
    });
    find("kick");
    // One click on the last hit: the list stays, with that hit current.
    support::clickText(script(), "LOOP37.W37");
    check([&] {
        EXPECT_TRUE(screenShows("4 found for : kick"));
        EXPECT_EQ(directorySelection, line);
        EXPECT_EQ(fileSelection, file);
    });
    // A double click on Cancel closes it and chooses nothing.
    script().expand([](platform::HeadlessHost& h) {
        int column = 0, row = 0;
        if (!support::findOnScreen("Cancel", &column, &row)) {
            ADD_FAILURE() << "no Cancel:\n" << support::screenDump();
            return;
        }
        h.doubleClick(int16_t(8 * column + 20), support::cellY(row));
    });
    check([&] {
        EXPECT_FALSE(support::screenContains("found for"));
        EXPECT_EQ(directorySelection, line);
        EXPECT_EQ(fileSelection, file);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(FindTool, CancelAndNothingFoundLeaveTheSelectionAlone) {
    selectLine("KICKS");
    int line = 0;
    script().call([&] { line = directorySelection; });
    // Esc in the text dialog, Esc in the list, and a text held nowhere.
    script().type("f").wait(50).type("kick").key(ESC);
    check([] { EXPECT_FALSE(support::screenContains("Find")); });
    find("kick");
    script().key(DOWN).key(ESC);
    check([] { EXPECT_FALSE(support::screenContains("found for")); });
    find("nowhere");
    check([] { EXPECT_TRUE(screenShows("Not found : nowhere")); });
    script().key(ENTER);
    // Find Next looks for the last text: still nowhere.
    script().key(F3);
    check([] { EXPECT_TRUE(screenShows("Not found : nowhere")); });
    script().key(ENTER);
    check([&] {
        EXPECT_FALSE(support::screenContains("Not found"));
        EXPECT_EQ(directorySelection, line);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(FindTool, FindNextBeforeAnyFindAsksForTheText) {
    script().key(F3).wait(50);
    check([] { EXPECT_TRUE(screenShows("Text :")); });
    script().type("g40").key(ENTER).wait(50).key(ENTER);
    check([] { EXPECT_EQ(directorySelection, lineOf("G40")); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
