/*
 * Runs each test against its own headless host and keeps evidence when the test fails. A
 * HostSession installs its host and resets the input, drawing and allocation state, and its
 * destructor uninstalls the host again. The fixture holds one session from SetUp to TearDown,
 * which saves the artifacts before letting the session go. The script helpers append steps to the
 * host, and the program under test consumes them later as it asks for input.
 */
#include "support/session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "host/png_writer.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/video.h"
#include "support/child_process.h"
#include "support/screen_reader.h"

#ifndef TOVANEL_DEFAULT_ARTIFACTS
#define TOVANEL_DEFAULT_ARTIFACTS "test-artifacts"
#endif

namespace support {

namespace {

// Still above zero inside an exit handler when exit() cut a session short, because exit() does not
// unwind the stack and so ~HostSession has not run.
int liveSessions = 0;

// A program that ends the process (the window closed, Exit, a fatal report)
// in the middle of a session would otherwise end the test with status 0, as
// if it had passed. Such paths belong in runInChild.
void exitDuringSession() {
    if (liveSessions == 0 || inChildProcess()) return;
    std::fprintf(stderr, "the process was ended through exit() during a host session; "
                         "the test did not finish (run such code with runInChild)\n");
    std::fflush(stderr);
    // Calling exit() again from an exit handler is undefined, so _exit sets the status; it also
    // skips the handlers still waiting.
    _exit(3);
}

}  // namespace

HostSession::HostSession() : host_(std::make_unique<platform::HeadlessHost>()) {
    // A function-local static is initialised once, so the handler is registered once per process
    // however many sessions are made.
    static const bool guarded = std::atexit(exitDuringSession) == 0;
    (void)guarded;
    ++liveSessions;
    platform::setHost(host_.get());
    resetMouseMemory();
    setRasterOp(RASTER_REPLACE);
    // A failure a previous test asked for and never used must not hit this one.
    failNextToolkitAllocation(0);
    onMemoryFailure = reportMemoryFailure;
}

HostSession::~HostSession() {
    // Members are destroyed after this body, so the host is uninstalled while host_ still owns it.
    platform::setHost(nullptr);
    --liveSessions;
}

std::string artifactsDir() {
    const char* env = std::getenv("TOVANEL_TEST_ARTIFACTS");
    const std::string dir = env && *env ? env : TOVANEL_DEFAULT_ARTIFACTS;
    std::error_code ec;
    // With ec given, a failure here does not throw; if the picture then cannot be written,
    // saveArtifacts returns "".
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string HostSession::saveArtifacts(const std::string& name) const {
    const std::string base = artifactsDir() + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the picture is attempted.
    std::ofstream(base + ".txt") << ScreenReader(host_->frameBuffer()).dump();
    const std::string png = base + ".png";
    // Before graphics mode is entered the palette is all black; show the
    // program's colours then, so the picture can be looked at.
    platform::DacColor colours[16];
    bool unset = true;
    for (int i = 0; i < 16; ++i) {
        colours[i] = host_->palette()[i];
        if (colours[i].red || colours[i].green || colours[i].blue) unset = false;
    }
    // One non-zero component in any of the 16 entries is enough to keep the host's own palette.
    if (unset)
        for (int i = 0; i < 16; ++i) colours[i] = {PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]};
    const std::vector<uint8_t> picture = host_->composited();
    return platform::writePng(png.c_str(), picture.data(), platform::kScreenWidth,
                              platform::kScreenHeight, colours)
               ? png
               : "";
}

void SessionTest::SetUp() { session_ = std::make_unique<HostSession>(); }

void SessionTest::TearDown() {
    if (HasFailure()) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised names carry '/'.
        for (char& c : name)
            if (c == '/') c = '_';
        const std::string png = session_->saveArtifacts(name);
        if (!png.empty()) std::fprintf(stderr, "screen kept in %s\n", png.c_str());
    }
    // Must come last: saveArtifacts above reads the frame buffer of the host that this destroys.
    session_.reset();
}

::testing::AssertionResult SessionTest::runSession(const std::function<void()>& program) {
    try {
        program();
    } catch (const platform::ScriptExhausted& e) {
        // Only an exhausted script is turned into a result here; other exceptions pass through to
        // the caller.
        return ::testing::AssertionFailure() << e.what() << " (" << host().stepsLeft()
                                             << " steps left, at " << host().virtualMs()
                                             << " ms); the last steps:\n"
                                             << host().recentSteps() << "the screen:\n"
                                             << screenDump();
    }
    return ::testing::AssertionSuccess();
}

platform::HeadlessHost& clickCell(platform::HeadlessHost& host, int column, int row) {
    return host.click(cellX(column), cellY(row));
}

platform::HeadlessHost& clickText(platform::HeadlessHost& host, const std::string& text) {
    // The text is captured by value because the step runs after this function has returned.
    return host.expand([text](platform::HeadlessHost& h) {
        int column = 0, row = 0;
        if (!findOnScreen(text, &column, &row)) {
            ADD_FAILURE() << "nothing to click: \"" << text << "\" is not on the screen:\n" << screenDump();
            return;
        }
        // Half of the text's width is 4 pixels per character: "OK" at column 10, row 3 is clicked
        // at x = 80 + 8 = 88, y = 42.
        h.click(int16_t(8 * column + 4 * int(text.size())), cellY(row));
    });
}

::testing::AssertionResult screenShows(const std::string& text) {
    if (screenContains(text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" is not on the screen:\n" << screenDump();
}

}  // namespace support
