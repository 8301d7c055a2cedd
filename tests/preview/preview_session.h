#pragma once
// Sessions of the preview command on the headless host: a fresh start
// directory that is drive C: with a library under it, groups made with
// Info-ZIP's zip, waves made with SoX, and a main window with the two lists.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "screen/input.h"
#include "screen/video.h"
#include "support/files.h"
#include "support/session.h"
#include "windowing/cwindow.h"

namespace previewtest {

namespace fs = std::filesystem;

using support::run;

inline bool haveTools() {
    return run("sox --version") && run("zip -v");
}

using support::readText;
using support::writeText;

// A text without the blanks at either end.
inline std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

inline bool samePointer(const platform::PointerShape& a, const platform::PointerShape& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class PreviewSession : public support::SessionTest {
protected:
    void SetUp() override {
        support::SessionTest::SetUp();
        if (!haveTools()) GTEST_SKIP() << "sox and Info-ZIP's zip are needed";
        char startPattern[] = "/tmp/tovanel-preview-start-XXXXXX";
        char tmpPattern[] = "/tmp/tovanel-preview-tmp-XXXXXX";
        root_ = mkdtemp(startPattern);
        tmp_ = mkdtemp(tmpPattern);
        // The program's scratch directory goes under tmp_, where the tests
        // can see what is left in it.
        const char* oldTmp = std::getenv("TMPDIR");
        hadTmp_ = oldTmp != nullptr;
        if (oldTmp) oldTmp_ = oldTmp;
        setenv("TMPDIR", tmp_.c_str(), 1);
        previous_ = fs::current_path();
        fs::current_path(root_);
        unsetenv(dos::ENV_DRIVES);
        unsetenv(dos::ENV_STATE);
        dos::init();
        recordStartDirectory();
        enterGraphicsMode();
        selectPointer(POINTER_BUSY);
        busy_ = host().pointerShape();
        selectPointer(POINTER_ARROW);
        arrow_ = host().pointerShape();
        fs::create_directory(root_ / "LIB");
        ready_ = true;
    }

    void TearDown() override {
        mainWindow_.reset();
        if (ready_) {
            library.reset();
            library.buildDirectoryList();
            fs::current_path(previous_);
            dos::init();
            if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
            else unsetenv("TMPDIR");
            std::error_code ignored;
            fs::remove_all(root_, ignored);
            fs::remove_all(tmp_, ignored);
        }
        support::SessionTest::TearDown();
    }

    // A 440 Hz sine of the given length made by SoX as a TX16W file.
    void soxWave(const fs::path& path, const std::string& seconds, const std::string& rate = "33333") {
        ASSERT_TRUE(run("sox -n -r " + rate + " -c 1 -t txw '" + path.string() + "' synth " + seconds +
                        " sine 440 vol 0.9"));
    }

    // The files (made beforehand in LIB) zipped into LIB/<group>.ZIP with an
    // archive comment and one comment per file, then the library logged and
    // the group's file list shown.
    void makeGroup(const std::string& group, const std::vector<std::string>& files,
                   const std::vector<std::string>& comments, const std::string& groupComment = "Test group") {
        const fs::path lib = root_ / "LIB";
        const std::string archive = (lib / (group + ".ZIP")).string();
        std::string names;
        for (const std::string& f : files) names += " '" + f + "'";
        ASSERT_TRUE(run("cd '" + lib.string() + "' && zip -q -X '" + archive + "'" + names + " && rm -f" + names));
        ASSERT_TRUE(run("printf '%s\\n' '" + groupComment + "' | zip -q -z '" + archive + "'"));
        std::string lines;
        for (const std::string& c : comments) lines += c + "\\n";
        ASSERT_TRUE(run("printf '" + lines + "' | zip -q -c '" + archive + "'" + names));
    }

    // Logs the library and selects the group on directory line 2 (the only
    // group) and the named file in it.
    void selectFile(const char* name) {
        library.log("C:\\LIB");
        directorySelection = 2;
        library.buildFileList(directorySelection);
        fileSelection = 0;
        for (int line = 1; line <= library.fileLineCount; ++line) {
            FileNode* file = library.fileAt(directorySelection, line);
            if (file && std::strcmp(file->name, name) == 0) fileSelection = int16_t(line);
        }
        ASSERT_GT(fileSelection, 0) << name << " is not in the group";
    }

    // The main window as the application builds it, the focus on the file
    // list (control 2) unless told otherwise.
    Window& mainWindow(bool fileListFocused = true) {
        mainWindow_ = std::make_unique<Window>(1, 3, 78, 35, "Library", WF_FRAMED, 60);
        mainWindow_->addListField(1, 1, 1, "Directory", 26, 32, library.directoryLines,
                                  &library.directoryLineCount, &directorySelection);
        mainWindow_->addListField(2, 30, 1, "", 46, 32, library.fileLines, &library.fileLineCount,
                                  &fileSelection);
        if (fileListFocused) mainWindow_->moveFocus(KEY_TAB);
        return *mainWindow_;
    }

    bool pointerBusy() { return samePointer(host().pointerShape(), busy_); }
    bool pointerArrow() { return samePointer(host().pointerShape(), arrow_); }

    // Every file left in the program's scratch directories (they are made
    // under tmp_).
    std::vector<std::string> scratchLeftovers() const {
        std::vector<std::string> left;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(tmp_, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
            if (!it->is_directory()) left.push_back(it->path().string());
        return left;
    }

    // Drives mapped besides C:.
    std::vector<int> otherDrives() const {
        std::vector<int> drives;
        for (int d = 0; d < dos::DRIVE_COUNT; ++d)
            if (d != 2 && dos::driveExists(d)) drives.push_back(d);
        return drives;
    }

    fs::path root_;
    fs::path tmp_;
    platform::PointerShape busy_{};
    platform::PointerShape arrow_{};

private:
    fs::path previous_;
    std::string oldTmp_;
    bool hadTmp_ = false;
    bool ready_ = false;
    std::unique_ptr<Window> mainWindow_;
};

}  // namespace previewtest
