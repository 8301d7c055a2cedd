// The librarian's tools on the demo library, as a new user meets them: the
// copies the demo holds found by Find Duplicates, one of them moved to
// another group, found there by Find, and the printed library saying where
// everything is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_fixture.h"

namespace apptest {
namespace {

using support::screenShows;

class DemoTools : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        const std::string out = shell(TOVANEL_MAKE_DEMO " '" + root_ + "' 2>&1");
        ASSERT_NE(out.find("demo library in"), std::string::npos) << out;
        // No printer of the machine's: Print Library only writes its file.
        oldPath_ = getenv("PATH") ? getenv("PATH") : "";
        shell("mkdir -p '" + path("NOBIN") + "'");
        setenv("PATH", path("NOBIN").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        AppSession::TearDown();
    }
    std::string oldPath_;
};

TEST_F(DemoTools, DuplicatesMoveFindAndPrint) {
    script().key(platform::ctrlKeyCode('F')).wait(100);
    check([] {
        EXPECT_TRUE(screenShows("2 sets, 2 copies"));
        EXPECT_TRUE(screenShows("DRUMS\\CYMBALS              HHCLOSE.W01  first"));
        EXPECT_TRUE(screenShows("DRUMS\\OLDKIT               TSS.W02      copy"));
        EXPECT_TRUE(screenShows("DRUMS\\KICKS                KICK01.W01   first"));
        EXPECT_TRUE(screenShows("DRUMS\\OLDKIT               BOOM.W01     copy"));
    });
    // Go To on BOOM.W01, then M: it goes to EFFECTS.
    script().key(DOWN).key(DOWN).key(DOWN).key(platform::altKeyCode('g')).wait(50);
    check([] { EXPECT_EQ(directorySelection, lineOf("OLDKIT")); });
    script().key(0x324D).wait(50);
    script().expand([](platform::HeadlessHost& h) {
        for (int i = lineOf("OLDKIT"); i < lineOf("EFFECTS"); ++i) h.key(DOWN);
        h.key(ENTER);
    });
    script().wait(100);
    script().type("f").wait(50).type("boom").key(ENTER).wait(50);
    check([] {
        EXPECT_TRUE(screenShows("1 found for : boom"));
        EXPECT_TRUE(screenShows("EFFECTS                    BOOM.W01     Boom, long"));
    });
    script().key(ENTER).wait(50);
    check([] {
        EXPECT_EQ(directorySelection, lineOf("EFFECTS"));
        EXPECT_TRUE(screenShows("Boom, long"));
    });
    script().key(platform::ctrlKeyCode('P')).wait(50);
    check([] { EXPECT_TRUE(screenShows("Written to C:\\LIBRARY.TXT")); });
    script().key(ENTER);
    EXPECT_EQ(run(), 0);
    setenv("PATH", oldPath_.c_str(), 1);
    std::ifstream in(path("LIBRARY.TXT"));
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_NE(report.str().find("  OLDKIT    Old kit, from a swapped disk\n"
                                "      TSS.W02          5k  Tss\n"),
              std::string::npos)
        << report.str();
    EXPECT_NE(report.str().find("Laser zap\n    BOOM.W01        19k  Boom, long\n"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("\nTotal 38 Files "), std::string::npos);
    EXPECT_EQ(shell("zipinfo -1 '" + path("LIBRARY/EFFECTS.ZIP") + "' 2>&1 | grep BOOM"), "BOOM.W01\n");
}

}  // namespace
}  // namespace apptest
