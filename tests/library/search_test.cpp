// Finding a text in the catalogue: what matches, the order and the lines of
// the hits, and Find Next's going round.

#include "library/search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/library.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
    // Directory lines: 1 Root, 2 DRUMS, 3 KICKS (3 files), 4 OLD, 5 SNARES
    // (2 files), 6 BASS (no files), 7 PADS, 8 STRINGS (1 file).
    void SetUp() override {
        drums = add(nullptr, new DirectoryNode("DRUMS", nullptr));
        kicks = group(drums, "KICKS", "Bass drums, dry");
        file(kicks, "KICK01.W01", "Deep 808 kick");
        file(kicks, "KICK02.W02", "Punchy rock kick");
        file(kicks, "CLICK.W03", "Short and dry");
        old = add(drums, new DirectoryNode("OLD", drums));
        snares = group(old, "SNARES", "Snares \x82t\x82");  // "été" in code page 437
        file(snares, "SNARE1.W01", "Bright snare");
        file(snares, "SNARE2.W02", "\x90T\x90 snare");  // "ÉTÉ"
        group(nullptr, "BASS", "");
        pads = add(nullptr, new DirectoryNode("PADS", nullptr));
        file(group(pads, "STRINGS", "Warm strings"), "STRNG1.W01", "Strings, Kicking off");
        lib->buildDirectoryList();
    }

    template <typename Node>
    Node* add(DirectoryNode* parent, Node* node) {
        lib->appendNode(parent, node);
        return node;
    }
    GroupNode* group(DirectoryNode* parent, const char* name, const char* comment) {
        GroupNode* node = add(parent, new GroupNode(name, parent, 1));
        node->comment.assign(comment);
        return node;
    }
    void file(GroupNode* group, const char* name, const char* comment) {
        auto* node = new FileNode(name, 1);
        node->comment.assign(comment);
        lib->appendNode(group, node);
    }

    // Each hit as "line.fileLine NAME".
    std::vector<std::string> hitsFor(const char* text, std::size_t limit = 100) const {
        std::vector<std::string> out;
        for (const SearchHit& hit : findAll(*lib, SearchText(text), limit))
            out.push_back(std::to_string(hit.line) + "." + std::to_string(hit.fileLine) + " " +
                          hit.node->name);
        return out;
    }

    std::unique_ptr<Library> lib = std::make_unique<Library>();
    DirectoryNode *drums = nullptr, *old = nullptr, *pads = nullptr;
    GroupNode *kicks = nullptr, *snares = nullptr;
};

using Hits = std::vector<std::string>;

TEST_F(SearchTest, NamesAndCommentsOfEveryKindMatchInAnyCaseAndInsideWords) {
    struct Case {
        const char* text;
        Hits hits;
    };
    const Case cases[] = {
        // A part of a word, names and comments, any case, in the lists' order.
        {"kick", {"3.0 KICKS", "3.1 KICK01.W01", "3.2 KICK02.W02", "8.1 STRNG1.W01"}},
        {"KiCk", {"3.0 KICKS", "3.1 KICK01.W01", "3.2 KICK02.W02", "8.1 STRNG1.W01"}},
        // Directories by their names; a group's comment finds the group.
        {"old", {"4.0 OLD"}},
        {"dry", {"3.0 KICKS", "3.3 CLICK.W03"}},
        {".w02", {"3.2 KICK02.W02", "5.2 SNARE2.W02"}},
        // Accented letters of code page 437 in either case.
        {"\x82t\x82", {"5.0 SNARES", "5.2 SNARE2.W02"}},
        {"\x90T\x90", {"5.0 SNARES", "5.2 SNARE2.W02"}},
        // The very end of a text, and a text longer than any that is there.
        {"snare", {"5.0 SNARES", "5.1 SNARE1.W01", "5.2 SNARE2.W02"}},
        {"ing off", {"8.1 STRNG1.W01"}},
        {"Strings, Kicking off!", {}},
        {"zzz", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hitsFor(c.text), c.hits);
    }
}

TEST_F(SearchTest, HitsStopAtTheLimitAndAtTheLinesTheListShows) {
    EXPECT_EQ(hitsFor("s", 2), (Hits{"2.0 DRUMS", "3.0 KICKS"}));
    // A directory list cut after KICKS (line 3) shows nothing after it, and
    // nothing is offered there.
    lib->directoryLineCount = 3;
    EXPECT_EQ(hitsFor("snare"), Hits{});
    EXPECT_EQ(hitsFor("kick"), (Hits{"3.0 KICKS", "3.1 KICK01.W01", "3.2 KICK02.W02"}));
    lib->directoryLineCount = 8;
}

TEST_F(SearchTest, HitsKnowTheirGroups) {
    const std::vector<SearchHit> hits = findAll(*lib, SearchText("snare"), 10);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].group, snares);
    EXPECT_EQ(hits[2].group, snares);
    EXPECT_EQ(findAll(*lib, SearchText("old"), 10).at(0).group, nullptr);
}

TEST_F(SearchTest, FindNextGoesOnFromThePositionAndRoundToTheStart) {
    struct Case {
        int line;
        int fileLine;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, "3.0"},  // from Root
        {3, 0, "3.1"},  // a group line: its own files come next
        {3, 1, "3.2"},
        {3, 2, "8.1"},  // past the group, down the tree
        {6, 0, "8.1"},
        {8, 1, "3.0"},  // after the last hit: round to the first
        {8, 5, "3.0"},
    };
    const SearchText text("kick");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + "." + std::to_string(c.fileLine));
        SearchHit hit;
        ASSERT_TRUE(findNext(*lib, text, c.line, c.fileLine, hit));
        EXPECT_EQ(std::to_string(hit.line) + "." + std::to_string(hit.fileLine), c.expected);
    }
    // A text held in one place only finds that place again; one held
    // nowhere finds nothing.
    SearchHit hit;
    ASSERT_TRUE(findNext(*lib, SearchText("punchy"), 3, 2, hit));
    EXPECT_EQ(hit.fileLine, 2);
    EXPECT_FALSE(findNext(*lib, SearchText("zzz"), 1, 0, hit));
}

}  // namespace
