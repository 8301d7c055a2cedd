// Drives, current directories, path resolution, directory search, file
// operations and free space, on a small tree of real host directories.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
}

std::string workingDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

class DosDrives : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dos_drives_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = fs::canonical(pattern);
        c = base / "c";
        a = base / "a";
        d = base / "d";
        fs::create_directories(c / "LIB" / "DRUMS");
        fs::create_directories(c / "LIB" / "My Samples");
        fs::create_directories(a);
        fs::create_directories(d);
        fs::create_directories(base / "outside");
        writeFile(c / "LIB" / "DRUMS" / "KICKS.ZIP", 100);
        writeFile(c / "LIB" / "DRUMS" / "KICK.W01", 10);
        writeFile(c / "LIB" / "DRUMS" / "snare.w02", 20);
        writeFile(c / "LIB" / "DRUMS" / "readme.txt", 30);
        writeFile(c / "LIB" / "DRUMS" / ".hidden", 1);
        writeFile(c / "LIB" / "DRUMS" / "long file name.w03", 40);
        writeFile(base / "outside" / "secret.txt", 5);
        fs::create_directory_symlink(base / "outside", c / "ESCAPE");
        fs::create_directory_symlink(c / "LIB", c / "INSIDE");
        fs::create_symlink(base / "outside" / "secret.txt", c / "LIB" / "DRUMS" / "SECRET.TXT");
        fs::create_symlink(base / "outside" / "nothing", c / "DANGLE");
        ::setenv(dos::ENV_DRIVES, ("C=" + c.string() + ";a=" + a.string() + ":720K;D=" + d.string() + ":1440K").c_str(), 1);
        ::unsetenv(dos::ENV_STATE);
        ASSERT_EQ(::chdir(base.c_str()), 0);
        ASSERT_TRUE(dos::init());
    }
    void TearDown() override {
        ASSERT_EQ(::chdir("/"), 0);
        ::unsetenv(dos::ENV_DRIVES);
        fs::remove_all(base);
    }

    std::string resolved(const char* path) {
        std::string host;
        return dos::resolve(path, host) ? host : std::string("<fails>");
    }
    // All names a search returns, in order.
    std::vector<std::string> search(const char* pattern, uint8_t attributes) {
        std::vector<std::string> names;
        dos::FindData found;
        for (bool more = dos::findFirst(pattern, attributes, found); more; more = dos::findNext(found))
            names.push_back(found.name);
        return names;
    }

    fs::path base, c, a, d;
};

TEST_F(DosDrives, DrivesComeFromTheTableAndUnmappedOnesDoNotExist) {
    EXPECT_TRUE(dos::driveExists(0));
    EXPECT_FALSE(dos::driveExists(1));
    EXPECT_TRUE(dos::driveExists(2));
    EXPECT_TRUE(dos::driveExists(3));
    EXPECT_FALSE(dos::driveExists(25));
    EXPECT_EQ(dos::driveRoot(0), a.string());
    EXPECT_EQ(dos::driveCapacity(0), 720u * 1024);
    EXPECT_EQ(dos::driveCapacity(3), 1440u * 1024);
    EXPECT_EQ(dos::driveCapacity(2), 0u);

    // Started outside every drive: C: is current, at its root.
    EXPECT_EQ(dos::currentDrive(), 2);
    dos::selectDrive(1);  // B: does not exist: nothing changes
    EXPECT_EQ(dos::currentDrive(), 2);
    dos::selectDrive(0);
    EXPECT_EQ(dos::currentDrive(), 0);
    EXPECT_EQ(workingDirectory(), a.string());
}

// A: and Z: are the first and last drives; the numbers beside them are no
// drives at all, and every service refuses them.
TEST_F(DosDrives, DriveNumbersOutsideAToZAreRefusedEverywhere) {
    ASSERT_TRUE(dos::mapDrive(25, d.string()));
    ASSERT_TRUE(dos::changeDirectory("A:\\"));
    struct Case {
        int drive;
        bool exists;
        const char* directory;  // what currentDirectory gives, "" when it fails
        const char* reason;     // why a failing service says it failed
    } cases[] = {
        {-1, false, "", "no such drive"},
        {0, true, "A:\\", ""},
        {1, false, "", "drive B: is not there"},
        {25, true, "Z:\\", ""},
        {26, false, "", "no such drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        dos::clearError();
        EXPECT_EQ(dos::driveExists(c.drive), c.exists);
        EXPECT_EQ(dos::driveRoot(c.drive).empty(), !c.exists);
        char text[80] = "stale";
        EXPECT_EQ(dos::currentDirectory(c.drive, text, sizeof text), c.exists);
        EXPECT_STREQ(text, c.directory);
        uint32_t clusters = 0, sectors = 0, bytes = 0;
        EXPECT_EQ(dos::freeSpace(c.drive, clusters, sectors, bytes), c.exists);
        EXPECT_EQ(dos::freeBytes(c.drive) > 0, c.exists);
        dos::selectDrive(c.drive);
        EXPECT_EQ(dos::currentDrive(), c.exists ? c.drive : 2);
        EXPECT_STREQ(dos::lastError(), c.reason);
        dos::selectDrive(2);
    }
    EXPECT_EQ(dos::driveCapacity(-1), 0u);
    EXPECT_EQ(dos::driveCapacity(26), 0u);
    EXPECT_FALSE(dos::mapDrive(-1, a.string()));
    EXPECT_FALSE(dos::mapDrive(26, a.string()));
    dos::unmapDrive(-1);
    dos::unmapDrive(26);
    EXPECT_EQ(dos::currentDrive(), 2);  // nothing beside the table was written
    EXPECT_TRUE(dos::driveExists(0));
    EXPECT_TRUE(dos::driveExists(25));
    // Characters beside 'A' and 'Z' are no drive letters.
    EXPECT_EQ(resolved("Z:\\"), d.string());
    EXPECT_EQ(resolved("z:\\"), d.string());
    EXPECT_EQ(resolved("@:\\X"), "<fails>");
    EXPECT_EQ(resolved("[:\\X"), "<fails>");
}

TEST_F(DosDrives, CIsTheStartDirectoryUnlessMappedAndTheStartPlaceIsCurrent) {
    ::setenv(dos::ENV_DRIVES, ("A=" + a.string()).c_str(), 1);
    ASSERT_EQ(::chdir((c / "LIB").c_str()), 0);
    ASSERT_TRUE(dos::init());
    EXPECT_EQ(dos::driveRoot(2), (c / "LIB").string());
    char text[80];
    ASSERT_TRUE(dos::currentDirectory(text, sizeof text));
    EXPECT_STREQ(text, "C:\\");

    // Started by hand inside a mapped drive: that drive and directory.
    ::setenv(dos::ENV_DRIVES, ("C=" + c.string() + ";D=" + (c / "LIB").string()).c_str(), 1);
    ASSERT_EQ(::chdir((c / "LIB" / "DRUMS").c_str()), 0);
    ASSERT_TRUE(dos::init());
    EXPECT_EQ(dos::currentDrive(), 3);  // the deepest mapping that holds it
    ASSERT_TRUE(dos::currentDirectory(text, sizeof text));
    EXPECT_STREQ(text, "D:\\DRUMS");
}

TEST_F(DosDrives, EachDriveKeepsItsOwnCurrentDirectory) {
    char text[80];
    ASSERT_TRUE(dos::changeDirectory("C:\\lib\\drums"));
    ASSERT_TRUE(dos::changeDirectory("A:\\"));
    dos::selectDrive(0);
    ASSERT_TRUE(dos::changeDirectory("C:..\\MYSAMP~1"));  // relative to C:'s own directory
    EXPECT_EQ(dos::currentDrive(), 0);                    // chdir never changes the drive
    EXPECT_EQ(workingDirectory(), a.string());
    ASSERT_TRUE(dos::currentDirectory(2, text, sizeof text));
    EXPECT_STREQ(text, "C:\\LIB\\MYSAMP~1");
    ASSERT_TRUE(dos::currentDirectory(text, sizeof text));
    EXPECT_STREQ(text, "A:\\");

    dos::selectDrive(2);
    EXPECT_EQ(workingDirectory(), (c / "LIB" / "My Samples").string());
    ASSERT_TRUE(dos::changeDirectory(".."));
    EXPECT_EQ(workingDirectory(), (c / "LIB").string());

    EXPECT_FALSE(dos::changeDirectory("C:\\LIB\\DRUMS\\KICKS.ZIP"));  // a file
    EXPECT_FALSE(dos::changeDirectory("C:\\NOWHERE"));
    EXPECT_FALSE(dos::changeDirectory("B:\\"));
    EXPECT_FALSE(dos::changeDirectory("C:\\ESCAPE"));
    EXPECT_EQ(workingDirectory(), (c / "LIB").string());
    EXPECT_FALSE(dos::currentDirectory(text, 4));  // "C:\LIB" does not fit
}

// A child takes the drives its parent hands over. The directory it is
// started in is its drive's directory as it stands; any other directory
// handed over is looked at again and kept only while it is on its drive.
TEST_F(DosDrives, AChildKeepsTheHandedOverDirectoriesThatAreStillOnTheirDrive) {
    const std::string lib = (c / "LIB").string();
    struct Case {
        std::string root;        // C:'s root as handed over
        std::string directory;   // C:'s directory as handed over
        fs::path startedIn;
        const char* shown;       // C:'s directory in the child
        std::string working;     // where the child works
    } cases[] = {
        {c.string(), "LIB/DRUMS", c / "LIB" / "DRUMS", "C:\\LIB\\DRUMS", lib + "/DRUMS"},
        {c.string(), "LIB/DRUMS", base, "C:\\LIB\\DRUMS", lib + "/DRUMS"},
        {c.string(), "INSIDE/DRUMS", base, "C:\\LIB\\DRUMS", lib + "/DRUMS"},  // a link on the drive
        {c.string(), "ESCAPE", base, "C:\\", c.string()},                        // a link that leads out
        {c.string(), "ESCAPE", base / "outside", "C:\\", c.string()},            // ... even when started there
        {c.string(), "NOWHERE", base, "C:\\", c.string()},
        {c.string() + "/", "LIB", c / "LIB", "C:\\LIB", lib},                    // a root spelt otherwise
        {(base / "a" / ".." / "c").string(), "LIB", base, "C:\\LIB", lib},
    };
    char text[80];
    for (const Case& test : cases) {
        const std::string state = "1;2;A=" + a.string() + ",737280,;C=" + test.root + ",0," + test.directory;
        ::setenv(dos::ENV_STATE, state.c_str(), 1);
        ASSERT_EQ(::chdir(test.startedIn.c_str()), 0);
        ASSERT_TRUE(dos::init()) << state;
        EXPECT_EQ(dos::currentDrive(), 2) << state;
        EXPECT_EQ(dos::driveRoot(2), c.string()) << state;
        ASSERT_TRUE(dos::currentDirectory(2, text, sizeof text)) << state;
        EXPECT_STREQ(text, test.shown) << state;
        EXPECT_EQ(workingDirectory(), test.working) << state;
        EXPECT_EQ(resolved("C:\\ESCAPE\\secret.txt"), "<fails>") << state;
    }
    ::unsetenv(dos::ENV_STATE);
}

TEST_F(DosDrives, ResolutionStaysOnTheDrive) {
    std::string lib = (c / "LIB").string();
    struct Case {
        const char* dosPath;
        std::string host;
    } cases[] = {
        {"C:\\lib\\drums\\kicks.zip", lib + "/DRUMS/KICKS.ZIP"},
        {"C:/LIB/DRUMS", lib + "/DRUMS"},
        {"C:\\..\\..\\LIB", lib},               // ".." at a root stays there
        {"C:LIB\\DRUMS\\..\\.\\DRUMS\\", lib + "/DRUMS"},
        {"LIB\\DRUMS\\SNARE.W02", lib + "/DRUMS/snare.w02"},
        {"C:\\LIB\\DRUMS\\LONGFI~1.W03", lib + "/DRUMS/long file name.w03"},
        {"C:\\LIB\\MYSAMP~1\\NEW.W01", lib + "/My Samples/NEW.W01"},  // missing last: where it would go
        {"C:\\LIB\\DRUMS\\KICK.W01.", lib + "/DRUMS/KICK.W01"},
        {"C:\\INSIDE\\DRUMS", lib + "/DRUMS"},   // a link that stays on the drive
        {"C:\\", c.string()},
        {"C:\\NOWHERE\\X.TXT", "<fails>"},       // missing directory on the way
        {"C:\\LIB\\DRUMS\\KICKS.ZIP\\X", "<fails>"},
        {"C:\\ESCAPE\\secret.txt", "<fails>"},   // a link that leads out
        {"C:\\ESCAPE", "<fails>"},
        {"C:\\LIB\\DRUMS\\SECRET.TXT", "<fails>"},
        {"C:\\DANGLE", "<fails>"},               // nothing may be created through it
        {"C:\\LIB\\*.ZIP", "<fails>"},
        {"B:\\X", "<fails>"},
    };
    for (const Case& test : cases) EXPECT_EQ(resolved(test.dosPath), test.host) << test.dosPath;
}

TEST_F(DosDrives, SearchFollowsTheAttributeRules) {
    const std::vector<std::string> files = {"KICK.W01", "KICKS.ZIP", "LONGFI~1.W03", "readme.txt", "snare.w02"};
    EXPECT_EQ(search("C:\\LIB\\DRUMS\\*.*", 0), files);  // no hidden file, no link out

    std::vector<std::string> withDirectories = search("C:\\LIB\\DRUMS\\*.*", dos::ATTR_DIRECTORY);
    ASSERT_GE(withDirectories.size(), 2u);
    EXPECT_EQ(withDirectories[0], ".");
    EXPECT_EQ(withDirectories[1], "..");
    EXPECT_EQ(withDirectories.size(), files.size() + 2);

    std::vector<std::string> root = search("C:\\*.*", dos::ATTR_DIRECTORY);
    EXPECT_EQ(std::count(root.begin(), root.end(), "LIB"), 1);
    EXPECT_EQ(std::count(root.begin(), root.end(), "INSIDE"), 1);
    EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0);  // never at a root
    EXPECT_EQ(std::count(root.begin(), root.end(), "ESCAPE"), 0);
    EXPECT_TRUE(search("C:\\*.*", 0).empty());  // directories only there

    std::vector<std::string> hidden = search("C:\\LIB\\DRUMS\\*", dos::ATTR_HIDDEN);
    EXPECT_EQ(hidden, std::vector<std::string>{"HIDDEN~1"});

    EXPECT_EQ(search("C:\\LIB\\DRUMS\\*.W??", 0), (std::vector<std::string>{"KICK.W01", "LONGFI~1.W03", "snare.w02"}));
    EXPECT_EQ(search("C:\\LIB\\DRUMS\\KICKS.ZIP", 0), std::vector<std::string>{"KICKS.ZIP"});
    EXPECT_EQ(search("C:\\LIB\\DRUMS\\kicks.zip", 0), std::vector<std::string>{"KICKS.ZIP"});
    EXPECT_TRUE(search("C:\\LIB\\DRUMS\\*.XYZ", 0).empty());
    EXPECT_TRUE(search("C:\\NOWHERE\\*.*", 0).empty());
    EXPECT_TRUE(search("C:\\LIB\\DRUMS\\*.*", dos::ATTR_VOLUME).empty());

    dos::FindData found;
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB\\DRUMS"));
    ASSERT_TRUE(dos::findFirst("C:KICK.W01", 0, found));  // the drive's current directory
    EXPECT_EQ(found.size, 10u);
    EXPECT_EQ(found.attributes, dos::ATTR_ARCHIVE);
    EXPECT_GE(found.date >> 9, 2020 - 1980);  // written just now
    ASSERT_EQ(::chmod((c / "LIB" / "DRUMS" / "KICK.W01").c_str(), 0444), 0);
    ASSERT_TRUE(dos::findFirst("C:KICK.W01", 0, found));  // read-only files are ordinary ones
    EXPECT_EQ(found.attributes, dos::ATTR_ARCHIVE | dos::ATTR_READONLY);
    EXPECT_FALSE(dos::findNext(found));
    EXPECT_EQ(found.search, nullptr);

    // Stopping early releases the search (the sanitizer would see a leak).
    ASSERT_TRUE(dos::findFirst("C:*.*", 0, found));
    dos::findClose(found);
    EXPECT_EQ(found.search, nullptr);
    ASSERT_TRUE(dos::findFirst("C:*.*", 0, found));
}

// A folder lists in a hash order of its own; a search lists by name as DIR
// /ON does, base name before extension and ignoring case, with "." and ".."
// still first.
TEST_F(DosDrives, SearchListsAFolderSortedByName) {
    fs::create_directories(a / "SUB" / "alpha");
    for (const char* name : {"Zeta", "KICK.W02", "b.w01", "a b.txt", "KICK-A.W01", "KICK.W1", "kick"})
        writeFile(a / "SUB" / name, 1);
    EXPECT_EQ(search("A:\\SUB\\*.*", 0),
              (std::vector<std::string>{"a b.txt", "b.w01", "kick", "KICK.W02", "KICK.W1", "KICK-A.W01", "Zeta"}));
    EXPECT_EQ(search("A:\\SUB\\*.*", dos::ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "a b.txt", "alpha", "b.w01", "kick", "KICK.W02", "KICK.W1",
                                        "KICK-A.W01", "Zeta"}));
    EXPECT_EQ(search("A:\\SUB\\K*.W*", 0), (std::vector<std::string>{"KICK.W02", "KICK.W1", "KICK-A.W01"}));
}

TEST_F(DosDrives, FileAndDirectoryOperations) {
    EXPECT_TRUE(dos::makeDirectory("C:\\LIB\\NEW"));
    EXPECT_TRUE(fs::is_directory(c / "LIB" / "NEW"));
    EXPECT_FALSE(dos::makeDirectory("C:\\lib\\new"));    // already there, in any case
    EXPECT_FALSE(dos::makeDirectory("C:\\NOWHERE\\NEW"));
    EXPECT_FALSE(dos::removeDirectory("C:\\LIB"));        // not empty
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB\\NEW"));
    EXPECT_FALSE(dos::removeDirectory("C:\\LIB\\NEW"));   // the current directory of C:
    ASSERT_TRUE(dos::changeDirectory("C:\\"));
    EXPECT_TRUE(dos::removeDirectory("C:\\LIB\\NEW"));
    EXPECT_FALSE(fs::exists(c / "LIB" / "NEW"));
    EXPECT_FALSE(dos::removeDirectory("C:\\LIB\\DRUMS\\KICK.W01"));

    EXPECT_FALSE(dos::renameFile("C:\\LIB\\DRUMS\\KICK.W01", "C:\\LIB\\DRUMS\\SNARE.W02"));  // exists
    EXPECT_FALSE(dos::renameFile("C:\\LIB\\DRUMS\\KICK.W01", "A:\\KICK.W01"));             // other drive
    EXPECT_TRUE(dos::renameFile("C:\\LIB\\DRUMS\\KICK.W01", "C:\\LIB\\DRUMS\\KICK.W07"));
    EXPECT_TRUE(fs::exists(c / "LIB" / "DRUMS" / "KICK.W07"));
    EXPECT_FALSE(fs::exists(c / "LIB" / "DRUMS" / "KICK.W01"));
    EXPECT_EQ(fs::file_size(c / "LIB" / "DRUMS" / "snare.w02"), 20u);

    EXPECT_FALSE(dos::deleteFile("C:\\LIB\\DRUMS"));  // a directory
    EXPECT_FALSE(dos::deleteFile("C:\\LIB\\DRUMS\\NOPE.TXT"));
    EXPECT_TRUE(dos::deleteFile("C:\\LIB\\DRUMS\\LONGFI~1.W03"));
    EXPECT_FALSE(fs::exists(c / "LIB" / "DRUMS" / "long file name.w03"));

    EXPECT_EQ(dos::openFile("C:\\LIB\\DRUMS\\NOPE.TXT", "rb"), nullptr);
    EXPECT_EQ(dos::openFile("C:\\ESCAPE\\secret.txt", "rb"), nullptr);
    std::FILE* file = dos::openFile("C:\\LIB\\DRUMS\\NEW.TXT", "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(fs::exists(c / "LIB" / "DRUMS" / "NEW.TXT"));
    std::string name;
    EXPECT_TRUE(dos::entryName("c:\\lib\\my samples", name));
    EXPECT_EQ(name, "MYSAMP~1");
}

// A host name in UTF-8 whose letters code page 437 has is shown by those
// letters, as DOS wrote the name (CAF\x90.W01 for CAFÉ.W01), and that name
// leads back to it; a name made on the folder gets its letters in UTF-8.
// Names without such letters keep their aliases, and the alias a name had
// before still leads to it.
TEST_F(DosDrives, AFolderShowsAHostNameByItsCodePageLettersAndBack) {
    const fs::path folder = c / "LIB" / "CAF\xC3\x89S";  // CAFÉS
    fs::create_directories(folder);
    writeFile(folder / "CAF\xC3\x89.W01", 1);              // CAFÉ.W01
    writeFile(folder / "\xC3\xA9t\xC3\xA9.w02", 2);        // été.w02, lower case kept
    writeFile(folder / "\xE6\x97\xA5\xE6\x9C\xAC.W03", 3);  // letters the code page lacks
    writeFile(folder / "Caf\xC3\xA9 long name.W04", 4);     // no 8.3 name in any letters
    writeFile(folder / "\xC9T\xC9.W05", 5);                 // not UTF-8 at all

    EXPECT_EQ(search("C:\\LIB\\CAF\x90S\\*.*", 0),
              (std::vector<std::string>{"CAFLON~1.W04", "CAF\x90.W01", "T~1.W05", "_~1.W03", "\x82t\x82.w02"}));
    struct Case {
        const char* dosPath;
        fs::path host;
    } cases[] = {
        {"C:\\LIB\\CAF\x90S\\CAF\x90.W01", folder / "CAF\xC3\x89.W01"},
        {"C:\\lib\\caf\x90s\\caf\x90.w01", folder / "CAF\xC3\x89.W01"},  // ASCII letters in any case
        {"C:\\LIB\\CAF\x90S\\\x82T\x82.W02", folder / "\xC3\xA9t\xC3\xA9.w02"},
        {"C:\\LIB\\CAFS~1\\CAF~1.W01", folder / "CAF\xC3\x89.W01"},  // the aliases they had
        {"C:\\LIB\\CAF\x90S\\_~1.W03", folder / "\xE6\x97\xA5\xE6\x9C\xAC.W03"},
        {"C:\\LIB\\CAF\x90S\\NA\x8BVE.W06", folder / "NA\xC3\xAFVE.W06"},  // to be made: in UTF-8
    };
    for (const Case& test : cases) EXPECT_EQ(resolved(test.dosPath), test.host.string()) << test.dosPath;

    std::string name;
    ASSERT_TRUE(dos::entryName("C:\\LIB\\CAFS~1\\CAF~1.W01", name));
    EXPECT_EQ(name, "CAF\x90.W01");
    ASSERT_TRUE(dos::ownName("C:\\LIB\\CAF\x90S\\CAF\x90.W01", name));
    EXPECT_EQ(name, "CAF\xC3\x89.W01");
    ASSERT_TRUE(dos::changeDirectory("C:\\LIB\\CAF\x90S"));
    char here[dos::PATH_SIZE];
    ASSERT_TRUE(dos::currentDirectory(here, sizeof here));
    EXPECT_STREQ(here, "C:\\LIB\\CAF\x90S");

    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(dos::writeWholeFile("NA\x8BVE.W06", bytes, sizeof bytes), 0);
    EXPECT_EQ(fs::file_size(folder / "NA\xC3\xAFVE.W06"), 3u);
    EXPECT_TRUE(dos::makeDirectory("\x90T\x90"));  // ÉTÉ
    EXPECT_TRUE(fs::is_directory(folder / "\xC3\x89T\xC3\x89"));
}

TEST_F(DosDrives, FreeSpaceOfADriveWithACapacityCountsWholeClusters) {
    writeFile(a / "ONE.W01", 1);      // one 1024-byte cluster
    writeFile(a / "TWO.W02", 1025);   // two
    fs::create_directory(a / "SUB");
    writeFile(a / "SUB" / "X", 3000);  // three, in a subdirectory
    EXPECT_EQ(dos::clusterSize(0), 1024u);
    EXPECT_EQ(dos::freeBytes(0), 720u * 1024 - 6 * 1024);
    uint32_t clusters, sectors, bytes;
    ASSERT_TRUE(dos::freeSpace(0, clusters, sectors, bytes));
    EXPECT_EQ(uint64_t(clusters) * sectors * bytes, 720u * 1024 - 6 * 1024);
    EXPECT_EQ(sectors * bytes, 1024u);

    writeFile(d / "ONE.W01", 1);  // 1440K: 512-byte clusters
    EXPECT_EQ(dos::clusterSize(3), 512u);
    EXPECT_EQ(dos::freeBytes(3), 1440u * 1024 - 512);
    writeFile(d / "BIG", 1440 * 1024);
    EXPECT_EQ(dos::freeBytes(3), 0u);  // over capacity: nothing left, no wrap

    // The host's own free space, in a DOS product that cannot wrap.
    ASSERT_TRUE(dos::freeSpace(2, clusters, sectors, bytes));
    uint64_t product = uint64_t(clusters) * sectors * bytes;
    EXPECT_LE(product, uint64_t(INT32_MAX));
    EXPECT_LE(product, dos::freeBytes(2));
    EXPECT_EQ(sectors * bytes, 4096u);
    EXPECT_FALSE(dos::freeSpace(1, clusters, sectors, bytes));
}

// A capacity is digits and K or M in either case, "1M" as much as "1440K";
// without its unit, or with nothing before it, it is none, and the folder's
// name is taken to end in it.
TEST_F(DosDrives, CapacitiesInKilobytesOrMegabytes) {
    struct Case {
        const char* capacity;
        uint64_t bytes;  // 0: no capacity, the mapping refused
    } cases[] = {
        {"720K", 720u * 1024}, {"1440k", 1440u * 1024}, {"1M", 1024u * 1024}, {"2m", 2u * 1024 * 1024},
        {"16M", 16u * 1024 * 1024}, {"M", 0}, {"1", 0}, {"1G", 0}, {"1.4M", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.capacity);
        ::setenv(dos::ENV_DRIVES, ("C=" + c.string() + ";A=" + a.string() + ":" + k.capacity).c_str(), 1);
        ASSERT_TRUE(dos::init());
        EXPECT_EQ(dos::driveExists(0), k.bytes != 0);
        EXPECT_EQ(dos::driveCapacity(0), k.bytes);
        if (k.bytes) {
            EXPECT_EQ(dos::freeBytes(0), k.bytes);
        }
    }
}

// A host file of 4 GiB or more is listed as 0xFFFFFFFF bytes, the most a
// DOS directory entry can say, not as its size cut to 32 bits.
TEST_F(DosDrives, AFileOfFourGigabytesOrMoreIsListedAsTheLargestSize) {
    struct Case {
        uint64_t size;
        uint32_t listed;
    } cases[] = {
        {0xFFFFFFFEull, 0xFFFFFFFEu}, {0x100000000ull, 0xFFFFFFFFu}, {0x140000123ull, 0xFFFFFFFFu},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        const fs::path big = d / "BIG.W01";
        {
            std::ofstream(big, std::ios::binary).put('x');
        }
        std::error_code error;
        fs::resize_file(big, k.size, error);  // sparse: no room taken
        if (error) GTEST_SKIP() << "the file system here holds no file of " << k.size << " bytes (" << error.message() << ")";
        dos::FindData found;
        ASSERT_TRUE(dos::findFirst("D:\\BIG.W01", 0, found));
        EXPECT_EQ(found.size, k.listed);
        fs::remove(big);
    }
}

}  // namespace
