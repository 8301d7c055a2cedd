#pragma once
// Sessions of the transfer commands on the headless host: a fresh start
// directory that is drive C: with a library under it (groups made with
// Info-ZIP's zip), a folder that is drive A: with a floppy's capacity, and
// a main window with the two lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "screen/input.h"
#include "screen/video.h"
#include "support/screen_reader.h"
#include "support/files.h"
#include "support/session.h"
#include "transfer/transfer.h"
#include "windowing/cwindow.h"

namespace transfertest {

namespace fs = std::filesystem;

inline constexpr uint16_t RAW_ENTER = 0x1C0D;
inline constexpr uint16_t RAW_ESC = 0x011B;
inline constexpr uint16_t RAW_DOWN = 0x50E0;
inline constexpr uint16_t RAW_TAB = 0x0F09;

using support::run;

using support::readText;
using support::writeText;

using Files = std::vector<std::pair<std::string, std::string>>;  // name, contents
using Names = std::vector<std::string>;

class TransferSession : public support::SessionTest {
protected:
    void SetUp() override { setUpWith("720K"); }

    // capacity: the floppy's, as TOVANEL_DRIVES takes it; extra: more drives.
    void setUpWith(const std::string& capacity, const std::string& extra = "") {
        support::SessionTest::SetUp();
        if (!run("zip -v") || !run("unzip -v")) GTEST_SKIP() << "Info-ZIP's zip and unzip are needed";
        char pattern[] = "/tmp/tovanel-transfer-XXXXXX";
        root_ = mkdtemp(pattern);
        previous_ = fs::current_path();
        fs::create_directory(root_ / "LIB");
        fs::create_directory(root_ / "FLOPPY");
        fs::create_directory(root_ / "STAGE");
        fs::current_path(root_);
        std::string drives = "A=" + floppy().string() + ":" + capacity + extra;
        setenv(dos::ENV_DRIVES, drives.c_str(), 1);
        unsetenv(dos::ENV_STATE);
        dos::init();
        recordStartDirectory();
        enterGraphicsMode();
        selectPointer(POINTER_ARROW);
        driveChoice = 1;  // A:
        directorySelection = 1;
        fileSelection = 1;
        ready_ = true;
    }

    void TearDown() override {
        mainWindow_.reset();
        if (ready_) {
            library.reset();
            library.buildDirectoryList();
            library.path[0] = 0;
            fs::current_path(previous_);
            unsetenv(dos::ENV_DRIVES);
            dos::init();
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
        support::SessionTest::TearDown();
    }

    fs::path lib() const { return root_ / "LIB"; }
    fs::path floppy() const { return root_ / "FLOPPY"; }
    fs::path stick() const { return root_ / "STICK"; }

    // Drive B: a set of 720K disk images on a stick, its first image
    // formatted with a label, chosen in the drive dialog; A: stays the floppy.
    void useStick() {
        fs::create_directory(stick());
        ASSERT_TRUE(run("mkfs.fat -C -n TX16W '" + (stick() / "DSKA0000.IMG").string() + "' 720 >/dev/null"));
        const std::string drives = "A=" + floppy().string() + ":720K;B=" + (stick() / "DSKA*.IMG").string();
        setenv(dos::ENV_DRIVES, drives.c_str(), 1);
        dos::init();
        driveChoice = 2;  // B:
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    }

    // LIB/<dir>/<group>.ZIP holding the files, in this order.
    void makeGroup(const std::string& group, const Files& files, const std::string& dir = "") {
        const fs::path folder = dir.empty() ? lib() : lib() / dir;
        fs::create_directories(folder);
        std::string names;
        for (const auto& [name, contents] : files) {
            writeText(root_ / "STAGE" / name, contents);
            names += " '" + name + "'";
        }
        const std::string archive = (folder / (group + ".ZIP")).string();
        ASSERT_TRUE(run("cd '" + (root_ / "STAGE").string() + "' && zip -q -X '" + archive + "'" + names +
                        " && rm -f" + names));
    }

    // The entries of an archive, in its order.
    Names archiveNames(const fs::path& archive) const {
        std::string out;
        Names names;
        if (!run("unzip -Z1 '" + archive.string() + "'", &out)) return names;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(out.substr(start, end - start));
        return names;
    }

    // The files of a host folder, sorted.
    static Names folderNames(const fs::path& folder) {
        Names names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void logLibrary() { library.log("C:\\LIB"); }

    // The directory line of the node named name, 0 when none.
    static int16_t lineOf(const char* name) {
        for (int16_t line = 2; line <= library.directoryLineCount; ++line) {
            const LibraryNode* node = library.groupAt(line);
            if (!node) node = library.directoryAt(line);
            if (node && std::strcmp(node->name, name) == 0) return line;
        }
        return 0;
    }

    // Selects the group (and the file in it, when named).
    void select(const char* group, const char* file = nullptr) {
        directorySelection = lineOf(group);
        ASSERT_GT(directorySelection, 0) << group;
        library.buildFileList(directorySelection);
        fileSelection = 1;
        if (!file) return;
        fileSelection = 0;
        for (int16_t line = 1; line <= library.fileLineCount; ++line)
            if (std::strcmp(library.fileAt(directorySelection, line)->name, file) == 0) fileSelection = line;
        ASSERT_GT(fileSelection, 0) << file;
    }

    // The names of the group's files in the catalogue.
    static Names catalogueFiles(const GroupNode* group) {
        Names names;
        for (const LibraryNode* node = group ? group->child : nullptr; node; node = node->next)
            names.push_back(node->name);
        return names;
    }

    Window& mainWindow(bool fileListFocused) {
        mainWindow_ = std::make_unique<Window>(1, 3, 78, 35, "Library", WF_FRAMED, 60);
        mainWindow_->addListField(1, 1, 1, "Directory", 26, 32, library.directoryLines,
                                  &library.directoryLineCount, &directorySelection);
        mainWindow_->addListField(2, 30, 1, "", 46, 32, library.fileLines, &library.fileLineCount,
                                  &fileSelection);
        if (fileListFocused) mainWindow_->moveFocus(KEY_TAB);
        return *mainWindow_;
    }

    // A step that fails the test unless the screen shows text at that moment.
    platform::HeadlessHost& expectShown(const std::string& text) {
        return script().call([text] { EXPECT_TRUE(support::screenShows(text)); });
    }

    fs::path root_;

private:
    fs::path previous_;
    bool ready_ = false;
    std::unique_ptr<Window> mainWindow_;
};

}  // namespace transfertest
