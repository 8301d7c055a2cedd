// Running out of memory while a control builds one of its parts.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "controls/ccbar.h"
#include "controls/ccfield.h"
#include "fixture.h"
#include "screen/diagnostics.h"
#include "support/child_process.h"

namespace {

// The controls take the strings as char* and the count by address, so these are writable variables
// that outlive every control built from them.
char alpha[] = "Alpha";
char beta[] = "Beta";
char* choices[] = {alpha, beta};
int16_t choiceCount = 2;

// One allocation to fail. The module and number are what the failure report must carry; the name
// only labels a failed expectation.
struct Site {
    const char* name;
    const char* module;
    int32_t number;
    std::function<void()> build;  // makes the failing allocation
};

// Each build has to reach its own allocation before any other the toolkit makes, as the failure is
// armed just before it runs. The drop-down list is made on opening and the entry buffer on the
// first typed key, so those two draw the field and then act on it.
const Site kSites[] = {
    {"slider value format", "ccbar", 458,
     [] {
         static int16_t v = 0;
         Slider s(10, 10, "Vol", 100, 1, &v, 0, 10, "xxx");
     }},
    {"list scroll bar", "ccfield", 756,
     [] {
         static int16_t current = 1;
         ListField l(2, 2, "", 10, 4, choices, &choiceCount, &current, 0);
     }},
    {"drop-down list", "ccfield", 313,
     [] {
         static int16_t selection = 1;
         EditField f(10, 5, "", 10, &selection, choices, &choiceCount, 0);
         f.draw();
         f.openDropDown();
     }},
    {"number entry buffer", "ccfield", 1244,
     [] {
         static int16_t value = 0;
         NumberField n(10, 5, "", "---", &value, 0, 999, 0);
         n.draw();
         n.handleKey('1');
     }},
};

class MemoryFailureTest : public ControlsTest {
protected:
    // The handler and the pending failure are global, so both are put back here, where it happens
    // even after a failed assertion, or they would reach the next test.
    void TearDown() override {
        onMemoryFailure = reportMemoryFailure;
        failNextToolkitAllocation(0);
        ControlsTest::TearDown();
    }
};

// Reads in binary to keep the "\r\n" line ends. A file that can't be opened gives an empty string,
// which then fails the comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(MemoryFailureTest, EachSiteReportsAndEndsWithStatus99) {
    for (const Site& site : kSites) {
        // mkdtemp writes the final name into this array, so it is filled anew for each site, and
        // each log starts out empty.
        char dir[] = "/tmp/controls-memXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The report ends its process with status 99, so each build runs in a child.
        const support::ChildResult r = support::runInChild(
            [&] {
                failNextToolkitAllocation(1);
                site.build();
            },
            dir);
        EXPECT_TRUE(r.exited) << site.name;
        EXPECT_EQ(r.status, 99) << site.name;
        EXPECT_EQ(r.out, "Memory Failed (see DEBUG.LOG)") << site.name;
        const std::string log = readFile(std::string(dir) + "/DEBUG.LOG");
        const std::string line = std::string(site.module) + " : " + std::to_string(site.number) + "\r\n";
        // rfind from position 0 asks whether the log begins with the line, such as "ccbar : 458";
        // more text may follow.
        EXPECT_EQ(log.rfind(line, 0), 0u) << site.name << ": " << log;
        std::remove((std::string(dir) + "/DEBUG.LOG").c_str());
        rmdir(dir);
    }
}

// Should the report come back (as a test's report does), the control goes on
// without the missing part instead of using it.
struct Recorded {
    const char* module = nullptr;
    int32_t number = 0;
};
Recorded recorded;
void record(const char* module, int32_t number) {
    recorded.module = module;
    recorded.number = number;
}

TEST_F(MemoryFailureTest, AReportThatReturnsLeavesAWorkingControl) {
    onMemoryFailure = record;
    for (const Site& site : kSites) {
        // Cleared for each site so that the report of the one before can't pass for this one's.
        recorded = {};
        failNextToolkitAllocation(1);
        site.build();
        ASSERT_NE(recorded.module, nullptr) << site.name;
        EXPECT_STREQ(recorded.module, site.module) << site.name;
        EXPECT_EQ(recorded.number, site.number) << site.name;
    }
    // The list without its scroll bar still draws, scrolls and takes presses.
    int16_t current = 1;
    failNextToolkitAllocation(1);
    // Two strings on one line need scrolling, so Down must move top to 1 even with no bar to
    // update. The press after it falls within the last 10 pixels, where the bar would stand.
    ListField l(2, 2, "", 10, 1, choices, &choiceCount, &current, 0);
    EXPECT_EQ(l.scrollBar, nullptr);
    l.draw();
    l.toggleFocus();
    EXPECT_EQ(l.handleKey(KEY_DOWN), 1);
    EXPECT_EQ(l.top, 1);
    EXPECT_EQ(l.handleMouse(int16_t(l.x + l.width - 3), int16_t(l.y + 3), 1), 1);
}

}  // namespace
