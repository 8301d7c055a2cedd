// The lists on the screen after the commands that change them: what the rows
// show, read back from the cells, is the catalogue's lines, and the scroll
// bar reaches exactly from the first line to the last. Whole program, real
// archivers, real archives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app_fixture.h"
#include "transfer/transfer.h"

namespace apptest {
namespace {

constexpr int LIST_ROWS = 32;

// One of the main window's two lists as the screen and the catalogue have it.
struct ListView {
    const char* name;
    int column;   // of the rows' text
    int visible;  // characters a row shows
    int barX;     // a pixel column inside the scroll bar
    char** (*lines)();
    int (*count)();
};

const ListView DIRECTORIES = {"directory list", DIRECTORY_COLUMN, 26, 8 * DIRECTORY_COLUMN - 4 + 8 * 26 + 18 - 5,
                              [] { return library.directoryLines; },
                              [] { return int(library.directoryLineCount); }};
const ListView FILES = {"file list", FILE_COLUMN, 46, 8 * FILE_COLUMN - 4 + 8 * 46 + 18 - 5,
                        [] { return library.fileLines; }, [] { return int(library.fileLineCount); }};

// Pixel rows inside the scroll bar's track, just below its up arrow and
// just above its down arrow.
constexpr int16_t TRACK_TOP = 12 * FIRST_ROW + 14;
constexpr int16_t TRACK_BOTTOM = 12 * FIRST_ROW + 12 * LIST_ROWS - 14;

class ScreenAfterTransfer : public AppSession {
protected:
    // LIB: BIG (40 files) and 33 empty directories, so that both lists
    // are longer than their 32 rows; A: holds two files to import.
    void SetUp() override {
        AppSession::SetUp();
        std::vector<FileSpec> many;
        for (int i = 1; i <= 40; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "LOOP%02d.W%02d", i, i);
            many.push_back({name, 600 + 10 * i, "Loop " + std::to_string(i)});
        }
        makeGroup("LIB/BIG.ZIP", "Forty loops", many);
        for (int i = 1; i <= 33; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "LIB/SET%02d", i);
            mkdir(path(name).c_str(), 0755);
        }
        configure("LIB");
        mkdir(path("FLOPPY").c_str(), 0755);
        writeFile(path("FLOPPY/NEW1.W01"), std::string(700, 'a'));
        writeFile(path("FLOPPY/NEW2.W02"), std::string(900, 'b'));
        setenv(dos::ENV_DRIVES, ("A=" + path("FLOPPY")).c_str(), 1);
        dos::init();
        driveChoice = 1;
    }
    void TearDown() override {
        unsetenv(dos::ENV_DRIVES);
        AppSession::TearDown();
    }

    // The first catalogue line the rows show when they show the lines from
    // there on, blanks after the last; -1 when they show anything else.
    static int shownFrom(const ListView& list) {
        const int count = list.count();
        const int last = count > LIST_ROWS ? count - LIST_ROWS : 0;
        for (int top = 0; top <= last; ++top) {
            bool all = true;
            for (int row = 0; row < LIST_ROWS && all; ++row) {
                std::string expected;
                if (top + row < count) expected = list.lines()[top + row];
                expected.resize(std::size_t(list.visible), ' ');
                all = support::screenText(list.column, FIRST_ROW + row, list.visible) == expected;
            }
            if (all) return top;
        }
        return -1;
    }

    // After the keys so far: the rows show the catalogue's lines; a click at
    // the end of the scroll bar's track shows the last line on the last row
    // (a list that fits its rows does not move), one at its start the first
    // line on the first row.
    void checkList(const ListView& list, const std::string& after, int expectedCount) {
        check([=] {
            EXPECT_EQ(list.count(), expectedCount) << list.name << " after " << after;
            EXPECT_GE(shownFrom(list), 0) << list.name << " after " << after << "\n" << support::screenDump();
        });
        const int last = expectedCount > LIST_ROWS ? expectedCount - LIST_ROWS : 0;
        // Far enough apart in time that no two clicks make a double click.
        script().wait(600).click(int16_t(list.barX), TRACK_BOTTOM);
        check([=] {
            EXPECT_EQ(shownFrom(list), last) << list.name << " scrolled to the end after " << after << "\n"
                                             << support::screenDump();
        });
        script().wait(600).click(int16_t(list.barX), TRACK_TOP);
        check([=] {
            EXPECT_EQ(shownFrom(list), 0) << list.name << " scrolled to the start after " << after << "\n"
                                          << support::screenDump();
        });
        // Left at the end, where a change that shortens the list must not
        // leave the view past its last line.
        script().wait(600).click(int16_t(list.barX), TRACK_BOTTOM);
        script().wait(600);
    }
};

TEST_F(ScreenAfterTransfer, ListsShowTheCatalogueAndScrollOverItAfterEachChange) {
    selectLine("BIG");
    script().key(TAB);
    checkList(FILES, "the start", 40);

    // Import two files from A: (the drive dialog, then both chosen).
    script().type("i").key(ENTER);
    script().wait(100).type("T").key(DOWN).type("T").key(ENTER);
    checkList(FILES, "Import", 42);

    // Delete File: the last one.
    script().key(END).key(DEL).wait(100).type("y");
    checkList(FILES, "Delete File", 41);

    // Delete Tagged: ten files from the top, down to fewer than the rows.
    script().key(HOME);
    for (int i = 0; i < 10; ++i) script().type("t").key(DOWN);
    script().key(0x93E0).wait(100).type("y");
    checkList(FILES, "Delete Tagged", 31);

    // Add: a group at the root, at the end of the directory list.
    script().key(TAB).key(HOME);
    script().key(0x52E0).wait(100).key(platform::altKeyCode('g')).wait(100).type("fresh").key(ENTER);
    checkList(DIRECTORIES, "Add", 1 + 1 + 33 + 1);
    check([] { EXPECT_GT(lineOf("FRESH"), 0); });
    EXPECT_EQ(run(), 0);

    // The archive holds what the list showed, as Info-ZIP reads it.
    std::string catalogue;
    for (const LibraryNode* f = library.groupAt(lineOf("BIG"))->child; f; f = f->next)
        catalogue += std::string(f->name) + "\n";
    EXPECT_EQ(shell("unzip -Z1 '" + path("LIB/BIG.ZIP") + "'"), catalogue);
    EXPECT_EQ(std::count(catalogue.begin(), catalogue.end(), '\n'), 31);
    EXPECT_NE(catalogue.find("NEW1.W01"), std::string::npos);
}

}  // namespace
}  // namespace apptest
