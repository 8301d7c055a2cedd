// The settings file, voka.ini, read once: the library's path from its first
// line, and the drive lines after it, which the DOS services start on
// unless the environment names the drives.
#include "library/settings_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "library/program_state.h"

namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/settings_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = fs::canonical(pattern);
        a = base / "a";
        d = base / "d";
        fs::create_directories(a);
        fs::create_directories(d);
        ::unsetenv(dos::ENV_DRIVES);
        ::unsetenv(dos::ENV_STATE);
        ASSERT_EQ(::chdir(base.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir("/"), 0);
        ::unsetenv(dos::ENV_DRIVES);
        dos::init();
        libraryPath[0] = '\0';
        fs::remove_all(base);
    }

    // The program's start: the file read, the DOS services on its lines.
    ConfigurationResult start() {
        std::vector<dos::DriveLine> lines;
        const ConfigurationResult result = readConfiguration(&lines);
        EXPECT_TRUE(dos::init(lines));
        return result;
    }

    fs::path base, a, d;
};

TEST_F(SettingsFile, DrivesComeFromTheLinesAfterTheFirstOfVokaIniUnlessTheEnvironmentNamesThem) {
    std::ofstream(base / "voka.ini") << "LibraryPath=C:\\LIBRARY\n"
                                     << "; A floppy, and the samples' folder\n"
                                     << "A=" << a.string() << ":720K\r\n"
                                     << "\n"
                                     << "   # D: relative to this folder\n"
                                     << "X=" << (base / "gone").string() << ":720K\n"
                                     << "  D=d  \n"
                                     << "E=" << d.string() << ";F=" << a.string();
    EXPECT_EQ(start(), CONFIGURATION_READ);
    EXPECT_STREQ(libraryPath, "C:\\LIBRARY");
    EXPECT_EQ(dos::driveRoot(2), base.string());  // C: stays the start directory
    EXPECT_EQ(dos::driveRoot(0), a.string());
    EXPECT_EQ(dos::driveCapacity(0), 720u * 1024);
    EXPECT_EQ(dos::driveRoot(3), d.string());
    EXPECT_EQ(dos::driveRoot(4), d.string());
    EXPECT_EQ(dos::driveRoot(5), a.string());
    EXPECT_FALSE(dos::driveExists(23));
    ASSERT_EQ(dos::driveTableErrors().size(), 1u);
    const dos::DriveTableError& error = dos::driveTableErrors()[0];
    // A floppy's folder that is not there (not mounted): that drive is left
    // out, nothing more.
    EXPECT_EQ(error.entry, "X=" + (base / "gone").string() + ":720K");
    EXPECT_EQ(error.reason, "no such folder");
    EXPECT_EQ(error.source, "voka.ini line 6");

    // The environment, set, wins: not one line of the file counts.
    ::setenv(dos::ENV_DRIVES, ("B=" + d.string() + ";Y=" + (base / "gone").string()).c_str(), 1);
    ASSERT_EQ(::chdir(base.c_str()), 0);
    EXPECT_EQ(start(), CONFIGURATION_READ);
    EXPECT_FALSE(dos::driveExists(0));
    EXPECT_FALSE(dos::driveExists(3));
    EXPECT_EQ(dos::driveRoot(1), d.string());
    ASSERT_EQ(dos::driveTableErrors().size(), 1u);
    EXPECT_EQ(dos::driveTableErrors()[0].source, "TOVANEL_DRIVES");
}

// Each line goes to the DOS services whole, however long, with its number;
// a file named in capitals, as DOS wrote it, is the same file; without one
// the library and the drives are none.
TEST_F(SettingsFile, EveryLineIsTakenWholeFromTheFileWhateverTheCaseOfItsName) {
    const std::string huge = "T=" + a.string() + "/" + std::string(10000, 'x');
    std::ofstream(base / "VOKA.INI") << "LibraryPath=c:\\samples\n\n" << huge << "\nA=" << a.string() << "\n";
    std::vector<dos::DriveLine> lines;
    EXPECT_EQ(readConfiguration(&lines), CONFIGURATION_READ);
    EXPECT_STREQ(libraryPath, "C:\\samples");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, huge);
    EXPECT_EQ(lines[0].source, "voka.ini line 3");
    EXPECT_EQ(lines[1].text, "A=" + a.string());
    EXPECT_EQ(lines[1].source, "voka.ini line 4");
    ASSERT_TRUE(dos::init(lines));
    ASSERT_EQ(dos::driveTableErrors().size(), 1u);
    EXPECT_EQ(dos::driveTableErrors()[0].entry, huge);
    EXPECT_EQ(dos::driveTableErrors()[0].reason, "path too long");
    EXPECT_EQ(dos::driveRoot(0), a.string());

    fs::remove(base / "VOKA.INI");
    EXPECT_EQ(readConfiguration(&lines), CONFIGURATION_MISSING);
    EXPECT_STREQ(libraryPath, "");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
