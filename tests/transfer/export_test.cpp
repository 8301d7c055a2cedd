// Export on a real library: files taken out by the real pkunzip onto a
// folder that behaves like a floppy, wave files renumbered, existing files
// asked about, the next disk asked for.

#include "transfer/transfer_internal.h"
#include "support/message_pictures.h"
#include "support/pixels.h"
#include "transfer_session.h"

namespace {

using namespace transfertest;

TEST(WaveNames, RecognisedAndRenumbered) {
    const struct {
        const char* name;
        bool wave;
        int number;
        const char* renumbered;
    } cases[] = {
        {"KICK.W01", true, 3, "KICK.W03"},   {"KICK.W01", true, 10, "KICK.W10"},   {"SNARE.W64", true, 0, "SNARE.W00"},
        {"A.W99", true, 12, "A.W12"},        {"kick.w01", true, 5, "kick.w05"},
        {"KICK.WAV", false, 5, "KICK.WAV"},  {"README.DOC", false, 1, "README.DOC"},
        {"NODOT", false, 1, "NODOT"},        {"KICK.W1", false, 2, "KICK.W1"},    {"KICK.W0A", false, 3, "KICK.W0A"},
        {"X.Y.W01", false, 4, "X.Y.W01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWaveName(c.name), c.wave);
        char out[NAME_BUFFER_SIZE];
        renumber(c.name, out, c.number);
        EXPECT_STREQ(out, c.renumbered);
    }
}

class Export : public TransferSession {
protected:
    // LIB/DRUMS.ZIP; the files get contents that tell them apart.
    void drums(const Names& names) {
        Files files;
        for (const std::string& n : names) files.push_back({n, "sample " + n});
        makeGroup("DRUMS", files);
        logLibrary();
    }

    void onFloppy(const Names& names) {
        for (const std::string& n : names) writeText(floppy() / n, "old " + n);
    }

    // "Export Group/File" on one file, the drive dialog taking A: at once.
    // The steps for the questions that follow come from answers.
    bool exportOne(const char* file, const std::function<void()>& answers = [] {}) {
        select("DRUMS", file);
        Window& window = mainWindow(true);
        script().key(RAW_ENTER);
        answers();
        return runSession([&] { exportCurrentCommand(window, 0x0310); });
    }
};

TEST_F(Export, NextWaveNumberCountsOneTo64InTheCurrentDirectory) {
    EXPECT_EQ(nextWaveNumber('A'), 1);
    onFloppy({"SNARE.W01", "snare.w02", "HAT.W65", "HAT.W99", "HAT.W00", "NOTES.TXT"});
    fs::create_directory(floppy() / "SUB");
    writeText(floppy() / "SUB" / "DEEP.W01", "");
    EXPECT_EQ(nextWaveNumber('A'), 3);
    // Where the files go is where the numbers are counted.
    ASSERT_TRUE(dos::changeDirectory("A:\\SUB"));
    EXPECT_EQ(nextWaveNumber('A'), 2);
    ASSERT_TRUE(dos::changeDirectory("A:\\"));
    for (int n = 3; n <= 64; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "S.W%02d", n);
        onFloppy({name});
    }
    EXPECT_EQ(nextWaveNumber('A'), 0);
}

TEST_F(Export, FindExistingMatchesTheNameOrTheBaseName) {
    onFloppy({"KICK.TXT", "README.TXT"});
    char out[NAME_BUFFER_SIZE + 2] = {};
    EXPECT_TRUE(findExisting('A', "KICK.W01", true, out));
    EXPECT_STREQ(out, "A:KICK.TXT");
    EXPECT_FALSE(findExisting('A', "KICK.W01", false, out));
    EXPECT_FALSE(findExisting('A', "README.DOC", false, out));
    const Names skip = {"KICK.TXT"};
    EXPECT_FALSE(findExisting('A', "KICK.W01", true, out, &skip));
}

TEST_F(Export, WaveFileTakesTheLowestFreeNumber) {
    drums({"KICK.W01"});
    ASSERT_TRUE(exportOne("KICK.W01"));
    EXPECT_EQ(folderNames(floppy()), (Names{"KICK.W01"}));
    EXPECT_EQ(readText(floppy() / "KICK.W01"), "sample KICK.W01");

    fs::remove(floppy() / "KICK.W01");
    onFloppy({"SNARE.W01", "SNARE.W02"});
    // The progress window, seen as the extraction starts, names the wave as
    // it will be on the disk: from column 29 of row 19, black on grey.
    std::vector<std::string> progress;
    host().setShowNowHook([&] {
        if (support::screenContains("Exporting")) progress.push_back(support::screenText(29, 19, 22));
    });
    ASSERT_TRUE(exportOne("KICK.W01"));
    host().setShowNowHook(nullptr);
    EXPECT_EQ(progress, std::vector<std::string>({"Exporting KICK.W03    "}));
    EXPECT_EQ(folderNames(floppy()), (Names{"KICK.W03", "SNARE.W01", "SNARE.W02"}));
    EXPECT_EQ(readText(floppy() / "KICK.W03"), "sample KICK.W01");
    EXPECT_EQ(dos::currentDrive(), 2);  // C: is current again
}

TEST_F(Export, LowerCaseWaveNamesAreRenumberedToo) {
    drums({"kick.w01"});
    onFloppy({"SNARE.W01"});
    ASSERT_TRUE(exportOne("kick.w01"));
    EXPECT_EQ(folderNames(floppy()), (Names{"SNARE.W01", "kick.w02"}));
    EXPECT_EQ(readText(floppy() / "kick.w02"), "sample kick.w01");
}

TEST_F(Export, WavesGoToTheDestinationsCurrentDirectoryNumberedThere) {
    drums({"KICK.W01", "HAT.W01"});
    onFloppy({"ROOT.W01"});
    fs::create_directory(floppy() / "SUB");
    writeText(floppy() / "SUB" / "SNARE.W02", "theirs");
    ASSERT_TRUE(dos::changeDirectory("A:\\SUB"));
    directorySelection = lineOf("DRUMS");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER).type("y");
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_EQ(folderNames(floppy() / "SUB"), (Names{"HAT.W03", "KICK.W01", "SNARE.W02"}));
    EXPECT_EQ(folderNames(floppy()), (Names{"ROOT.W01"}));
}

TEST_F(Export, NoFreeNumberIsAFullDisk) {
    drums({"KICK.W01"});
    Names all;
    for (int n = 1; n <= 64; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "S.W%02d", n);
        all.push_back(name);
    }
    onFloppy(all);
    // Cancel: nothing is written, least of all a number the sampler cannot load.
    ASSERT_TRUE(exportOne("KICK.W01", [&] {
        expectShown("DISK FULL! Please Insert Next Disk").key(platform::altKeyCode('c'));
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), all);
    // Ok with a disk that has room for numbers.
    ASSERT_TRUE(exportOne("KICK.W01", [&] {
        script().call([&] {
            EXPECT_TRUE(support::screenShows("DISK FULL! Please Insert Next Disk"));
            for (const std::string& n : all) fs::remove(floppy() / n);
            onFloppy({"HAT.W01"});
        }).key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"HAT.W01", "KICK.W02"}));
}

TEST_F(Export, ReplacingAFileOfTheBaseNameTakesItsNumberAndNamesIt) {
    const struct {
        Names disk;
        const char* exported;
        const char* question;
        Names after;
        const char* written;  // the new file's name there
    } cases[] = {
        // Exported again onto its own disk, it stays in its slot.
        {{"KICK01.W03", "SNARE.W01", "HAT.W02"}, "KICK01.W01", "KICK01.W03 File Exists. Overwrite ?",
         {"HAT.W02", "KICK01.W03", "SNARE.W01"}, "KICK01.W03"},
        {{"kick01.w03"}, "KICK01.W01", "kick01.w03 File Exists. Overwrite ?", {"KICK01.W03"}, "KICK01.W03"},
        // A slot the sampler has not: the lowest free one instead.
        {{"KICK.W99", "SNARE.W01"}, "KICK.W01", "KICK.W99 File Exists. Overwrite ?", {"KICK.W02", "SNARE.W01"},
         "KICK.W02"},
        {{"KICK.TXT"}, "KICK.W01", "KICK.TXT File Exists. Overwrite ?", {"KICK.W01"}, "KICK.W01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exported + std::string(" onto ") + c.disk[0]);
        fs::remove(lib() / "DRUMS.ZIP");
        for (const std::string& n : folderNames(floppy())) fs::remove(floppy() / n);
        drums({c.exported});
        onFloppy(c.disk);
        // No: nothing changes.
        ASSERT_TRUE(exportOne(c.exported, [&] { expectShown(c.question).type("n"); }));
        EXPECT_TRUE(script().scriptDone());
        Names before = c.disk;
        std::sort(before.begin(), before.end());
        EXPECT_EQ(folderNames(floppy()), before);
        // Yes, twice: the file of the base name gives way, and the second
        // time it is the one written the first time.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(exportOne(c.exported, [&] { expectShown(i == 0 ? c.question : std::string(c.written) + " File Exists. Overwrite ?").type("y"); }));
            EXPECT_TRUE(script().scriptDone());
            EXPECT_EQ(folderNames(floppy()), c.after);
            EXPECT_EQ(readText(floppy() / c.written), std::string("sample ") + c.exported);
        }
    }
}

TEST_F(Export, FailedExtractionLeavesTheFileOnTheDisk) {
    drums({"KICK.W01", "README.DOC"});
    fs::remove(lib() / "DRUMS.ZIP");
    onFloppy({"KICK.TXT", "README.DOC"});
    for (const char* file : {"KICK.W01", "README.DOC"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(exportOne(file, [&] {
            script().type("y");
            expectShown("TRANSFER FAILED : 9").key(RAW_ENTER);
        }));
        EXPECT_TRUE(script().scriptDone());
    }
    EXPECT_EQ(folderNames(floppy()), (Names{"KICK.TXT", "README.DOC"}));
    EXPECT_EQ(readText(floppy() / "KICK.TXT"), "old KICK.TXT");
    EXPECT_EQ(readText(floppy() / "README.DOC"), "old README.DOC");
}

TEST_F(Export, OtherFilesKeepTheirNameAndMatchOnlyIt) {
    drums({"README.DOC"});
    onFloppy({"README.TXT"});
    ASSERT_TRUE(exportOne("README.DOC"));  // no question
    EXPECT_EQ(folderNames(floppy()), (Names{"README.DOC", "README.TXT"}));
    writeText(floppy() / "README.DOC", "changed");
    ASSERT_TRUE(exportOne("README.DOC", [&] { expectShown("README.DOC File Exists. Overwrite ?").key(RAW_ENTER); }));
    EXPECT_EQ(readText(floppy() / "README.DOC"), "sample README.DOC");
    EXPECT_EQ(readText(floppy() / "README.TXT"), "old README.TXT");
}

TEST_F(Export, GroupAnswerToOverwriteAllDecidesForEveryFile) {
    drums({"A.DOC", "B.DOC", "C.DOC"});
    onFloppy({"A.DOC", "C.DOC"});
    directorySelection = lineOf("DRUMS");
    Window& window = mainWindow(false);
    // Yes: replaced without questions.
    script().key(RAW_ENTER);
    expectShown("Overwrite Existing Files ?").type("y");
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    for (const char* n : {"A.DOC", "B.DOC", "C.DOC"}) EXPECT_EQ(readText(floppy() / n), std::string("sample ") + n);

    // No: each existing file is asked about; keep A, replace C.
    onFloppy({"A.DOC", "C.DOC"});
    fs::remove(floppy() / "B.DOC");
    script().key(RAW_ENTER).type("n");
    expectShown("A.DOC File Exists. Overwrite ?").type("n");
    expectShown("C.DOC File Exists. Overwrite ?").type("y");
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_EQ(readText(floppy() / "A.DOC"), "old A.DOC");
    EXPECT_EQ(readText(floppy() / "B.DOC"), "sample B.DOC");
    EXPECT_EQ(readText(floppy() / "C.DOC"), "sample C.DOC");
}

TEST_F(Export, WavesOfOneExportSharingABaseNameAreAllKept) {
    // In the archive's order the second file's own name is the name the
    // first one was given on the disk.
    drums({"KICK.W02", "KICK.W01", "KICK.W07"});
    directorySelection = lineOf("DRUMS");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER);
    expectShown("Overwrite Existing Files ?").type("y");
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_EQ(folderNames(floppy()), (Names{"KICK.W01", "KICK.W02", "KICK.W03"}));
    EXPECT_EQ(readText(floppy() / "KICK.W01"), "sample KICK.W02");
    EXPECT_EQ(readText(floppy() / "KICK.W02"), "sample KICK.W01");
    EXPECT_EQ(readText(floppy() / "KICK.W03"), "sample KICK.W07");
}

TEST_F(Export, TaggedFilesOfEveryGroupFromTheDirectoryList) {
    makeGroup("KICKS", {{"K1.DOC", "k1"}, {"K2.DOC", "k2"}});
    makeGroup("SNARES", {{"S1.DOC", "s1"}, {"S2.DOC", "s2"}});
    logLibrary();
    library.tagFile(lineOf("KICKS"), 2, true);
    library.tagFile(lineOf("SNARES"), 1, true);
    directorySelection = lineOf("KICKS");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER).type("n");
    ASSERT_TRUE(runSession([&] { exportTaggedCommand(window, 0x0311); }));
    EXPECT_EQ(folderNames(floppy()), (Names{"K2.DOC", "S1.DOC"}));

    // From the file list: the current group's tagged files only.
    fs::remove(floppy() / "K2.DOC");
    fs::remove(floppy() / "S1.DOC");
    Window& files = mainWindow(true);
    script().key(RAW_ENTER).type("n");
    ASSERT_TRUE(runSession([&] { exportTaggedCommand(files, 0x0311); }));
    EXPECT_EQ(folderNames(floppy()), (Names{"K2.DOC"}));
}

TEST_F(Export, CancelledDriveDialogExportsNothing) {
    drums({"KICK.W01"});
    select("DRUMS", "KICK.W01");
    Window& window = mainWindow(true);
    script().key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_EQ(folderNames(floppy()), Names{});
}

TEST_F(Export, ArchiverFailureIsShownWithItsStatusAndStopsTheExport) {
    drums({"A.DOC", "B.DOC"});
    fs::remove(lib() / "DRUMS.ZIP");
    directorySelection = lineOf("DRUMS");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER).type("y");
    expectShown("TRANSFER FAILED : 9").key(RAW_ENTER);  // one box only
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(dos::currentDrive(), 2);
}

TEST_F(Export, StatusIsShownUnsigned) {
    // A program that cannot be started gives -1. The box is narrow: five
    // digits go to the next line.
    expectShown("TRANSFER FAILED :");
    expectShown("65535").key(RAW_ENTER);
    ASSERT_TRUE(runSession([] { transfer::showTransferFailed(-1); }));
    expectShown("TRANSFER FAILED : 50").key(RAW_ENTER);
    ASSERT_TRUE(runSession([] { transfer::showTransferFailed(50); }));
}

class FullDisk : public Export {
protected:
    // A 16K disk: 4 clusters of 4096 bytes.
    void SetUp() override { setUpWith("16K"); }
};

TEST_F(FullDisk, AsksForTheNextDiskAndGoesOnOrStops) {
    Files files = {{"BIG.W01", std::string(9000, 'b')}, {"NEXT.W01", std::string(9000, 'n')}};
    makeGroup("DRUMS", files);
    logLibrary();
    writeText(floppy() / "OLD.DAT", std::string(9000, 'o'));
    directorySelection = lineOf("DRUMS");
    Window& window = mainWindow(false);
    // The first file does not fit beside OLD.DAT; the "next disk" is the
    // same folder emptied. The second then fills it in turn; Cancel stops.
    script().key(RAW_ENTER).type("n");
    script().call([&] {
        EXPECT_TRUE(support::screenShows("DISK FULL! Please Insert Next Disk"));
        fs::remove(floppy() / "OLD.DAT");
    }).key(RAW_ENTER);
    expectShown("DISK FULL! Please Insert Next Disk").key(platform::altKeyCode('c'));
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"BIG.W01"}));
    EXPECT_EQ(readText(floppy() / "BIG.W01"), files[0].second);
    EXPECT_EQ(dos::currentDrive(), 2);
}

TEST_F(FullDisk, NextDiskIsAskedAboutOnItsOwn) {
    makeGroup("DRUMS", {{"KICK.W01", std::string(9000, 'k')}});
    logLibrary();
    writeText(floppy() / "OLD.DAT", std::string(9000, 'o'));
    select("DRUMS", "KICK.W01");
    Window& window = mainWindow(true);
    // The next disk holds a wave of its own under number 1 and a file of the
    // same base name: the file goes to number 2, after a question about it.
    script().key(RAW_ENTER);
    script().call([&] {
        fs::remove(floppy() / "OLD.DAT");
        writeText(floppy() / "HAT.W01", "theirs");
        writeText(floppy() / "KICK.TXT", "theirs too");
    }).key(RAW_ENTER);
    expectShown("KICK.TXT File Exists. Overwrite ?").type("n");
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"HAT.W01", "KICK.TXT"}));
}

TEST_F(FullDisk, OldFileStaysWhenTheNewOneDoesNotFit) {
    // Each new file takes 3 of the 4 clusters; the old one 2, and FILL.DAT
    // the other 2.
    for (const char* old : {"README.DOC", "KICK.TXT"}) {
        SCOPED_TRACE(old);
        for (const std::string& n : folderNames(floppy())) fs::remove(floppy() / n);
        fs::remove(lib() / "DRUMS.ZIP");
        makeGroup("DRUMS", {{"README.DOC", std::string(9000, 'r')}, {"KICK.W01", std::string(9000, 'k')}});
        logLibrary();
        writeText(floppy() / old, std::string(5000, 'o'));
        writeText(floppy() / "FILL.DAT", std::string(8192, 'f'));
        const char* file = std::string(old) == "README.DOC" ? "README.DOC" : "KICK.W01";
        ASSERT_TRUE(exportOne(file, [&] {
            expectShown(std::string(old) + " File Exists. Overwrite ?").type("y");
            expectShown("DISK FULL! Please Insert Next Disk").key(platform::altKeyCode('c'));
        }));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(folderNames(floppy()), (Names{"FILL.DAT", old}));
        EXPECT_EQ(readText(floppy() / old), std::string(5000, 'o'));
    }
}

TEST_F(FullDisk, TheRoomOfTheFileThatGivesWayCounts) {
    makeGroup("DRUMS", {{"KICK.W01", std::string(9000, 'k')}});
    logLibrary();
    writeText(floppy() / "KICK.TXT", std::string(9000, 'o'));
    writeText(floppy() / "FILL.DAT", std::string(4096, 'f'));
    ASSERT_TRUE(exportOne("KICK.W01", [&] { expectShown("KICK.TXT File Exists. Overwrite ?").type("y"); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"FILL.DAT", "KICK.W01"}));
    EXPECT_EQ(readText(floppy() / "KICK.W01"), std::string(9000, 'k'));
}

TEST_F(FullDisk, FileNoDiskTakesIsSaidAndTheExportGoesOn) {
    // 16,900 bytes take five clusters: not even an empty disk has room.
    // 20,000 bytes are more than the whole disk, whatever is on it.
    makeGroup("DRUMS", {{"BIG.W01", std::string(16900, 'b')},
                        {"HUGE.DOC", std::string(20000, 'h')},
                        {"NEXT.W01", "n"}});
    logLibrary();
    directorySelection = lineOf("DRUMS");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER).type("y");
    script().call([] {
        EXPECT_TRUE(support::screenShows("FILE TOO LARGE FOR THE DISK : BIG.W01"));
        // A box of 48 x 5 cells from column 16, row 18, its exclamation mark
        // 8 pixels in and 4 down: a warning, not the hourglass of a failure.
        EXPECT_TRUE(support::screenShowsPicture(8 * 16 + 8, 12 * 18 + 4, support::EXCLAMATION_SEEN));
    }).key(RAW_ENTER);
    expectShown("FILE TOO LARGE FOR THE DISK : HUGE.DOC").key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"NEXT.W01"}));

    // On a disk that holds something, the larger-than-the-disk file is not
    // asked for on the next one either.
    writeText(floppy() / "OLD.DAT", "o");
    select("DRUMS", "HUGE.DOC");
    Window& files = mainWindow(true);
    script().key(RAW_ENTER);
    expectShown("FILE TOO LARGE FOR THE DISK : HUGE.DOC").key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(files, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"NEXT.W01", "OLD.DAT"}));
}

}  // namespace

namespace {

// Drive B: a set of 720K disk images on a stick, its first image formatted
// with a label.
class DiskSetExport : public Export {
protected:
    void SetUp() override {
        Export::SetUp();
        if (IsSkipped()) return;
        useStick();
    }
    // What mtools finds on an image.
    Names imageNames(const std::string& image) {
        std::string out;
        Names names;
        run("mdir -b -i '" + (stick() / image).string() + "' ::", &out);
        for (std::size_t at = 0; (at = out.find("::/", at)) != std::string::npos;) {
            const std::size_t end = out.find('\n', at);
            names.push_back(out.substr(at + 3, end - at - 3));
            at = end;
        }
        return names;
    }
};

TEST_F(DiskSetExport, TaggedWavesFillImageAfterImage) {
    // 40 waves of 49 clusters each: 14 to a disk.
    Files files;
    for (int i = 1; i <= 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%02d.W01", i);
        std::string contents(50000, char('a' + i % 26));
        contents[0] = char(i);
        files.push_back({name, contents});
    }
    makeGroup("SET", files);
    logLibrary();
    select("SET");
    for (int16_t line = 1; line <= 40; ++line) library.tagFile(directorySelection, line, true);
    Window& window = mainWindow(true);
    script().key(RAW_ENTER).type("n");
    // Each time the image that goes in next is named: Ok once the box that
    // names it is up (the one before may still show for a poll or two).
    std::function<void(platform::HeadlessHost&)> okWhenNamed[2];
    int polls = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string next = "Next: DSKA000" + std::to_string(i + 1) + ".IMG (a new blank disk)";
        okWhenNamed[i] = [&, i, next](platform::HeadlessHost& h) {
            if (support::screenShows(next) && support::screenShows("DISK FULL! Please Insert Next Disk")) h.key(RAW_ENTER);
            else if (++polls < 1000) h.expand(okWhenNamed[i]);
            else ADD_FAILURE() << next << " never shown";
        };
        script().expand(okWhenNamed[i]);
    }
    ASSERT_TRUE(runSession([&] { exportTaggedCommand(window, 0x0311); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(stick()), (Names{"DSKA0000.IMG", "DSKA0001.IMG", "DSKA0002.IMG"}));
    int exported = 0;
    for (const char* image : {"DSKA0000.IMG", "DSKA0001.IMG", "DSKA0002.IMG"}) {
        SCOPED_TRACE(image);
        const Names names = imageNames(image);
        EXPECT_EQ(names.size(), std::string(image) == "DSKA0002.IMG" ? 12u : 14u);
        // Each disk numbers its waves from 1; the first of them is the next
        // sample in the group's order.
        ASSERT_FALSE(names.empty());
        char first[24];
        std::snprintf(first, sizeof first, "S%02d.W01", exported + 1);
        EXPECT_EQ(names[0], first);
        EXPECT_TRUE(run("fsck.fat -n '" + (stick() / image).string() + "' >/dev/null"));
        // Byte for byte what the group holds.
        EXPECT_TRUE(run("mcopy -n -i '" + (stick() / image).string() + "' ::" + names.back() + " '" +
                        (root_ / "STAGE" / "back").string() + "'"));
        EXPECT_EQ(readText(root_ / "STAGE" / "back"), files[std::size_t(exported + names.size() - 1)].second);
        exported += int(names.size());
    }
    // The drive holds the last disk. Each new disk is labelled as the first
    // with its index and has a serial number of its own, as mtools reads them.
    EXPECT_EQ(dos::driveRoot(1), (stick() / "DSKA0002.IMG").string());
    dos::FindData found;
    ASSERT_TRUE(dos::findFirst("B:\\*.*", dos::ATTR_VOLUME, found));
    EXPECT_STREQ(found.name, "TX16W 2");
    dos::findClose(found);
    std::vector<std::string> serials;
    for (const char* image : {"DSKA0000.IMG", "DSKA0001.IMG", "DSKA0002.IMG"}) {
        std::string out;
        ASSERT_TRUE(run("mlabel -s -i '" + (stick() / image).string() + "' ::", &out));
        const std::string wanted = std::string(image) == "DSKA0000.IMG" ? "TX16W" : std::string("TX16W ") + image[7];
        EXPECT_NE(out.find("Volume label is " + wanted), std::string::npos) << out;
        ASSERT_TRUE(run("mdir -i '" + (stick() / image).string() + "' ::", &out));
        const std::size_t at = out.find("Serial Number is ");
        ASSERT_NE(at, std::string::npos) << out;
        serials.push_back(out.substr(at + 17, 9));
    }
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(std::unique(serials.begin(), serials.end()), serials.end()) << "two disks share a serial number";
}

TEST_F(DiskSetExport, ChangeDiskShowsTheSetAndPutsTheChosenOneIn) {
    ASSERT_TRUE(dos::nextDisk(1));  // DSKA0001.IMG made, and in the drive
    writeText(root_ / "STAGE" / "COPY.BIN", std::string(700000, 'c'));  // 684 clusters
    ASSERT_TRUE(run("mcopy -i '" + (stick() / "DSKA0000.IMG").string() + "' '" + (root_ / "STAGE" / "COPY.BIN").string() +
                    "' ::COPY.BIN"));
    Window& window = mainWindow(false);
    script().call([&] {
        EXPECT_TRUE(support::screenShows("Change Disk B:"));
        EXPECT_TRUE(support::screenShows("DSKA0000.IMG TX16W          29k"));
        EXPECT_TRUE(support::screenShows("DSKA0001.IMG TX16W 1       713k"));
    }).key(platform::altKeyCode('c'));
    ASSERT_TRUE(runSession([&] { changeDiskCommand(window, 0x0004); }));
    EXPECT_EQ(dos::driveRoot(1), (stick() / "DSKA0001.IMG").string());
    // Up to the first disk, Ok.
    script().key(0x48E0).key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { changeDiskCommand(window, 0x0004); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(dos::driveRoot(1), (stick() / "DSKA0000.IMG").string());
    dos::FindData found;
    ASSERT_TRUE(dos::findFirst("B:\\*.*", 0, found));
    EXPECT_STREQ(found.name, "COPY.BIN");
    dos::findClose(found);
}

TEST_F(DiskSetExport, ChangeDiskCancelledAfterMovingTheSelectionInsertsNothing) {
    ASSERT_TRUE(dos::nextDisk(1));  // DSKA0001.IMG in the drive
    const std::string inDrive = (stick() / "DSKA0001.IMG").string();
    Window& window = mainWindow(false);
    const struct {
        const char* how;
        std::function<void(platform::HeadlessHost&)> cancel;
    } cancels[] = {
        {"Alt-C", [](platform::HeadlessHost& h) { h.key(platform::altKeyCode('c')); }},
        {"Esc", [](platform::HeadlessHost& h) { h.key(RAW_ESC); }},
        {"a click on Cancel", [](platform::HeadlessHost& h) { support::clickText(h, "Cancel"); }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.how);
        // Up to the first disk, whose line is then the current one.
        script().key(0x48E0).wait(20).call([] {
            EXPECT_TRUE(support::screenShows("DSKA0000.IMG"));
        });
        c.cancel(script());
        ASSERT_TRUE(runSession([&] { changeDiskCommand(window, 0x0004); }));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(dos::driveRoot(1), inDrive);
        resetMouseMemory();
    }
}

TEST_F(DiskSetExport, ImportTakesFromTheDiskInTheDrive) {
    ASSERT_TRUE(dos::nextDisk(1));
    writeText(root_ / "STAGE" / "DRUM 1.W02", "on the second disk");
    ASSERT_TRUE(run("mcopy -i '" + (stick() / "DSKA0001.IMG").string() + "' '" +
                    (root_ / "STAGE" / "DRUM 1.W02").string() + "' ::DRUM1.W02"));
    // The sampler's own name, a blank inside, patched into the entry.
    {
        std::fstream image(stick() / "DSKA0001.IMG", std::ios::in | std::ios::out | std::ios::binary);
        image.seekp(7 * 512 + 32);  // after the label
        image.write("DRUM 1  W02", 11);
    }
    makeGroup("KIT", {{"OLD.W01", "old"}});
    logLibrary();
    select("KIT");
    Window& window = mainWindow(true);
    script().key(RAW_ENTER);  // B:, the drive chosen last
    script().call([] { EXPECT_TRUE(support::screenShows("DRUM 1.W02")); }).key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { importCommand(window, 0x030E); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archiveNames(lib() / "KIT.ZIP"), (Names{"OLD.W01", "DRUM 1.W02"}));
    EXPECT_TRUE(run("unzip -p '" + (lib() / "KIT.ZIP").string() + "' 'DRUM 1.W02' | grep -q 'on the second disk'"));
}

}  // namespace
