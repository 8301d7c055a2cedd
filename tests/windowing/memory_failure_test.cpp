// Every toolkit allocation that fails ends the program through the
// memory-failure report with its module and place.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "dos/dos.h"
#include "host/headless_host.h"
#include "screen/diagnostics.h"
#include "support/child_process.h"
#include "windowing/cdesktop.h"
#include "windowing/cwindow.h"
#include "windowing/filebox.h"

namespace {

namespace fs = std::filesystem;

// Makes one chosen allocation fail in each toolkit place and checks how the program ends. Every
// site runs in a child process, because the failure ends the process with status 99. The parent
// then compares the child's output and the first line of DEBUG.LOG in the shared folder with the
// expected report.
TEST(MemoryFailure, EachSiteReportsItsModuleAndPlace) {
    const fs::path dir = fs::temp_directory_path() / ("tovanel-memfail-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "ONE.W01") << "x";
    MenuItem items[1] = {{"Exit", "Alt-X", 0x2D00, nullptr}};

    const struct {
        const char* line;
        std::function<void()> run;
    } sites[] = {
        {"cdesktop : 51",
         [&] {
             // Built before the failure is armed, so the count starts at addPullDown's own
             // allocations.
             Desktop desktop(2, "T");
             failNextToolkitAllocation(1);
             desktop.addPullDown("&Library", items, 1);
         }},
        {"cwindow : 80",
         [] {
             failNextToolkitAllocation(1);
             Window w(10, 10, 20, 5, "", 3, 60);
         }},
        {"cwindow : 98",
         [] {
             // Lets the window's first allocation succeed and fails the second, which reaches the
             // other report place in the same constructor.
             failNextToolkitAllocation(2);
             Window w(10, 10, 20, 5, "", 3, 60);
         }},
        {"cwindow : 180",
         [] {
             Window w(10, 10, 20, 5, "", 3, 60);
             failNextToolkitAllocation(1);
             w.addButton(1, 1, 1, "  &Ok  ");
         }},
        {"filebox : 150",
         [&] {
             ::setenv("TOVANEL_DRIVES", ("A=" + dir.string()).c_str(), 1);
             // Runs in the child, so the parent's drive mapping stays as it was.
             dos::init();
             char* table[FILE_LIST_SIZE] = {};
             uint16_t count = 0;
             failNextToolkitAllocation(1);
             listFiles("A:*.*", table, &count);
         }},
    };
    for (const auto& site : sites) {
        // Without this, a child that wrote no log could pass on the line of the site before it.
        fs::remove(dir / "DEBUG.LOG");
        const support::ChildResult result = support::runInChild([&] {
            platform::HeadlessHost host;
            platform::setHost(&host);
            site.run();
        }, dir.string());
        EXPECT_TRUE(result.exited) << site.line;
        EXPECT_EQ(result.status, 99) << site.line << result.err;
        EXPECT_EQ(result.out, "Memory Failed (see DEBUG.LOG)");
        std::ifstream log(dir / "DEBUG.LOG");
        std::string first;
        std::getline(log, first);
        // getline stops at the line feed and keeps the carriage return of a DOS line end.
        if (!first.empty() && first.back() == '\r') first.pop_back();
        EXPECT_EQ(first, site.line);
    }
    fs::remove_all(dir);
}

}  // namespace
