// Adding and deleting directories, groups and files on a real library.

#include "transfer_session.h"

namespace {

using namespace transfertest;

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
        char directory[NAME_BUFFER_SIZE], group[NAME_BUFFER_SIZE];
        std::snprintf(directory, sizeof directory, "%s", c.typed);
        std::snprintf(group, sizeof group, "%s", c.typed);
        EXPECT_EQ(acceptDirectoryName(directory), c.directory);
        EXPECT_EQ(acceptGroupName(group), c.group);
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
        if (IsSkipped()) return;
        makeGroup("KICKS", {{"K1.W01", "k1"}, {"K2.W01", "k2"}, {"K3.W01", "k3"}}, "SAMPLES");
        makeGroup("TOP", {{"T1.W01", "t1"}});
        logLibrary();
    }

    bool command(void (*handler)(Window&, uint16_t), bool fileListFocused) {
        Window& window = mainWindow(fileListFocused);
        return runSession([&] { handler(window, 0); });
    }

    static LibraryNode* lastTopLevel() {
        LibraryNode* node = library.firstNode;
        while (node && node->next) node = node->next;
        return node;
    }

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
    ASSERT_NE(samples->child->next, nullptr);
    EXPECT_STREQ(samples->child->next->name, "SNARES");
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
        {'g', "top", nullptr},      // a group of that name is there already
        {'d', "samples", nullptr},  // so is the directory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        script().key(platform::altKeyCode(c.button)).type(c.typed).key(RAW_ENTER);
        if (c.message) expectShown(c.message).key(RAW_ENTER);
        ASSERT_TRUE(command(addCommand, false));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(library.directoryLineCount, 4);
    }
    EXPECT_EQ(folderNames(lib()), (Names{"TOP.ZIP"}));
}

TEST_F(Manage, DirectoriesEmptyOnesWithoutAQuestion) {
    fs::create_directory(lib() / "EMPTY");
    fs::create_directory(lib() / "JUNK");
    writeText(lib() / "JUNK" / "NOTES.TXT", "not a group");
    logLibrary();
    // A directory with a group in it is refused.
    directorySelection = lineOf("SAMPLES");
    expectShown("Directory is not empty !").key(RAW_ENTER);
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_TRUE(fs::exists(lib() / "SAMPLES"));
    // One with only other files is empty in the catalogue; the disk refuses.
    directorySelection = lineOf("JUNK");
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_NE(lineOf("JUNK"), 0);
    // An empty one goes at once.
    directorySelection = lineOf("EMPTY");
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_EQ(lineOf("EMPTY"), 0);
    EXPECT_FALSE(fs::exists(lib() / "EMPTY"));
    EXPECT_TRUE(script().scriptDone());
}

TEST_F(Manage, DeletingTheFirstTopLevelNode) {
    fs::remove_all(lib() / "SAMPLES");
    fs::remove(lib() / "TOP.ZIP");
    for (const char* d : {"ONE", "TWO", "THREE"}) fs::create_directory(lib() / d);
    logLibrary();
    LibraryNode* second = library.firstNode->next;
    ASSERT_NE(second, nullptr);
    directorySelection = 2;
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_EQ(library.firstNode, second);
    EXPECT_EQ(second->prev, nullptr);
    EXPECT_EQ(library.directoryLineCount, 3);
}

TEST_F(Manage, GroupDeletedWithItsArchiveAndTheFileListFollows) {
    directorySelection = lineOf("TOP");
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

TEST_F(Manage, GroupNeverImportedIntoFailsToDeleteSilently) {
    ASSERT_TRUE(createGroup(library, nullptr, "FRESH"));
    library.buildDirectoryList();
    directorySelection = lineOf("FRESH");
    script().type("y");
    ASSERT_TRUE(command(deleteCurrentCommand, false));
    EXPECT_TRUE(script().scriptDone());  // no message
    EXPECT_NE(lineOf("FRESH"), 0);
}

TEST_F(Manage, FileDeletedFromItsArchive) {
    select("KICKS", "K2.W01");
    expectShown("Delete K2.W01. Are You Sure ?").type("y");
    ASSERT_TRUE(command(deleteCurrentCommand, true));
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
    library.tagFile(lineOf("KICKS"), 3, true);
    library.tagGroup(lineOf("TOP"), true);
    script().type("n");
    ASSERT_TRUE(command(deleteTaggedCommand, false));
    EXPECT_EQ(archiveNames(lib() / "TOP.ZIP"), (Names{"T1.W01"}));
    select("KICKS");
    script().type("y");
    ASSERT_TRUE(command(deleteTaggedCommand, true));
    EXPECT_EQ(archiveNames(lib() / "SAMPLES" / "KICKS.ZIP"), (Names{"K2.W01"}));
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("KICKS"))), (Names{"K2.W01"}));
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("TOP"))), Names{});
    EXPECT_EQ(library.fileLineCount, 1);
}

}  // namespace
