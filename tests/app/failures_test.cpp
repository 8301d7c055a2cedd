// What the user meets at the edges: deep paths, damaged archives, a start
// directory the archivers cannot write in, a configuration that names no
// library. Whole program, real archivers, real archives.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "transfer/transfer.h"

namespace apptest {
namespace {

using support::screenShows;

// Tests queue keys, calls and checks on script(), and run() then plays them in that order. Lambdas
// that capture by reference therefore need their locals alive until run() returns.
class Failures : public AppSession {
protected:
    // The drive mapping lives in the process environment, so it would outlast the fixture and
    // reach the next test if it were not cleared here.
    void TearDown() override {
        unsetenv(dos::ENV_DRIVES);
        AppSession::TearDown();
    }

    // A folder that is drive A:.
    void floppy() {
        mkdir(path("FLOPPY").c_str(), 0755);
        // The variable has to be set before dos::init(), so that the mapping is in place when the
        // drives are set up.
        setenv(dos::ENV_DRIVES, ("A=" + path("FLOPPY")).c_str(), 1);
        dos::init();
        driveChoice = 1;
    }

    // Gives the member names one per line, in the archive's own order rather than sorted. Error
    // output is merged in, so a missing or damaged archive shows its message in the failed
    // comparison.
    std::string archiveNames(const std::string& archive) {
        return shell("unzip -Z1 '" + path(archive) + "' 2>&1");
    }
};

TEST_F(Failures, GroupNineFoldersDeepIsPreviewedExportedImportedAndDeletedFrom) {
    std::string deep = "LIB";
    // The zero is a literal, so the names stay at eight characters only up to 9; a tenth level
    // would become FOLDER010.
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
    // KICK02.W02 must be absent: export takes only the file under the cursor, not the whole group.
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
    // DOWN moved from the first file to the second, so KICK02.W02 is the one that goes and its
    // neighbours stay.
    check([&] { EXPECT_EQ(archiveNames(archive), "KICK01.W01\nNEW.W05\n"); });
    EXPECT_EQ(run(), 0);
}

TEST_F(Failures, WhatKeepsTheLibraryFromShowingIsSaidAtStart) {
    struct Case {
        const char* what;
        const char* configuration;  // voka.ini's text; null: no file
        const char* drives;         // TOVANEL_DRIVES; null: none
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"no voka.ini", nullptr, nullptr, {"No voka.ini in C:\\"}},
        {"no LibraryPath line", "Library=C:\\LIB\n", nullptr, {"voka.ini does not begin with LibraryPath="}},
        {"a path that cannot be entered", "LibraryPath=C:\\NOWHERE\n", nullptr,
         {"The library C:\\NOWHERE cannot be entered"}},
        {"a drive whose folder does not exist", "LibraryPath=C:\\LIB\n", "A=/nonexistent/floppy",
         {"TOVANEL_DRIVES: A=/nonexistent/floppy: no such folder"}},
        {"a drive line of voka.ini that cannot be mapped", "LibraryPath=C:\\LIB\n\nB=/nonexistent/floppy\n",
         nullptr, {"voka.ini line 3: B=/nonexistent/floppy: no such folder"}},
    };
    mkdir(path("LIB").c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the file and the variable are reset for each row, otherwise a row with null would
        // inherit the previous row's setting.
        std::remove(path("voka.ini").c_str());
        if (c.configuration) writeFile(path("voka.ini"), c.configuration);
        if (c.drives) setenv(dos::ENV_DRIVES, c.drives, 1);
        else unsetenv(dos::ENV_DRIVES);
        dos::init();
        check([&] {
            for (const std::string& text : c.shown) EXPECT_TRUE(screenShows(text));
        });
        script().key(ENTER);
        // Then the main window as it is: empty, or the empty library.
        check([&] {
            EXPECT_FALSE(support::screenContains("VOKA"));
            EXPECT_TRUE(screenShows("Total 0 Files"));
            // The 19 characters include the newline, so only the exact path C:\LIB matches. The
            // two bad drive rows give 1, since a faulty drive does not stop the library from being
            // entered; the other three give 0. The null test comes first because strncmp must not
            // receive null.
            const bool entered = c.configuration && std::strncmp(c.configuration, "LibraryPath=C:\\LIB\n", 19) == 0;
            EXPECT_EQ(library.directoryLineCount, entered ? 1 : 0);
        });
        EXPECT_EQ(run(), 0);
        restart();
    }
}

TEST_F(Failures, AFailedTransferSaysWhy) {
    makeGroup("LIB/KICKS.ZIP", "Kicks", {{"KICK01.W01", 3000, "One"}});
    configure("LIB");
    floppy();
    selectLine("KICKS");
    // The archive goes behind the program's back.
    script().call([&] { std::remove(path("LIB/KICKS.ZIP").c_str()); });
    script().key(TAB).type("e").key(ENTER);
    check([] {
        EXPECT_TRUE(screenShows("TRANSFER FAILED : 9"));
        EXPECT_TRUE(screenShows("pkunzip: C:\\LIB\\KICKS"));
    });
    script().key(ENTER);
    // A drive whose folder has gone.
    script().call([&] { shell("rm -rf '" + path("FLOPPY") + "'"); });
    makeGroup("LIB/KICKS.ZIP", "Kicks", {{"KICK01.W01", 3000, "One"}});
    // No TAB this time: the first export already moved to the file list.
    script().type("e").key(ENTER);
    check([] {
        EXPECT_TRUE(screenShows("TRANSFER FAILED"));
        EXPECT_TRUE(screenShows("drive A:")) << support::screenDump();
    });
    script().key(ENTER);
    EXPECT_EQ(run(), 0);
}

// Another run holds the archive (another copy of the program changing it):
// every change says the archive is in use and changes nothing.
TEST_F(Failures, AChangeToAnArchiveInUseSaysSo) {
    makeGroup("LIB/KICKS.ZIP", "Kicks", {{"KICK01.W01", 3000, "One"}, {"KICK02.W02", 2000, "Two"}});
    configure("LIB");
    floppy();
    writeFile(path("FLOPPY/NEW.W05"), "new wave");
    setenv("TOVANEL_LOCK_WAIT", "0.05", 1);
    // An flock lock belongs to this open file, so any other open of the archive conflicts with it,
    // even from the same process. It lasts until close(held), which must come after run().
    const int held = open(path("LIB/KICKS.ZIP").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // The lock is advisory, so cat can still read the archive. The hash is taken before run() and
    // compared afterwards, which catches even a change that leaves the member list alone.
    const std::string before = shell("cat '" + path("LIB/KICKS.ZIP") + "' | md5sum");

    selectLine("KICKS");
    script().type("c").key(END).type(" more").key(ENTER);
    check([] {
        EXPECT_TRUE(screenShows("COMMENT NOT SAVED"));
        EXPECT_TRUE(screenShows("archive in use")) << support::screenDump();
    });
    // ENTER closes the comment's message and TAB moves to the files, where import and then delete
    // are tried against the same held lock.
    script().key(ENTER).key(TAB).type("i").key(ENTER).key(ENTER);
    check([] {
        EXPECT_TRUE(screenShows("TRANSFER FAILED : 20"));
        EXPECT_TRUE(screenShows("archive in use")) << support::screenDump();
    });
    script().key(ENTER).key(DEL).type("y");
    check([] {
        EXPECT_TRUE(screenShows("TRANSFER FAILED : 20"));
        EXPECT_TRUE(screenShows("archive in use")) << support::screenDump();
    });
    script().key(ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shell("cat '" + path("LIB/KICKS.ZIP") + "' | md5sum"), before);
    close(held);
    unsetenv("TOVANEL_LOCK_WAIT");
}

TEST_F(Failures, SeventyThousandFilesAreCountedWholeAndTheListSaysItIsCut) {
    mkdir(path("LIB").c_str(), 0755);
    // Python's zipfile writes the ZIP64 end record 70,000 entries need.
    shell("cd '" + path("LIB") + "' && python3 -c \"import zipfile\n"
          "with zipfile.ZipFile('HUGE.ZIP', 'w') as z:\n"
          "    for i in range(70000): z.writestr('F%05d.W01' % i, b'')\"");
    configure("LIB");
    // The notice comes up at start, before any key, and the ENTER queued next dismisses it.
    check([] {
        EXPECT_TRUE(screenShows("1 group: the file list holds only the first 32767")) << support::screenDump();
    });
    script().key(ENTER);
    selectLine("HUGE");
    script().key(platform::ctrlKeyCode('T'));
    check([] {
        // A count kept in 16 bits would wrap to 4464 (70000 - 65536). The total must be whole
        // although the list stops at 32767, the largest signed 16-bit value.
        EXPECT_EQ(library.fileCount, 70000);
        EXPECT_EQ(library.fileLineCount, 32767);
        EXPECT_NE(statusLine().find("Total 70000 Files"), std::string::npos) << statusLine();
        // Tagging reaches the files beyond the cut list too. The entries are empty, yet each adds
        // 1k to the tagged size, hence 70000k.
        EXPECT_NE(statusLine().find("70000 Files Tagged 70000k"), std::string::npos) << statusLine();
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
