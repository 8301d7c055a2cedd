// Print Library through the whole program: LIBRARY.TXT in the start
// directory, its lines, and the printer when lp has a default destination
// (stand-ins for lp and lpstat on the search path).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app_fixture.h"
#include "host/keymap.h"

namespace apptest {
namespace {

using support::screenShows;

class PrintTool : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        makeGroup("LIB/DRUMS/KICKS.ZIP", "Kicks, dry",
                  {{"KICK01.W01", 3500, "Bright kick"}, {"KICK02.W02", 1500, ""}});
        makeGroup("LIB/DRUMS/OLD/VERY/DEEP/SNARES.ZIP", "Snares",
                  {{"SNARE.W01", 2100,
                    "A long comment that runs on past the end of the printed line, so that it has to be "
                    "wrapped onto a second one"}});
        makeGroup("LIB/BASS.ZIP", "Caf\x82 basses", {{"SUB.W01", 700, "Sub"}});
        configure("LIB");
        // Copied into a string because setenv may invalidate the pointer from getenv. An unset
        // PATH becomes an empty one here and is restored as empty.
        oldPath_ = getenv("PATH") ? getenv("PATH") : "";
        // Has to come before PATH is replaced, since the shell finds mkdir through it.
        shell("mkdir -p '" + path("BIN") + "'");
        setenv("PATH", path("BIN").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        AppSession::TearDown();
    }
    // The script sees the same reduced PATH, so it can use shell builtins such as echo and exit,
    // but any other program needs its full path.
    void tool(const std::string& name, const std::string& script) {
        writeFile(path("BIN/" + name), "#!/bin/sh\n" + script);
        chmod(path("BIN/" + name).c_str(), 0755);
    }
    // Gives an empty string when the report was not written, so a comparison fails instead of
    // crashing. Binary mode keeps the bytes as they are on the disk.
    std::string report() {
        std::ifstream in(path("LIBRARY.TXT"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void print() { script().key(platform::ctrlKeyCode('P')).wait(50); }
    std::string oldPath_;
};

TEST_F(PrintTool, TheReportHoldsTheTreeCommentsSizesAndTotalsIn80Columns) {
    print();
    check([] {
        EXPECT_TRUE(screenShows("Written to C:\\LIBRARY.TXT"));
        EXPECT_TRUE(screenShows("(no printer set up)"));
    });
    script().key(ENTER);
    EXPECT_EQ(run(), 0);
    // The comment of BASS is held in code page 437 and goes out in UTF-8.
    const std::string text = report();
    // SNARE.W01 lies four directories deep: 2 * 4 + 4 = 12 blanks before its name, and its comment
    // starts after 33 columns. That leaves 80 - 33 = 47, which the first two pieces of the comment
    // fill exactly. The total of 7k equals the sizes as printed, 1 + 3 + 1 + 2.
    EXPECT_EQ(text,
              "Library C:\\LIB\n"
              "\n"
              "BASS      Caf\xC3\xA9 basses\n"
              "    SUB.W01          1k  Sub\n"
              "DRUMS\\\n"
              "  KICKS     Kicks, dry\n"
              "      KICK01.W01       3k  Bright kick\n"
              "      KICK02.W02       1k\n"
              "  OLD\\\n"
              "    VERY\\\n"
              "      DEEP\\\n"
              "        SNARES    Snares\n"
              "            SNARE.W01        2k  A long comment that runs on past the end of the\n"
              "                                 printed line, so that it has to be wrapped onto\n"
              "                                 a second one\n"
              "\n"
              "Total 4 Files 7k/3k\n");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t columns = 0;
        // Counts characters, not bytes: the accented letter in BASS's comment takes two bytes but
        // one column.
        for (const char* p = line.c_str(); platform::nextUtf8(p);) ++columns;
        EXPECT_LE(columns, 80u) << line;
    }
}

TEST_F(PrintTool, ACommentGivenFewerThan24ColumnsGoesOnTheLinesBelow) {
    // Files of groups 15 and 16 directories deep: their comments would
    // start at column 55 (25 columns left) and 57 (23 left). The first
    // stays beside its file; the second goes below, from column 32.
    std::string deep = "LIB";
    for (char c = 'A'; c <= 'O'; ++c) deep += std::string("/") + c;
    setenv("PATH", oldPath_.c_str(), 1);  // for zip
    makeGroup(deep + "/G15.ZIP", "", {{"BESIDE.W01", 100, "Twenty-five columns here"}});
    makeGroup(deep + "/P/G16.ZIP", "", {{"BELOW.W01", 100, "Twenty-three columns are too few"}});
    // Back to BIN alone before printing, so that no lp or lpstat of the host is found.
    setenv("PATH", path("BIN").c_str(), 1);
    print();
    script().key(ENTER);
    EXPECT_EQ(run(), 0);
    const std::string text = report();
    // Fifteen directories give 2 * 15 + 4 = 34 blanks; one more level gives the 36 below.
    EXPECT_NE(text.find("\n" + std::string(34, ' ') + "BESIDE.W01       1k  Twenty-five columns here\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n" + std::string(36, ' ') + "BELOW.W01        1k\n" + std::string(32, ' ') +
                        "Twenty-three columns are too few\n"),
              std::string::npos)
        << text;
}

TEST_F(PrintTool, ItGoesToTheDefaultPrinterWhenThereIsOne) {
    struct Case {
        const char* lpstat;
        const char* shown;
        bool printed;
    };
    const Case cases[] = {
        {"echo 'system default destination: OFFICE'", "and sent to the printer OFFICE", true},
        {"echo 'no system default destination' >&2; exit 1", "(no printer set up)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpstat);
        restart();
        // A file left by the previous case would make the case without a printer look as if it had
        // printed.
        std::remove(path("PRINTED").c_str());
        tool("lpstat", std::string(c.lpstat) + "\n");
        // Installed in both cases, so a missing PRINTED means lp was not called, not that it could
        // not be found. The copy is taken from the first argument, which therefore has to be the
        // file.
        tool("lp", "/bin/cat \"$1\" > '" + path("PRINTED") + "'\necho 'request id is OFFICE-7 (1 file(s))'\n");
        print();
        check([&] { EXPECT_TRUE(screenShows(c.shown)); });
        script().key(ENTER);
        EXPECT_EQ(run(), 0);
        std::ifstream printed(path("PRINTED"), std::ios::binary);
        std::stringstream text;
        text << printed.rdbuf();
        EXPECT_EQ(printed.is_open(), c.printed) << text.str();
        if (c.printed) {
            EXPECT_EQ(text.str(), report());
        }
    }
}

TEST_F(PrintTool, APrinterThatRefusesIsSaid) {
    tool("lpstat", "echo 'system default destination: OFFICE'\n");
    // Both the exit status and the text from standard error must reach the screen, while the
    // report still counts as written.
    tool("lp", "echo 'lp: printer OFFICE is disabled' >&2\nexit 1\n");
    print();
    check([] {
        EXPECT_TRUE(screenShows("Written to C:\\LIBRARY.TXT"));
        EXPECT_TRUE(screenShows("not printed: lp status 1, lp: printer OFFICE is disabled"));
    });
    script().key(ENTER);
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
