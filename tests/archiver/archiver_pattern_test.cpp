// pkunzip with DOS wildcards: every matching entry in one run, each under
// the rules of a single file, and the status of the first that fails.
#include "archiver_support.h"

#include <set>

namespace {

using namespace archiver_test;
namespace fs = std::filesystem;

using Names = std::set<std::string>;

Names namesIn(const fs::path& directory) {
    Names names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

std::size_t lines(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

class Pattern : public Archiver {
protected:
    // Two good waves, one whose data is not the CRC it declares, one that is
    // encrypted, and a text file.
    void SetUp() override {
        Archiver::SetUp();
        RawEntry damaged = storedEntry("BAD.W02", randomBytes(300, 2));
        damaged.crc ^= 1;
        RawEntry encrypted = storedEntry("ENC.W04", randomBytes(200, 4));
        encrypted.flags = 1;
        writeBytes(c / "LIB" / "SET.ZIP",
                   rawArchive({storedEntry("GOOD1.W01", good1), damaged, deflatedEntry("GOOD2.W03", good2),
                               encrypted, storedEntry("NOTE.TXT", "a note")}));
    }

    // Extracts into a directory of its own on drive C:.
    Result extract(const std::string& pattern, fs::path& out) {
        out = c / ("OUT" + std::to_string(++runs));
        fs::create_directories(out);
        return pkunzip({"C:\\LIB\\SET", "-e", pattern}, out);
    }

    const std::string good1 = randomBytes(5000, 1), good2 = randomBytes(7000, 3);
    int runs = 0;
};

TEST_F(Pattern, EveryMatchIsExtractedAndAFailureGivesTheFirstStatus) {
    struct Case {
        const char* pattern;
        int status;
        Names written;
        std::size_t errorLines;
    } cases[] = {
        {"*.W??", 2, {"GOOD1.W01", "GOOD2.W03"}, 2},  // CRC error before the encrypted one
        {"*.*", 2, {"GOOD1.W01", "GOOD2.W03", "NOTE.TXT"}, 2},
        {"good?.w0?", 0, {"GOOD1.W01", "GOOD2.W03"}, 0},  // any case of letters
        {"E*.*", 82, {}, 1},
        {"*.TXT", 0, {"NOTE.TXT"}, 0},
        {"G*.W03", 0, {"GOOD2.W03"}, 0},
        {"*.W9?", 11, {}, 1},  // nothing matches
        {"?.W01", 11, {}, 1},  // '?' is one character or the end of its field, not five
        {"*", 11, {}, 1},      // names without an extension only
        {"GOOD1.W0?", 0, {"GOOD1.W01"}, 0},
    };
    for (const Case& test : cases) {
        fs::path out;
        Result result = extract(test.pattern, out);
        EXPECT_EQ(result.status, test.status) << test.pattern << ": " << result.err;
        // Nothing but the whole files: no damaged one, no temporary.
        EXPECT_EQ(namesIn(out), test.written) << test.pattern;
        EXPECT_EQ(lines(result.err), test.errorLines) << test.pattern << ": " << result.err;
        if (test.written.count("GOOD1.W01")) {
            EXPECT_TRUE(readAll(out / "GOOD1.W01") == good1) << test.pattern;
        }
        if (test.written.count("GOOD2.W03")) {
            EXPECT_TRUE(readAll(out / "GOOD2.W03") == good2) << test.pattern;
        }
    }
    fs::path out;
    Result both = extract("*.W??", out);
    EXPECT_NE(both.err.find("BAD.W02: error in the archive (CRC error)"), std::string::npos) << both.err;
    EXPECT_NE(both.err.find("ENC.W04: encrypted"), std::string::npos) << both.err;
    EXPECT_EQ(extract("*.W9?", out).err, "pkunzip: *.W9?: no match in C:\\LIB\\SET.ZIP, no file extracted\n");
}

TEST_F(Pattern, FilesAlreadyThereAreReplacedInAnyCaseAndOthersKept) {
    fs::path out = c / "HERE";
    fs::create_directories(out);
    writeBytes(out / "good1.w01", "old");
    writeBytes(out / "KEEP.W05", "mine");
    Result result = pkunzip({"C:\\LIB\\SET", "-e", "GOOD*.*"}, out);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(namesIn(out), (Names{"good1.w01", "GOOD2.W03", "KEEP.W05"}));
    EXPECT_TRUE(readAll(out / "good1.w01") == good1);
    EXPECT_EQ(readAll(out / "KEEP.W05"), "mine");
}

// Names that differ only in case are two files for the archive but one for
// DOS: the later one in sorted order is known by its alias and is written
// under it, so neither overwrites the other.
TEST_F(Archiver, APatternMatchingNamesThatDifferInCaseWritesEachUnderItsOwnName) {
    writeBytes(c / "LIB" / "CASE.ZIP",
               rawArchive({storedEntry("kick.w01", "lower case"), storedEntry("KICK.W01", "UPPER CASE"),
                           storedEntry("Kick.W02", "mixed")}));
    fs::path out = c / "OUT";
    fs::create_directories(out);
    Result result = pkunzip({"C:\\LIB\\CASE", "-e", "KICK*.W0?"}, out);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(namesIn(out), (Names{"KICK.W01", "KICK~1.W01", "Kick.W02"}));
    EXPECT_EQ(readAll(out / "KICK.W01"), "UPPER CASE");
    EXPECT_EQ(readAll(out / "KICK~1.W01"), "lower case");
    // The names the listing shows, and a single file asked for by one of
    // them, agree with what the pattern wrote.
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\CASE", "-vcb"}).out).files,
              (std::vector<Listed::File>{{10, "KICK~1.W01", ""}, {10, "KICK.W01", ""}, {5, "Kick.W02", ""}}));
    fs::path single = c / "SINGLE";
    fs::create_directories(single);
    EXPECT_EQ(pkunzip({"C:\\LIB\\CASE", "-e", "KICK~1.W01"}, single).status, 0);
    EXPECT_EQ(readAll(single / "KICK~1.W01"), "lower case");
}

}  // namespace
