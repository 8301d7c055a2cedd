#pragma once
// Runs the whole program from its entry function on the headless host, in a
// temporary start directory that is drive C:, over a library of Info-ZIP made
// archives; the program's archivers are the real ones built beside the test.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "app/tools.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "host/headless_host.h"
#include "screen/input.h"
#include "support/files.h"
#include "support/screen_reader.h"
#include "support/session.h"

namespace apptest {

// Raw BIOS codes of the keys the scripts press.
inline constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, TAB = 0x0F09, DOWN = 0x50E0, UP = 0x48E0,
                          HOME = 0x47E0, END = 0x4FE0, DEL = 0x53E0;

inline std::string shell(const std::string& command) { return support::stdoutOf(command); }

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

struct FileSpec {
    std::string name;
    int bytes;
    std::string comment;
};

// Screen cells of the main window's lists: the interior starts at column 1,
// row 4; the directory list's rows at column 2, row 5, the file list's at
// column 31; the comment strip is row 4 from column 31; the status line's
// texts sit 8 pixel rows below row 37.
inline constexpr int DIRECTORY_COLUMN = 2, FILE_COLUMN = 31, FIRST_ROW = 5, STRIP_ROW = 4,
                     STATUS_ROW = 37;

class AppSession : public support::SessionTest {
protected:
    void SetUp() override {
        support::SessionTest::SetUp();
        start_.emplace("app");
        root_ = start_->path();
        exitRequested = 0;
        directorySelection = 1;
        fileSelection = 1;
        libraryPath[0] = '\0';
    }
    void TearDown() override {
        releaseMenus();
        // The next test's program starts with no Find behind it.
        forgetLastFind();
        library.reset();
        library.buildDirectoryList();
        library.path[0] = '\0';
        start_.reset();
        support::SessionTest::TearDown();
    }

    std::string path(const std::string& rest) const { return root_ + "/" + rest; }

    void configure(const std::string& libraryDir) {
        writeFile(path("voka.ini"), "LibraryPath=C:\\" + libraryDir + "\n");
    }

    // An archive made by Info-ZIP with a group comment and a comment on
    // every file (an empty one for an empty text).
    void makeGroup(const std::string& archive, const std::string& comment,
                   const std::vector<FileSpec>& files) {
        const std::string full = path(archive);
        const std::string dir = full.substr(0, full.rfind('/'));
        shell("mkdir -p '" + dir + "'");
        std::string names, lines;
        for (const FileSpec& f : files) {
            writeFile(dir + "/" + f.name, std::string(std::size_t(f.bytes), 'x'));
            names += " '" + f.name + "'";
            lines += f.comment + "\n";
        }
        shell("cd '" + dir + "' && zip -q -X -m '" + full + "'" + names);
        shell("printf '%s\\n' '" + comment + "' | zip -q -z '" + full + "'");
        writeFile(dir + "/comments.txt", lines);
        shell("cd '" + dir + "' && zip -q -c '" + full + "'" + names + " < comments.txt && rm comments.txt");
    }

    // What Info-ZIP reads back from an archive.
    std::string archiveComment(const std::string& archive) {
        std::string out = shell("zipinfo -z '" + path(archive) + "' 2>/dev/null");
        // zipinfo prints "Archive:  NAME", then the comment, then the listing.
        std::size_t start = out.find('\n');
        std::size_t end = out.find("\nZip file size");
        if (start == std::string::npos || end == std::string::npos) return "<unreadable>";
        return end > start ? out.substr(start + 1, end - start - 1) : "";
    }
    std::string fileComment(const std::string& archive, const std::string& name) {
        std::string out = shell("unzip -l -v '" + path(archive) + "' 2>/dev/null");
        std::size_t at = out.find("  " + name + "\n");
        if (at == std::string::npos) return "<missing>";
        std::size_t start = at + name.size() + 3;
        std::size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        // A file without a comment is followed straight by the next entry
        // or the listing's end.
        if (line.find("Defl:") != std::string::npos || line.find("Stored") != std::string::npos ||
            line.rfind("--------", 0) == 0)
            return "";
        return line;
    }

    // The directory-list line showing a node's name (1-based), 0 when none.
    static int lineOf(const std::string& name) {
        for (int i = 0; i < library.directoryLineCount; ++i) {
            std::string line = library.directoryLines[i] ? library.directoryLines[i] : "";
            std::size_t first = line.find_first_not_of(std::string(" \xC0\xC4", 3));
            if (first == std::string::npos) continue;
            std::string rest = line.substr(first);
            if (rest == name || rest.rfind(name + " ", 0) == 0 || rest.rfind(name + "\x04", 0) == 0)
                return i + 1;
        }
        return 0;
    }

    // Appends keys that move the directory list (focused) to the node's
    // line, worked out when the script gets there.
    void selectLine(const std::string& name) {
        script().expand([name](platform::HeadlessHost& h) {
            int target = lineOf(name);
            if (target == 0) {
                ADD_FAILURE() << name << " is not in the directory list";
                return;
            }
            h.key(HOME);
            for (int i = 1; i < target; ++i) h.key(DOWN);
        });
    }

    // Checks taken once the keys typed before have been dealt with.
    void check(std::function<void()> fn) { script().wait(100).call(std::move(fn)); }

    // Runs the program until the script's Alt-X; returns its status.
    int run() {
        script().wait(100).key(platform::altKeyCode('X'));
        int status = -1;
        EXPECT_TRUE(runSession([&] { status = tovanelMain(); }));
        return status;
    }
    // Once more in the same test: the program starts from the beginning.
    void restart() {
        releaseMenus();
        exitRequested = 0;
        directorySelection = 1;
        fileSelection = 1;
        // A click at the same place soon after the last run's would be a
        // double click.
        resetMouseMemory();
    }

    std::optional<support::TemporaryStartDirectory> start_;
    std::string root_;
};

// The text of a status-line field.
inline std::string statusText(int column, int length) {
    std::string text = support::screenText(column, STATUS_ROW, length, 8);
    for (char& c : text)
        if (c == '|') c = '\xB3';
    return text;
}

// The status line, whose fields move right behind a long free-space text.
inline std::string statusLine() { return statusText(0, 80); }

}  // namespace apptest
