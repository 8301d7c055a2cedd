// The preview command on a real library: the file is taken out of its group
// by the real pkunzip into the program's own scratch directory, shown in the
// preview window and played from the pitch window.

#include <signal.h>

#include <string>
#include <vector>

#include "dos/dos_scratch.h"
#include "host/headless_host.h"
#include "preview/pitch_player.h"
#include "preview/preview.h"
#include "preview/loaded_wave.h"
#include "preview_session.h"
#include "support/child_process.h"
#include "support/pixels.h"
#include "support/screen_reader.h"

namespace {

using namespace previewtest;

// The low byte is the ASCII code, 0x1B for Esc and 0x0D for Enter; the high byte is the PC
// keyboard's scan code.
constexpr uint16_t RAW_ESC = 0x011B;
constexpr uint16_t RAW_ENTER = 0x1C0D;

// A copy, not a view of the live buffer: the tests compare a picture taken before the command with
// the screen after it.
std::vector<uint8_t> frame() {
    const uint8_t* f = platform::host().frameBuffer();
    return std::vector<uint8_t>(f, f + platform::kFrameBytes);
}

// The length the preview shows for a TX16W file of fewer than 65536 samples
// in each part, and its whole kilobytes.
struct WaveFacts {
    std::string length;
    std::string size;
};

// Works the figures out from the raw header instead of asking the loader under test. Four samples
// are taken off the count and the result is cut to whole milliseconds: 10000 samples give 9996 x
// 1000 / 33333 = 299 ms. The rate is fixed here, so the wave must be one of 33333 Hz.
WaveFacts factsOf(const fs::path& path) {
    std::string bytes = readText(path);
    // Anything shorter lacks a whole header, and the reads below go as far as byte 29.
    if (bytes.size() < 32) return {};
    // Through uint8_t first: plain char may be signed, and a byte of 0x80 or more would then
    // become a huge unsigned value.
    auto byte = [&](int i) { return unsigned(uint8_t(bytes[std::size_t(i)])); };
    // Bit 0 of bytes 26 and 29 is bit 16 of the attack and loop lengths. It must be clear in both
    // for the 16-bit sum below to be the whole count.
    EXPECT_EQ(byte(26) & 1, 0u);
    EXPECT_EQ(byte(29), 0x52u);
    unsigned count = (byte(24) | byte(25) << 8) + (byte(27) | byte(28) << 8);
    // Rounded down, but shown as at least one: 700 bytes give 1kb, and so do 2047.
    unsigned long kb = bytes.size() / 1024;
    return {std::to_string((count - 4) * 1000ul / 33333) + " ms", std::to_string(kb ? kb : 1) + "kb"};
}

class Preview : public PreviewSession {
protected:
    // LIB/KICKS.ZIP with a SoX wave and a text file; a file of the wave's
    // name that the user keeps in the start directory.
    void SetUp() override {
        PreviewSession::SetUp();
        // A skip in the base's SetUp ends that function alone, so without this check the set-up
        // would go on.
        if (IsSkipped()) return;
        soxWave(root_ / "LIB" / "KICK01.W01", "0.3");
        // Taken before makeGroup is given the file, so the expected figures do not depend on what
        // becomes of the loose copy.
        facts_ = factsOf(root_ / "LIB" / "KICK01.W01");
        writeText(root_ / "LIB" / "NOTES.TXT", "Not a wave at all, just some notes.\n");
        makeGroup("KICKS", {"KICK01.W01", "NOTES.TXT"}, {"Bright kick", "Read me"});
        // Both names in the group also exist here with other contents, so an extraction into the
        // start directory would show as a changed text.
        writeText(root_ / "KICK01.W01", "the user's own file");
        writeText(root_ / "NOTES.TXT", "the user's own notes");
    }

    // What the user keeps in the start directory is as it was.
    void expectUserFilesKept() {
        EXPECT_EQ(readText(root_ / "KICK01.W01"), "the user's own file");
        EXPECT_EQ(readText(root_ / "NOTES.TXT"), "the user's own notes");
    }

    // Nothing of the preview is left: no file in the scratch directory, no
    // extra drive, the start drive current.
    void expectCleanedUp() {
        EXPECT_EQ(scratchLeftovers(), std::vector<std::string>{});
        EXPECT_EQ(otherDrives(), std::vector<int>{});
        // Drives count from A as 0, so 2 is C and 25 is Z.
        EXPECT_EQ(dos::currentDrive(), 2);
        EXPECT_TRUE(pointerArrow());
        expectUserFilesKept();
    }

    // What the window should show for KICK01.W01; filled in SetUp.
    WaveFacts facts_;
};

// The checks are queued as a script step, because previewCommand does not return until its window
// is closed. The whole command is run once for each way of closing, with the same selection.
TEST_F(Preview, WindowShowsTheFileAndTheWaveAndEachWayOfClosingIt) {
    selectFile("KICK01.W01");
    Window& main = mainWindow();
    const std::vector<std::string> labels = {"File :",   "Size :",        "Comment :", "File Type :",
                                             "Format :", "Sample Rate :", "Length :"};
    const std::vector<std::string> values = {"KICK01.W01",   facts_.size, "Bright kick", "Sample Data",
                                             "Yamaha TX16W", "33333 Hz",  facts_.length};
    const struct {
        const char* how;
        // Takes the host so that each entry can queue its own key or click after the checks.
        std::function<void(platform::HeadlessHost&)> close;
    } closers[] = {
        {"Esc", [](platform::HeadlessHost& h) { h.key(RAW_ESC); }},
        {"Enter", [](platform::HeadlessHost& h) { h.key(RAW_ENTER); }},
        {"Alt-O", [](platform::HeadlessHost& h) { h.key(platform::altKeyCode('o')); }},
        {"click on OK", [](platform::HeadlessHost& h) { support::clickText(h, "OK"); }},
    };
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.how);
        const std::vector<uint8_t> before = frame();
        // If the step never ran, its checks would be passed over without a failure; this flag
        // shows that it did.
        bool seen = false;
        script().call([&] {
            seen = true;
            EXPECT_TRUE(support::screenShows("Preview File"));
            for (std::size_t i = 0; i < labels.size(); ++i) {
                // Column, row and width: the seven lines fill rows 18 to 24, labels from column 16
                // and values from column 35.
                EXPECT_EQ(trimmed(support::screenText(16, 18 + int(i), 18)), labels[i]) << "line " << i;
                EXPECT_EQ(trimmed(support::screenText(35, 18 + int(i), 29)), values[i]) << "line " << i;
            }
            EXPECT_EQ(support::screenText(25, 27, 2), "OK");
            EXPECT_EQ(support::screenText(51, 27, 4), "PLAY");
            EXPECT_TRUE(pointerArrow());
            // The copy lies in the scratch directory, on a drive of its own.
            std::vector<std::string> copies = scratchLeftovers();
            // Leaves the lambda at once on a wrong count, since copies[0] is read next.
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(fs::path(copies[0]).filename(), "KICK01.W01");
            // While the window is open the scratch drive is the current one, so its root must be
            // the directory that holds the copy.
            EXPECT_EQ(fs::path(copies[0]).parent_path(), fs::path(dos::driveRoot(dos::currentDrive())));
            // With no drive of the user's on Z, the scratch drive gets that letter.
            EXPECT_EQ(otherDrives(), std::vector<int>{25});
            expectUserFilesKept();
        });
        closer.close(script());
        ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
        EXPECT_TRUE(seen);
        // A step still waiting here would otherwise act on the next round's window.
        EXPECT_TRUE(script().scriptDone());
        EXPECT_TRUE(frame() == before) << "the screen under the window was not put back";
        expectCleanedUp();
        // Closing the preview must also free the loaded wave, not just its file.
        EXPECT_EQ(sampleBuffer, nullptr);
    }
}

TEST_F(Preview, ACommentLongerThanThePanelShowsWhatFitsOnItsOwnRow) {
    const std::string comment = "A long comment on the kick that runs well past the right edge of the panel";
    soxWave(root_ / "LIB" / "KICK02.W02", "0.3");
    const WaveFacts facts = factsOf(root_ / "LIB" / "KICK02.W02");
    fs::remove(root_ / "LIB" / "KICKS.ZIP");
    makeGroup("LONGER", {"KICK02.W02"}, {comment});
    selectFile("KICK02.W02");
    Window& main = mainWindow();
    const std::vector<std::string> values = {"KICK02.W02",   facts.size, comment.substr(0, 29), "Sample Data",
                                             "Yamaha TX16W", "33333 Hz",  facts.length};
    std::vector<std::string> shown;
    std::string buttonRow;
    int pastThePanel = -1;
    script().call([&] {
        for (int i = 0; i < 7; ++i) shown.push_back(trimmed(support::screenText(35, 18 + i, 29)));
        // Nothing in red below the panel (the OK, VIEW and PLAY row) or right of it.
        buttonRow = support::screenText(16, 27, 48);
        pastThePanel = support::countPixels(0, 26 * 12, 640, 2 * 12, 10) +
                       support::countPixels(64 * 8, 0, 16 * 8, 480, 10);
    });
    script().key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    EXPECT_EQ(shown, values);
    EXPECT_EQ(pastThePanel, 0) << buttonRow;
}

TEST_F(Preview, PlayOpensThePitchWindowAsOftenAsAsked) {
    selectFile("KICK01.W01");
    Window& main = mainWindow();
    std::string ticks;
    // One cell for each of the 61 columns, 0 to 60, with the other mark on every twelfth: columns
    // 0, 12, 24, 36, 48 and 60, the six Cs from C-2 to C3.
    for (int c = 0; c < 61; ++c) ticks += char(c % 12 == 0 ? 0x1F : 0xFA);
    int opened = 0;
    auto inPitchWindow = [&] {
        ++opened;
        EXPECT_TRUE(support::screenShows("Pitch Play"));
        EXPECT_EQ(support::screenText(9, 19, 61), ticks);
        // Each name starts under its mark except C3, which starts at 59 instead of 60 so that its
        // two letters end with the row.
        EXPECT_EQ(support::screenText(9, 20, 61),
                  "C-2         C-1         C0          C1          C2         C3");
        // The script asks for no note: opening the window is enough to start the stream, and
        // closing it must stop it.
        EXPECT_TRUE(host().audioRunning());
        EXPECT_EQ(host().audioRate(), 22096u);
    };
    auto backInPreview = [&] {
        EXPECT_FALSE(support::screenContains("Pitch Play"));
        EXPECT_TRUE(support::screenShows("Sample Data"));
        EXPECT_FALSE(host().audioRunning());
    };
    // The first Esc closes the pitch window and must leave the preview open. The second round
    // opens it with the mouse, and the extra Esc at the end closes the preview itself.
    script().key(platform::altKeyCode('p')).call(inPitchWindow).key(RAW_ESC).call(backInPreview);
    support::clickText(script(), "PLAY");
    script().call(inPitchWindow).key(RAW_ESC).call(backInPreview).key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    EXPECT_EQ(opened, 2);
    expectCleanedUp();
}

TEST_F(Preview, ViewShowsTheWaveAndGivesThePreviewBackEachWayItCloses) {
    // A looped wave with no attack joins the group: the view says what it
    // holds and what the sampler will not like.
    Tx16wWave pad;
    // The attack length is left at its default, and the view is expected to report a loop from
    // sample 0.
    pad.looped = true;
    // A ramp from -1000 to 980 that repeats every 100 samples, well inside the 12-bit range.
    for (int i = 0; i < 3000; ++i) pad.samples.push_back(int16_t(i % 100 * 20 - 1000));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(encodeTx16w(pad, bytes), WAVE_ENCODED);
    writeText(root_ / "LIB" / "PAD.W02", std::string(bytes.begin(), bytes.end()));
    // Run from inside LIB so that the stored name has no directory in it; -m removes the loose
    // file once it is in the archive.
    ASSERT_TRUE(run("cd '" + (root_ / "LIB").string() + "' && zip -q -m -X KICKS.ZIP PAD.W02"));
    selectFile("PAD.W02");
    Window& main = mainWindow();

    std::vector<uint8_t> preview;
    int views = 0;
    auto inView = [&] {
        ++views;
        EXPECT_TRUE(support::screenShows("Wave View"));
        // The view counts the whole wave: 3000 x 1000 / 33333 = 90 ms. With four samples taken
        // off, as the preview's own length has it, this would be 89.
        EXPECT_TRUE(support::screenShows("Whole Wave: 3000 samples, 90 ms"));
        EXPECT_TRUE(support::screenShows("Loop Length : 3000"));
        EXPECT_TRUE(support::screenShows("Sample Rate : 33333 Hz (code 1)"));
        EXPECT_TRUE(support::screenShows("Loop starts at sample 0"));
        EXPECT_TRUE(support::screenShows("Loop Seam: last 48, first 48"));
    };
    auto backInPreview = [&] {
        EXPECT_FALSE(support::screenContains("Wave View"));
        // All of it but the preview's button row, where the focus has
        // moved to the button pressed.
        const std::vector<uint8_t> now = frame();
        const std::size_t row = 640 * 12, from = row * 27 - 640 * 4, to = row * 28 + 640 * 4;
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + long(from), preview.begin()) &&
                    std::equal(now.begin() + long(to), now.end(), preview.begin() + long(to)))
            << "the preview under the view was not put back";
    };
    // Must be the first step: the later checks compare the screen with the picture it takes.
    script().call([&] {
        EXPECT_EQ(support::screenText(37, 27, 4), "VIEW");
        preview = frame();
    });
    script().key(platform::altKeyCode('v')).call(inView).key(RAW_ESC).call(backInPreview);
    support::clickText(script(), "VIEW");
    script().call(inView).key(RAW_ENTER).call(backInPreview);
    script().key(platform::altKeyCode('v')).call(inView);
    // A double click on the close box.
    script().doubleClick(int16_t(2 * 8 - 2 + 6), int16_t(4 * 12 - 18 + 6)).call(backInPreview).key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(views, 3);
    expectCleanedUp();
}

// The two failures come at different stages: the text file is extracted and then not recognised,
// while the missing archive fails before there is a copy.
TEST_F(Preview, FailuresAreReportedAndLeaveNothingBehind) {
    const struct {
        const char* file;
        bool removeArchive;
        const char* message;
        bool busy;       // the pointer while the message shows
        bool extracted;  // the copy exists while the message shows
    } cases[] = {
        {"NOTES.TXT", false, "UNKNOWN FILE TYPE", true, true},
        {"KICK01.W01", true, "TRANSFER FAILED", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        selectFile(c.file);
        // Removed after the selection, so that the list still names the group. SetUp makes the
        // archive once, so this case has to come last.
        if (c.removeArchive) fs::remove(root_ / "LIB" / "KICKS.ZIP");
        Window& main = mainWindow();
        const std::vector<uint8_t> before = frame();
        bool seen = false;
        script().call([&] {
            seen = true;
            EXPECT_TRUE(support::screenShows(c.message));
            EXPECT_FALSE(support::screenContains("Preview File"));
            EXPECT_EQ(pointerBusy(), c.busy);
            // The copy may exist while its message waits for an answer; expectCleanedUp below
            // checks that it is gone afterwards.
            EXPECT_EQ(scratchLeftovers().size(), c.extracted ? 1u : 0u);
        }).key(RAW_ENTER);
        ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
        EXPECT_TRUE(seen);
        EXPECT_TRUE(frame() == before);
        expectCleanedUp();
    }
}

TEST_F(Preview, TheScratchDriveTakesTheHighestFreeLetterAndLeavesTheUsersDrives) {
    // Beside tmp_ and not in it, because tmp_ is where scratch directories appear.
    const fs::path floppy = tmp_.parent_path() / (tmp_.filename().string() + "-floppy");
    fs::create_directory(floppy);
    // The variable has to be set before dos::init for the user's Z to be among the drives.
    setenv(dos::ENV_DRIVES, ("Z=" + floppy.string()).c_str(), 1);
    dos::init();
    selectFile("KICK01.W01");
    Window& main = mainWindow();
    script().call([&] {
        // Z is taken, so the scratch drive falls to 24, which is Y.
        EXPECT_EQ(dos::currentDrive(), 24);
        EXPECT_EQ(otherDrives(), (std::vector<int>{24, 25}));
        EXPECT_EQ(dos::driveRoot(25), fs::canonical(floppy).string());
    }).key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    // The user's Z stays, so expectCleanedUp, which wants no other drive at all, does not fit
    // here.
    EXPECT_EQ(otherDrives(), std::vector<int>{25});
    EXPECT_EQ(dos::driveRoot(25), fs::canonical(floppy).string());
    EXPECT_EQ(dos::currentDrive(), 2);
    // The environment belongs to the whole process; left set, it would give later tests this drive
    // too.
    unsetenv(dos::ENV_DRIVES);
    std::error_code ignored;
    fs::remove_all(floppy, ignored);
}

// Killed while the preview shows, the program leaves its scratch folder and
// the wave in it; marked as the run's, the folder goes at the next start.
TEST_F(Preview, AProgramKilledDuringAPreviewLeavesItsScratchFolderToTheNextStart) {
    selectFile("KICK01.W01");
    Window& main = mainWindow();
    script().call([] { raise(SIGKILL); });
    const support::ChildResult result = support::runInChild([&] { previewCommand(main, 0); });
    EXPECT_EQ(result.signal, SIGKILL);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp_)) left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("tovanel-preview-", 0), 0u) << left[0];
    EXPECT_TRUE(fs::exists(tmp_ / left[0] / "KICK01.W01"));
    EXPECT_EQ(dos::removeAbandonedScratch(), 1);
    EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(Preview, AnArchivePathTooLongForItsBufferIsNotCutButRefused) {
    // "C:" and 28 levels of a backslash and eight letters: 254 characters,
    // so the group's path, "\KICKS" and its terminator would need 261.
    std::string dosPath = "C:";
    fs::path deep = root_;
    // After Z the names start again with A, which is no clash because each directory lies inside
    // the one before.
    for (int level = 0; level < 28; ++level) {
        const std::string name(8, char('A' + level % 26));
        deep /= name;
        dosPath += "\\" + name;
    }
    fs::create_directories(deep);
    // A real archive is moved, so that the length of its path is what stands in the way.
    fs::rename(root_ / "LIB" / "KICKS.ZIP", deep / "KICKS.ZIP");
    // The scan marks such a group unreadable and lists none of its files
    // (its end message is answered); one is put in by hand.
    script().key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { library.log(dosPath.c_str()); }));
    ASSERT_NE(library.groupAt(2), nullptr);
    library.appendNode(library.groupAt(2), new FileNode("KICK.W01", 1));
    directorySelection = 2;
    // The file list must be built for the chosen line before fileAt can find the node added above.
    library.buildFileList(directorySelection);
    fileSelection = 1;
    ASSERT_NE(library.fileAt(directorySelection, fileSelection), nullptr);
    writeText(root_ / "stdout.fil", "untouched");
    Window& main = mainWindow();
    bool seen = false;
    script().call([&] {
        seen = true;
        EXPECT_TRUE(support::screenShows("TRANSFER FAILED"));
        EXPECT_TRUE(pointerArrow());
    }).key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    EXPECT_TRUE(seen);
    // The text written above is intact, so the refusal came before the archiver was started.
    EXPECT_EQ(readText(root_ / "stdout.fil"), "untouched");
    expectCleanedUp();
}

TEST_F(Preview, NothingHappensWithoutAFileToPreview) {
    const struct {
        const char* what;
        bool fileListFocused;
        int16_t directoryLine;
        int16_t fileLine;
    } cases[] = {
        {"the directory list focused", false, 2, 1},
        {"no group on the line (an empty file list)", true, 1, 1},
        {"no file on the line", true, 2, 3},
        {"no file selected", true, 2, 0},
    };
    selectFile("KICK01.W01");
    // The archiver runner empties this file before every run.
    writeText(root_ / "stdout.fil", "untouched");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window& main = mainWindow(c.fileListFocused);
        directorySelection = c.directoryLine;
        library.buildFileList(directorySelection);
        fileSelection = c.fileLine;
        const std::vector<uint8_t> before = frame();
        // No key is queued: a message or window opened here would find no answer.
        ASSERT_TRUE(runSession([&] { previewCommand(&main, 0); }));
        EXPECT_TRUE(frame() == before);
        EXPECT_EQ(readText(root_ / "stdout.fil"), "untouched");
        // Not even a scratch directory was made.
        EXPECT_TRUE(fs::is_empty(tmp_));
        expectCleanedUp();
    }
}

}  // namespace
