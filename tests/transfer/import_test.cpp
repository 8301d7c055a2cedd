// The drive dialog, the file dialog and importing from a floppy-like drive
// into a group with the real pkzip.

#include "dos/fat12.h"
#include "transfer_session.h"
#include "windowing/filebox.h"

namespace {

using namespace transfertest;

class Import : public TransferSession {
protected:
    // LIB/DRUMS.ZIP with one file; five files on the floppy.
    void SetUp() override {
        TransferSession::SetUp();
        if (IsSkipped()) return;
        makeGroup("DRUMS", {{"OLD.W01", "old"}});
        logLibrary();
        for (const char* n : {"KICK.W01", "SNARE.W01", "HAT.W02", "README", "TOM.W03"})
            writeText(floppy() / n, std::string("from floppy ") + n);
        // The dialog lists the names in the order the directory search gives.
        char* names[FILE_LIST_SIZE] = {};
        uint16_t count = 0;
        listFiles("A:*.*", names, &count);
        for (uint16_t i = 0; i < count; ++i) listed_.push_back(names[i]);
        freeFileNames(names);
        ASSERT_EQ(listed_.size(), 5u);
        select("DRUMS");
    }

    // "Import File(s)" from the file list; the drive dialog takes A: and
    // steps() answers the file dialog.
    bool importWith(const std::function<void()>& steps, bool fileListFocused = true) {
        Window& window = mainWindow(fileListFocused);
        if (fileListFocused) script().key(RAW_ENTER);
        steps();
        return runSession([&] { importCommand(window, 0x030E); });
    }

    Names archive() const { return archiveNames(lib() / "DRUMS.ZIP"); }
    GroupNode* drums() const { return library.groupAt(lineOf("DRUMS")); }

    // The row of the file dialog's list that shows entry i (from 0).
    static int16_t rowY(int i) { return support::cellY(17 + i); }

    Names listed_;
};

TEST_F(Import, ThreeTaggedNamesInListOrder) {
    ASSERT_TRUE(importWith([&] {
        // Choose 1, 3, 4 and 5, then unchoose 5 again.
        script().type("T").key(RAW_DOWN).key(RAW_DOWN).type("t").key(RAW_DOWN).type("T");
        script().key(RAW_DOWN).type("T").type("u");
        // A chosen name shows a diamond for its dot; one without a dot, after it.
        script().call([&] {
            for (int i : {0, 2, 3}) {
                std::string shown = listed_[std::size_t(i)];
                std::size_t dot = shown.find('.');
                if (dot == std::string::npos) shown += '\x04';
                else shown[dot] = '\x04';
                EXPECT_TRUE(support::screenShows(shown));
            }
        });
        script().key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    const Names expected = {"OLD.W01", listed_[0], listed_[2], listed_[3]};
    EXPECT_EQ(archive(), expected);
    EXPECT_EQ(catalogueFiles(drums()), expected);
    EXPECT_EQ(library.fileLineCount, 4);  // the file list shows them
    EXPECT_EQ(library.fileCount, 4);
}

TEST_F(Import, CopyWithNoneChosenTakesTheCurrentName) {
    ASSERT_TRUE(importWith([&] { script().key(RAW_DOWN).key(platform::altKeyCode('o')); }));
    EXPECT_EQ(archive(), (Names{"OLD.W01", listed_[1]}));
}

TEST_F(Import, DoubleClickTakesTheChosenNamesAndTheClickedOne) {
    ASSERT_TRUE(importWith([&] { script().type("T").doubleClick(support::cellX(27), rowY(2)); }));
    EXPECT_EQ(archive(), (Names{"OLD.W01", listed_[0], listed_[2]}));
}

TEST_F(Import, CancelAndTheDirectoryListImportNothing) {
    ASSERT_TRUE(importWith([&] { script().type("T").key(RAW_ESC); }));
    ASSERT_TRUE(importWith([&] { script().type("T"); support::clickText(script(), "Cancel"); }));
    ASSERT_TRUE(importWith([] {}, false));  // no dialog at all
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"OLD.W01"}));
    EXPECT_EQ(catalogueFiles(drums()), (Names{"OLD.W01"}));
}

TEST_F(Import, CopyOnAnEmptyDriveImportsNothing) {
    for (const std::string& n : listed_) fs::remove(floppy() / n);
    ASSERT_TRUE(importWith([&] { script().type("T").key(RAW_ENTER); }));
    EXPECT_EQ(archive(), (Names{"OLD.W01"}));
    EXPECT_EQ(catalogueFiles(drums()), (Names{"OLD.W01"}));
}

TEST_F(Import, ANameAlreadyInTheGroupIsReplacedAndListedOnce) {
    writeText(floppy() / "OLD.W01", "new contents");
    ASSERT_TRUE(importWith([&] {
        script().expand([&](platform::HeadlessHost& h) {
            // Walk down to OLD.W01, wherever the search put it.
            char* names[FILE_LIST_SIZE] = {};
            uint16_t count = 0;
            listFiles("A:*.*", names, &count);
            for (uint16_t i = 0; i < count && std::strcmp(names[i], "OLD.W01") != 0; ++i) h.key(RAW_DOWN);
            freeFileNames(names);
            h.key(RAW_ENTER);
        });
    }));
    EXPECT_EQ(archive(), (Names{"OLD.W01"}));
    EXPECT_EQ(catalogueFiles(drums()), (Names{"OLD.W01"}));
    ASSERT_TRUE(run("unzip -p '" + (lib() / "DRUMS.ZIP").string() + "' OLD.W01 > '" + (root_ / "out").string() + "'"));
    EXPECT_EQ(readText(root_ / "out"), "new contents");
}

// A drive that cannot be read shows no empty list: it says why, and
// nothing is imported.
TEST_F(Import, ADriveThatCannotBeReadSaysWhy) {
    // A disk whose file starts past the end of the disk, as the only disk
    // of an image drive; a set whose disk is of no floppy's size.
    fat12::Image disk;
    ASSERT_EQ(disk.load(fat12::blankImage(nullptr, 1)), fat12::Problem::None);
    const uint8_t data[3000] = {1};
    ASSERT_EQ(disk.writeFile(0, "KICK.W01", data, sizeof data, 0, 0x21), fat12::Result::Ok);
    std::vector<uint8_t> bytes = disk.bytes();
    const std::size_t root = 7 * 512;
    bytes[root + 26] = 0xCB, bytes[root + 27] = 0x02;  // cluster 715 of 714
    const fs::path image = root_ / "BEYOND.IMG", set = root_ / "SET";
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    fs::create_directory(set);
    std::ofstream(set / "DSKA0000.IMG", std::ios::binary) << std::string(2000000, '\0');
    struct Case {
        std::string drives;  // for A:
        std::string reason;
    } cases[] = {
        {"A=" + image.string(), "BEYOND.IMG: directory entry points beyond the disk"},
        {"A=" + (set / "DSKA*.IMG").string(), "DSKA0000.IMG: not a 720K or 1.44M disk image"},
        {"A=" + (root_ / "GONE").string(), "drive A: is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drives);
        fs::create_directory(root_ / "GONE");
        setenv(dos::ENV_DRIVES, c.drives.c_str(), 1);
        dos::init();
        fs::remove(root_ / "GONE");  // unmounted after the start
        ASSERT_TRUE(importWith([&] {
            expectShown("CANNOT READ DRIVE A:");
            expectShown(c.reason).key(RAW_ENTER);
            script().call([] { EXPECT_FALSE(support::screenShows("Drive A:")); });
        }));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(archive(), (Names{"OLD.W01"}));
        EXPECT_EQ(catalogueFiles(drums()), (Names{"OLD.W01"}));
    }
}

TEST_F(Import, NewGroupGetsItsArchiveWithTheFirstImport) {
    ASSERT_TRUE(createGroup(library, nullptr, "FRESH"));
    library.buildDirectoryList();
    select("FRESH");
    ASSERT_TRUE(importWith([&] { script().key(RAW_ENTER); }));
    EXPECT_EQ(archiveNames(lib() / "FRESH.ZIP"), (Names{listed_[0]}));
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("FRESH"))), (Names{listed_[0]}));
}

TEST_F(Import, ArchiverFailureShowsItsStatusAndStopsAtThatFile) {
    // The second chosen name is gone by the time it is imported.
    ASSERT_TRUE(importWith([&] {
        script().type("T").key(RAW_DOWN).type("T").call([&] { fs::remove(floppy() / listed_[1]); });
        script().key(RAW_DOWN).type("T").key(RAW_ENTER);
        expectShown("TRANSFER FAILED : 12").key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"OLD.W01", listed_[0]}));
    EXPECT_EQ(catalogueFiles(drums()), (Names{"OLD.W01", listed_[0]}));
}

TEST_F(Import, TotalsAndTheStatusLineFollowAnImport) {
    // Two new files, of 4k and 2k, and one that replaces OLD.W01 with 8k.
    writeText(floppy() / listed_[0], std::string(5000, 'a'));
    writeText(floppy() / listed_[1], std::string(3000, 'b'));
    writeText(floppy() / "OLD.W01", std::string(9000, 'c'));
    const Names wanted = {listed_[0], listed_[1], "OLD.W01"};
    ASSERT_TRUE(importWith([&] {
        script().expand([&](platform::HeadlessHost& h) {
            char* names[FILE_LIST_SIZE] = {};
            uint16_t count = 0;
            listFiles("A:*.*", names, &count);
            for (uint16_t i = 0; i < count; ++i) {
                if (std::find(wanted.begin(), wanted.end(), names[i]) != wanted.end()) h.type("T");
                h.key(RAW_DOWN);
            }
            freeFileNames(names);
            h.key(RAW_ENTER);
        });
    }));
    EXPECT_TRUE(script().scriptDone());
    const long files = library.fileCount, fileK = library.totalFileK, archiveK = library.totalArchiveK;
    EXPECT_EQ(files, 3);
    EXPECT_EQ(fileK, 14);
    EXPECT_TRUE(support::screenShows("Total 3 Files 14k/" + std::to_string(archiveK) + "k"));
    // A catalogue run of the disk counts the same.
    logLibrary();
    EXPECT_EQ(long(library.fileCount), files);
    EXPECT_EQ(long(library.totalFileK), fileK);
    EXPECT_EQ(long(library.totalArchiveK), archiveK);
}

class Drives : public TransferSession {
protected:
    // A:, C: and the letters E to N: twelve drives.
    void SetUp() override {
        std::string extra;
        char pattern[] = "/tmp/tovanel-drives-XXXXXX";
        others_ = mkdtemp(pattern);
        for (char letter = 'E'; letter <= 'N'; ++letter) {
            fs::create_directory(others_ / std::string(1, letter));
            extra += std::string(";") + letter + "=" + (others_ / std::string(1, letter)).string();
        }
        setUpWith("720K", extra);
    }
    void TearDown() override {
        TransferSession::TearDown();
        std::error_code ignored;
        fs::remove_all(others_, ignored);
    }
    fs::path others_;
};

TEST_F(Drives, AtMostTenFromAUpwardAndTheCurrentDriveKept) {
    char names[MAX_DRIVES][3];
    ASSERT_EQ(listDrives(names), 10);
    Names got(std::begin(names), std::end(names));
    EXPECT_EQ(got, (Names{"A:", "C:", "E:", "F:", "G:", "H:", "I:", "J:", "K:", "L:"}));
    EXPECT_EQ(dos::currentDrive(), 2);
}

TEST_F(Drives, DialogPreselectsTheLastChoice) {
    char first = 0, second = 0, cancelled = 0, clamped = 0;
    // Down opens the drop-down list, Down moves to C:, Enter takes it, Enter
    // presses Ok.
    script().key(RAW_DOWN).key(RAW_DOWN).key(RAW_ENTER).key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { first = chooseDrive("Source Drive"); }));
    script().call([] { EXPECT_TRUE(support::screenShows("Destination Drive")); });
    script().call([] { EXPECT_TRUE(support::screenShows("Source Drive : ")); }).key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { second = chooseDrive("Destination Drive"); }));
    // A cancelled dialog forgets what was picked in it.
    script().key(RAW_DOWN).key(RAW_DOWN).key(RAW_ENTER).key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { cancelled = chooseDrive("Source Drive"); }));
    EXPECT_EQ(first, 'C');
    EXPECT_EQ(second, 'C');
    EXPECT_EQ(cancelled, NO_DRIVE);
    EXPECT_EQ(driveChoice, 2);
    // A choice beyond the drives now listed starts from the first.
    driveChoice = 12;
    script().key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { clamped = chooseDrive("Source Drive"); }));
    EXPECT_EQ(clamped, 'A');
    EXPECT_EQ(driveChoice, 1);
}

}  // namespace
