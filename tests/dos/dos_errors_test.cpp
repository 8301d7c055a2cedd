// Why the DOS services fail: the reason each failing service leaves for the
// user, the path-length limit, and the drive table entries that could not be
// mapped.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "host/host_files.h"

namespace fs = std::filesystem;

namespace {

// The stream closes as the function returns, so the file has its full size on disk before the next
// step looks at it. A file already there is cut to nothing first, so its size is exactly the bytes
// asked for.
void writeFile(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
}

// Runs a check as a user whom permissions bind: root may write anywhere, so
// under root it runs in a child that has given root up. The check returns
// the reason it saw.
std::string unprivileged(const std::function<std::string()>& check) {
    // An ordinary user is bound by permissions already, so the check runs in this process and no
    // child is needed.
    if (::geteuid() != 0) return check();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "<no pipe>";
    pid_t child = ::fork();
    // The child has its own copy of the mapped drives and of the last error. What it changes is
    // lost to the parent, so the reason travels as text through the pipe. It leaves by _exit so
    // that the test framework's exit work does not run twice.
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group goes first: once setuid has given root up, setgid would be refused. If either
        // fails, the marker text comes back and matches no expected reason.
        std::string seen = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? check() : "<still root>";
        (void)!::write(pipeEnds[1], seen.data(), seen.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string seen;
    char buffer[128];
    // read gives 0 only when no write end is open any more, so the parent had to close its own
    // before this loop or it would wait forever. Text longer than the buffer arrives in pieces and
    // is joined.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, std::size_t(n));
    ::close(pipeEnds[0]);
    // The child is reaped here but its status is not looked at. One that died before writing
    // leaves an empty string, which the callers' comparisons reject.
    int status = 0;
    ::waitpid(child, &status, 0);
    return seen;
}

// Maps C: without a capacity, A: as an empty 720K folder and R: for the permission tests; B: stays
// unmapped. C: also holds one link to a folder outside the drive and one whose target does not
// exist.
class DosErrors : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/dos_errors_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Links in the path are resolved here because driveRoot is later compared with text built
        // from this path.
        base = fs::canonical(pattern);
        // mkdtemp makes the folder for its owner alone. The unprivileged child runs as another
        // user and must be able to pass through it to reach R:.
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(base / "c" / "LIB" / "DRUMS");
        fs::create_directories(base / "a");
        fs::create_directories(base / "r");
        fs::create_directories(base / "outside");
        writeFile(base / "c" / "LIB" / "DRUMS" / "KICK.W01", 10);
        // Serves twice: as the file to delete, rename or read on R:, and, with its 10 bytes, as a
        // file that is no disk image when a drive is mapped to it.
        writeFile(base / "r" / "LOCKED.W01", 10);
        fs::create_directory_symlink(base / "outside", base / "c" / "ESCAPE");
        fs::create_symlink(base / "outside" / "nothing", base / "c" / "DANGLE");
        ::setenv(dos::ENV_DRIVES,
                 ("C=" + (base / "c").string() + ";A=" + (base / "a").string() + ":720K;R=" + (base / "r").string())
                     .c_str(),
                 1);
        ::unsetenv(dos::ENV_STATE);
        // The start directory decides which drive is current after init. This one lies outside
        // every drive, so C: is current at its root. It and both variables have to be set before
        // init.
        ASSERT_EQ(::chdir(base.c_str()), 0);
        ASSERT_TRUE(dos::init());
        dos::clearError();
    }
    void TearDown() override {
        // The drive services move the working directory into the tree, so the process steps out
        // before the tree is removed.
        ASSERT_EQ(::chdir("/"), 0);
        ::unsetenv(dos::ENV_DRIVES);
        // A test takes the write permission off this folder; without it back, an ordinary user
        // could not remove the file inside.
        fs::permissions(base / "r", fs::perms::owner_all);
        fs::remove_all(base);
    }

    fs::path base;
};

// Every row is meant to fail and so to leave the tree as it was, which lets the rows share one
// tree and one current directory.
TEST_F(DosErrors, EachFailureSaysWhy) {
    const std::string tooLong = "C:\\" + std::string(dos::PATH_SIZE - 3, 'X');  // PATH_SIZE characters
    // Large enough for any path, but the row that uses it passes a size of 2, while "C:\" and its
    // terminator need 4.
    char text[dos::PATH_SIZE];
    dos::FindData found;
    // Services report failure in different ways, so each row turns its own into true: selectDrive
    // returns nothing and is judged by the current drive, freeBytes gives 0, runProgram gives -1.
    // In the row that renames onto a file, the new name differs from the old only in case, so it
    // finds the same file and counts as taken.
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the service failed
        const char* reason;
    } cases[] = {
        {"select B:", [] { dos::selectDrive(1); return dos::currentDrive() != 1; }, "drive B: is not there"},
        {"open on B:", [] { return !dos::openFile("B:\\X.TXT", "r"); }, "drive B: is not there"},
        {"chdir on B:", [] { return !dos::changeDirectory("B:\\"); }, "drive B: is not there"},
        {"search B:", [&] { return !dos::findFirst("b:*.*", 0, found); }, "drive B: is not there"},
        {"free space of B:", [] { return dos::freeBytes(1) == 0; }, "drive B: is not there"},
        {"long path", [&] { std::string host; return !dos::resolve(tooLong.c_str(), host); }, "path too long"},
        {"long pattern", [&] { return !dos::findFirst(tooLong.c_str(), 0, found); }, "path too long"},
        {"directory too long to fit", [&] { return !dos::currentDirectory(text, 2); }, "path too long"},
        {"missing file", [] { return !dos::openFile("C:\\LIB\\NOPE.TXT", "rb"); }, "no such file or directory"},
        {"missing directory on the way", [] { return !dos::openFile("C:\\NOWHERE\\X.TXT", "w"); },
         "no such file or directory"},
        {"file on the way", [] { return !dos::changeDirectory("C:\\LIB\\DRUMS\\KICK.W01\\X"); }, "not a directory"},
        {"chdir to a file", [] { return !dos::changeDirectory("C:\\LIB\\DRUMS\\KICK.W01"); }, "not a directory"},
        {"delete a directory", [] { return !dos::deleteFile("C:\\LIB"); }, "is a directory"},
        {"make what exists", [] { return !dos::makeDirectory("C:\\lib"); }, "already exists"},
        {"rename onto a file", [] { return !dos::renameFile("C:\\LIB\\DRUMS\\KICK.W01", "C:\\LIB\\DRUMS\\kick.w01"); },
         "already exists"},
        {"rename across drives", [] { return !dos::renameFile("C:\\LIB\\DRUMS\\KICK.W01", "A:\\KICK.W01"); },
         "not on the same drive"},
        {"remove a full directory", [] { return !dos::removeDirectory("C:\\LIB\\DRUMS"); }, "directory not empty"},
        {"remove the root", [] { return !dos::removeDirectory("A:\\"); }, "directory in use"},
        {"wildcard in a path", [] { return !dos::openFile("C:\\LIB\\*.W01", "r"); }, "invalid name"},
        {"bad character", [] { return !dos::makeDirectory("C:\\A<B"); }, "invalid name"},
        {"link off the drive", [] { return !dos::openFile("C:\\ESCAPE\\X.TXT", "w"); }, "link leads off the drive"},
        {"dangling link", [] { return !dos::openFile("C:\\DANGLE", "rb"); }, "broken link"},
        {"write through a dangling link", [] { return !dos::openFile("C:\\DANGLE", "wb"); }, "broken link"},
        {"dangling link on the way", [] { return !dos::changeDirectory("C:\\DANGLE\\SUB"); }, "broken link"},
        {"no match", [&] { return !dos::findFirst("C:\\LIB\\DRUMS\\*.ZIP", 0, found); }, "no matching files"},
        {"program missing", [] { return dos::runProgram("NOSUCH.EXE", nullptr) == -1; }, "program not found"},
    };
    for (const Case& c : cases) {
        // Needed for each row, since a reason stays until it is replaced or cleared. The first
        // five rows expect the same text, so a service that failed without a reason would pass on
        // the one left by the row before.
        dos::clearError();
        EXPECT_TRUE(c.call()) << c.what;
        EXPECT_STREQ(dos::lastError(), c.reason) << c.what;
    }

    EXPECT_FALSE(fs::exists(base / "outside" / "nothing"));  // nothing made through the link

    // One character less is a path like any other.
    const std::string longest = "C:\\" + std::string(dos::PATH_SIZE - 4, 'X');
    // No such file exists, but resolve accepts a missing last name, so only the length is tested
    // here.
    std::string host;
    EXPECT_TRUE(dos::resolve(longest.c_str(), host));

    // A success leaves the reason alone; clearError empties it.
    ASSERT_FALSE(dos::openFile("C:\\NOPE.TXT", "r"));
    // A success between the failure and the check shows that the reason is kept, so a caller that
    // wants to know about one call must clear it beforehand.
    EXPECT_TRUE(dos::changeDirectory("C:\\LIB"));
    EXPECT_STREQ(dos::lastError(), "no such file or directory");
    dos::clearError();
    EXPECT_STREQ(dos::lastError(), "");
}

// On a file system without RENAME_NOREPLACE (and one without hard links
// too) a rename still never replaces a file, and still renames.
TEST_F(DosErrors, ARenameNeverReplacesAFileOnAnyFileSystem) {
    for (bool noLinks : {false, true}) {
        SCOPED_TRACE(noLinks ? "no RENAME_NOREPLACE, no hard links" : "no RENAME_NOREPLACE");
        platform::pretendNoRenameNoReplace(true, noLinks);
        // The sizes tell the files apart: TWO must still have 2 bytes after the refused rename,
        // and THREE must have the 1 byte that was in ONE.
        writeFile(base / "a" / "ONE.W01", 1);
        writeFile(base / "a" / "TWO.W01", 2);
        dos::clearError();
        EXPECT_FALSE(dos::renameFile("A:\\ONE.W01", "A:\\TWO.W01"));
        EXPECT_STREQ(dos::lastError(), "already exists");
        EXPECT_EQ(fs::file_size(base / "a" / "TWO.W01"), 2u);
        EXPECT_TRUE(fs::exists(base / "a" / "ONE.W01"));
        EXPECT_TRUE(dos::renameFile("A:\\ONE.W01", "A:\\THREE.W01"));
        EXPECT_FALSE(fs::exists(base / "a" / "ONE.W01"));
        EXPECT_EQ(fs::file_size(base / "a" / "THREE.W01"), 1u);
        // The new-name rule is the one a blank disk of a set is made by:
        // an image that is there already is never written over.
        EXPECT_FALSE(platform::renameNoReplace((base / "a" / "THREE.W01").string(), (base / "a" / "TWO.W01").string()));
        // errno is read straight after the call, before anything else can change it.
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(fs::file_size(base / "a" / "TWO.W01"), 2u);
        // ONE was renamed away, so these two are what is left. A THREE still there in the second
        // round would make the rename that should succeed fail.
        fs::remove(base / "a" / "TWO.W01");
        fs::remove(base / "a" / "THREE.W01");
    }
    // The pretence lasts until it is switched off and would reach later tests in the same process.
    // A failed EXPECT does not return, so the checks above do not skip this line.
    platform::pretendNoRenameNoReplace(false);
}

TEST_F(DosErrors, ADriveWhoseFolderWentAwayIsNotThere) {
    // A: was mapped while its folder existed, so its table entry is good and the services have to
    // notice the loss when they are used. Creating a file must not bring the folder back either.
    fs::remove(base / "a");
    EXPECT_EQ(dos::openFile("A:\\NEW.W01", "wb"), nullptr);
    EXPECT_STREQ(dos::lastError(), "drive A: is not there");
    dos::clearError();
    dos::FindData found;
    EXPECT_FALSE(dos::findFirst("A:\\*.*", 0, found));
    EXPECT_STREQ(dos::lastError(), "drive A: is not there");
    dos::clearError();
    EXPECT_LT(dos::openHandle("A:\\OUT.TXT", dos::OPEN_WRITE | dos::OPEN_CREATE), 0);
    EXPECT_STREQ(dos::lastError(), "drive A: is not there");
}

TEST_F(DosErrors, AReadOnlyFolderSaysReadOnly) {
    // Reading and passing through stay allowed, but creating, deleting and renaming need write
    // permission on the folder, whatever the file's own permissions are.
    fs::permissions(base / "r", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* reason;
    } cases[] = {
        {"create", [] { return !dos::openFile("R:\\NEW.W01", "wb"); }, "read-only"},
        {"create a handle", [] { return dos::openHandle("R:\\NEW.W01", dos::OPEN_WRITE | dos::OPEN_CREATE) < 0; },
         "read-only"},
        {"delete", [] { return !dos::deleteFile("R:\\LOCKED.W01"); }, "read-only"},
        {"rename", [] { return !dos::renameFile("R:\\LOCKED.W01", "R:\\OTHER.W01"); }, "read-only"},
        {"make a directory", [] { return !dos::makeDirectory("R:\\SUB"); }, "read-only"},
    };
    for (const Case& c : cases) {
        // Clearing, calling and reading the reason happen in one check because under root all
        // three must take place in the same child. The reason is copied into a string before that
        // child ends.
        std::string seen = unprivileged([&] {
            dos::clearError();
            return c.call() ? std::string(dos::lastError()) : std::string("<succeeded>");
        });
        EXPECT_EQ(seen, c.reason) << c.what;
    }
    // A file nobody may read is not read-only, it is out of reach.
    fs::permissions(base / "r" / "LOCKED.W01", fs::perms::none);
    // The file exists and its folder can be searched, so only the read itself is refused, which
    // has a reason of its own.
    std::string seen = unprivileged([] {
        dos::clearError();
        return dos::openFile("R:\\LOCKED.W01", "rb") ? std::string("<succeeded>") : std::string(dos::lastError());
    });
    EXPECT_EQ(seen, "access denied");
}

TEST_F(DosErrors, DriveTableEntriesThatCannotBeMappedAreListedWithTheirReasons) {
    const std::string good = (base / "a").string(), file = (base / "r" / "LOCKED.W01").string();
    const std::string huge = "T=" + good + "/" + std::string(10000, 'x');  // a line of more than 10,000 characters
    // Beside the bad entries there are some that must pass without a report: the first G:, the
    // empty entry between two semicolons, and "Q =", where a blank after the letter does no harm.
    const std::string table = "A=" + base.string() + "/gone;B=" + file + ";D=" + good + ":720X;E=" + good +
                              ":0K;1=" + good + ";floppy;F=;G=" + good + ":720K;;H= " + good + "/;Q =" + good +
                              ";g=" + (base / "r").string() + ";G=" + good + ";s=" + good + ";" + huge;
    ::setenv(dos::ENV_DRIVES, table.c_str(), 1);
    ASSERT_TRUE(dos::init());
    std::vector<std::pair<std::string, std::string>> errors;
    for (const dos::DriveTableError& e : dos::driveTableErrors()) {
        errors.emplace_back(e.entry, e.reason);
        // Being listed does not mean being refused: the lower-case s is mapped and only remarked
        // on, while the later g is refused because G: is taken.
        EXPECT_EQ(e.mapped, e.entry[0] == 's') << e.entry;
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A=" + base.string() + "/gone", "no such folder"},
        {"B=" + file, "not a 720K or 1.44M disk image"},
        {"D=" + good + ":720X", "bad capacity"},
        {"E=" + good + ":0K", "bad capacity"},
        {"1=" + good, "bad drive letter"},
        {"floppy", "bad drive letter"},
        {"F=", "no folder given"},
        {"H= " + good + "/", "no such folder"},  // the blank is part of the folder's name
        {"g=" + (base / "r").string(), "drive G: given twice, the first one is used"},
        {"G=" + good, "drive G: given twice, the first one is used"},
        {"s=" + good, "lower-case drive letter, taken as S:"},
        {huge, "path too long"},  // whole, for the terminal to show
    };
    // Comparing whole lists checks the order of the table as well, and fails on a report too many
    // or too few.
    EXPECT_EQ(errors, expected);
    // Drive 6 is G:, and the capacity shows that the first entry won: the later ones for G: give
    // none and would leave 0.
    EXPECT_EQ(dos::driveCapacity(6), 720u * 1024);  // the good ones are there all the same
    EXPECT_TRUE(dos::driveExists(16));
    EXPECT_EQ(dos::driveRoot(18), good);
    // These are A:, B:, D:, E:, F:, H: and T:, the letters whose only entry was refused.
    for (int drive : {0, 1, 3, 4, 5, 7, 19}) EXPECT_FALSE(dos::driveExists(drive)) << drive;
    // A letter that is not there says why, to every service and to whoever
    // asks about the drive.
    struct Unmapped {
        // Z: has no entry in the table at all, so it gets the general reason, while the other
        // three repeat what was wrong with their entry.
        int drive;
        const char* reason;
    } unmapped[] = {
        {0, "drive A: no such folder"},
        {1, "drive B: LOCKED.W01: not a 720K or 1.44M disk image"},
        {3, "drive D: bad capacity"},
        {25, "drive Z: is not there"},
    };
    for (const Unmapped& u : unmapped) {
        EXPECT_EQ(dos::driveProblem(u.drive), u.reason);
        // Drive 3, for example, gives "D:\X.W01".
        const std::string path = std::string(1, char('A' + u.drive)) + ":\\X.W01";
        dos::clearError();
        EXPECT_EQ(dos::openFile(path.c_str(), "rb"), nullptr);
        EXPECT_STREQ(dos::lastError(), u.reason);
    }
    EXPECT_EQ(dos::driveProblem(6), "");

    // A table that maps is reported clean, also after a bad one.
    ::setenv(dos::ENV_DRIVES, ("A=" + good).c_str(), 1);
    // init builds the table and its list of errors afresh, so nothing of the bad table may remain.
    ASSERT_TRUE(dos::init());
    EXPECT_TRUE(dos::driveTableErrors().empty());
}

}  // namespace
