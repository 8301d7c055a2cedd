#include "library/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two bytes, so the corner takes two columns of a line, which the expected mark columns count.
const std::string CORNER = "\xC0\xC4";
const std::string ARROW = "\x1A";
const char DIAMOND = '\x04';

std::string lineOf(char* const* lines, int count, int line) {
    if (line < 1 || line > count || !lines[line - 1]) return "<none>";
    return lines[line - 1];
}

class LibraryTreeTest : public ::testing::Test {
protected:
    std::string directoryLine(int line) const {
        return lineOf(lib->directoryLines, lib->directoryLineCount, line);
    }
    std::string fileLine(int line) const { return lineOf(lib->fileLines, lib->fileLineCount, line); }

    // Adds files to a group as the archive listing does.
    FileNode* addFile(GroupNode* group, const char* name, int64_t bytes, const char* comment = "") {
        // The library owns the node once it is appended: reset() or releaseNode() frees it, and
        // nothing here deletes it.
        FileNode* file = new FileNode(name, bytesToSizeK(bytes));
        file->comment.assign(comment);
        lib->appendNode(group, file);
        return file;
    }

    // The tree a scan of this disk would build, attached the way it does:
    //   DRUMS (KICKS.ZIP with 3 files, OLD with SNARES.ZIP, EMPTY)
    //   BASS.ZIP (no files)
    //   PADS (STRINGS.ZIP)
    void buildSample() {
        // attachNode() moves this cursor to the node it has just attached, so the next one at the
        // same level is linked behind it. At the top level it starts as null.
        LibraryNode* top = nullptr;
        drums = new DirectoryNode("DRUMS", nullptr);
        lib->attachNode(drums, nullptr, top);
        {
            // Below a directory the cursor starts at the parent itself, which is how the first
            // node attached becomes its child and not a sibling.
            LibraryNode* last = drums;
            kicks = new GroupNode("KICKS", drums, 40);
            lib->attachNode(kicks, drums, last);
            // 5,220, 1,000 and 2,048 bytes count as 5, 1 and 2 K, the 8 K that the tagging tests
            // expect.
            addFile(kicks, "KICK01.W01", 5 * 1024 + 100, "Bright kick");
            addFile(kicks, "KICK02.W01", 1000);
            addFile(kicks, "KICK03.W01", 2 * 1024);
            old = new DirectoryNode("OLD", drums);
            lib->attachNode(old, drums, last);
            {
                // OLD has a cursor of its own, so the outer one still points at OLD when EMPTY is
                // attached and EMPTY becomes its sibling.
                LibraryNode* inner = old;
                snares = new GroupNode("SNARES", old, 0);
                lib->attachNode(snares, old, inner);
                addFile(snares, "SN.W01", 7000);
            }
            empty = new DirectoryNode("EMPTY", drums);
            lib->attachNode(empty, drums, last);
        }
        bass = new GroupNode("BASS", nullptr, 3);
        lib->attachNode(bass, nullptr, top);
        pads = new DirectoryNode("PADS", nullptr);
        lib->attachNode(pads, nullptr, top);
        {
            LibraryNode* last = pads;
            strings = new GroupNode("STRINGS", pads, 9);
            lib->attachNode(strings, pads, last);
        }
        lib->buildDirectoryList();
    }

    std::unique_ptr<Library> lib = std::make_unique<Library>();
    // Borrowed pointers into the tree, dangling once reset() or releaseNode() has freed their
    // nodes.
    DirectoryNode *drums = nullptr, *old = nullptr, *empty = nullptr, *pads = nullptr;
    GroupNode *kicks = nullptr, *snares = nullptr, *bass = nullptr, *strings = nullptr;
};

TEST_F(LibraryTreeTest, EmptyLibraryShowsRootOnly) {
    lib->reset();
    lib->buildDirectoryList();
    lib->buildFileList(1);
    ASSERT_EQ(lib->directoryLineCount, 1);
    EXPECT_EQ(directoryLine(1), "Root");
    EXPECT_EQ(lib->fileLineCount, 0);
    for (int line : {0, 1, 2, -1}) {
        EXPECT_EQ(lib->groupAt(line), nullptr);
        EXPECT_EQ(lib->directoryAt(line), nullptr);
        EXPECT_EQ(lib->fileAt(line, 1), nullptr);
    }
}

TEST_F(LibraryTreeTest, DirectoryListInPreOrder) {
    buildSample();
    // Top-level names stand after one space; one level down the corner follows that space, and the
    // next level is indented four columns more. A group also has a blank for its mark and an
    // arrow.
    const std::vector<std::string> expected = {
        "Root",
        " DRUMS",
        " " + CORNER + "KICKS " + ARROW,
        " " + CORNER + "OLD",
        "     " + CORNER + "SNARES " + ARROW,
        " " + CORNER + "EMPTY",
        " BASS " + ARROW,
        " PADS",
        " " + CORNER + "STRINGS " + ARROW,
    };
    ASSERT_EQ(lib->directoryLineCount, int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) EXPECT_EQ(directoryLine(i + 1), expected[i]);
    // The mark column is the blank right after the name.
    EXPECT_EQ(kicks->markColumn, 8);
    // Counted from 0: five spaces, two bytes of corner and six letters put the blank of SNARES at
    // 13.
    EXPECT_EQ(snares->markColumn, 13);
    EXPECT_EQ(bass->markColumn, 5);
}

TEST_F(LibraryTreeTest, LinesMapBackToTheirNodes) {
    buildSample();
    const struct {
        int line;
        LibraryNode* node;
    } cases[] = {{1, nullptr}, {2, drums}, {3, kicks}, {4, old}, {5, snares}, {6, empty},
                 {7, bass},    {8, pads},  {9, strings}, {10, nullptr}, {0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LibraryNode* group = lib->groupAt(c.line);
        LibraryNode* directory = lib->directoryAt(c.line);
        EXPECT_EQ(group ? group : directory, c.node);
        EXPECT_FALSE(group && directory);
    }
    // The first number is a line of the directory list, the second a file counted from 1. No file
    // list has been built, so the answer comes from the tree itself.
    EXPECT_EQ(std::string(lib->fileAt(3, 1)->name), "KICK01.W01");
    EXPECT_EQ(std::string(lib->fileAt(3, 3)->name), "KICK03.W01");
    EXPECT_EQ(lib->fileAt(3, 4), nullptr);
    EXPECT_EQ(lib->fileAt(3, 0), nullptr);
    EXPECT_EQ(lib->fileAt(2, 1), nullptr);  // a directory has no file list
    EXPECT_EQ(std::string(lib->fileAt(5, 1)->name), "SN.W01");
    EXPECT_EQ(lib->fileAt(7, 1), nullptr);  // a group without files

    // Sibling chains are linked both ways and start without a prev.
    EXPECT_EQ(lib->firstNode, drums);
    EXPECT_EQ(drums->prev, nullptr);
    EXPECT_EQ(drums->next, bass);
    EXPECT_EQ(bass->prev, drums);
    EXPECT_EQ(pads->prev, bass);
    EXPECT_EQ(drums->child, kicks);
    EXPECT_EQ(kicks->prev, nullptr);
    EXPECT_EQ(old->prev, kicks);
    EXPECT_EQ(empty->prev, old);
    EXPECT_EQ(empty->next, nullptr);
    EXPECT_EQ(empty->child, nullptr);
    EXPECT_EQ(lib->awaitingFirst, 0);
}

TEST_F(LibraryTreeTest, FileLines) {
    buildSample();
    lib->buildFileList(3);
    EXPECT_EQ(lib->fileListGroup, kicks);
    ASSERT_EQ(lib->fileLineCount, 3);
    // The name fills 8 columns, a blank and a right-aligned extension of 3 follow, then the mark
    // at column 12, the size in 3 columns and the comment.
    EXPECT_EQ(fileLine(1), "KICK01   W01   5k Bright kick");
    EXPECT_EQ(fileLine(2), "KICK02   W01   1k ");
    EXPECT_EQ(fileLine(3), "KICK03   W01   2k ");

    // The example: 3,500 bytes and a comment.
    FileNode example("KICK01.W01", bytesToSizeK(3500));
    example.comment.assign("Bright kick");
    char* line = nullptr;
    // formatLine() allocates the text, and the caller frees it with delete[].
    ASSERT_TRUE(example.formatLine(&line, 0));
    EXPECT_STREQ(line, "KICK01   W01   3k Bright kick");
    delete[] line;

    // The widths are minimums and the split is at the first dot: LONGER runs to 8 + 1 + 6 = 15 and
    // pushes the mark there, and A.B.C becomes A and B.C. A name of 12 letters without an
    // extension has its mark at 12 + 1 + 3 = 16.
    const struct {
        const char* name;
        int16_t sizeK;
        const char* comment;
        const char* line;
        uint16_t markColumn;
    } cases[] = {
        {"README", 2, "", "README         2k ", 12},
        {"A.B", 999, "x", "A          B 999k x", 12},
        {"NAME.LONGER", 12, "", "NAME     LONGER  12k ", 15},
        {"TWELVECHARSX", 32767, "c", "TWELVECHARSX     32767k c", 16},
        {"A.B.C", 1, "", "A        B.C   1k ", 12},
        {"ZERO.W01", 0, "", "ZERO     W01   1k ", 12},
    };
    lib->buildFileList(1);
    EXPECT_EQ(lib->fileLineCount, 0);
    EXPECT_EQ(lib->fileListGroup, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileNode file(c.name, c.sizeK);
        file.comment.assign(c.comment);
        ASSERT_TRUE(file.formatLine(&line, 0));
        EXPECT_STREQ(line, c.line);
        delete[] line;
        EXPECT_EQ(file.markColumn(), c.markColumn);
    }
}

TEST_F(LibraryTreeTest, SizesInWholeKilobytes) {
    // Rounded down, yet never below 1 or above 32767, the most an int16_t holds: 3,500 / 1,024
    // gives 3, while 33,554,432 bytes would be 32,768 and are cut to 32767.
    const struct {
        int64_t bytes;
        int16_t sizeK;
    } cases[] = {{0, 1},       {1, 1},       {1023, 1},   {1024, 1},
                 {2047, 1},    {2048, 2},    {3500, 3},   {int64_t(32767) * 1024, 32767},
                 {33554432, 32767}, {2147483647, 32767}, {-5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(bytesToSizeK(c.bytes), c.sizeK);
    }
    EXPECT_EQ(GroupNode("G", nullptr, 0).sizeK, 1);
    EXPECT_EQ(FileNode("F", 0).sizeK, 1);
}

TEST_F(LibraryTreeTest, TaggingAGroupTagsItsFilesOnce) {
    buildSample();
    lib->buildFileList(3);
    lib->tagGroup(3, true);
    EXPECT_EQ(lib->taggedCount, 3);
    EXPECT_EQ(lib->taggedK, 8);
    // The mark replaces the blank, so the line keeps its length and nothing has to be rebuilt.
    EXPECT_EQ(directoryLine(3), " " + CORNER + "KICKS" + DIAMOND + ARROW);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(fileLine(i)[12], DIAMOND);

    lib->tagGroup(3, true);
    EXPECT_EQ(lib->taggedCount, 3);
    EXPECT_EQ(lib->taggedK, 8);

    // A line rebuilt while tagged shows the mark too.
    lib->buildDirectoryList();
    EXPECT_EQ(directoryLine(3), " " + CORNER + "KICKS" + DIAMOND + ARROW);

    lib->tagGroup(3, false);
    EXPECT_EQ(lib->taggedCount, 0);
    EXPECT_EQ(lib->taggedK, 0);
    EXPECT_EQ(directoryLine(3), " " + CORNER + "KICKS " + ARROW);
    EXPECT_EQ(fileLine(1), "KICK01   W01   5k Bright kick");

    // Lines that are not groups are left alone.
    lib->tagGroup(1, true);
    lib->tagGroup(2, true);
    lib->tagGroup(99, true);
    EXPECT_EQ(lib->taggedCount, 0);
}

TEST_F(LibraryTreeTest, UntaggingOneFileUntagsItsGroup) {
    buildSample();
    lib->buildFileList(3);
    lib->tagGroup(3, true);
    // KICK02 takes 1 file and 1 K off 3 and 8. A group's tag stands for all its files, so it goes
    // too, while the other two files keep theirs.
    lib->tagFile(3, 2, false);
    EXPECT_EQ(lib->taggedCount, 2);
    EXPECT_EQ(lib->taggedK, 7);
    EXPECT_EQ(kicks->tagged, 0);
    EXPECT_EQ(directoryLine(3), " " + CORNER + "KICKS " + ARROW);
    EXPECT_EQ(fileLine(1)[12], DIAMOND);
    EXPECT_EQ(fileLine(2)[12], ' ');

    // Again: no change.
    lib->tagFile(3, 2, false);
    EXPECT_EQ(lib->taggedCount, 2);

    // Tagging every file one by one leaves the group untagged.
    lib->tagFile(3, 2, true);
    EXPECT_EQ(lib->taggedCount, 3);
    EXPECT_EQ(lib->taggedK, 8);
    EXPECT_EQ(kicks->tagged, 0);
    EXPECT_EQ(fileLine(2)[12], DIAMOND);

    // No such file or group: nothing happens.
    lib->tagFile(3, 4, true);
    lib->tagFile(2, 1, true);
    EXPECT_EQ(lib->taggedCount, 3);
}

TEST_F(LibraryTreeTest, TaggingAnotherGroupsFileLeavesTheShownLinesAlone) {
    buildSample();
    lib->buildFileList(3);
    std::string before = fileLine(1);
    lib->tagFile(5, 1, true);  // SNARES, while KICKS is listed
    EXPECT_EQ(lib->taggedCount, 1);
    EXPECT_EQ(lib->taggedK, 6);
    EXPECT_EQ(fileLine(1), before);
    // The group was never tagged itself, yet untagging it clears its one tagged file, so the count
    // cannot hang on the group's own flag.
    lib->tagGroup(5, false);
    EXPECT_EQ(lib->taggedCount, 0);
    EXPECT_EQ(fileLine(1), before);
}

TEST_F(LibraryTreeTest, LongNamesKeepTheirLettersWhenTagged) {
    GroupNode* group = new GroupNode("G", nullptr, 1);
    lib->appendNode(nullptr, group);
    addFile(group, "NAME.LONGER", 2048);
    lib->buildDirectoryList();
    lib->buildFileList(2);
    lib->tagFile(2, 1, true);
    // A fixed column 12 would overwrite the G of LONGER, so the mark goes to column 15.
    EXPECT_EQ(fileLine(1), std::string("NAME     LONGER") + DIAMOND + "  2k ");
}

TEST_F(LibraryTreeTest, Paths) {
    buildSample();
    std::strcpy(lib->path, "C:\\LIB");
    char buffer[80] = "";
    // No size is passed: the array's own size is the limit. The archive's path comes back without
    // an extension.
    ASSERT_TRUE(lib->archivePath(buffer, snares));
    EXPECT_STREQ(buffer, "C:\\LIB\\DRUMS\\OLD\\SNARES");
    std::strcpy(buffer, "");
    ASSERT_TRUE(lib->archivePath(buffer, bass));
    EXPECT_STREQ(buffer, "C:\\LIB\\BASS");
    std::strcpy(buffer, "X:");
    ASSERT_TRUE(lib->appendDirectoryPath(buffer, old));
    EXPECT_STREQ(buffer, "X:\\DRUMS\\OLD");
    ASSERT_TRUE(lib->appendDirectoryPath(buffer, nullptr));
    EXPECT_STREQ(buffer, "X:\\DRUMS\\OLD");

    // "C:\LIB\DRUMS\OLD\SNARES" is 23 characters: 24 bytes hold it, 23 do not,
    // and a path that does not fit leaves the buffer as it was.
    char exact[24] = "";
    EXPECT_TRUE(lib->archivePath(exact, snares));
    EXPECT_STREQ(exact, "C:\\LIB\\DRUMS\\OLD\\SNARES");
    char shorter[23] = "";
    EXPECT_FALSE(lib->archivePath(shorter, snares));
    EXPECT_STREQ(shorter, "");
    char prefixed[12] = "AB";
    // "AB" and "\DRUMS\OLD" are 12 characters and need 13 bytes with the terminator, one more than
    // there is.
    EXPECT_FALSE(lib->appendDirectoryPath(prefixed, old));
    EXPECT_STREQ(prefixed, "AB");

    // A path filled up to its last byte, with \DRUMS\KICKS after it, no longer fits 80 bytes.
    std::memset(lib->path, 'P', sizeof lib->path - 1);
    char full[80] = "";
    EXPECT_FALSE(lib->archivePath(full, kicks));
    EXPECT_STREQ(full, "");
}

TEST_F(LibraryTreeTest, EveryGroupIsVisitedOnItsLine) {
    buildSample();
    std::vector<std::pair<GroupNode*, int>> seen;
    auto record = [&seen](GroupNode* group, int line) {
        seen.emplace_back(group, line);
        // False asks for the next group, true ends the visit.
        return false;
    };
    lib->forEachGroup(record);
    const std::vector<std::pair<GroupNode*, int>> all = {{kicks, 3}, {snares, 5}, {bass, 7}, {strings, 9}};
    EXPECT_EQ(seen, all);

    // The visit stops when asked to.
    seen.clear();
    lib->forEachGroup([&seen, this](GroupNode* group, int line) {
        seen.emplace_back(group, line);
        return group == snares;
    });
    EXPECT_EQ(seen, (std::vector<std::pair<GroupNode*, int>>{{kicks, 3}, {snares, 5}}));

    // Only what the directory list shows: a group appended since the last
    // build has no line yet.
    lib->appendNode(nullptr, new GroupNode("NEW", nullptr, 1));
    seen.clear();
    lib->forEachGroup(record);
    EXPECT_EQ(seen, all);
    lib->buildDirectoryList();
    seen.clear();
    lib->forEachGroup(record);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.back().second, 10);
    EXPECT_EQ(seen.back().first, lib->groupAt(10));
}

TEST_F(LibraryTreeTest, TablesHoldMoreThan254Lines) {
    for (int i = 0; i < 400; ++i) {
        std::string name = "D";
        name += std::to_string(i);
        lib->appendNode(nullptr, new DirectoryNode(name.c_str(), nullptr));
    }
    GroupNode* group = new GroupNode("BIG", nullptr, 100);
    lib->appendNode(nullptr, group);
    for (int i = 0; i < 300; ++i) {
        std::string name = "F";
        name += std::to_string(i);
        name += ".W01";
        addFile(group, name.c_str(), 1);
    }
    lib->buildDirectoryList();
    ASSERT_EQ(lib->directoryLineCount, 402);
    EXPECT_EQ(directoryLine(401), " D399");
    EXPECT_EQ(lib->groupAt(402), group);
    lib->buildFileList(402);
    ASSERT_EQ(lib->fileLineCount, 300);
    EXPECT_EQ(fileLine(300), "F299     W01   1k ");
    EXPECT_EQ(std::string(lib->fileAt(402, 300)->name), "F299.W01");
    lib->tagGroup(402, true);
    EXPECT_EQ(lib->taggedCount, 300);
    EXPECT_EQ(fileLine(300)[12], DIAMOND);
}

TEST_F(LibraryTreeTest, ResetReleasesTheTreeAndKeepsPathAndFreeSpace) {
    buildSample();
    std::strcpy(lib->path, "C:\\LIB");
    // Values other than zero, so the checks can tell that reset() clears the file totals but keeps
    // the free space.
    lib->freeK = 1234;
    lib->totalFileK = 50;
    lib->fileCount = 4;
    lib->buildFileList(3);
    lib->tagGroup(3, true);
    // From here drums, kicks and the rest point at freed nodes; the checks below read only the
    // library.
    lib->reset();
    EXPECT_EQ(lib->firstNode, nullptr);
    EXPECT_EQ(lib->awaitingFirst, 1);
    EXPECT_EQ(lib->directoryLineCount, 0);
    EXPECT_EQ(lib->fileLineCount, 0);
    EXPECT_EQ(lib->fileListGroup, nullptr);
    EXPECT_EQ(lib->totalFileK, 0);
    EXPECT_EQ(lib->fileCount, 0);
    EXPECT_EQ(lib->taggedK, 0);
    EXPECT_EQ(lib->taggedCount, 0);
    EXPECT_STREQ(lib->path, "C:\\LIB");
    EXPECT_EQ(lib->freeK, 1234);
    // A second scan attaches its first node at the top again.
    LibraryNode* last = nullptr;
    DirectoryNode* again = new DirectoryNode("AGAIN", nullptr);
    lib->attachNode(again, nullptr, last);
    EXPECT_EQ(lib->firstNode, again);
}

TEST_F(LibraryTreeTest, UnlinkAndAppend) {
    buildSample();
    lib->buildFileList(3);
    // Middle, first and last file out; the chain stays linked both ways.
    LibraryNode* first = kicks->child;
    LibraryNode* middle = first->next;
    LibraryNode* last = middle->next;
    // Unlinking only mends the chain; the node stays alive until releaseNode(), so it has to leave
    // the chain before it is freed.
    lib->unlinkNode(kicks, middle);
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->prev, first);
    lib->releaseNode(middle);
    // The first file has no neighbour before it, so the parent's child pointer has to move on;
    // that is why unlinkNode() takes the parent.
    lib->unlinkNode(kicks, first);
    EXPECT_EQ(kicks->child, last);
    EXPECT_EQ(last->prev, nullptr);
    lib->releaseNode(first);
    FileNode* added = addFile(kicks, "NEW.W01", 4096);
    EXPECT_EQ(last->next, added);
    EXPECT_EQ(added->prev, last);
    lib->buildFileList(3);
    ASSERT_EQ(lib->fileLineCount, 2);
    EXPECT_EQ(fileLine(2), "NEW      W01   4k ");

    // A top-level group taken out and released: the list no longer shows it,
    // and the file list forgets it.
    lib->buildFileList(7);
    EXPECT_EQ(lib->fileListGroup, bass);
    lib->unlinkNode(nullptr, bass);
    // BASS is the group being listed. Freeing it has to clear fileListGroup, or the library would
    // keep a pointer to a freed node.
    lib->releaseNode(bass);
    EXPECT_EQ(lib->fileListGroup, nullptr);
    EXPECT_EQ(drums->next, pads);
    EXPECT_EQ(pads->prev, drums);
    lib->buildDirectoryList();
    EXPECT_EQ(lib->directoryLineCount, 8);
    EXPECT_EQ(lib->groupAt(7), nullptr);
    EXPECT_EQ(lib->directoryAt(7), pads);

    // The first top-level node out: the next one becomes the first.
    lib->unlinkNode(nullptr, drums);
    lib->releaseNode(drums);
    // A null parent means the top level, where firstNode plays the part of the child pointer.
    EXPECT_EQ(lib->firstNode, pads);
    EXPECT_EQ(pads->prev, nullptr);
}

}  // namespace
