// The main loop: what it does after a control acted, and when the directory
// selection changes.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "support/pixels.h"

namespace apptest {
namespace {

using support::screenShows;

constexpr uint16_t SHIFT_TAB = 0x0F00;

class MainLoop : public AppSession {
protected:
    // LIB: KICKS holds three files, SNARES two; none is a wave file, so a
    // preview of one says so in a box.
    void SetUp() override {
        AppSession::SetUp();
        makeGroup("LIB/KICKS.ZIP", "Kicks",
                  {{"KICK01.W01", 300, "one"}, {"KICK02.W02", 300, "two"}, {"KICK03.W03", 300, "three"}});
        makeGroup("LIB/SNARES.ZIP", "Snares", {{"SNARE1.W01", 300, "s one"}, {"SNARE2.W02", 300, "s two"}});
        configure("LIB");
    }
};

TEST_F(MainLoop, AKeyTypedAfterADoubleClickPreviewOpensNoSecondPreview) {
    selectLine("KICKS");
    script().doubleClick(support::cellX(FILE_COLUMN + 3), support::cellY(FIRST_ROW + 1));
    check([] { EXPECT_TRUE(screenShows("UNKNOWN FILE TYPE")); });
    // Esc ends the preview; Down is already waiting behind it.
    script().key(ESC).key(DOWN);
    int boxes = 0;
    check([&] {
        EXPECT_EQ(fileSelection, 3);
        if (support::screenContains("UNKNOWN FILE TYPE")) ++boxes;
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(boxes, 0);
}

TEST_F(MainLoop, ANewGroupsFileListStartsWithOneOfItsFilesCurrent) {
    // KICKS, its third file; then the next line, SNARES, which has two.
    selectLine("KICKS");
    script().key(TAB).key(DOWN).key(DOWN).key(SHIFT_TAB);
    check([] { EXPECT_EQ(fileSelection, 3); });
    script().key(DOWN).key(TAB);
    check([] {
        EXPECT_EQ(fileSelection, 2);
        // The highlight (white on black) stands on the last file's row.
        EXPECT_EQ(support::screenText(FILE_COLUMN, FIRST_ROW + 1, 6), "SNARE2");
        EXPECT_EQ(support::pixelAt(8 * FILE_COLUMN + 60, 12 * (FIRST_ROW + 1) + 1), 0);
        EXPECT_EQ(support::pixelAt(8 * FILE_COLUMN + 60, 12 * (FIRST_ROW + 2) + 1), 15);
    });
    // Enter previews that file.
    script().key(ENTER);
    check([] { EXPECT_TRUE(screenShows("UNKNOWN FILE TYPE")); });
    script().key(ESC);
    // Back to KICKS: the number fits, so it stays. Root has no files: its
    // empty list has the first row current, as at the start.
    script().key(SHIFT_TAB).key(UP);
    check([] { EXPECT_EQ(fileSelection, 2); });
    script().key(UP);
    check([] { EXPECT_EQ(fileSelection, 1); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
