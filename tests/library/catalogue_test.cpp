// The catalogue run on real directory trees and real archives: the scan, the
// listing, the archiver runner, the status line and the configuration file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/listing_cache.h"
#include "library/program_state.h"
#include "library/settings_file.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "screen/video.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/session.h"
#include "support/pixels.h"
#include "support/screen_reader.h"
#include "windowing/cwindow.h"

// Allocations of a catalogue node's size that fail on request: the count of
// such allocations still to succeed, -1 for none failing.
namespace {
int nodeAllocationsUntilFailure = -1;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size == sizeof(FileNode) && nodeAllocationsUntilFailure >= 0 && nodeAllocationsUntilFailure-- == 0)
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

std::string shell(const std::string& command) { return support::stdoutOf(command); }

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Status-line text, 8 pixel rows below its cell row. The font's '|' and its
// line-drawing stroke 0xB3 are the same picture; the status line uses 0xB3.
std::string statusText(int column, int row, int length) {
    std::string text = support::screenText(column, row, length, 8);
    for (char& c : text)
        if (c == '|') c = '\xB3';
    return text;
}

// Each test runs in a fresh temporary start directory that is drive C:.
class Catalogue : public support::SessionTest {
protected:
    void SetUp() override {
        support::SessionTest::SetUp();
        start_.emplace("catalogue");
        root_ = start_->path();
        recordStartDirectory();
        enterGraphicsMode();
        mkdir("LIB", 0755);
    }
    void TearDown() override {
        library.reset();
        library.buildDirectoryList();
        start_.reset();
        support::SessionTest::TearDown();
    }

    std::string lib(const std::string& rest = "") const { return root_ + "/LIB" + rest; }

    // An Info-ZIP archive with an archive comment and one comment per file.
    void zipWithComments(const std::string& archive, const std::vector<std::pair<std::string, int>>& files,
                         const std::string& comment, const std::vector<std::string>& fileComments) {
        const std::string dir = archive.substr(0, archive.rfind('/'));
        std::string names;
        for (auto& [name, size] : files) {
            writeFile(dir + "/" + name, std::string(std::size_t(size), 'x'));
            names += " '" + name + "'";
        }
        shell("cd '" + dir + "' && zip -q -X '" + archive + "'" + names + " && rm -f" + names);
        if (!comment.empty()) shell("printf '%s\\n' '" + comment + "' | zip -q -z '" + archive + "'");
        if (!fileComments.empty()) {
            std::string lines;
            for (auto& c : fileComments) lines += c + "\\n";
            shell("printf '" + lines + "' | zip -q -c '" + archive + "'" + names);
        }
    }

    std::vector<std::string> directoryLines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < library.directoryLineCount; ++i)
            lines.push_back(library.directoryLines[i] ? library.directoryLines[i] : "(null)");
        return lines;
    }

    std::optional<support::TemporaryStartDirectory> start_;
    std::string root_;
};

TEST_F(Catalogue, ReadsGroupsFilesSizesAndCommentsFromInfoZipArchives) {
    mkdir(lib("/DRUMS").c_str(), 0755);
    zipWithComments(lib("/DRUMS/KICKS.ZIP"), {{"KICK01.W01", 3500}, {"KICK02.W01", 100}},
                    "Kicks - deep ones", {"Bright kick", ""});
    library.log("C:\\LIB");

    ASSERT_EQ(directoryLines(), (std::vector<std::string>{"Root", " DRUMS", " \xC0\xC4KICKS \x1A"}));
    GroupNode* group = library.groupAt(3);
    ASSERT_NE(group, nullptr);
    // Only the first " - " separates the title from the comment.
    EXPECT_STREQ(group->comment, "Kicks - deep ones");
    library.buildFileList(3);
    ASSERT_EQ(library.fileLineCount, 2);
    EXPECT_STREQ(library.fileLines[0], "KICK01   W01   3k Bright kick");
    EXPECT_STREQ(library.fileLines[1], "KICK02   W01   1k ");
    EXPECT_EQ(library.fileCount, 2);
    EXPECT_EQ(library.totalFileK, 4);
    // Back where it started, on the start directory's drive.
    char cwd[80];
    ASSERT_TRUE(dos::currentDirectory(cwd, sizeof cwd));
    EXPECT_STREQ(cwd, "C:\\");
}

TEST_F(Catalogue, ReadsArchivesOfOurOwnPkzipIncludingAnEmptyOne) {
    auto pkzip = [](bool input, std::vector<const char*> args) {
        args.push_back(nullptr);
        return runArchiver(input, "PKZIP.EXE", args.data());
    };
    writeFile(root_ + "/KICK.W01", std::string(5000, 'k'));
    ASSERT_EQ(pkzip(false, {"C:\\LIB\\OWN", "-a", "C:KICK.W01"}), 0);
    writeFile(root_ + "/stdin.fil", "Made here - by us\n");
    ASSERT_EQ(pkzip(true, {"C:\\LIB\\OWN", "-z"}), 0);
    writeFile(root_ + "/stdin.fil", "Punchy\n");
    ASSERT_EQ(pkzip(true, {"C:\\LIB\\OWN", "-c", "KICK.W01"}), 0);
    // An archive whose last file was deleted stays, empty, with its comment.
    ASSERT_EQ(pkzip(false, {"C:\\LIB\\EMPTY", "-a", "C:KICK.W01"}), 0);
    ASSERT_EQ(pkzip(false, {"C:\\LIB\\EMPTY", "-d", "KICK.W01"}), 0);

    library.log("C:\\LIB");
    int own = 0, empty = 0;
    for (int line = 2; line <= library.directoryLineCount; ++line) {
        if (std::strcmp(library.groupAt(line)->name, "OWN") == 0) own = line;
        if (std::strcmp(library.groupAt(line)->name, "EMPTY") == 0) empty = line;
    }
    ASSERT_TRUE(own && empty);
    EXPECT_STREQ(library.groupAt(own)->comment, "Made here - by us");
    library.buildFileList(own);
    ASSERT_EQ(library.fileLineCount, 1);
    EXPECT_STREQ(library.fileLines[0], "KICK     W01   4k Punchy");
    EXPECT_EQ(library.groupAt(empty)->child, nullptr);
    library.buildFileList(empty);
    EXPECT_EQ(library.fileLineCount, 0);
}

TEST_F(Catalogue, ScanFollowsTheDiskAndItsNamingRules) {
    mkdir(lib("/EMPTY").c_str(), 0755);
    mkdir(lib("/.hidden").c_str(), 0755);
    mkdir(lib("/DIR.ZIP").c_str(), 0755);  // a directory named like an archive
    zipWithComments(lib("/FOO.ZIP"), {{"A.W01", 10}}, "", {});
    zipWithComments(lib("/bar.zip"), {{"B.W01", 10}}, "", {});
    writeFile(lib("/FOO.ZIP.BAK"), "not a group");
    writeFile(lib("/README.TXT"), "ignored");
    writeFile(lib("/ZERO.ZIP"), "");  // not an archive: the listing fails
    unlink(lib("/ZERO.ZIP").c_str());
    library.log("C:\\LIB");

    // The order of the directory search, not the alphabet.
    std::vector<std::string> expected{"Root"};
    dos::changeDirectory("C:\\LIB");
    dos::FindData entry;
    for (bool more = dos::findFirst("*.*", dos::ATTR_DIRECTORY, entry); more; more = dos::findNext(entry)) {
        std::string name = entry.name;
        if (name[0] == '.') continue;
        if (entry.attributes & dos::ATTR_DIRECTORY) expected.push_back(" " + name);
        else if (name == "FOO.ZIP" || name == "bar.zip") expected.push_back(" " + name.substr(0, name.find('.')) + " \x1A");
    }
    dos::changeDirectory("C:\\");
    EXPECT_EQ(directoryLines(), expected);
    EXPECT_EQ(library.fileCount, 2);
}

TEST_F(Catalogue, EmptyLibraryShowsRootAndNoFiles) {
    library.log("C:\\LIB");
    EXPECT_EQ(directoryLines(), (std::vector<std::string>{"Root"}));
    library.buildFileList(1);
    EXPECT_EQ(library.fileLineCount, 0);
}

TEST_F(Catalogue, UnreachablePathLeavesAnEmptyListAndReturnsToTheStart) {
    library.log("C:\\NOWHERE");
    EXPECT_EQ(library.directoryLineCount, 0);  // not even "Root"
    EXPECT_FALSE(support::screenContains("Log Library"));
    char cwd[80];
    dos::currentDirectory(cwd, sizeof cwd);
    EXPECT_STREQ(cwd, "C:\\");
    library.log("");
    EXPECT_EQ(library.directoryLineCount, 0);
}

TEST_F(Catalogue, DamagedArchivesAreMarkedNamedOnceAndHideNothingElse) {
    zipWithComments(lib("/GOOD.ZIP"), {{"A.W01", 10}}, "", {});
    writeFile(lib("/BAD.ZIP"), "this is no archive");
    writeFile(lib("/EMPTY.ZIP"), "");
    // A real archive cut short.
    shell("head -c 60 '" + lib("/GOOD.ZIP") + "' > '" + lib("/TRUNC.ZIP") + "'");
    mkdir(lib("/LATER").c_str(), 0755);
    zipWithComments(lib("/LATER/ZLAST.ZIP"), {{"B.W01", 10}, {"C.W01", 10}}, "", {});
    int messages = 0;
    script().call([&] {
        EXPECT_FALSE(support::screenContains("Log Failed")) << support::screenDump();
        EXPECT_TRUE(support::screenContains("Could not be read"));
        for (const char* name : {"BAD.ZIP", "EMPTY.ZIP", "TRUNC.ZIP"})
            EXPECT_TRUE(support::screenContains(name)) << name << support::screenDump();
        EXPECT_FALSE(support::screenContains("GOOD.ZIP"));
        ++messages;
    }).key(0x1C0D);
    ASSERT_TRUE(runSession([&] { library.log("C:\\LIB"); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(messages, 1);

    // Every group is in the tree, the damaged ones marked where the arrow
    // stands, and the groups after them have their files.
    EXPECT_EQ(directoryLines(),
              (std::vector<std::string>{"Root", " BAD !", " EMPTY !", " GOOD \x1A", " LATER",
                                        " \xC0\xC4ZLAST \x1A", " TRUNC !"}));
    EXPECT_EQ(library.fileCount, 3);
    library.buildFileList(2);
    ASSERT_EQ(library.fileLineCount, 1);
    EXPECT_STREQ(library.fileLines[0], "Unreadable: pkzip: BAD.ZIP: not a ZIP file");
    EXPECT_EQ(library.fileAt(2, 1), nullptr);
    library.buildFileList(6);
    EXPECT_EQ(library.fileLineCount, 2);
    // A second run with nothing damaged says nothing.
    for (const char* name : {"/BAD.ZIP", "/EMPTY.ZIP", "/TRUNC.ZIP"}) unlink(lib(name).c_str());
    ASSERT_TRUE(runSession([&] { library.log(nullptr); }));
    EXPECT_EQ(library.directoryLineCount, 4);
}

TEST_F(Catalogue, NoMemoryLeftIsLogFailedAndTheNextRunIsWhole) {
    writeFile(lib("/BAD.ZIP"), "this is no archive");
    zipWithComments(lib("/GOOD.ZIP"), {{"A.W01", 10}, {"B.W01", 10}}, "", {});
    int messages = 0;
    script().call([&] {
        EXPECT_TRUE(support::screenContains("Log Failed (Out Of Memory?)")) << support::screenDump();
        // A damaged archive is not what is reported when memory ran out.
        EXPECT_FALSE(support::screenContains("Could not be read"));
        ++messages;
    }).key(0x1C0D);
    // B.W01's node fails, in the middle of GOOD's listing (groups are counted
    // too when their nodes are of a file's size).
    nodeAllocationsUntilFailure = sizeof(GroupNode) == sizeof(FileNode) ? 3 : 1;
    ASSERT_TRUE(runSession([&] { library.log("C:\\LIB"); }));
    nodeAllocationsUntilFailure = -1;
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(messages, 1);

    // Memory back: the next run reads everything, the damaged archive marked.
    script().key(0x1C0D);
    ASSERT_TRUE(runSession([&] { library.log(nullptr); }));
    EXPECT_EQ(directoryLines(), (std::vector<std::string>{"Root", " BAD !", " GOOD \x1A"}));
    EXPECT_EQ(library.fileCount, 2);
}

TEST_F(Catalogue, StatusLineShowsTheTotalsExample) {
    // One group of three files of 3k, 1k and 12k in an archive of 9,000 bytes.
    zipWithComments(lib("/G.ZIP"), {{"A.W01", 3 * 1024}, {"B.W01", 1024}, {"C.W01", 12 * 1024}}, "", {});
    struct stat st {};
    stat(lib("/G.ZIP").c_str(), &st);
    ASSERT_LT(st.st_size, 9000);
    // Pad the archive to 9,000 bytes with its comment.
    std::size_t padding = 0;
    for (int attempt = 0; attempt < 4 && st.st_size != 9000; ++attempt) {
        padding += std::size_t(9000 - st.st_size);
        shell("printf '%s\\n' '" + std::string(padding, 'c') + "' | zip -q -z '" + lib("/G.ZIP") + "'");
        stat(lib("/G.ZIP").c_str(), &st);
    }
    ASSERT_EQ(st.st_size, 9000);
    library.log("C:\\LIB");
    library.tagGroup(2, true);

    Window window(1, 3, 78, 35, "Library", WF_FRAMED, 60);
    library.drawTotals(window);
    // Drawn 8 pixel rows below client row 33, inside the status band.
    const int row = window.row + 33;
    library.freeK = 1234;
    library.drawTotals(window);
    EXPECT_EQ(statusText(window.column + 1, row, 20), "Total 3 Files 16k/8k");
    EXPECT_EQ(statusText(window.column + 35, row, 12), "\xB3 Free 1234k");
    EXPECT_EQ(statusText(window.column + 50, row, 20), "\xB3 3 Files Tagged 16k");
    // More free space than its columns hold pushes the next field right
    // instead of under it.
    library.freeK = 2147483647;
    library.drawTotals(window);
    EXPECT_EQ(statusText(window.column + 35, row, 39), "\xB3 Free 2147483647k \xB3 3 Files Tagged 16k");

    // A second catalogue run clears every tag.
    library.log(nullptr);
    library.drawTotals(window);
    EXPECT_NE(statusText(window.column + 1, row, 77).find("\xB3 0 Files Tagged 0k"), std::string::npos);
}

TEST_F(Catalogue, CountsPastSixteenBitsAndALongTaggedFieldStayInTheBand) {
    Window window(1, 3, 78, 35, "Library", WF_FRAMED, 60);
    const int row = window.row + 33;
    library.fileCount = 100000;
    library.totalFileK = 2147483647;
    library.totalArchiveK = 2147483647;
    library.freeK = 2147483647;
    library.taggedCount = 100000;
    library.taggedK = 2147483647;
    const support::FrameCopy before = support::copyFrame();
    library.drawTotals(window);
    EXPECT_EQ(statusText(window.column + 1, row, 19), "Total 100000 Files ");
    // The band is 624 pixels from the window's x: the tagged field stops at
    // its end, and nothing right of it is drawn over.
    const std::string band = statusText(window.column, row, 78);
    EXPECT_NE(band.find("\xB3 100000 Files"), std::string::npos) << band;
    const support::FrameCopy after = support::copyFrame();
    int changed = 0;
    for (int y = window.y + 404; y < window.y + 416; ++y)
        for (int x = window.x + 624; x < 640; ++x) changed += before[y * 640 + x] != after[y * 640 + x];
    EXPECT_EQ(changed, 0);

    // A tagged field that fits once the fields move left is shown whole,
    // ending at the band's end.
    library.fileCount = 70000;
    library.totalFileK = 70000;
    library.totalArchiveK = 6562;
    library.freeK = 80292008;
    library.taggedCount = 70000;
    library.taggedK = 70000;
    library.drawTotals(window);
    EXPECT_EQ(statusText(window.column + 1, row, 77),
              "Total 70000 Files 70000k/6562k   \xB3 Free 80292008k \xB3 70000 Files Tagged 70000k");
    library.reset();
}

TEST_F(Catalogue, CommentsAreKeptWholeAsTheListingGivesThem) {
    // LONG's title line leaves room for 101 characters of comment; a file's
    // comment line for 118.
    const std::string groupComment = std::string(60, 'g') + " and the rest of a long group comment";
    const std::string fileComment = std::string(73, 'f');
    const std::string longest = std::string(118, 'x');
    zipWithComments(lib("/LONG.ZIP"), {{"A.W01", 10}, {"B.W01", 10}}, groupComment, {fileComment, longest});
    library.log("C:\\LIB");
    ASSERT_NE(library.groupAt(2), nullptr);
    EXPECT_STREQ(library.groupAt(2)->comment, groupComment.c_str());
    EXPECT_EQ(library.groupAt(2)->commentRoom(), 101u);
    EXPECT_STREQ(library.fileAt(2, 1)->comment, fileComment.c_str());
    EXPECT_STREQ(library.fileAt(2, 2)->comment, longest.c_str());
}

TEST_F(Catalogue, StartDirectoryThatCannotTakeTheOutputIsToldOnceAndNothingStaleIsRead) {
    zipWithComments(lib("/ONE.ZIP"), {{"A.W01", 10}}, "", {});
    zipWithComments(lib("/TWO.ZIP"), {{"B.W01", 10}, {"C.W01", 10}}, "", {});
    // What a run would leave, where the output cannot be written now.
    mkdir((root_ + "/stdout.fil").c_str(), 0755);
    // The listings go to a scratch folder of their own: the start directory
    // does not matter to them.
    library.log("C:\\LIB");
    EXPECT_EQ(library.fileCount, 3);
    EXPECT_EQ(directoryLines(), (std::vector<std::string>{"Root", " ONE \x1A", " TWO \x1A"}));

    // Without one (no temporary folder can be made) they go through the
    // start directory, one at a time.
    const char* tmp = std::getenv("TMPDIR");
    const std::string savedTmp = tmp ? tmp : "";
    setenv("TMPDIR", "/proc", 1);
    int told = 0;
    script().call([&] {
        ++told;
        EXPECT_TRUE(support::screenContains("The start directory must be writable")) << support::screenDump();
    }).key(0x1C0D);
    script().call([&] {
        EXPECT_TRUE(support::screenContains("Could not be read")) << support::screenDump();
        EXPECT_TRUE(support::screenContains("ONE.ZIP"));
        EXPECT_TRUE(support::screenContains("TWO.ZIP"));
    }).key(0x1C0D);
    ASSERT_TRUE(runSession([&] { library.log("C:\\LIB"); }));
    if (tmp) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(library.fileCount, 0);
    EXPECT_EQ(directoryLines(), (std::vector<std::string>{"Root", " ONE !", " TWO !"}));
    library.buildFileList(2);
    ASSERT_EQ(library.fileLineCount, 1);
    EXPECT_STREQ(library.fileLines[0], "Unreadable: C:\\stdout.fil cannot be written");
}

// A host whose clock ticks at every look, as a slow run's would between two
// listings.
class TickingHost : public platform::HeadlessHost {
public:
    uint32_t ticks() override {
        advance(60);
        return HeadlessHost::ticks();
    }
};

class ManyGroups : public Catalogue {
protected:
    // Groups of 1 to 7 files with comments in nested folders, a damaged
    // archive and an empty one among them.
    void SetUp() override {
        Catalogue::SetUp();
        for (int g = 0; g < 18; ++g) {
            std::string dir = lib("/D" + std::to_string(g % 3));
            if (g % 6 >= 3) dir += "/SUB";
            shell("mkdir -p '" + dir + "'");
            std::vector<std::pair<std::string, int>> files;
            std::vector<std::string> comments;
            for (int f = 0; f <= g % 7; ++f) {
                files.push_back({std::string("S") + std::to_string(g) + "_" + std::to_string(f) + ".W0" + std::to_string(1 + f % 9),
                                 700 * (f + 1) + 37 * g});
                comments.push_back(f % 2 ? "" : "File " + std::to_string(f) + " of " + std::to_string(g));
            }
            zipWithComments(dir + "/G" + std::to_string(g) + ".ZIP", files, "Group - " + std::to_string(g), comments);
        }
        writeFile(lib("/D1/BAD.ZIP"), "this is no archive");
        writeFile(lib("/D2/SUB/EMPTY.ZIP"), "");
        files_ = 0;
        for (int g = 0; g < 18; ++g) files_ += g % 7 + 1;
        // The listing cache, where a test looks for it.
        setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
        library.listingCache = false;
    }
    void TearDown() override {
        unsetenv("XDG_CACHE_HOME");
        library.listingCache = true;
        library.listingCacheSettle = 2000;
        library.listingChildren = 0;
        Catalogue::TearDown();
    }

    // What a catalogue run gives: the directory lines, every line's file
    // lines, the totals, the status line and the end-of-run message.
    struct Run {
        std::vector<std::string> lines;
        std::vector<std::string> fileLines;
        std::vector<long> totals;
        std::string status;
        std::string report;
    };
    Run catalogue(int children) {
        Run run;
        library.listingChildren = children;
        script().call([&] { run.report = support::screenDump(); }).key(0x1C0D);
        EXPECT_TRUE(runSession([&] { library.log("C:\\LIB"); }));
        run.lines = directoryLines();
        for (int line = 1; line <= library.directoryLineCount; ++line) {
            library.buildFileList(line);
            run.fileLines.push_back("line " + std::to_string(line));
            for (int i = 0; i < library.fileLineCount; ++i) run.fileLines.push_back(library.fileLines[i]);
        }
        run.totals = {long(library.fileCount), long(library.totalFileK), long(library.totalArchiveK)};
        Window window(1, 3, 78, 35, "Library", WF_FRAMED, 60);
        library.freeK = 4321;
        library.drawTotals(window);
        run.status = statusText(window.column, window.row + 33, 78);
        return run;
    }
    // A run on a library without damaged archives: no message at its end.
    void logQuietly(const char* path) {
        EXPECT_TRUE(runSession([&] { library.log(path); }));
    }
    static void expectSame(const Run& a, const Run& b) {
        EXPECT_EQ(a.lines, b.lines);
        EXPECT_EQ(a.fileLines, b.fileLines);
        EXPECT_EQ(a.totals, b.totals);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.report, b.report);
    }
    int files_ = 0;
};

TEST_F(ManyGroups, ListingsRunAtOnceGiveTheCatalogueOfOneAtATime) {
    const Run one = catalogue(1);
    const Run many = catalogue(5);
    EXPECT_EQ(one.totals[0], files_);
    EXPECT_NE(one.report.find("BAD.ZIP"), std::string::npos) << one.report;
    expectSame(many, one);
}

// TMPDIR set to a new folder of that path for as long as it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string path) : path_(std::move(path)) {
        mkdir(path_.c_str(), 0755);
        const char* saved = std::getenv("TMPDIR");
        had_ = saved != nullptr;
        if (saved) saved_ = saved;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (had_) setenv("TMPDIR", saved_.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, saved_;
    bool had_ = false;
};

// A catalogue run in a child process, ended by end at the run's first poll;
// home is the host back in place afterwards.
support::ChildResult endedRun(const std::function<void()>& end, platform::Host& home) {
    TickingHost ticking;
    platform::setHost(&ticking);
    enterGraphicsMode();
    ticking.call(end);
    const support::ChildResult result = support::runInChild([] { library.log("C:\\LIB"); });
    platform::setHost(&home);
    return result;
}

TEST_F(ManyGroups, AProgramThatEndsDuringTheRunLeavesNoScratchFolder) {
    const TemporaryFolder tmp(root_ + "/tmp");
    const support::ChildResult result = endedRun([] { std::exit(0); }, host());
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(shell("ls -A '" + tmp.path() + "'"), "");
}

// Killed on the way, a run cannot remove its listings' folder: marked as
// the run's, it goes at the next start, and the listings with it.
TEST_F(ManyGroups, AProgramKilledDuringTheRunLeavesItsScratchFolderToTheNextStart) {
    const TemporaryFolder tmp(root_ + "/tmp");
    const support::ChildResult result = endedRun([] { raise(SIGKILL); }, host());
    EXPECT_EQ(result.signal, SIGKILL);
    const std::string left = shell("ls -A '" + tmp.path() + "'");
    EXPECT_EQ(left.rfind("tovanel-listings-", 0), 0u) << left;
    EXPECT_EQ(dos::removeAbandonedScratch(), 1);
    EXPECT_EQ(shell("ls -A '" + tmp.path() + "'"), "");
}

TEST_F(ManyGroups, UnchangedArchivesAreTakenFromTheCacheAndChangedOnesListedAgain) {
    const Run listed = catalogue(5);
    library.listingCache = true;
    library.listingCacheSettle = 0;
    expectSame(catalogue(5), listed);
    const std::string cacheFile = ListingCache::fileFor(lib());
    ASSERT_EQ(cacheFile.rfind(root_ + "/cache/tovanel/listings-", 0), 0u) << cacheFile;
    std::string kept = shell("cat '" + cacheFile + "'");
    ASSERT_NE(kept.find("Group - 4"), std::string::npos);
    EXPECT_EQ(kept.find("BAD.ZIP"), std::string::npos);  // a failed listing is not kept
    // A cached run is the listed one, and leaves the file as it was.
    const std::string written = shell("stat -c %i:%Y '" + cacheFile + "'");
    expectSame(catalogue(5), listed);
    EXPECT_EQ(shell("stat -c %i:%Y '" + cacheFile + "'"), written);

    // What the cache says is what a run shows, for an archive unchanged.
    for (std::size_t at = 0; (at = kept.find("Group - 4", at)) != std::string::npos;) kept[at + 6] = '#';
    writeFile(cacheFile, kept);
    Run cached = catalogue(5);
    int line = 0;
    for (std::size_t i = 0; i < cached.lines.size(); ++i)
        if (cached.lines[i].find("\xC4G4 ") != std::string::npos) line = int(i) + 1;
    ASSERT_GT(line, 0);
    EXPECT_STREQ(library.groupAt(line)->comment, "Group # 4");

    // A changed archive is listed again: one file less.
    shell("cd '" + lib("/D1/SUB") + "' && zip -q -d G4.ZIP 'S4_0.W01'");
    const Run changed = catalogue(5);
    EXPECT_EQ(changed.totals[0], files_ - 1);
    EXPECT_STREQ(library.groupAt(line)->comment, "Group - 4");

    // A cache cut short is not used at all.
    kept = shell("cat '" + cacheFile + "'");
    writeFile(cacheFile, kept.substr(0, kept.size() / 2));
    expectSame(catalogue(5), changed);
}

// The listing cache's files, by name (without reading them: a read counts
// as a use).
std::vector<std::string> cacheNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The listing cache's files, by name, with what each holds.
std::map<std::string, std::string> cacheFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = shell("cat '" + entry.path().string() + "'");
    return files;
}

TEST_F(ManyGroups, EachLibraryKeepsItsCacheWhateverWayItIsReachedAndOthersComeBetween) {
    library.listingCache = true;
    library.listingCacheSettle = 0;
    shell("mkdir -p '" + root_ + "/OTHER'");
    zipWithComments(root_ + "/OTHER/ONE.ZIP", {{"A.W01", 10}}, "The other library", {});
    catalogue(5);
    const std::string folder = root_ + "/cache/tovanel";
    const std::string ours = ListingCache::fileFor(lib());
    ASSERT_EQ(cacheFiles(folder).size(), 1u);
    logQuietly("C:\\OTHER");
    const auto both = cacheFiles(folder);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both.at(ListingCache::fileFor(root_ + "/OTHER").substr(folder.size() + 1)).find("The other library"),
              std::string::npos);

    // LIB's listings are still there after the other library's run: a
    // changed text in them is what LIB's next run shows.
    std::string kept = shell("cat '" + ours + "'");
    ASSERT_NE(kept.find("Group - 4"), std::string::npos);
    for (std::size_t at = 0; (at = kept.find("Group - 4", at)) != std::string::npos;) kept[at + 6] = '#';
    writeFile(ours, kept);
    auto commentOf = [](const char* name) -> std::string {
        for (int line = 1; line <= library.directoryLineCount; ++line)
            if (GroupNode* group = library.groupAt(line); group && std::strcmp(group->name, name) == 0)
                return group->comment.c_str();
        return "<none>";
    };
    catalogue(5);
    EXPECT_EQ(commentOf("G4"), "Group # 4");
    // The same library through a link, in a folder and as a drive of its
    // own: the same file, the same listings.
    ASSERT_EQ(symlink(lib().c_str(), (root_ + "/LINK").c_str()), 0);
    EXPECT_EQ(ListingCache::fileFor(root_ + "/LINK"), ours);
    setenv(dos::ENV_DRIVES, ("D=" + root_ + "/LINK").c_str(), 1);
    dos::init();
    for (const char* path : {"C:\\LINK", "D:\\"}) {
        SCOPED_TRACE(path);
        script().key(0x1C0D);  // BAD.ZIP's message
        ASSERT_TRUE(runSession([&] { library.log(path); }));
        EXPECT_EQ(commentOf("G4"), "Group # 4");
        EXPECT_EQ(cacheFiles(folder).size(), 2u);
    }
    unsetenv(dos::ENV_DRIVES);
    dos::init();
    // A file written for another pkzip is not used.
    kept = shell("cat '" + ours + "'");
    const std::size_t size = kept.find("/pkzip ") + 7;  // its size, then its times
    ASSERT_LT(size, kept.find('\n'));
    kept[size] = kept[size] == '9' ? '8' : '9';
    writeFile(ours, kept);
    catalogue(5);
    EXPECT_EQ(commentOf("G4"), "Group - 4");
}

TEST_F(ManyGroups, TheCacheKeepsTheLibrariesUsedLatelyWithinItsBounds) {
    library.listingCache = true;
    library.listingCacheSettle = 0;
    library.listingCacheLibraries = 3;
    const std::string folder = root_ + "/cache/tovanel";
    shell("mkdir -p '" + folder + "'");
    writeFile(folder + "/listings", "the one file of the versions before");
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "L" + std::to_string(i);
        shell("mkdir -p '" + root_ + "/" + name + "'");
        zipWithComments(root_ + "/" + name + "/G.ZIP", {{"A.W01", 10}}, "Library " + name, {});
        names.push_back(ListingCache::fileFor(root_ + "/" + name).substr(folder.size() + 1));
    }
    auto holds = [&](std::initializer_list<int> libraries) {
        std::vector<std::string> want;
        for (int i : libraries) want.push_back(names[std::size_t(i)]);
        std::sort(want.begin(), want.end());
        return cacheNames(folder) == want;
    };
    // Each written a second after the one before (the file system's clock
    // would give runs this quick the same time, leaving the order to chance).
    const time_t start = time(nullptr) - 100;
    for (int i = 0; i < 5; ++i) {
        logQuietly(("C:\\L" + std::to_string(i)).c_str());
        const timespec times[2] = {{start + i, 0}, {start + i, 0}};
        utimensat(AT_FDCWD, (folder + "/" + names[std::size_t(i)]).c_str(), times, 0);
    }
    // The last three written; the old file gone.
    EXPECT_TRUE(holds({2, 3, 4}));
    // L2 used again (from its cache), then L0 listed: L3 was used least lately.
    logQuietly("C:\\L2");
    logQuietly("C:\\L0");
    EXPECT_TRUE(holds({0, 2, 4}));
    // Bytes: room for two files of one group, not three.
    const std::size_t one = std::filesystem::file_size(folder + "/" + names[0]);
    library.listingCacheBytes = 2 * one + one / 2;
    library.listingCacheLibraries = 16;
    logQuietly("C:\\L1");
    EXPECT_TRUE(holds({1, 0}));  // L0 the one used most lately
    // A library whose listings alone are more than the cache may hold is
    // listed each time, its file gone.
    library.listingCacheBytes = one / 2;
    logQuietly("C:\\L1");
    EXPECT_TRUE(holds({0}));
    library.listingCacheBytes = LISTING_CACHE_BYTES;
    library.listingCacheLibraries = LISTING_CACHE_LIBRARIES;
}

TEST_F(ManyGroups, AFailedRunOrOneWithoutAScratchFolderLeavesTheCacheAsItWas) {
    library.listingCache = true;
    library.listingCacheSettle = 0;
    catalogue(5);
    const std::string file = ListingCache::fileFor(lib());
    const std::string written = shell("stat -c %i:%s '" + file + "'") + shell("cat '" + file + "'");
    ASSERT_NE(written.find("Group - 4"), std::string::npos);
    // A group changed since, which a run that saves would drop or list anew.
    shell("cd '" + lib("/D1/SUB") + "' && zip -q -d G4.ZIP 'S4_0.W01'");

    // Out of memory in the middle of the run.
    script().call([] { EXPECT_TRUE(support::screenContains("Log Failed (Out Of Memory?)")); }).key(0x1C0D);
    nodeAllocationsUntilFailure = 20;
    ASSERT_TRUE(runSession([&] { library.log("C:\\LIB"); }));
    nodeAllocationsUntilFailure = -1;
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(shell("stat -c %i:%s '" + file + "'") + shell("cat '" + file + "'"), written);

    // No scratch folder for the listings (none can be made in /proc): they
    // go one at a time through the start directory, past the cache.
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmp = saved ? saved : "";
    setenv("TMPDIR", "/proc", 1);
    const Run listed = catalogue(5);
    if (saved) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_EQ(listed.totals[0], files_ - 1);
    EXPECT_EQ(shell("stat -c %i:%s '" + file + "'") + shell("cat '" + file + "'"), written);
}

TEST_F(ManyGroups, AnArchiveChangedLatelyIsNotKeptWhateverItsModificationTime) {
    library.listingCache = true;
    library.listingCacheSettle = 2000;
    // Every archive's modification time years ago; setting it changed them
    // now.
    shell("find '" + lib() + "' -name '*.ZIP' -exec touch -m -d '2020-01-01 12:00' {} +");
    const std::string file = ListingCache::fileFor(lib());
    catalogue(5);
    EXPECT_EQ(shell("cat '" + file + "' 2>/dev/null").find("Group - "), std::string::npos);
    // Without the wait they are kept: it is the change that keeps them out.
    library.listingCacheSettle = 0;
    catalogue(5);
    EXPECT_NE(shell("cat '" + file + "'").find("Group - 4"), std::string::npos);
}

TEST_F(ManyGroups, TheCounterIsShownWhileTheRunGoesOnAndAClosedWindowWaitsForItsEnd) {
    TickingHost ticking;
    platform::setHost(&ticking);
    enterGraphicsMode();
    library.listingChildren = 1;
    std::vector<int> shown;
    for (int i = 0; i < 30; ++i)
        ticking.call([&] {
            if (!library.logWindow) return;
            const std::string counter =
                support::screenText(library.logWindow->column + 23, library.logWindow->row + 1, 5);
            shown.push_back(std::atoi(counter.c_str()));
        });
    ticking.key(0x1C0D);  // the message naming BAD.ZIP
    library.log("C:\\LIB");
    // Seen at every tick, rising, never ahead of the catalogue.
    ASSERT_GE(shown.size(), 10u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(shown.back(), shown.front());
    EXPECT_LE(shown.back(), files_);

    // Closing the window during the run ends the program once the run is
    // done, with the whole catalogue read.
    ticking.clearScript();
    ticking.quit();
    const support::ChildResult result = support::runInChild([] {
        platform::host().setQuitHandler([] {
            std::printf("quit after %ld files\n", long(library.fileCount));
            std::exit(0);
        });
        library.log("C:\\LIB");
        std::printf("returned\n");
    });
    platform::setHost(&host());
    library.listingChildren = 0;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.out, "quit after " + std::to_string(files_) + " files\n");
}

TEST_F(Catalogue, GroupWhosePathNoDosPathCanHoldIsMarkedAndNotListed) {
    // C: and 28 levels of eight letters: 254 characters; "\KICKS.ZIP" does
    // not fit after them.
    std::string dosPath = "C:", hostPath = root_;
    for (int level = 0; level < 28; ++level) {
        const std::string name(8, char('A' + level % 26));
        dosPath += "\\" + name;
        hostPath += "/" + name;
    }
    shell("mkdir -p '" + hostPath + "'");
    zipWithComments(hostPath + "/KICKS.ZIP", {{"A.W01", 10}}, "", {});
    script().call([&] {
        EXPECT_TRUE(support::screenContains("KICKS.ZIP")) << support::screenDump();
    }).key(0x1C0D);
    ASSERT_TRUE(runSession([&] { library.log(dosPath.c_str()); }));
    EXPECT_EQ(directoryLines(), (std::vector<std::string>{"Root", " KICKS !"}));
    library.buildFileList(2);
    ASSERT_EQ(library.fileLineCount, 1);
    EXPECT_STREQ(library.fileLines[0], "Unreadable: path too long");
}

TEST_F(Catalogue, ProgressCounterIsRightAlignedInFiveColumns) {
    library.logWindow = new Window(25, 17, 30, 3, "Log Library", WF_FRAMED | WF_MODAL, 60);
    library.fileCount = 42;
    library.showProgress();
    EXPECT_EQ(support::screenText(library.logWindow->column + 23, library.logWindow->row + 1, 5), "   42");
    delete library.logWindow;
    library.logWindow = nullptr;
}

TEST_F(Catalogue, LibraryOnAnotherDriveIsScannedThereAndTheStartDriveIsCurrentAfter) {
    const std::string other = root_ + "/other";
    mkdir(other.c_str(), 0755);
    mkdir((other + "/SAMPLES").c_str(), 0755);
    zipWithComments(other + "/SAMPLES/PADS.ZIP", {{"PAD.W01", 10}}, "Soft pads", {});
    setenv(dos::ENV_DRIVES, ("D=" + other).c_str(), 1);
    dos::init();
    library.log("D:\\SAMPLES");
    EXPECT_EQ(directoryLines(), (std::vector<std::string>{"Root", " PADS \x1A"}));
    EXPECT_STREQ(library.groupAt(2)->comment, "Soft pads");
    EXPECT_EQ(dos::currentDrive(), 2);
    char path[80] = "";  // archivePath appends
    ASSERT_TRUE(library.archivePath(path, library.groupAt(2)));
    EXPECT_STREQ(path, "D:\\SAMPLES\\PADS");
}

// Listings the archiver could write, read without running it.
struct ListingCase {
    const char* what;
    const char* text;
    bool ok;
    int files;
};

class Listing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Listing, IsReadOrRefusedWithoutReadingPastItsEnd) {
    const ListingCase& c = GetParam();
    std::FILE* f = tmpfile();
    std::fputs(c.text, f);
    std::rewind(f);
    Library catalogue;
    GroupNode group("G", nullptr, 1);
    EXPECT_EQ(catalogue.readListing(f, &group) == Library::LISTING_READ, c.ok) << c.what;
    int files = 0;
    for (LibraryNode* n = group.child; n; n = n->next) ++files;
    EXPECT_EQ(files, c.files) << c.what;
    EXPECT_EQ(catalogue.fileCount, c.files) << c.what;
    std::fclose(f);
    for (LibraryNode* n = group.child; n;) {
        LibraryNode* next = n->next;
        delete n;
        n = next;
    }
}

const std::string longLine = std::string(200, 'z');
const std::string header = " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n";
const std::string rule = " ------  ------   ----- -----   ----    ----   --------  ----  ----\n";
// The name column is where "Name" stands in the header: 62.
const std::string closing = " ------          ------  ---" + std::string(34, ' ') + "-------\n";
const std::string entry = "   3500  Deflate    999  72%  12-22-26  18:30  1234abcd  --w- KICK.W01\n";
const std::string oneFile = "x\n\nSearching ZIP: G.ZIP - Kicks\n\n" + header + rule + entry + "         Bright\n" + closing;
const std::string truncatedTitle = "x\n\n";
const std::string truncatedHeader = "x\n\nSearching ZIP: G.ZIP\n\n";
const std::string truncatedEntries = "x\n\nSearching ZIP: G.ZIP\n\n" + header + rule + entry + "         c\n";
const std::string noFiles = "x\n\nSearching ZIP: G.ZIP\n\n" + header + rule + closing;
// A line longer than the buffer before the header is consumed whole: its tail
// is not taken as a header line of its own.
const std::string longBeforeHeader = "x\n\nSearching ZIP: G.ZIP\n" + std::string(130, 'y') + "Name\n" + header + rule + closing;

INSTANTIATE_TEST_SUITE_P(
    Cases, Listing,
    ::testing::Values(ListingCase{"one file", oneFile.c_str(), true, 1},
                      ListingCase{"no files", noFiles.c_str(), true, 0},
                      ListingCase{"ends before the title", truncatedTitle.c_str(), false, 0},
                      ListingCase{"ends before the header", truncatedHeader.c_str(), false, 0},
                      ListingCase{"ends before the closing line", truncatedEntries.c_str(), false, 1},
                      ListingCase{"long line before the header", longBeforeHeader.c_str(), true, 0},
                      ListingCase{"empty", "", false, 0}));

TEST(Configuration, ReadsTheLibraryPathAsTheFileGivesIt) {
    struct Case {
        const char* text;
        const char* path;
    } cases[] = {
        {"LibraryPath=C:\\SAMPLES\n", "C:\\SAMPLES"},
        {"LibraryPath=D:\\LIB other words\nmore", "D:\\LIB"},
        {"LibraryPath=c:\\samples\n", "C:\\samples"},  // a lower-case drive is that drive
        {"libraryPath=C:\\X\n", ""},
        {" LibraryPath=C:\\X\n", ""},
        {"", ""},
        {"LibraryPath=\n", ""},
    };
    for (const Case& c : cases) {
        readConfigurationFrom(c.text);
        EXPECT_STREQ(libraryPath, c.path) << c.text;
    }
    // Cut to fit it would name another directory: none is taken.
    const std::string tooLong = "LibraryPath=C:\\" + std::string(PATH_TEXT_SIZE - 3, 'A') + "\n";
    readConfigurationFrom(tooLong.c_str());
    EXPECT_STREQ(libraryPath, "");
    const std::string longest = "LibraryPath=C:\\" + std::string(PATH_TEXT_SIZE - 4, 'A') + "\n";
    readConfigurationFrom(longest.c_str());
    EXPECT_EQ(std::strlen(libraryPath), std::size_t(PATH_TEXT_SIZE - 1));
}

TEST_F(Catalogue, ConfigurationFileIsReadFromTheStartDirectory) {
    writeFile(root_ + "/voka.ini", "LibraryPath=C:\\LIB\n");
    readConfiguration();
    EXPECT_STREQ(libraryPath, "C:\\LIB");
    unlink((root_ + "/voka.ini").c_str());
    readConfiguration();
    EXPECT_STREQ(libraryPath, "");
}

TEST_F(Catalogue, StartDirectoryFileJoinsWithOneBackslash) {
    EXPECT_STREQ(startDirectoryFile("stdout.fil"), "C:\\stdout.fil");
    mkdir("SUB", 0755);
    dos::changeDirectory("SUB");
    recordStartDirectory();
    EXPECT_STREQ(startDirectoryFile("stdin.fil"), "C:\\SUB\\stdin.fil");
}

TEST_F(Catalogue, QualifiedPathMeansTheSameOnAnyDrive) {
    struct Case {
        const char* directory;  // current directory of C:, below the root
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"", "D:\\LIB\\BASS", "D:\\LIB\\BASS"},
        {"", "\\LIB\\BASS", "C:\\LIB\\BASS"},
        {"", "LIB\\BASS", "C:\\LIB\\BASS"},
        {"SUB", "LIB\\BASS", "C:\\SUB\\LIB\\BASS"},
        {"SUB", "\\LIB\\BASS", "C:\\LIB\\BASS"},
    };
    mkdir("SUB", 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(dos::changeDirectory(*c.directory ? c.directory : "\\"));
        char out[64];
        ASSERT_TRUE(qualifiedPath(c.path, out, sizeof out));
        EXPECT_STREQ(out, c.expected);
        dos::changeDirectory("\\");
    }
    // A result that would be cut names another archive: refused.
    char small[8];
    EXPECT_FALSE(qualifiedPath("LIB\\BASS", small, sizeof small));
    EXPECT_FALSE(qualifiedPath("D:\\LIB\\BASS", small, sizeof small));
}

// A stand-in archiver on the search path that shows what it was given.
class Runner : public Catalogue {
protected:
    void SetUp() override {
        Catalogue::SetUp();
        mkdir((root_ + "/bin").c_str(), 0755);
        writeFile(root_ + "/bin/argdump",
                  "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\nif [ \"$1\" = read ]; then cat; fi\n"
                  "if [ \"$1\" = long ]; then seq 1 200; fi\n"
                  "if [ \"$1\" = fail ]; then printf '\\nargdump: it went wrong\\nsecond line\\n' >&2; fi\n"
                  "exit 7\n");
        chmod((root_ + "/bin/argdump").c_str(), 0755);
        oldPath_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        Catalogue::TearDown();
    }
    std::string output() const {
        std::ifstream in(root_ + "/stdout.fil", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string oldPath_;
};

TEST_F(Runner, PassesEachArgumentWholeAndCapturesTheOutput) {
    const char* args[] = {"one", "two words", nullptr};
    EXPECT_EQ(runArchiver(false, "ARGDUMP.EXE", args), 7);
    EXPECT_EQ(output(), "[one]\n[two words]\n");
}

TEST_F(Runner, FeedsStdinFilAndEmptiesStdoutFilFirst) {
    const char* longArgs[] = {"long", nullptr};
    runArchiver(false, "ARGDUMP.EXE", longArgs);
    writeFile(root_ + "/stdin.fil", "New comment\n");
    const char* args[] = {"read", nullptr};
    runArchiver(true, "ARGDUMP.EXE", args);
    // Nothing of the longer earlier output is left behind the new one.
    EXPECT_EQ(output(), "[read]\nNew comment\n");
}

TEST_F(Runner, KeepsTheFirstLineOfStandardErrorAsWhyTheRunFailed) {
    const char* fail[] = {"fail", nullptr};
    EXPECT_EQ(runArchiver(false, "ARGDUMP.EXE", fail), 7);
    EXPECT_STREQ(archiverMessage(), "argdump: it went wrong");
    EXPECT_EQ(output(), "[fail]\n");
    const char* quiet[] = {"quiet", nullptr};
    EXPECT_EQ(runArchiver(false, "ARGDUMP.EXE", quiet), 7);
    EXPECT_STREQ(archiverMessage(), "");
    EXPECT_EQ(runArchiver(false, "NOSUCH.EXE", quiet), -1);
    const std::string notFound = archiverMessage();
    EXPECT_EQ(notFound.rfind("NOSUCH.EXE", 0), 0u) << notFound;
    EXPECT_NE(notFound.find("not found"), std::string::npos) << notFound;
}

TEST_F(Runner, RestoresStandardHandlesAndReportsAProgramThatCannotStart) {
    struct stat before {}, after {};
    fstat(1, &before);
    const char* args[] = {nullptr};
    EXPECT_EQ(runArchiver(true, "NOSUCH.EXE", args), -1);
    fstat(1, &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_dev, after.st_dev);
}

}  // namespace
