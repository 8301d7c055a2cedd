// The preview with an archiver that reports success but leaves no file: the
// open fails. This binary lives beside a stand-in pkunzip (a shell script
// that only notes where it ran and what it was given), which the program
// runs in place of the real one because it is found beside the program.

#include <sstream>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview_session.h"

namespace {

using namespace previewtest;

TEST_F(PreviewSession, AFileTheArchiverDidNotLeaveIsReportedAsNotOpened) {
    soxWave(root_ / "LIB" / "KICK01.W01", "0.1");
    makeGroup("KICKS", {"KICK01.W01"}, {"Bright kick"});
    selectFile("KICK01.W01");
    Window& main = mainWindow();
    const fs::path log = tmp_ / "stand-in.log";
    setenv("PREVIEW_STANDIN_LOG", log.c_str(), 1);

    bool seen = false;
    script().call([&] {
        seen = true;
        EXPECT_TRUE(support::screenShows("ERROR OPENING FILE"));
        EXPECT_TRUE(pointerBusy());
    }).key(0x1C0D);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    unsetenv("PREVIEW_STANDIN_LOG");
    EXPECT_TRUE(seen);

    // It ran in the scratch directory, a drive of its own that its DOS state
    // names, with the archive's full path, "-e" and the file's name.
    std::vector<std::string> lines;
    std::istringstream text(readText(log));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << readText(log);
    EXPECT_EQ(fs::path(lines[0]).parent_path(), fs::canonical(tmp_));
    EXPECT_NE(lines[1].find(";Z="), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "C:\\LIB\\KICKS");  // the archiver adds ".ZIP"
    EXPECT_EQ(lines[3], "-e");
    EXPECT_EQ(lines[4], "KICK01.W01");

    EXPECT_TRUE(pointerArrow());
    EXPECT_EQ(otherDrives(), std::vector<int>{});
    EXPECT_EQ(dos::currentDrive(), 2);
    fs::remove(log);
    EXPECT_EQ(scratchLeftovers(), std::vector<std::string>{});
}

}  // namespace
