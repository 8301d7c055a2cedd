// Why a group could not be listed when pkzip itself fails: it cannot be
// started (not a program, gone, not executable), or it ends with a status
// other than 0 and says nothing, or says why on its standard error; the
// same reason in each way the catalogue run starts its listings (one at a
// time, several at once from threads, and through the start directory when
// no scratch folder can be had). The test program lies in a folder of its
// own without the archivers, so pkzip is the stand-in found along PATH.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "screen/video.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;

// The folder on PATH that holds the stand-in pkzip, one for the whole
// process (the program is looked for once and then known by its path):
// made before the first test and removed after the last.
class StandInFolder : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/tovanel-pkzip-stand-in-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder() = pattern;
        const char* path = std::getenv("PATH");
        setenv("PATH", (folder().string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder().empty()) fs::remove_all(folder(), ignored);
    }
    static fs::path& folder() {
        static fs::path path;
        return path;
    }
};
::testing::Environment* const standIn = ::testing::AddGlobalTestEnvironment(new StandInFolder);

const fs::path& standInFolder() { return StandInFolder::folder(); }

void writeStandIn(const std::string& text, fs::perms permissions) {
    const fs::path pkzip = standInFolder() / "pkzip";
    std::ofstream(pkzip, std::ios::binary) << text;
    fs::permissions(pkzip, permissions);
}

constexpr fs::perms RUNNABLE = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;

class CatalogueFaults : public support::SessionTest {
protected:
    void SetUp() override {
        support::SessionTest::SetUp();
        ASSERT_FALSE(standInFolder().empty());
        char pattern[] = "/tmp/tovanel-catalogue-faults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(root_);
        fs::create_directory(root_ / "LIB");
        // pkzip never opens them: any bytes are an archive to the scan.
        std::ofstream(root_ / "LIB" / "DRUMS.ZIP") << "PK";
        unsetenv(dos::ENV_DRIVES);
        unsetenv(dos::ENV_STATE);
        dos::init();
        recordStartDirectory();
        enterGraphicsMode();
        library.listingCache = false;
    }
    void TearDown() override {
        library.reset();
        library.buildDirectoryList();
        library.listingCache = true;
        library.listingChildren = 0;
        fs::current_path(previous_);
        dos::init();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        support::SessionTest::TearDown();
    }

    // The reason the group's file list shows after a run in the way given:
    // 1 or 4 listings at once, or none (no scratch folder).
    std::string reasonFrom(int children) {
        const char* saved = std::getenv("TMPDIR");
        const std::string savedTmp = saved ? saved : "";
        // No scratch folder can be made in /proc.
        if (children == 0) setenv("TMPDIR", "/proc", 1);
        library.listingChildren = children == 0 ? 1 : children;
        script().key(0x1C0D);  // the message naming what could not be read
        const bool ran = runSession([] { library.log("C:\\LIB"); });
        if (saved) setenv("TMPDIR", savedTmp.c_str(), 1);
        else unsetenv("TMPDIR");
        if (!ran || !script().scriptDone()) return "<no message>";
        library.buildFileList(2);
        return library.fileLineCount == 1 && library.fileLines[0] ? library.fileLines[0] : "<no reason>";
    }

    fs::path root_;
    fs::path previous_;
};

TEST_F(CatalogueFaults, APkzipThatFailsGivesItsReasonInEveryWayOfListing) {
    const struct {
        const char* what;
        std::string program;
        fs::perms permissions;
        const char* reason;
        // A file there but not to be run: the DOS services say either, as
        // they were asked to start it (by the path found before, or afresh).
        const char* orReason;
    } cases[] = {
        {"a status without a word", "#!/bin/sh\nexit 3\n", RUNNABLE, "Unreadable: PKZIP.EXE status 3", nullptr},
        {"its words on standard output only", "#!/bin/sh\necho 'Searching ZIP: nothing'\nexit 7\n", RUNNABLE,
         "Unreadable: PKZIP.EXE status 7", nullptr},
        {"killed", "#!/bin/sh\nkill -9 $$\n", RUNNABLE, "Unreadable: PKZIP.EXE status 137", nullptr},
        {"its own reason", "#!/bin/sh\necho >&2\necho \"pkzip: $1.ZIP: damaged\" >&2\nexit 3\n", RUNNABLE,
         "Unreadable: pkzip: DRUMS.ZIP: damaged", nullptr},
        {"no program", "this is no program\n", RUNNABLE, "Unreadable: PKZIP.EXE: Exec format error", nullptr},
        {"not to be run", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write,
         "Unreadable: PKZIP.EXE: access denied", "Unreadable: PKZIP.EXE: program not found"},
    };
    for (const auto& c : cases) {
        writeStandIn(c.program, c.permissions);
        for (int children : {1, 4, 0}) {
            SCOPED_TRACE(std::string(c.what) + ", listings at once: " + std::to_string(children));
            const std::string reason = reasonFrom(children);
            if (c.orReason && reason == c.orReason) continue;
            EXPECT_EQ(reason, c.reason);
        }
    }
}

}  // namespace
