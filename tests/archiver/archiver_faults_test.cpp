// The archivers under faults and side by side: a folder they may not write,
// a disk that fills or a file limit that stops a write part-way, two runs
// changing one archive at once, and calls that are not what they take.
// Each failure gives its documented status and one line that says why,
// and changes nothing.
#include "archiver_support.h"

#include <csignal>
#include <thread>

namespace {

using namespace archiver_test;

// A call, the status it gives and what it says.
struct Call {
    bool unzip;
    std::vector<std::string> args;
    int status;
    // Compared for equality with the whole error output, so an empty string means the call must
    // print nothing there.
    std::string err;
};

// Puts a space before each argument, so the text can follow a program's name in a failure message.
std::string args(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& arg : list) text += " " + arg;
    return text;
}

// Takes the write permission from a folder holding two archives, then runs each call as an
// unprivileged user with that folder as its current directory. After each one the folder must hold
// the same files with the same bytes as before the first.
TEST_F(Archiver, EveryCallOnAFolderItMayNotWriteGivesItsStatusAndWhy) {
    const support::ReachableProgram pkzipCopy(PKZIP_PATH), pkunzipCopy(PKUNZIP_PATH);
    if (std::string skip = unprivilegedSkip(pkzipCopy); !skip.empty()) GTEST_SKIP() << skip;
    if (pkunzipCopy.path().empty()) GTEST_SKIP() << pkunzipCopy.reason();
    const fs::path folder = c / "LIB" / "RO";
    fs::create_directories(folder);
    RawEntry kick = storedEntry("KICK.W01", "kick");
    kick.comment = "Deep";
    writeBytes(folder / "KICKS.ZIP", rawArchive({kick, storedEntry("SNARE.W02", "snare")}, "Kicks"));
    // Holds a single entry, so that deleting it leaves an archive with no entries; KICKS keeps
    // SNARE.W02 after the same deletion.
    writeBytes(folder / "ONE.ZIP", rawArchive({kick}));
    writeBytes(a / "HAT.W03", "hat");
    // Reading and entering stay allowed, creating and renaming do not. This comes after the files
    // are written, since an owner without root's rights could not add them afterwards.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Names with contents, so a temporary file left behind shows up as an extra pair and a
    // rewritten archive as a changed one.
    const auto contents = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.emplace_back(entry.path().filename(), readAll(entry.path()));
        // A directory is read in no set order; unsorted, two readings of the same files could
        // compare as different.
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = contents();

    const std::string kicks = "pkzip: C:\\LIB\\RO\\KICKS.ZIP: cannot write the archive (";
    const std::string denied = "Permission denied), left as it was\n";
    const std::string libzip = "Failure to create temporary file: " + denied;
    // The first three only read and must succeed. The pkzip calls that change or create an archive
    // give 18, and the extraction gives 1 because the current directory is the read-only folder
    // itself. The shorter message goes with -z, -c and the deletion of ONE's last entry, the
    // longer one with -a, -n and a deletion that leaves something.
    const Call cases[] = {
        {false, {"C:\\LIB\\RO\\KICKS", "-vcb"}, 0, ""},
        {false, {"C:\\LIB\\RO\\KICKS", "-zv"}, 0, ""},
        {false, {"C:\\LIB\\RO\\KICKS", "-cv", "KICK.W01"}, 0, ""},
        {false, {"C:\\LIB\\RO\\KICKS", "-z"}, 18, kicks + denied},
        {false, {"C:\\LIB\\RO\\KICKS", "-c", "KICK.W01"}, 18, kicks + denied},
        {false, {"C:\\LIB\\RO\\KICKS", "-a", "A:HAT.W03"}, 18, kicks + libzip},
        {false, {"C:\\LIB\\RO\\KICKS", "-d", "KICK.W01"}, 18, kicks + libzip},
        {false, {"C:\\LIB\\RO\\KICKS", "-n", "KICK.W01", "BOOM.W01"}, 18, kicks + libzip},
        {false, {"C:\\LIB\\RO\\ONE", "-d", "KICK.W01"}, 18, "pkzip: C:\\LIB\\RO\\ONE.ZIP: cannot write the archive (" + denied},
        {false, {"C:\\LIB\\RO\\NEW", "-z"}, 18, "pkzip: C:\\LIB\\RO\\NEW.ZIP: cannot write the archive (" + denied},
        {false, {"C:\\LIB\\RO\\NEW", "-a", "A:HAT.W03"}, 18, "pkzip: C:\\LIB\\RO\\NEW.ZIP: cannot write the archive (" + libzip},
        {true, {"C:\\LIB\\RO\\KICKS", "-e", "KICK.W01"}, 1, "pkunzip: KICK.W01: cannot create (Permission denied)\n"},
    };
    Limits nobody;
    // Root is not held back by permission bits, so without this a test run as root would see the
    // writes succeed.
    nobody.unprivileged = true;
    for (const Call& test : cases) {
        const std::string call = (test.unzip ? "pkunzip" : "pkzip") + args(test.args);
        Result result =
            Child(test.unzip ? pkunzipCopy.path() : pkzipCopy.path(), test.args, folder, drives, "New\n", scratch, nobody).wait();
        EXPECT_EQ(result.status, test.status) << call << ": " << result.err;
        EXPECT_EQ(result.err, test.err) << call;
        EXPECT_TRUE(contents() == before) << call << " changed the folder";
    }
}

// A write that fails part-way through: a file larger than the file-size
// limit the run is under, and an archive larger than the room left on a
// small file system. What was being written goes; what was there stays.
TEST_F(Archiver, AWriteThatFailsPartWaySaysWhyAndLeavesNothingOfIt) {
    // Random bytes, stored and not packed, so the entry takes 300 KiB in the archive as well:
    // three times the file-size limit here and too much for a second copy on the small disk below.
    const std::string big = randomBytes(300 * 1024, 41);
    writeBytes(c / "LIB" / "BIG.ZIP", rawArchive({storedEntry("BIG.W01", big), storedEntry("KICK.W01", "kick")}));
    Limits limits;
    limits.fileSizeLimit = 100 * 1024;  // past it a write fails (the signal it sends is ignored)
    Result result = Child(PKUNZIP_PATH, {"C:\\LIB\\BIG", "-e", "BIG.W01"}, a, drives, "", scratch, limits).wait();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "pkunzip: BIG.W01: cannot write (File too large)\n");
    // Neither a shortened BIG.W01 nor a temporary file may stay.
    EXPECT_TRUE(fs::is_empty(a));

    // pkzip on a file system with less room than the archive takes.
    if (shell("unshare --mount --map-root-user true 2>/dev/null") != 0)
        GTEST_SKIP() << "no file system of our own can be mounted here (unshare --mount --map-root-user fails)";
    const fs::path small = c / "LIB" / "SMALL";
    fs::create_directories(small);
    writeBytes(a / "HAT.W03", "hat");
    // The disk of 512k takes BIG.ZIP (a little over 300k) and a 180k filler, so about 30k is free
    // while a new copy of the archive needs 300k. Each call adds its status, message, comparison
    // and listing to files in scratch, which are read back below. The mount is in the run's own
    // namespace and goes when the shell ends.
    const std::string script =
        "mount -t tmpfs -o size=512k tmpfs c/LIB/SMALL || exit 99; cp c/LIB/BIG.ZIP c/LIB/SMALL/; "
        "head -c 180k /dev/zero > c/LIB/SMALL/FILLER; cd c; for call in \"$@\"; do "
        "echo Full | eval \"env -u TOVANEL_DOS_STATE TOVANEL_DRIVES='" + drives + "' " PKZIP_PATH " $call\" "
        "> /dev/null 2>> ../scratch/small.err; echo $? >> ../scratch/small.status; "
        "cmp -s LIB/BIG.ZIP LIB/SMALL/BIG.ZIP && echo same >> ../scratch/small.same; "
        "ls -A LIB/SMALL >> ../scratch/small.ls; done";
    const std::vector<std::string> calls{"'C:\\LIB\\SMALL\\BIG' -a A:HAT.W03", "'C:\\LIB\\SMALL\\BIG' -d KICK.W01",
                                         "'C:\\LIB\\SMALL\\BIG' -z", "'C:\\LIB\\SMALL\\BIG' -c KICK.W01"};
    // Double quotes make each call one argument of the script; the single quotes inside last until
    // eval, where they keep the shell from eating the backslashes of the path.
    std::string quoted;
    for (const std::string& call : calls) quoted += " \"" + call + "\"";
    writeBytes(scratch / "small.sh", script);
    // A failed mount exits with 99 and stops the test here, before the result files are looked at.
    ASSERT_EQ(shell("unshare --mount --map-root-user sh scratch/small.sh" + quoted), 0);
    EXPECT_EQ(readAll(scratch / "small.status"), "14\n14\n14\n14\n");
    std::string expected;
    for (std::size_t i = 0; i < calls.size(); ++i) expected += "pkzip: C:\\LIB\\SMALL\\BIG.ZIP: disk full, archive left as it was\n";
    EXPECT_EQ(readAll(scratch / "small.err"), expected);
    // A line is written when cmp finds the copy identical to the original, so a changed archive
    // shows as a missing line.
    EXPECT_EQ(readAll(scratch / "small.same"), "same\nsame\nsame\nsame\n");
    // ls -A shows names that begin with a dot too, so a hidden temporary file would appear.
    EXPECT_EQ(readAll(scratch / "small.ls"), std::string("BIG.ZIP\nFILLER\n") + "BIG.ZIP\nFILLER\n" + "BIG.ZIP\nFILLER\n" +
                                                "BIG.ZIP\nFILLER\n");
}

// Two runs change one archive at the same moment: each waits for the other,
// and both changes are in it; one that waits too long is refused as in use
// and changes nothing. Readers take no lock.
TEST_F(Archiver, TwoRunsChangingOneArchiveBothGetTheirChangeOrOneIsToldItIsInUse) {
    // With the three added below the archive has four entries, KICK2.W02 among them, and three
    // once that one is deleted.
    std::vector<RawEntry> entries{storedEntry("BIG.W01", randomBytes(64 * 1024, 42))};
    for (int i = 1; i <= 3; ++i) entries.push_back(storedEntry("KICK" + std::to_string(i) + ".W0" + std::to_string(i), "k"));
    const std::string start = rawArchive(entries, "Old");
    // 200 races: four archives at a time, each raced by a comment change
    // and a deletion started together.
    constexpr int kArchives = 4, kRounds = 50;
    int refused = 0;
    // Each of the two runs on an archive has a scratch folder of its own, since they are under way
    // together.
    for (int k = 0; k < kArchives; ++k)
        for (const char* run : {"1", "2"}) fs::create_directories(scratch / std::to_string(k) / run);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Child> children;
        // Room for all eight children at once; growing the vector later would relocate those whose
        // processes are already running.
        children.reserve(2 * kArchives);
        for (int k = 0; k < kArchives; ++k) {
            const std::string name = "C:\\LIB\\RACE" + std::to_string(k);
            // A fresh archive each round, so nothing a former round did can pass for this one's
            // change.
            writeBytes(c / "LIB" / ("RACE" + std::to_string(k) + ".ZIP"), start);
            const fs::path own = scratch / std::to_string(k);
            children.emplace_back(PKZIP_PATH, std::vector<std::string>{name, "-z"}, c, drives,
                                  "New " + std::to_string(round) + "\n", own / "1");
            children.emplace_back(PKZIP_PATH, std::vector<std::string>{name, "-d", "KICK2.W02"}, c, drives, "", own / "2");
        }
        for (int k = 0; k < kArchives; ++k) {
            const fs::path archive = c / "LIB" / ("RACE" + std::to_string(k) + ".ZIP");
            // Children stand in pairs: for archive 1 the comment change is number 2 and the
            // deletion number 3.
            const Result commented = children[std::size_t(2 * k)].wait(), removed = children[std::size_t(2 * k + 1)].wait();
            const bool hasComment = zipComment(archive) == "New " + std::to_string(round);
            zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
            // An archive libzip cannot open counts as not changed, so it fails the check against a
            // deletion that reported success.
            const bool kickGone = z && zip_get_num_entries(z, 0) == 3;
            if (z) zip_discard(z);
            for (const Result* result : {&commented, &removed}) {
                if (result->status == 0) continue;
                ++refused;
                EXPECT_EQ(result->status, 20) << "round " << round << ": " << result->err;
                EXPECT_EQ(result->err, "pkzip: C:\\LIB\\RACE" + std::to_string(k) +
                                           ".ZIP: archive in use (another run is changing it), nothing changed\n");
            }
            // Equality holds both ways: a run that ends with 0 must have left its change, and one
            // that was refused must not have.
            EXPECT_EQ(hasComment, commented.status == 0) << "round " << round << ": a comment lost without a word";
            EXPECT_EQ(kickGone, removed.status == 0) << "round " << round << ": a deletion lost without a word";
        }
    }
    EXPECT_EQ(refused, 0);  // none waits anywhere near the 10 seconds

    const fs::path archive = c / "LIB" / "KICKS.ZIP";
    writeBytes(archive, start);
    // Held by another for longer than a run waits.
    ::setenv("TOVANEL_LOCK_WAIT", "0.05", 1);
    writeBytes(a / "HAT.W03", "hat");
    // An flock lock belongs to this open descriptor and lasts until it is closed, so it is held
    // through the whole table of calls.
    const int held = ::open(archive.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const int folder = ::open((c / "LIB").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    const std::string before = readAll(archive);
    const std::string inUse = "archive in use (another run is changing it), nothing changed\n";
    const Call cases[] = {
        {false, {"C:\\LIB\\KICKS", "-z"}, 20, "pkzip: C:\\LIB\\KICKS.ZIP: " + inUse},
        {false, {"C:\\LIB\\KICKS", "-c", "KICK1.W01"}, 20, "pkzip: C:\\LIB\\KICKS.ZIP: " + inUse},
        {false, {"C:\\LIB\\KICKS", "-a", "A:HAT.W03"}, 20, "pkzip: C:\\LIB\\KICKS.ZIP: " + inUse},
        {false, {"C:\\LIB\\KICKS", "-d", "KICK1.W01"}, 20, "pkzip: C:\\LIB\\KICKS.ZIP: " + inUse},
        {false, {"C:\\LIB\\KICKS", "-n", "KICK1.W01", "BOOM.W01"}, 20, "pkzip: C:\\LIB\\KICKS.ZIP: " + inUse},
        // One not there yet: its folder is what is held.
        {false, {"C:\\LIB\\NEW", "-a", "A:HAT.W03"}, 20, "pkzip: C:\\LIB\\NEW.ZIP: " + inUse},
        {false, {"C:\\LIB\\KICKS", "-vcb"}, 0, ""},
        {false, {"C:\\LIB\\KICKS", "-cv", "KICK1.W01"}, 0, ""},
        {true, {"C:\\LIB\\KICKS", "-e", "KICK1.W01"}, 0, ""},
    };
    for (const Call& test : cases) {
        // Each pkzip call gets "Held" as input; had a -z or -c gone through, it would be in the
        // archive and the byte comparison below would fail.
        Result result = test.unzip ? pkunzip(test.args, a) : pkzip(test.args, "Held\n");
        EXPECT_EQ(result.status, test.status) << args(test.args) << ": " << result.err;
        EXPECT_EQ(result.err, test.err) << args(test.args);
    }
    EXPECT_EQ(readAll(archive), before);
    EXPECT_FALSE(fs::exists(c / "LIB" / "NEW.ZIP"));
    ::close(held);
    ::close(folder);
    // Let go, the same change goes through.
    EXPECT_EQ(pkzip({"C:\\LIB\\KICKS", "-z"}, "Free\n").status, 0);
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\KICKS", "-vcb"}).out).comment, "Free");
    ::unsetenv("TOVANEL_LOCK_WAIT");
}

// Calls that are not what the programs take: each says which.
TEST_F(Archiver, ACallThatIsNotOneTheProgramsTakeSaysWhatIsWrong) {
    // This test writes no archive, so these messages have to come from reading the arguments
    // alone. Usage errors are 16 for pkzip and 10 for pkunzip.
    const Call cases[] = {
        {false, {}, 16, "pkzip: no archive given (see --help)\n"},
        {false, {"KICKS"}, 16, "pkzip: no option given (see --help)\n"},
        {false, {"KICKS", "-q"}, 16, "pkzip: unknown option -q (see --help)\n"},
        {false, {"KICKS", "-a"}, 16, "pkzip: missing file name after -a (see --help)\n"},
        {false, {"KICKS", "-z", "more"}, 16, "pkzip: too many arguments after -z (see --help)\n"},
        {true, {}, 10, "pkunzip: no archive given (see --help)\n"},
        {true, {"KICKS"}, 10, "pkunzip: no option given (see --help)\n"},
        {true, {"KICKS", "-x", "KICK.W01"}, 10, "pkunzip: unknown option -x (see --help)\n"},
        {true, {"KICKS", "-e"}, 10, "pkunzip: missing file name after -e (see --help)\n"},
        {true, {"KICKS", "-e", "A", "B"}, 10, "pkunzip: too many arguments after -e (see --help)\n"},
    };
    for (const Call& test : cases) {
        Result result = test.unzip ? pkunzip(test.args) : pkzip(test.args);
        EXPECT_EQ(result.status, test.status) << args(test.args);
        EXPECT_EQ(result.err, test.err) << args(test.args);
        // The complaint belongs on the error output alone.
        EXPECT_EQ(result.out, "") << args(test.args);
    }
}

}  // namespace
