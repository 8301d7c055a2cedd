// Running programs: lookup, arguments, redirected standard handles, the DOS
// state a child receives, exit status. The child is this test program
// itself, started as "DOS_RUN_TEST.EXE" with a marker in its environment.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dos/dos.h"
#include "dos/dos_pool.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProbe = "DOS_RUN_TEST_PROBE";

// As a child: report what it was given and exit with the status asked for.
[[maybe_unused]] const bool probed = [] {
    const char* mode = std::getenv(kProbe);
    if (!mode) return false;
    // Read the arguments the way the kernel passed them.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    int status = 0;
    std::size_t start = 0, index = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        std::string arg = all.substr(start, end - start);
        if (index > 0) std::printf("arg=[%s]\n", arg.c_str());
        if (arg.rfind("exit=", 0) == 0) status = std::atoi(arg.c_str() + 5);
        start = end + 1;
        ++index;
    }
    char cwd[PATH_MAX];
    std::printf("cwd=%s\n", ::getcwd(cwd, sizeof cwd) ? cwd : "?");
    dos::init();
    char text[128];
    std::printf("drive=%c\n", 'A' + dos::currentDrive());
    for (int drive = 0; drive < dos::DRIVE_COUNT; ++drive)
        if (dos::driveExists(drive) && dos::currentDirectory(drive, text, sizeof text))
            std::printf("dir=%s\n", text);
    if (std::strncmp(mode, "find:", 5) == 0) std::printf("found=%s\n", dos::findProgram(mode + 5).c_str());
    if (std::strcmp(mode, "stdin") == 0) {
        char line[128] = "";
        if (std::fgets(line, sizeof line, stdin)) line[std::strcspn(line, "\n")] = 0;
        std::printf("stdin=%s\n", line);
    }
    std::fflush(stdout);
    std::_Exit(status);
}();

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

class DosRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dos_run_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = fs::canonical(pattern);
        fs::create_directories(base / "c" / "LIB" / "DRUMS");
        fs::create_directories(base / "a");
        fs::create_directories(base / "bin");
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv(dos::ENV_DRIVES, ("C=" + (base / "c").string() + ";A=" + (base / "a").string() + ":720K").c_str(), 1);
        ::unsetenv(dos::ENV_STATE);
        ASSERT_EQ(::chdir(base.c_str()), 0);
        ASSERT_TRUE(dos::init());
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv(kProbe);
        ::unsetenv(dos::ENV_DRIVES);
        ASSERT_EQ(::chdir("/"), 0);
        fs::remove_all(base);
    }

    // Runs a program with standard output (and optionally input) redirected
    // to files, as the archiver runner does, and puts the handles back.
    // The files are DOS paths.
    int runRedirected(const char* program, const char* const* args, const char* output,
                      const char* input = nullptr) {
        int savedIn = -1, inFile = -1;
        if (input) {
            inFile = dos::openHandle(input, dos::OPEN_READ);
            EXPECT_GE(inFile, 0);
            savedIn = dos::duplicateHandle(dos::HANDLE_STDIN);
            EXPECT_TRUE(dos::forceDuplicate(inFile, dos::HANDLE_STDIN));
        }
        int outFile = dos::openHandle(output, dos::OPEN_READWRITE | dos::OPEN_CREATE);
        EXPECT_GE(outFile, 0);
        int savedOut = dos::duplicateHandle(dos::HANDLE_STDOUT);
        EXPECT_TRUE(dos::forceDuplicate(outFile, dos::HANDLE_STDOUT));
        int status = dos::runProgram(program, args);
        EXPECT_TRUE(dos::forceDuplicate(savedOut, dos::HANDLE_STDOUT));
        dos::closeHandle(savedOut);
        dos::closeHandle(outFile);
        if (input) {
            EXPECT_TRUE(dos::forceDuplicate(savedIn, dos::HANDLE_STDIN));
            dos::closeHandle(savedIn);
            dos::closeHandle(inFile);
        }
        return status;
    }

    fs::path base;
    std::string savedPath;
};

TEST_F(DosRun, ChildGetsEachArgumentWholeTheDirectoryAndTheDosState) {
    // A's directory has characters that the state handed over must carry.
    fs::create_directories(base / "a" / "a;b%c d");
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB\\DRUMS"));
    ASSERT_TRUE(dos::changeDirectory("A:\\AB%CD~1"));
    dos::selectDrive(2);
    ::setenv(kProbe, "args", 1);
    const char* args[] = {"C:\\LIB\\DRUMS\\KICKS", "two words", "", "-a", "exit=7", nullptr};
    EXPECT_EQ(runRedirected("DOS_RUN_TEST.EXE", args, "C:\\OUT.TXT"), 7);
    std::string lib = (base / "c" / "LIB" / "DRUMS").string();
    EXPECT_EQ(readAll(base / "c" / "OUT.TXT"),
              "arg=[C:\\LIB\\DRUMS\\KICKS]\narg=[two words]\narg=[]\narg=[-a]\narg=[exit=7]\n"
              "cwd=" + lib + "\ndrive=C\ndir=A:\\AB%CD~1\ndir=C:\\LIB\\DRUMS\n");

    // The caller's own state is untouched by the run.
    char text[80];
    ASSERT_TRUE(dos::currentDirectory(text, sizeof text));
    EXPECT_STREQ(text, "C:\\LIB\\DRUMS");
}

TEST_F(DosRun, StandardInputComesFromTheRedirectedFileAndHandlesAreRestored) {
    struct stat before, after;
    ASSERT_EQ(::fstat(dos::HANDLE_STDOUT, &before), 0);
    std::ofstream(base / "c" / "stdin.fil") << "Kick drums\n";
    // A longer earlier output is not cut short: its tail stays.
    std::ofstream(base / "c" / "stdout.fil") << std::string(400, '#');
    ::setenv(kProbe, "stdin", 1);
    EXPECT_EQ(runRedirected("dos_run_test", nullptr, "C:\\STDOUT.FIL", "C:\\STDIN.FIL"), 0);
    std::string output = readAll(base / "c" / "stdout.fil");
    EXPECT_NE(output.find("stdin=Kick drums\n"), std::string::npos);
    EXPECT_EQ(output.size(), 400u);
    EXPECT_EQ(output.back(), '#');

    // A program that cannot start: -1, and the handles come back all the same.
    EXPECT_EQ(runRedirected("NOSUCH.EXE", nullptr, "C:\\STDOUT.FIL"), -1);
    ASSERT_EQ(::fstat(dos::HANDLE_STDOUT, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_dev, after.st_dev);
}

TEST_F(DosRun, ProgramsAreLookedUpBesideUsThenAlongPathNeverInTheCurrentDirectory) {
    std::string own = fs::canonical("/proc/self/exe").string();
    // Planted in the library's directory, and reachable through relative
    // PATH entries: never run.
    writeScript(base / "c" / "LIB" / "DRUMS" / "planted", "exit 0");
    writeScript(base / "c" / "LIB" / "DRUMS" / "dos_run_test", "exit 0");
    writeScript(base / "bin" / "pathprog", "echo \"$#:$1\"; exit 5");
    writeScript(base / "bin" / "dos_run_test", "exit 0");
    ::setenv("PATH", (":.:DRUMS:" + (base / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB\\DRUMS"));

    EXPECT_EQ(dos::findProgram("PLANTED.EXE"), "");
    EXPECT_EQ(dos::runProgram("PLANTED.EXE", nullptr), -1);
    EXPECT_EQ(dos::findProgram("DOS_RUN_TEST.EXE"), own);  // our own folder comes first
    EXPECT_EQ(dos::findProgram("C:\\UTIL\\PathProg.Exe"), (base / "bin" / "pathprog").string());
    const char* args[] = {"a b", nullptr};
    EXPECT_EQ(runRedirected("PATHPROG.EXE", args, "C:\\OUT.TXT"), 5);
    EXPECT_EQ(readAll(base / "c" / "OUT.TXT"), "1:a b\n");

    // Found but not executable: not a program.
    std::ofstream(base / "bin" / "plain") << "data";
    EXPECT_EQ(dos::runProgram("PLAIN.EXE", nullptr), -1);
}

TEST_F(DosRun, AnInstalledProgramFindsItsOwnProgramsInItsPrivateFolderThroughALink) {
    // An installation: the program in bin/, its helpers in lib/tovanel/, and
    // a link to the program from a folder of its own, the way a user's
    // ~/bin might hold one.
    fs::path prefix = base / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib" / "tovanel");
    fs::create_directories(base / "links");
    fs::copy_file("/proc/self/exe", prefix / "bin" / "program");
    fs::permissions(prefix / "bin" / "program", fs::perms::owner_all);
    writeScript(prefix / "lib" / "tovanel" / "helper", "exit 0");
    writeScript(prefix / "bin" / "beside", "exit 0");
    fs::create_symlink(prefix / "bin" / "program", base / "links" / "program");
    auto found = [&](const char* name) {
        std::string command = "cd / && " + std::string(kProbe) + "=find:" + name + " " +
                              (base / "links" / "program").string() + " 2>/dev/null";
        std::string output;
        if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, pipe))
                if (std::strncmp(line, "found=", 6) == 0) output = std::string(line + 6, std::strcspn(line + 6, "\n"));
            ::pclose(pipe);
        }
        return output.empty() ? output : fs::weakly_canonical(output).string();
    };
    EXPECT_EQ(found("HELPER.EXE"), (prefix / "lib" / "tovanel" / "helper").string());
    EXPECT_EQ(found("BESIDE.EXE"), (prefix / "bin" / "beside").string());  // beside comes first
    EXPECT_EQ(found("NOSUCH.EXE"), "");
}

// Standard input put on another file for as long as the object lives: a
// terminal (a pseudo-terminal of our own) or /dev/null, whatever the tests
// were started with.
class StandardInput {
public:
    explicit StandardInput(bool terminal) {
        if (terminal) {
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
                file_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        } else {
            file_ = ::open("/dev/null", O_RDONLY);
        }
        saved_ = dos::duplicateHandle(dos::HANDLE_STDIN);
        ok_ = file_ >= 0 && saved_ >= 0 && dos::forceDuplicate(file_, dos::HANDLE_STDIN) &&
              bool(::isatty(dos::HANDLE_STDIN)) == terminal;
    }
    ~StandardInput() {
        if (saved_ >= 0) dos::forceDuplicate(saved_, dos::HANDLE_STDIN);
        dos::closeHandle(saved_);
        dos::closeHandle(file_);
        dos::closeHandle(master_);
    }
    bool ok() const { return ok_; }

private:
    int master_ = -1, file_ = -1, saved_ = -1;
    bool ok_ = false;
};

TEST_F(DosRun, CommandComIsTheUsersShellWithoutArguments) {
    writeScript(base / "bin" / "myshell", "echo \"$# $(pwd)\" > \"" + (base / "shell.txt").string() + "\"; exit 3");
    ::setenv("SHELL", (base / "bin" / "myshell").c_str(), 1);
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB"));
    StandardInput terminal(true);
    ASSERT_TRUE(terminal.ok());
    const char* args[] = {"/c", "dir", nullptr};
    EXPECT_EQ(dos::runProgram("COMMAND.COM", args), 3);
    EXPECT_EQ(readAll(base / "shell.txt"), "0 " + (base / "c" / "LIB").string() + "\n");
}

// Started from a desktop launcher, standard input is no terminal: the shell
// runs in a terminal window, the desktop's own before xterm, and the call
// waits until that window is closed.
TEST_F(DosRun, WithoutATerminalTheShellGetsATerminalWindow) {
    fs::create_directories(base / "both");
    fs::create_directories(base / "xterm");
    fs::create_directories(base / "none");
    // A terminal that notes how it was called, then runs what follows -e.
    auto fakeTerminal = [&](const fs::path& path) {
        writeScript(path, "printf '%s|' \"${0##*/}\" \"$@\" > \"" + (base / "terminal.txt").string() +
                              "\"\nwhile [ \"$1\" != -e ]; do shift; done; shift\n\"$@\"; status=$?\n"
                              "echo closed >> \"" + (base / "terminal.txt").string() + "\"; exit $status");
    };
    fakeTerminal(base / "both" / "x-terminal-emulator");
    fakeTerminal(base / "both" / "xterm");
    fakeTerminal(base / "xterm" / "xterm");
    std::string shell = (base / "bin" / "myshell").string();
    writeScript(shell, "echo \"$# $(pwd)\" > \"" + (base / "shell.txt").string() + "\"; exit 4");
    ::setenv("SHELL", shell.c_str(), 1);
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB"));
    StandardInput noTerminal(false);
    ASSERT_TRUE(noTerminal.ok());

    struct Case {
        const char* path;
        int status;
        std::string terminal;  // what the terminal noted, "" when none ran
    } cases[] = {
        {"both", 4, "x-terminal-emulator|-T|Tovanel DOS Shell|-e|" + shell + "|closed\n"},
        {"xterm", 4, "xterm|-T|Tovanel DOS Shell|-e|" + shell + "|closed\n"},
        {"none", dos::RUN_NO_TERMINAL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(base / "terminal.txt");
        fs::remove(base / "shell.txt");
        ::setenv("PATH", (base / c.path).c_str(), 1);
        dos::clearError();
        EXPECT_EQ(dos::runProgram("COMMAND.COM", nullptr), c.status);
        EXPECT_EQ(readAll(base / "terminal.txt"), c.terminal);
        if (c.terminal.empty()) {
            EXPECT_FALSE(fs::exists(base / "shell.txt"));
            EXPECT_STREQ(dos::lastError(), "no terminal to run the shell in");
        } else {
            EXPECT_EQ(readAll(base / "shell.txt"), "0 " + (base / "c" / "LIB").string() + "\n");
        }
    }
}

TEST_F(DosRun, AChildKilledBySignalIsAFailure) {
    writeScript(base / "bin" / "crash", "kill -9 $$");
    ::setenv("PATH", ((base / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    int status = dos::runProgram("CRASH.EXE", nullptr);
    EXPECT_GT(status, 0);
    EXPECT_LE(status, 255);
}

// A handle that is not open cannot be duplicated, onto a standard handle
// or anywhere: the call fails with the reason, at once, and the handle it
// was to replace stays as it was.
TEST_F(DosRun, ABadHandleIsNeverDuplicated) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int closed = ::dup(ends[0]);
    ::close(closed);
    // A retry that never ends would hang here: the alarm ends the test instead.
    ::alarm(20);
    for (int bad : {-1, closed, 100000}) {
        SCOPED_TRACE(bad);
        dos::clearError();
        EXPECT_EQ(dos::duplicateHandle(bad), -1);
        EXPECT_STRNE(dos::lastError(), "");
        dos::clearError();
        EXPECT_FALSE(dos::forceDuplicate(bad, ends[1]));
        EXPECT_STRNE(dos::lastError(), "");
    }
    ::alarm(0);
    EXPECT_EQ(::write(ends[1], "x", 1), 1);
    char x = 0;
    EXPECT_EQ(::read(ends[0], &x, 1), 1);
    ::close(ends[0]);
    ::close(ends[1]);
}

// Many at once: the programs end in any order and are finished in the order
// they were started, each with what it wrote (its output when it succeeded,
// its errors when it failed, however much longer the text before it on its
// files was), in a scratch folder that goes with the pool; a program that
// cannot be started says why, at once or, started on a thread, when it is
// finished.
TEST_F(DosRun, APoolFinishesItsProgramsInTheOrderTheyStartedWithWhatEachWrote) {
    const char* savedTmp = std::getenv("TMPDIR");
    const std::string oldTmp = savedTmp ? savedTmp : "";
    ::setenv("TMPDIR", base.c_str(), 1);
    // lister NAME STATUS [WAIT-FOR [MAKE]]
    writeScript(base / "bin" / "lister",
                "if [ \"$3\" ]; then while [ ! -e \"$3\" ]; do sleep 0.01; done; fi\n"
                "echo \"out $1 $(pwd)\"; echo \"err $1\" >&2\n"
                "if [ \"$4\" ]; then : > \"$4\"; fi\n"
                "exit $2");
    std::ofstream(base / "bin" / "garbled") << "not a program\n";
    fs::permissions(base / "bin" / "garbled", fs::perms::owner_all);
    ::setenv("PATH", ((base / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB"));
    const std::string lib = (base / "c" / "LIB").string(), third = (base / "third").string();
    auto scratchFolders = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(base))
            count += entry.path().filename().string().rfind("tovanel-listings-", 0) == 0;
        return count;
    };
    dos::ProgramPool::Ended ended;
    {
        dos::ProgramPool pool(3);
        ASSERT_TRUE(pool.ready());
        EXPECT_EQ(scratchFolders(), 1);
        // The first ends only once the last has written.
        const char* first[] = {"1111", "0", third.c_str(), nullptr};
        const char* second[] = {"2222", "5", nullptr};
        const char* last[] = {"3333333333", "0", "", third.c_str(), nullptr};
        for (const char* const* args : {first, second, last})
            EXPECT_EQ(pool.start("LISTER.EXE", args), dos::ProgramPool::STARTED);
        EXPECT_FALSE(pool.hasRoom());
        const struct {
            int status;
            std::string text;
        } expected[] = {{0, "out 1111 " + lib + "\n"}, {5, "err 2222\n"}, {0, "out 3333333333 " + lib + "\n"}};
        for (const auto& e : expected) {
            ASSERT_TRUE(pool.finish(ended));
            EXPECT_EQ(ended.status, e.status);
            EXPECT_TRUE(ended.read);
            EXPECT_FALSE(ended.startFailed);
            EXPECT_EQ(ended.text, e.text);
            EXPECT_TRUE(pool.hasRoom());
        }
        EXPECT_FALSE(pool.running());
        EXPECT_FALSE(pool.finish(ended));
        // A slot's files again, a shorter text on them this time.
        const char* again[] = {"6", "0", nullptr};
        EXPECT_EQ(pool.start("LISTER.EXE", again), dos::ProgramPool::STARTED);
        ASSERT_TRUE(pool.finish(ended));
        EXPECT_EQ(ended.text, "out 6 " + lib + "\n");
    }
    EXPECT_EQ(scratchFolders(), 0);

    const char* none[] = {nullptr};
    {
        // One at a time: started at once, here.
        dos::ProgramPool pool(1);
        dos::clearError();
        EXPECT_EQ(pool.start("NOSUCH.EXE", none), dos::ProgramPool::NOT_STARTED);
        EXPECT_STREQ(dos::lastError(), "program not found");
        dos::clearError();
        EXPECT_EQ(pool.start("GARBLED.EXE", none), dos::ProgramPool::NOT_STARTED);
        EXPECT_STREQ(dos::lastError(), dos::errorReason(ENOEXEC));
        EXPECT_TRUE(pool.hasRoom());
        EXPECT_FALSE(pool.running());
    }
    if (dos::canStartFromThreads()) {
        dos::ProgramPool pool(2);
        dos::clearError();
        EXPECT_EQ(pool.start("NOSUCH.EXE", none), dos::ProgramPool::NOT_STARTED);
        EXPECT_STREQ(dos::lastError(), "program not found");
        EXPECT_EQ(pool.start("GARBLED.EXE", none), dos::ProgramPool::STARTED);
        ASSERT_TRUE(pool.finish(ended));
        EXPECT_TRUE(ended.startFailed);
        EXPECT_EQ(ended.startError, ENOEXEC);
        EXPECT_FALSE(ended.read);
    }
    if (savedTmp) ::setenv("TMPDIR", oldTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

}  // namespace
