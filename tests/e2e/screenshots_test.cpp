// The main windows on the demo library as the README shows them: the main
// window, a menu open, the preview, the import dialog. Each is checked for
// what it must show; with TOVANEL_SCREENSHOTS naming a folder, each is also
// written there as a PNG (scripts/screenshots).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_fixture.h"

namespace apptest {
namespace {

using support::screenShows;

class Screenshots : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        const std::string out = shell("'" TOVANEL_SOURCE_DIR "/scripts/make-demo-library' '" + root_ + "' 2>&1");
        ASSERT_NE(out.find("demo library in"), std::string::npos) << out;
        // The demo's floppy, as a drive line of voka.ini.
        shell("printf 'A=FLOPPY:720K\\n' >> '" + path("voka.ini") + "'");
        ASSERT_TRUE(dos::init());
        ASSERT_TRUE(dos::driveExists(0));
    }

    // Checks the screen, then keeps it as NAME.png when asked to.
    void shot(const std::string& name, std::vector<std::string> texts) {
        check([this, name, texts] {
            for (const std::string& text : texts) EXPECT_TRUE(screenShows(text)) << name;
            const char* folder = std::getenv("TOVANEL_SCREENSHOTS");
            if (folder && *folder) {
                const std::string file = std::string(folder) + "/" + name + ".png";
                EXPECT_TRUE(host().savePng(file, false)) << file;
            }
        });
    }
};

TEST_F(Screenshots, MainWindowMenuPreviewAndImport) {
    selectLine("KICKS");
    script().key(TAB).key(DOWN);
    shot("main-window", {"Directory", "KICKS", "Deep 808 style kick", "Punchy rock kick", "Total "});

    script().key(platform::altKeyCode('I'));
    shot("menu", {"Import File(s)", "Export Group/File", "Export as WAV"});
    script().key(ESC);

    script().key(ENTER);
    shot("preview", {"Preview File", "KICK02.W02"});
    script().key(ESC);

    script().type("i").key(ENTER);
    shot("import", {"Import Files", "Drive A:"});
    script().key(ESC);
    check([] { EXPECT_FALSE(support::screenContains("Import Files")); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
