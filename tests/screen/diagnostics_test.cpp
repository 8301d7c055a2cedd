/*
 * Checks what a run leaves behind when an allocation fails: its exit status, standard output,
 * video mode and DEBUG.LOG. A failing run ends its own process, so it happens in a forked child
 * working in a temporary directory, while the parent reads two pipes and then collects the status.
 * The fixture prepares that directory and installs the host before the fork, so the child starts
 * with both. The last test needs no child and checks the allocation countdown in the test process
 * itself.
 */
#include "screen/diagnostics.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "screen/video.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;

struct ChildResult {
    int status = -1;       // exit status, or -1 when it did not exit
    std::string output;    // everything written to standard output
    bool textModeAtExit = false;
};

// Runs body in a child process working in dir, its standard output captured.
// An exit handler in the child reports whether the video mode was restored.
int modePipe = -1;
// Runs inside exit(), where calling exit() again is undefined, so a failed write ends the child
// through _exit with status 3.
void reportMode() {
    const char mode = platform::host().graphicsMode() ? 'G' : 'T';
    if (write(modePipe, &mode, 1) != 1) _exit(3);
}

ChildResult runChild(const fs::path& dir, const std::function<void()>& body) {
    int out[2], mode[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(mode), 0);
    // Text still buffered here would be copied by fork and flushed by the child into the captured
    // output.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(mode[0]);
        dup2(out[1], 1);
        modePipe = mode[1];
        if (chdir(dir.c_str()) != 0) _exit(2);
        // Handlers run in reverse order of registration, so one that body adds runs before this
        // one and its effect on the mode is still seen.
        std::atexit(reportMode);
        body();
        // The child must not return into the parent's test code; exit also flushes its output and
        // runs reportMode.
        std::exit(0);
    }
    // While the parent holds a write end open, reading that pipe never reaches end of file.
    close(out[1]);
    close(mode[1]);
    ChildResult result;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, std::size_t(n));
    char m = 0;
    // A child that ends by _exit or a signal sends no byte, and textModeAtExit stays false.
    if (read(mode[0], &m, 1) == 1) result.textModeAtExit = m == 'T';
    close(out[0]);
    close(mode[0]);
    int status = 0;
    // Waiting comes after the reading, since a child blocked on a full pipe would never end.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("screen-diag-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        platform::setHost(&host);
    }
    void TearDown() override {
        platform::setHost(nullptr);
        fs::remove_all(dir);
    }

    // The child builds two toolkit objects; the second finds no memory.
    static void failingRun(const char* module, int32_t place) {
        enterGraphicsMode();
        // With a count of 2 the first allocation succeeds and the second returns null. Status 4
        // means the first failed; 5 means the second succeeded or onMemoryFailure returned.
        failNextToolkitAllocation(2);
        int* first = toolkitNew<int>(1);
        if (!first) std::exit(4);
        delete first;
        int* second = toolkitNew<int>(2);
        if (!second) onMemoryFailure(module, place);
        std::exit(5);
    }

    fs::path dir;
    screentest::TestHost host;
};

const std::regex kFreeLine("near=[0-9]+ far=[0-9]+\r\n");

TEST_F(DiagnosticsTest, MemoryFailureReport) {
    const ChildResult r = runChild(dir, [] { failingRun("cwindow", 98); });
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.output, "Memory Failed (see DEBUG.LOG)");
    EXPECT_TRUE(r.textModeAtExit);
    const std::string log = readFile(dir / "DEBUG.LOG");
    const std::string first = "cwindow : 98\r\n";
    ASSERT_EQ(log.substr(0, first.size()), first);
    EXPECT_TRUE(std::regex_match(log.substr(first.size()), kFreeLine)) << log;
}

TEST_F(DiagnosticsTest, NullModuleAndSecondRunReplacesTheLog) {
    // The old log is longer than the new one, so leftovers from appending or from overwriting
    // without truncation would break the full match below.
    std::ofstream(dir / "DEBUG.LOG") << std::string(500, 'x') << "\n";
    const ChildResult r = runChild(dir, [] { failingRun(nullptr, 0); });
    EXPECT_EQ(r.status, 99);
    const std::string log = readFile(dir / "DEBUG.LOG");
    const std::string first = "(null) : 0\r\n";
    ASSERT_EQ(log.substr(0, first.size()), first);
    EXPECT_TRUE(std::regex_match(log.substr(first.size()), kFreeLine)) << log;
}

TEST_F(DiagnosticsTest, RunWithoutFailureLeavesTheLogAlone) {
    auto run = [] {
        enterGraphicsMode();
        int* p = toolkitNew<int>(3);
        if (!p) std::exit(4);
        delete p;
        restoreVideoMode();
    };
    ChildResult r = runChild(dir, run);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(dir / "DEBUG.LOG"));

    std::ofstream(dir / "DEBUG.LOG") << "earlier\r\n";
    r = runChild(dir, run);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir / "DEBUG.LOG"), "earlier\r\n");
}

TEST_F(DiagnosticsTest, ReportStillEndsTheRunWhenTheLogCannotBeCreated) {
    fs::create_directory(dir / "DEBUG.LOG");  // a directory cannot be opened for writing
    const ChildResult r = runChild(dir, [] { failingRun("ccfield", 313); });
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.output, "Memory Failed (see DEBUG.LOG)");
    EXPECT_TRUE(fs::is_directory(dir / "DEBUG.LOG"));
}

TEST_F(DiagnosticsTest, DebugLogWritesDosLineEnds) {
    const ChildResult r = runChild(dir, [] {
        debugLog("one %d", 1);
        debugLog("two\nlines");
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir / "DEBUG.LOG"), "one 1\r\ntwo\r\nlines\r\n");
}

TEST(ToolkitAllocation, FailsOnlyTheCountedAllocation) {
    // With a count of 3, a and b succeed, c is null and d succeeds again.
    failNextToolkitAllocation(3);
    int* a = toolkitNew<int>(1);
    int* b = toolkitNew<int>(2);
    int* c = toolkitNew<int>(3);
    int* d = toolkitNew<int>(4);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(*d, 4);
    delete a;
    delete b;
    delete d;
    failNextToolkitAllocation(1);
    failNextToolkitAllocation(0);  // cancelled
    int* e = toolkitNew<int>(5);
    EXPECT_NE(e, nullptr);
    delete e;
}

}  // namespace
