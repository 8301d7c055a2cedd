#pragma once
// A test session on the headless host.
//
// HostSession installs a fresh HeadlessHost for its lifetime and puts the
// program's machine state back to power-on (mouse memory, replace drawing, no
// allocation failure pending, the real memory-failure report), so each test
// starts from a clean machine; afterwards the do-nothing host is back. A
// program that calls exit() while a session lives (closing the window, Exit)
// ends the test with status 3 and a message instead of a silent pass; run such
// code with runInChild (child_process.h).
//
// SessionTest is a GoogleTest fixture around it: when the test failed, the
// screen is kept as <Suite>.<Test>.png and its text as <Suite>.<Test>.txt in
// the artifacts folder ($TOVANEL_TEST_ARTIFACTS, else test-artifacts in the
// build folder), so a person can look at what the program showed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/headless_host.h"

namespace support {

class HostSession {
public:
    HostSession();
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    platform::HeadlessHost& host() { return *host_; }
    // Writes name.png and name.txt (the screen's text) into the artifacts
    // folder; returns the PNG's path, "" when it could not be written.
    std::string saveArtifacts(const std::string& name) const;

private:
    std::unique_ptr<platform::HeadlessHost> host_;
};

// The artifacts folder, created on first use.
std::string artifactsDir();

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::HeadlessHost& host() { return session_->host(); }
    // The script: steps chain, e.g. script().type("abc").key(0x1C0D).
    platform::HeadlessHost& script() { return session_->host(); }

    // Runs the part of the program under test; a ScriptExhausted thrown by it
    // becomes a failure carrying the screen's text, instead of a crash.
    ::testing::AssertionResult runSession(const std::function<void()>& program);

private:
    std::unique_ptr<HostSession> session_;
};

// The middle pixel of a cell.
inline int16_t cellX(int column) { return int16_t(8 * column + 4); }
inline int16_t cellY(int row) { return int16_t(12 * row + 6); }
// Appends a click in the middle of a cell.
platform::HeadlessHost& clickCell(platform::HeadlessHost& host, int column, int row);
// Appends a step that, when the script reaches it, clicks the middle of the
// first place where text shows on the screen at that moment; when it is not
// there, the test fails with the screen's text and nothing is clicked.
platform::HeadlessHost& clickText(platform::HeadlessHost& host, const std::string& text);

// Assertion helper: success when the screen shows text, else a failure that
// carries the whole screen's text.
::testing::AssertionResult screenShows(const std::string& text);

}  // namespace support
