// Adding and deleting directories, groups and files on a real library.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include "dos/dos_scratch.h"
#include "transfer/transfer_internal.h"
#include "transfer_session.h"

namespace {

using namespace transfertest;

// Both functions work in place on the buffer they are given. A directory name may carry an
// extension but a group name may not, so "Kick.Old" is kept as "KICK.OLD" for a directory and
// refused for a group.
TEST(TypedNames, OnlyDosNamesAreAcceptedAndUpperCased) {
    const struct {
        const char* typed;
        bool directory;
        bool group;
        const char* kept;
    } cases[] = {
        {"drums", true, true, "DRUMS"},  {"Kick.Old", true, false, "KICK.OLD"},
        {"", false, false, ""},          {"TOOLONGNAME", false, false, "TOOLONGNAME"},
        {"A*B", false, false, "A*B"},    {"A B", false, false, "A B"},
        {"..", false, false, ".."},      {"A\\B", false, false, "A\\B"},
        {"X.ZIPS", false, false, "X.ZIPS"}, {"12345678", true, true, "12345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each function gets its own copy of the typed name, because accepting a name rewrites the
        // buffer and the second check would then see the first one's result.
        char directory[NAME_BUFFER_SIZE], group[NAME_BUFFER_SIZE];
        std::snprintf(directory, sizeof directory, "%s", c.typed);
        std::snprintf(group, sizeof group, "%s", c.typed);
        EXPECT_EQ(acceptDirectoryName(directory), c.directory);
        EXPECT_EQ(acceptGroupName(group), c.group);
        // The text is compared just for an accepted directory name; for a refused row the kept
        // column is not read.
        if (c.directory) {
            EXPECT_STREQ(directory, c.kept);
        }
    }
}

class Manage : public TransferSession {
protected:
    // LIB: a directory SAMPLES holding the group KICKS; the group TOP at the
    // top level.
    void SetUp() override {
        TransferSession::SetUp();
        // A skip inside the base SetUp returns from that function alone, so it has to be tested
        // again before any group is made.
        if (IsSkipped()) return;
        makeGroup("KICKS", {{"K1.W01", "k1"}, {"K2.W01", "k2"}, {"K3.W01", "k3"}}, "SAMPLES");
        makeGroup("TOP", {{"T1.W01", "t1"}});
        // The groups have been made on the disk; the catalogue learns of them from this run.
        // Whatever a test adds to the disk later stays unknown to it until the next run.
        logLibrary();
    }

    // Runs a menu handler in a session. The focus decides what some commands act on: Delete takes
    // the selected file when the file list has it, otherwise the group or directory on the
    // selected line.
    bool command(void (*handler)(Window&, uint16_t), bool fileListFocused) {
        Window& window = mainWindow(fileListFocused);
        return runSession([&] { handler(window, 0); });
    }

    // Follows the next links from the first top-level node, without going into directories.
    // Returns null for a library with no nodes.
    static LibraryNode* lastTopLevel() {
        LibraryNode* node = library.firstNode;
        while (node && node->next) node = node->next;
        return node;
    }

    // Copies the shown lines, so the result outlives a rebuild of the list. This array counts from
    // 0, while directorySelection and lineOf count from 1 and lineOf gives 0 for a name that is
    // not listed.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (int i = 0; i < library.directoryLineCount; ++i) out.push_back(library.directoryLines[i]);
        return out;
    }
};

TEST_F(Manage, AddWithAGroupSelectedOrFromTheFileListDoesNothing) {
    directorySelection = lineOf("TOP");
    ASSERT_TRUE(command(addCommand, false));  // no dialog: the script is empty
    directorySelection = 1;
    ASSERT_TRUE(command(addCommand, true));
    EXPECT_EQ(library.directoryLineCount, 4);
}

// New nodes go to the end of the top level in the order they were added, not sorted: NEW comes
// last, then FRESH after it. A directory is made on the disk at once, a group just in the
// catalogue.
TEST_F(Manage, AddAtRootAppendsToTheTopLevel) {
    directorySelection = 1;
    expectShown("Add Directory or Group ?").key(platform::altKeyCode('d'));
    expectShown("Add Directory").type("new").key(RAW_ENTER);
    ASSERT_TRUE(command(addCommand, false));
    ASSERT_TRUE(fs::is_directory(lib() / "NEW"));
    LibraryNode* added = lastTopLevel();
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->name, "NEW");
    EXPECT_EQ(added->kind(), NODE_DIRECTORY);
    EXPECT_EQ(lines().back(), " NEW");

    expectShown("Add Directory or Group ?").key(platform::altKeyCode('g'));
    expectShown("Add Group").type("fresh").key(RAW_ENTER);
    ASSERT_TRUE(command(addCommand, false));
    // A group's line ends in a space and the character 0x1A, which a directory's line does not
    // have.
    EXPECT_EQ(lines().back(), " FRESH \x1A");
    EXPECT_EQ(lastTopLevel()->kind(), NODE_GROUP);
    EXPECT_FALSE(fs::exists(lib() / "FRESH.ZIP"));  // made by the first import
}

TEST_F(Manage, AddIntoTheSelectedDirectory) {
    directorySelection = lineOf("SAMPLES");
    script().key(platform::altKeyCode('g')).type("snares").key(RAW_ENTER);
    ASSERT_TRUE(command(addCommand, false));
    auto* samples = library.directoryAt(lineOf("SAMPLES"));
    ASSERT_NE(samples->child, nullptr);
    // KICKS is the first child already, so the new group has to be linked behind it.
    ASSERT_NE(samples->child->next, nullptr);
    EXPECT_STREQ(samples->child->next->name, "SNARES");
    // The parent link must be set along with the sibling link. The cast is valid because Alt+G
    // made this node a group.
    EXPECT_EQ(static_cast<GroupNode*>(samples->child->next)->parent, samples);
}

TEST_F(Manage, RefusedNamesAddNothing) {
    directorySelection = 1;
    const struct {
        char button;
        const char* typed;
        const char* message;
    } cases[] = {
        {'d', "a*b", "Not a valid name !"},
        {'g', "", "Not a valid name !"},
        {'g', "two.ext", "Not a valid name !"},
        {'g', "top", "Group already exists !"},
        {'d', "samples", "Directory already exists !"},
        {'g', "gone", "Group already exists !"},   // on the disk, not yet in the catalogue
        {'d', "notes.txt", "Directory already exists !"},  // a file has the name
    };
    // Both files are written after the catalogue run in SetUp, so the catalogue does not know them
    // and the refusal has to come from a look at the disk.
    writeText(lib() / "GONE.ZIP", "");
    writeText(lib() / "NOTES.TXT", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        script().key(platform::altKeyCode(c.button)).type(c.typed).key(RAW_ENTER);
        if (c.message) expectShown(c.message).key(RAW_ENTER);
        ASSERT_TRUE(command(addCommand, false));
        // A finished script shows that the message did appear and took its Enter.
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(library.directoryLineCount, 4);
    }
    // The expected list has no SAMPLES although that directory exists, as folderNames leaves
    // directories out; the next check covers it.
    EXPECT_EQ(folderNames(lib()), (Names{"GONE.ZIP", "NOTES.TXT", "TOP.ZIP"}));
    EXPECT_EQ(fs::is_directory(lib() / "SAMPLES"), true);
}

TEST_F(Manage, DirectoriesEmptyOnesWithoutAQuestion) {
    fs::create_directory(lib() / "EMPTY");
    fs::create_directory(lib() / "JUNK");
    writeText(lib() / "JUNK" / "NOTES.TXT", "not a group");
    // Without this run the new directories would have no line to select.
    logLibrary();
    // A directory with a group in it is refused.
    directorySelection = lineOf("SAMPLES");
    expectShown("Directory is not empty !").key(RAW_ENTER);
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_TRUE(fs::exists(lib() / "SAMPLES"));
    // One with only other files is empty in the catalogue; the disk refuses,
    // and the user is told why.
    directorySelection = lineOf("JUNK");
    expectShown("Directory holds other files !").key(RAW_ENTER);
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    // The node must stay in the tree when the disk refuses, or the catalogue would lose a
    // directory that still exists.
    EXPECT_NE(lineOf("JUNK"), 0);
    EXPECT_TRUE(fs::exists(lib() / "JUNK" / "NOTES.TXT"));
    // An empty one goes at once.
    directorySelection = lineOf("EMPTY");
    // Nothing is queued in the script here, since an empty directory is deleted without a
    // question.
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_EQ(lineOf("EMPTY"), 0);
    EXPECT_FALSE(fs::exists(lib() / "EMPTY"));
    EXPECT_TRUE(script().scriptDone());
}

// Removing the head of the list has to move firstNode on and clear the back link of the node that
// takes its place.
TEST_F(Manage, DeletingTheFirstTopLevelNode) {
    fs::remove_all(lib() / "SAMPLES");
    fs::remove(lib() / "TOP.ZIP");
    for (const char* d : {"ONE", "TWO", "THREE"}) fs::create_directory(lib() / d);
    logLibrary();
    // The node is taken from the list and not by name, so the test does not depend on the order in
    // which the disk gives the three directories. The pointer is used after the delete, which
    // therefore must unlink one node and leave the others where they are.
    LibraryNode* second = library.firstNode->next;
    ASSERT_NE(second, nullptr);
    directorySelection = 2;
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_EQ(library.firstNode, second);
    EXPECT_EQ(second->prev, nullptr);
    // The root and the two directories that are left.
    EXPECT_EQ(library.directoryLineCount, 3);
}

TEST_F(Manage, GroupDeletedWithItsArchiveAndTheFileListFollows) {
    directorySelection = lineOf("TOP");
    // Puts TOP's files in the file list, so that the list refers to the very group that is about
    // to be deleted.
    library.buildFileList(directorySelection);
    expectShown("Delete TOP. Are You Sure ?").type("n");
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_TRUE(fs::exists(lib() / "TOP.ZIP"));
    const int16_t line = directorySelection;
    script().type("y");
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_FALSE(fs::exists(lib() / "TOP.ZIP"));
    EXPECT_EQ(lineOf("TOP"), 0);
    // The file list shows what is on the selected line now, not the files of
    // the group that is gone.
    ASSERT_LE(directorySelection, library.directoryLineCount);
    EXPECT_LE(directorySelection, line);
    EXPECT_EQ(library.fileListGroup, library.groupAt(directorySelection));
}

TEST_F(Manage, GroupNeverImportedIntoSimplyGoesFromTheTree) {
    // A null parent puts the group at the top level. It has no archive yet, and deleting it must
    // not report the absent file as an error.
    ASSERT_TRUE(createGroup(library, nullptr, "FRESH"));
    library.buildDirectoryList();
    directorySelection = lineOf("FRESH");
    script().type("y");
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_TRUE(script().scriptDone());  // no message
    EXPECT_EQ(lineOf("FRESH"), 0);
    EXPECT_NE(lineOf("TOP"), 0);
}

TEST_F(Manage, FileDeletedFromItsArchive) {
    select("KICKS", "K2.W01");
    expectShown("Delete K2.W01. Are You Sure ?").type("y");
    ASSERT_TRUE(command(deleteCurrentCommand, true));
    // The delete has to reach three places: the archive, the catalogue and the lines shown in the
    // file list.
    EXPECT_EQ(archiveNames(lib() / "SAMPLES" / "KICKS.ZIP"), (Names{"K1.W01", "K3.W01"}));
    EXPECT_EQ(catalogueFiles(library.groupAt(directorySelection)), (Names{"K1.W01", "K3.W01"}));
    EXPECT_EQ(library.fileLineCount, 2);
}

TEST_F(Manage, DeleteTaggedFiles) {
    // Nothing tagged: the question, then no change.
    expectShown("Delete all tagged files. Are You Sure ?").type("y");
    ASSERT_TRUE(command(deleteTaggedCommand, false));
    EXPECT_EQ(archiveNames(lib() / "SAMPLES" / "KICKS.ZIP"), (Names{"K1.W01", "K2.W01", "K3.W01"}));
    // Tagged files in two groups; No keeps them, Yes deletes exactly them.
    library.tagFile(lineOf("KICKS"), 1, true);
    // Files are numbered from 1 within their group, so 1 and 3 are K1.W01 and K3.W01 and K2.W01 is
    // the one to survive.
    library.tagFile(lineOf("KICKS"), 3, true);
    library.tagGroup(lineOf("TOP"), true);
    script().type("n");
    ASSERT_TRUE(command(deleteTaggedCommand, false));
    EXPECT_EQ(archiveNames(lib() / "TOP.ZIP"), (Names{"T1.W01"}));
    select("KICKS");
    // The tags are not set again after No, so this Yes works on those that the refused delete left
    // in place.
    script().type("y");
    ASSERT_TRUE(command(deleteTaggedCommand, true));
    EXPECT_EQ(archiveNames(lib() / "SAMPLES" / "KICKS.ZIP"), (Names{"K2.W01"}));
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("KICKS"))), (Names{"K2.W01"}));
    // A group that loses its last file stays in the tree as an empty group.
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("TOP"))), Names{});
    EXPECT_EQ(library.fileLineCount, 1);
}

// The library's totals, as the status line shows them.
struct Totals {
    // Sizes count whole kilobytes per file, rounded down but at least 1: 5000 bytes give 4, 3000
    // give 2, 9000 give 8 and a two-byte file gives 1.
    long files, fileK, archiveK, tagged, taggedK;
    bool operator==(const Totals&) const = default;
};

// Lets a failed comparison print the totals as readable text.
std::ostream& operator<<(std::ostream& out, const Totals& t) {
    return out << t.files << " files " << t.fileK << "k/" << t.archiveK << "k, " << t.tagged
               << " tagged " << t.taggedK << "k";
}

// Takes a copy of the counters at this moment; it does not follow later changes.
Totals totals() {
    return {long(library.fileCount), long(library.totalFileK), long(library.totalArchiveK),
            long(library.taggedCount), long(library.taggedK)};
}

class Totalling : public Manage {
protected:
    // SAMPLES/KICKS (1k files), SAMPLES/BIG with files of 4k, 2k and 8k, TOP.
    void SetUp() override {
        Manage::SetUp();
        if (IsSkipped()) return;
        makeGroup("BIG", {{"A.W01", std::string(5000, 'a')}, {"B.W01", std::string(3000, 'b')},
                          {"C.W01", std::string(9000, 'c')}}, "SAMPLES");
        // The run in Manage::SetUp came before BIG existed, so the disk has to be read again.
        logLibrary();
    }

    // A catalogue run on what is on the disk now must count the same files
    // and kilobytes.
    void expectTotalsOfTheDisk() {
        // The copy must be taken before the run, which counts everything anew. Tags are not
        // compared, because they are not stored on the disk.
        const Totals kept = totals();
        logLibrary();
        const Totals fresh = totals();
        EXPECT_EQ(kept.files, fresh.files);
        EXPECT_EQ(kept.fileK, fresh.fileK);
        EXPECT_EQ(kept.archiveK, fresh.archiveK);
    }

    static void expectStatusLine(const Totals& t) {
        // Looks for two separate pieces of text; with 6 files of 10k and 3 tagged of 6k they begin
        // "Total 6 Files 10k/" and read "3 Files Tagged 6k".
        EXPECT_TRUE(support::screenShows("Total " + std::to_string(t.files) + " Files " +
                                         std::to_string(t.fileK) + "k/" + std::to_string(t.archiveK) + "k"));
        EXPECT_TRUE(support::screenShows(std::to_string(t.tagged) + " Files Tagged " +
                                         std::to_string(t.taggedK) + "k"));
    }
};

TEST_F(Totalling, FollowDeletesOfFilesTaggedFilesAndGroups) {
    const Totals start = totals();
    // 7 files: three of 1k in KICKS, one of 1k in TOP, and 4k, 2k and 8k in BIG, 18k together. The
    // archive size depends on the compression, so it is taken from the reading itself.
    EXPECT_EQ(start, (Totals{7, 18, start.archiveK, 0, 0}));
    library.tagFile(lineOf("BIG"), 1, true);  // A: 4k
    library.tagFile(lineOf("BIG"), 3, true);  // C: 8k
    library.tagGroup(lineOf("TOP"), true);    // T1: 1k
    library.tagFile(lineOf("KICKS"), 2, true);
    ASSERT_EQ(totals(), (Totals{7, 18, start.archiveK, 4, 14}));

    // Delete File on a tagged file.
    select("BIG", "C.W01");
    script().type("y");
    ASSERT_TRUE(command(deleteCurrentCommand, true));
    // C.W01 takes its 8k out of both sums, 18 to 10 and 14 to 6, and its tag out of the count.
    EXPECT_EQ(totals().files, 6);
    EXPECT_EQ(totals().fileK, 10);
    EXPECT_EQ(totals().tagged, 3);
    EXPECT_EQ(totals().taggedK, 6);
    expectStatusLine(totals());

    // A tagged group with its files.
    directorySelection = lineOf("TOP");
    script().type("y");
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_EQ(totals().files, 5);
    EXPECT_EQ(totals().tagged, 2);
    // A.W01 with 4k and K2.W01 with 1k are still tagged.
    EXPECT_EQ(totals().taggedK, 5);
    expectStatusLine(totals());

    // Delete Tagged takes the rest of the tags with the files.
    script().type("y");
    ASSERT_TRUE(command(deleteTaggedCommand, false));
    EXPECT_EQ(totals().files, 3);
    // K1.W01, K3.W01 and B.W01 remain: 1k, 1k and 2k.
    EXPECT_EQ(totals().fileK, 4);
    EXPECT_EQ(totals().tagged, 0);
    EXPECT_EQ(totals().taggedK, 0);
    expectStatusLine(totals());
    expectTotalsOfTheDisk();
}

TEST_F(Totalling, ARefusedDeleteIsSaidAndUntagAllClearsWhatIsLeft) {
    // B.W01 is gone from its archive behind the catalogue's back: the
    // archiver has nothing to delete.
    ASSERT_TRUE(run("zip -q -d '" + (lib() / "SAMPLES" / "BIG.ZIP").string() + "' B.W01"));
    select("BIG", "B.W01");
    script().type("y");
    expectShown("TRANSFER FAILED : 12").key(RAW_ENTER);
    ASSERT_TRUE(command(deleteCurrentCommand, true));
    EXPECT_TRUE(script().scriptDone());
    // A failed delete must leave the catalogue entry in place.
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("BIG"))), (Names{"A.W01", "B.W01", "C.W01"}));

    // Delete Tagged stops there, said once; what it did not delete stays
    // counted as tagged, and untagging every group clears it.
    library.tagGroup(lineOf("BIG"), true);
    library.tagGroup(lineOf("TOP"), true);
    script().type("y");
    expectShown("TRANSFER FAILED : 12").key(RAW_ENTER);
    ASSERT_TRUE(command(deleteTaggedCommand, false));
    EXPECT_TRUE(script().scriptDone());
    // A.W01 was deleted before the failure at B.W01; C.W01 and the group TOP were not reached.
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("BIG"))), (Names{"B.W01", "C.W01"}));
    EXPECT_EQ(totals().tagged, 3);
    // B.W01 with 2k, C.W01 with 8k and T1.W01 with 1k keep their tags.
    EXPECT_EQ(totals().taggedK, 11);
    library.forEachGroup([](GroupNode* group, int line) {
        library.tagGroup(group, line, false);
        // Returning false lets the walk go on to the next group; tags are left in both BIG and
        // TOP, so it must not end at the first.
        return false;
    });
    EXPECT_EQ(totals().tagged, 0);
    EXPECT_EQ(totals().taggedK, 0);
}

// A run killed while it had a scratch folder (Move, Find Duplicates, an
// audio import) leaves it; the next start removes it, with what it held,
// but never a folder whose run goes on, nor one the program did not make.
TEST(ScratchFolders, WhatARunThatDiedLeftGoesAtTheNextStart) {
    char pattern[] = "/tmp/scratch_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path tmp = pattern;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmp = saved ? saved : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    ASSERT_TRUE(dos::init());
    writeText(tmp / "precious", "not the program's");

    // Each child makes its folder, puts a file and a link to the file
    // outside in it, says so, and waits to be killed.
    auto owner = [&]() -> pid_t {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            dos::ScratchFolder scratch;
            char path[dos::PATH_SIZE];
            if (!scratch.open() || !scratch.path("KICK.W01", path, sizeof path) ||
                !transfer::writeWhole(path, std::vector<uint8_t>(100, 1)))
                _exit(1);
            for (const auto& entry : fs::directory_iterator(tmp))
                if (entry.path().filename().string().rfind("tovanel-transfer-", 0) == 0 &&
                    !fs::exists(entry.path() / "LINK"))
                    fs::create_symlink(tmp / "precious", entry.path() / "LINK");
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char x;
        const bool told = read(ready[0], &x, 1) == 1;
        close(ready[0]);
        return told ? child : -1;
    };
    auto folders = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp))
            if (entry.path().filename().string().rfind("tovanel-transfer-", 0) == 0)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const pid_t dead = owner();
    ASSERT_GT(dead, 0);
    const std::vector<std::string> deadOnes = folders();
    ASSERT_EQ(deadOnes.size(), 1u);
    kill(dead, SIGKILL);
    waitpid(dead, nullptr, 0);
    const pid_t alive = owner();
    ASSERT_GT(alive, 0);
    fs::create_directory(tmp / "tovanel-transfer-OTHERS");  // not made by the program
    std::vector<std::string> kept = folders();
    kept.erase(std::find(kept.begin(), kept.end(), deadOnes[0]));
    ASSERT_EQ(kept.size(), 2u);

    EXPECT_EQ(dos::removeAbandonedScratch(), 1);
    EXPECT_EQ(folders(), kept);
    EXPECT_EQ(readText(tmp / "precious"), "not the program's");

    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
    EXPECT_EQ(dos::removeAbandonedScratch(), 1);
    EXPECT_EQ(folders(), std::vector<std::string>{"tovanel-transfer-OTHERS"});
    if (saved) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    fs::remove_all(tmp);
}

}  // namespace
