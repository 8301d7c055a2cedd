// pkzip -n and -no: an entry renamed in place, as Info-ZIP sees the archive
// afterwards: the same data, CRC, time and comment under the new name, the
// other entries and the archive's comment as they were.
#include "archiver_support.h"

#include <map>
#include <regex>

namespace {

using namespace archiver_test;

// One entry as Info-ZIP's unzip -v and zipinfo -v show it.
struct Shown {
    std::string line;     // unzip -v: length, method, size, ratio, date, time, CRC
    std::string comment;  // zipinfo -v's file comment, "" when none
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) { *out << "{\"" << shown.line << "\", \"" << shown.comment << "\"}"; }

class RenameEntry : public Archiver {
protected:
    void SetUp() override {
        Archiver::SetUp();
        if (std::system("unzip -v > /dev/null 2>&1") != 0 || std::system("zipinfo -h > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "Info-ZIP's unzip and zipinfo are needed";
        // Made by Info-ZIP, as a library that was not ours would be: three
        // waves (one with blanks in its name, as the sampler writes them) and
        // a text, each with a comment, and a comment of two lines, the first
        // with a code page 437 letter.
        const fs::path stage = base / "stage";
        fs::create_directories(stage);
        writeBytes(stage / "KICK.W01", randomBytes(5000, 1));
        writeBytes(stage / "DRUM 1.W02", randomBytes(7000, 2));
        writeBytes(stage / "SNARE.W03", std::string(9000, 'x'));
        writeBytes(stage / "README.TXT", "notes");
        writeBytes(scratch / "comments", "Deep one\nTwo blanks\nThe snare\nRead me\n");
        writeBytes(scratch / "archive-comment", "Kicks \x82t\xE9\nsecond line\n");
        ASSERT_EQ(shell("cd stage && zip -q -X -c ../c/LIB/DRUMS/KICKS.ZIP KICK.W01 'DRUM 1.W02' SNARE.W03 README.TXT"
                        " < ../scratch/comments && zip -q -z ../c/LIB/DRUMS/KICKS.ZIP < ../scratch/archive-comment"),
                  0);
        archive = c / "LIB" / "DRUMS" / "KICKS.ZIP";
    }

    std::string output(const std::string& command) {
        const fs::path out = scratch / "shell.out";
        if (shell(command + " > '" + out.string() + "' 2>&1") != 0) return "<failed: " + command + ">";
        return readAll(out);
    }

    // Every entry by name, as unzip -v and zipinfo -v show it.
    std::map<std::string, Shown> shown() {
        std::map<std::string, Shown> entries;
        const std::string listing = output("unzip -v c/LIB/DRUMS/KICKS.ZIP");
        const std::regex line(R"(^ *(\d+ +\w+ +\d+ +-?\d+% +\S+ +\S+ +[0-9a-f]{8})  (.*)$)");
        std::stringstream in(listing);
        for (std::string text; std::getline(in, text);) {
            std::smatch match;
            if (std::regex_match(text, match, line)) entries[match[2]].line = match[1];
        }
        const std::string info = output("zipinfo -v c/LIB/DRUMS/KICKS.ZIP");
        const std::regex header(R"(^Central directory entry #\d+:$)");
        std::stringstream details(info);
        std::string name, comment;
        bool inComment = false, awaitingName = false;
        for (std::string text; std::getline(details, text);) {
            if (std::regex_match(text, header)) {
                awaitingName = true;
                continue;
            }
            if (awaitingName && text.size() > 2 && text.find_first_not_of("- ") != std::string::npos) {
                name = text.substr(text.find_first_not_of(' '));
                awaitingName = false;
                continue;
            }
            if (text.find("- file comment begins") != std::string::npos) {
                inComment = true;
                comment.clear();
            } else if (text.find("- file comment ends") != std::string::npos) {
                inComment = false;
                entries[name].comment = comment;
            } else if (inComment) {
                comment += text + "\n";
            }
        }
        return entries;
    }

    fs::path archive;
};

TEST_F(RenameEntry, OnlyTheNameChanges) {
    const std::string comment = zipComment(archive);
    auto before = shown();
    ASSERT_EQ(before.size(), 4u) << output("unzip -v c/LIB/DRUMS/KICKS.ZIP");
    ASSERT_EQ(before["KICK.W01"].comment, "Deep one\n");

    // To a name with blanks, from one with blanks, and only in its case.
    const struct {
        const char* from;
        const char* to;
    } renames[] = {{"KICK.W01", "KICK 2.W01"}, {"drum 1.w02", "TOM.W02"}, {"SNARE.W03", "snare.w03"}};
    for (const auto& step : renames) {
        SCOPED_TRACE(step.from);
        Result result = pkzip({"C:\\LIB\\DRUMS\\KICKS", "-n", step.from, step.to});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    auto after = shown();
    std::map<std::string, Shown> expected{{"KICK 2.W01", before["KICK.W01"]},
                                          {"TOM.W02", before["DRUM 1.W02"]},
                                          {"snare.w03", before["SNARE.W03"]},
                                          {"README.TXT", before["README.TXT"]}};
    EXPECT_EQ(after, expected);
    EXPECT_EQ(zipComment(archive), comment);
    EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0);
    EXPECT_EQ(output("unzip -Z1 c/LIB/DRUMS/KICKS.ZIP"), "KICK 2.W01\nTOM.W02\nsnare.w03\nREADME.TXT\n");
    // The data under its new name, and the listing the catalogue reads.
    fs::create_directories(base / "out");
    ASSERT_EQ(shell("cd out && unzip -qq ../c/LIB/DRUMS/KICKS.ZIP 'KICK 2.W01'"), 0);
    EXPECT_EQ(readAll(base / "out" / "KICK 2.W01"), randomBytes(5000, 1));
    Listed listed = scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out);
    ASSERT_EQ(listed.files.size(), 4u);
    EXPECT_EQ(listed.files[0].name, "KICK 2.W01");
    EXPECT_EQ(listed.files[0].comment, "Deep one");
}

TEST_F(RenameEntry, ANameThatIsTakenIsRefusedUnlessReplaced) {
    const std::string old = readAll(archive);
    auto before = shown();
    struct Case {
        std::vector<std::string> args;
        int status;
    } refused[] = {
        {{"-n", "KICK.W01", "snare.w03"}, 16},      // another file's name, in any case
        {{"-n", "KICK.W01", "TOOLONGNAME.W01"}, 16},  // no DOS name
        {{"-n", "KICK.W01", "A/B.W01"}, 16},
        {{"-n", "KICK.W01", " KICK.W01"}, 16},
        {{"-n", "GONE.W09", "NEW.W09"}, 13},
        {{"-n", "KICK.W01"}, 16},
        {{"-n", "KICK.W01", "NEW.W01", "more"}, 16},
    };
    for (const Case& test : refused) {
        std::vector<std::string> args{"C:\\LIB\\DRUMS\\KICKS"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        Result result = pkzip(args);
        EXPECT_EQ(result.status, test.status) << test.args.back() << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(readAll(archive), old);
    }

    Result replaced = pkzip({"C:\\LIB\\DRUMS\\KICKS", "-no", "KICK.W01", "snare.w03"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    auto after = shown();
    EXPECT_EQ(after, (std::map<std::string, Shown>{{"snare.w03", before["KICK.W01"]},
                                                   {"DRUM 1.W02", before["DRUM 1.W02"]},
                                                   {"README.TXT", before["README.TXT"]}}));
    EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0);
    EXPECT_NE(pkzip({"--help"}).out.find("-n FILE NEW"), std::string::npos);
}

}  // namespace
