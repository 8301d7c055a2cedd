// The toolkit example driven like a user would: menus by Alt+letter, a
// message box answered, the controls dialog tabbed through and closed, Exit.

#include <gtest/gtest.h>

#include "host/headless_host.h"
#include "support/screen_reader.h"
#include "support/session.h"
#include "toolkit_example.h"

namespace {

using support::screenShows;

constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, TAB = 0x0F09, DOWN = 0x50E0, RIGHT = 0x4DE0;

class ToolkitExample : public support::SessionTest {
protected:
    // Checks the screen at this point of the session, once the keys typed
    // ahead have been dealt with (the program idles through the wait).
    void expectShown(std::initializer_list<const char*> texts) {
        std::vector<std::string> wanted(texts.begin(), texts.end());
        script().wait(100).call([wanted] {
            for (const std::string& t : wanted) EXPECT_TRUE(screenShows(t));
        });
    }
    void expectHidden(const char* text) {
        std::string t = text;
        script().wait(100).call([t] { EXPECT_FALSE(support::screenContains(t)) << t; });
    }
    int run() {
        int status = -1;
        EXPECT_TRUE(runSession([&] { status = runToolkitExample(); }));
        return status;
    }
};

TEST_F(ToolkitExample, MenusBoxesDialogAndExit) {
    expectShown({"Tovanel Toolkit Example", "File", "Messages", "Help", "Main Window",
                 "Line   1 of the long list", "Ready"});

    // A yes/no box from the menu: Down skips the separator.
    script().key(platform::altKeyCode('M'));
    expectShown({"Message Box", "Wait Box", "Titled Box", "Hourglass Box", "Choice Box"});
    script().key(DOWN).key(DOWN).key(DOWN).key(ENTER);
    expectShown({"Export", "Replace the files on the disk?", "Yes", "No"});
    script().type("n");
    expectShown({"Titled box answered 0"});
    expectHidden("Replace the files");

    // Right moves to the Help menu; Esc closes it.
    script().key(platform::altKeyCode('M')).key(RIGHT);
    expectShown({"About"});
    expectHidden("Titled Box");
    script().key(ESC);
    expectHidden("About");

    // A shortcut key runs its entry: the choice box, answered with Alt-G.
    script().key(0x4000);  // F6
    expectShown({"Delete the directory or the group?", "Directory", "Group", "Neither"});
    script().key(platform::altKeyCode('G'));
    expectShown({"Choice box answered 2"});

    // The wait box with its hourglass, from the menu; Enter is Ok.
    script().key(platform::altKeyCode('M')).key(DOWN).key(DOWN).key(ENTER);
    expectShown({"Copying the files, please wait."});
    script().key(ENTER);
    expectShown({"Wait box answered 1"});

    // The dialog with every control: Tab through all of it, then Esc.
    script().key(platform::ctrlKeyCode('D'));
    expectShown({"Toolkit Controls", "Name", "KICK.W01", "Drive", "C:", "Samples", "Sample 01",
                 "Loop", "12 bit", "Slow", "Volume", "75%", "Pitch", "Wave", "Sine", "Ok", "Cancel"});
    for (int i = 0; i < 20; ++i) script().key(TAB);
    script().key(ESC);
    expectShown({"Dialog closed by Esc", "Main Window"});
    expectHidden("Toolkit Controls");

    // Ok in the dialog answers too.
    script().key(platform::ctrlKeyCode('D')).key(platform::altKeyCode('O'));
    expectShown({"Dialog closed by Ok"});

    // Exit from the File menu.
    script().key(platform::altKeyCode('F')).key(DOWN).key(DOWN).key(ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(host().scriptDone());
}

TEST_F(ToolkitExample, MouseOpensMenusAndPressesButtons) {
    auto click = [this](const char* text) { support::clickText(script().wait(100), text); };
    click("Messages");
    click("Choice Box");
    click("Group");
    expectShown({"Choice box answered 2"});
    click("File");
    click("Controls Dialog");
    click("Slow");
    click("Cancel");
    expectShown({"Dialog closed by Cancel"});
    click("Help");
    click("About");
    click("Ok");
    expectShown({"About answered 1"});
    click("File");
    click("Exit");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(host().scriptDone());
}

TEST_F(ToolkitExample, LongListScrolls) {
    script().key(0x51E0).key(0x51E0);  // PgDn twice
    expectShown({"Line  63 of the long list"});
    expectHidden("Line   1 of the long list");
    script().key(0x2D00);  // Alt-X
    EXPECT_EQ(run(), 0);
}

}  // namespace
