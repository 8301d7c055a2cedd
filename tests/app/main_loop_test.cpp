// The main loop: what it does after a control acted, and when the directory
// selection changes.

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace apptest {
namespace {

using support::screenShows;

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

}  // namespace
}  // namespace apptest
