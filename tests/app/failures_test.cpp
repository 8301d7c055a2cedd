// What the user meets at the edges: deep paths, damaged archives, a start
// directory the archivers cannot write in, a configuration that names no
// library. Whole program, real archivers, real archives.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "transfer/transfer.h"

namespace apptest {
namespace {

using support::screenShows;

class Failures : public AppSession {
protected:
    void TearDown() override {
        unsetenv(dos::ENV_DRIVES);
        AppSession::TearDown();
    }

    // A folder that is drive A:.
    void floppy() {
        mkdir(path("FLOPPY").c_str(), 0755);
        setenv(dos::ENV_DRIVES, ("A=" + path("FLOPPY")).c_str(), 1);
        dos::init();
        driveChoice = 1;
    }

    std::string archiveNames(const std::string& archive) {
        return shell("unzip -Z1 '" + path(archive) + "' 2>&1");
    }
};

TEST_F(Failures, GroupNineFoldersDeepIsPreviewedExportedImportedAndDeletedFrom) {
    std::string deep = "LIB";
    for (int i = 1; i <= 9; ++i) deep += "/FOLDER0" + std::to_string(i);
    const std::string archive = deep + "/DEEPGRP.ZIP";
    // C:\LIB\FOLDER01\...\FOLDER09\DEEPGRP: 95 characters.
    makeGroup(archive, "Deep", {{"KICK01.W01", 3000, "One"}, {"KICK02.W02", 2000, "Two"}});
    configure("LIB");
    floppy();
    writeFile(path("FLOPPY/NEW.W05"), "new wave");

    selectLine("DEEPGRP");
    // Preview extracts it: the file is no wave, and says so.
    script().key(TAB).key(ENTER);
    check([] {
        EXPECT_FALSE(support::screenContains("TRANSFER FAILED")) << support::screenDump();
        EXPECT_TRUE(screenShows("UNKNOWN FILE TYPE"));
    });
    script().key(ENTER);
    // Export to A:.
    script().type("e").key(ENTER);
    check([&] {
        EXPECT_FALSE(support::screenContains("TRANSFER FAILED")) << support::screenDump();
        EXPECT_EQ(shell("ls '" + path("FLOPPY") + "'"), "KICK01.W01\nNEW.W05\n");
    });
    // Import from A: with only NEW.W05 there.
    script().call([&] { std::remove(path("FLOPPY/KICK01.W01").c_str()); });
    script().type("i").key(ENTER).key(ENTER);
    check([&] {
        EXPECT_FALSE(support::screenContains("TRANSFER FAILED")) << support::screenDump();
        EXPECT_EQ(archiveNames(archive), "KICK01.W01\nKICK02.W02\nNEW.W05\n");
    });
    // Delete File.
    script().key(DOWN).key(DEL).type("y");
    check([&] { EXPECT_EQ(archiveNames(archive), "KICK01.W01\nNEW.W05\n"); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
