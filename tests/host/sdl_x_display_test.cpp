// The SDL host on a real X server with no window manager (an Xvfb of its
// own, started by the test; skipped where Xvfb is not installed).

// Google Test first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/sdl_host.h"

// SDL keeps a D-Bus connection for the session (the screen saver, input
// methods) that the library never gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace platform {
namespace {

constexpr int kDisplayWidth = 1600;
constexpr int kDisplayHeight = 1000;

// An Xvfb on a free display number. Once it takes connections it tells the
// number through a pipe: the digits, then the line end in a write of its own,
// and it ends itself when that second write fails. So the pipe is read up to
// the line end (or the server's end) and closed only then; closed after the
// digits alone, the server would be gone and its number free for the next
// server started on the machine, which the test would then talk to.
class Xvfb {
public:
    Xvfb() {
        char logName[] = "/tmp/sdl_x_display_xvfb_XXXXXX";
        const int log = mkstemp(logName);
        if (log >= 0) log_ = logName;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(kDisplayWidth) + "x" + std::to_string(kDisplayHeight) + "x24";
            // Its chatter goes to a file of its own, shown when it fails.
            if (log >= 0) dup2(log, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (log >= 0) close(log);
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        std::string line;
        for (char c; line.find('\n') == std::string::npos;) {
            // The time limit only keeps a server that hangs from hanging the
            // test; the wait is for the line.
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 60000) != 1 || read(fds[0], &c, 1) != 1) break;
            line += c;
        }
        close(fds[0]);
        if (line.size() > 1 && line.back() == '\n') {
            display_.assign(1, ':').append(line, 0, line.size() - 1);
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            missing_ = WIFEXITED(status) && WEXITSTATUS(status) == 127;
        }
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!log_.empty()) unlink(log_.c_str());
    }
    const std::string& display() const { return display_; }
    // Xvfb could not be started: it is not installed.
    bool missing() const { return missing_; }
    // What the server wrote on its standard error.
    std::string said() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string log_;
    bool missing_ = false;
};

class SdlHostOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb_.missing()) GTEST_SKIP() << "no Xvfb to run an X server";
        ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb told no display:\n" << xvfb_.said();
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver) savedDriver_ = driver;
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The server takes connections from the moment it told its number.
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(display_, nullptr) << "Xvfb on " << xvfb_.display() << " said:\n" << xvfb_.said();
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        if (!savedDriver_.empty())
            setenv("SDL_VIDEODRIVER", savedDriver_.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

    // Where the X server has the host's window, on the root.
    static SDL_Rect placed(SdlHost& host, Display* display) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Rect r{-1, -1, 0, 0};
        if (!SDL_GetWindowWMInfo(host.window(), &info) || info.subsystem != SDL_SYSWM_X11) return r;
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, info.info.x11.window, &a)) return r;
        Window child;
        XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &r.x, &r.y,
                              &child);
        r.w = a.width;
        r.h = a.height;
        return r;
    }
    // The colour the X server shows at a root position, as 0xRRGGBB.
    uint32_t shown(int x, int y) const {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xDEADBEEF;
        const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // Polls the host until the window sits at the rectangle (ten seconds at
    // most: a bound for a server that never moves it, not a wait for time).
    static bool settlesAt(SdlHost& host, Display* display, SDL_Rect want) {
        for (int i = 0; i < 2000; ++i) {
            host.keyAvailable();
            const SDL_Rect r = placed(host, display);
            if (r.x == want.x && r.y == want.y && r.w == want.w && r.h == want.h) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static void pressF11() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        e.key.keysym.sym = SDLK_F11;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }

    Xvfb xvfb_;
    Display* display_ = nullptr;
    std::string savedDriver_;
};

TEST_F(SdlHostOnX, FullScreenWithoutAWindowManagerCoversTheDisplayAndComesBack) {
    SdlHost host;
    ASSERT_TRUE(host.open()) << SDL_GetError();
    DacColor palette[16] = {};
    palette[6] = {63, 0, 0};
    palette[15] = {63, 63, 63};
    host.setPalette(palette);
    host.setGraphicsMode(true);
    std::memset(host.frameBuffer(), 6, kFrameBytes);
    host.frameBuffer()[0] = 15;
    host.frameBuffer()[kFrameBytes - 1] = 15;
    host.present();
    const SDL_Rect windowed = placed(host, display_);
    ASSERT_GT(windowed.w, 0);

    pressF11();
    EXPECT_TRUE(settlesAt(host, display_, SDL_Rect{0, 0, kDisplayWidth, kDisplayHeight}));
    EXPECT_TRUE(host.fullScreen());
    // The picture for the new size: once the host has taken the window's
    // change of size from its events, its surface has that size.
    bool resized = false;
    for (int i = 0; i < 2000 && !resized; ++i) {
        host.keyAvailable();
        const SDL_Surface* surface = SDL_GetWindowSurface(host.window());
        resized = surface && surface->w == kDisplayWidth && surface->h == kDisplayHeight;
        if (!resized) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(resized);
    host.present();
    XSync(display_, False);
    // 2x, centred: (160, 20) to (1439, 979), black round it.
    const PictureRect r = pictureRect(kDisplayWidth, kDisplayHeight);
    EXPECT_EQ(r.width, 1280);
    EXPECT_EQ(shown(r.x, r.y), 0xFFFFFFu);
    EXPECT_EQ(shown(r.x + 1, r.y + 1), 0xFFFFFFu);
    EXPECT_EQ(shown(r.x + r.width - 1, r.y + r.height - 1), 0xFFFFFFu);
    EXPECT_EQ(shown(r.x - 1, r.y), 0u);
    EXPECT_EQ(shown(r.x + r.width, r.y + r.height - 1), 0u);
    EXPECT_EQ(shown(kDisplayWidth / 2, kDisplayHeight / 2), 0xFF0000u);

    pressF11();
    EXPECT_TRUE(settlesAt(host, display_, windowed));
    EXPECT_FALSE(host.fullScreen());
}

// A request to a window that was there and is gone, as SDL may still
// address one; its answer, an error, comes when the connection is read.
void sendToAGoneWindow(Display* display) {
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    XSendEvent(display, gone, False, NoEventMask, &event);
}

int otherErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++otherErrors;
    return 0;
}

TEST_F(SdlHostOnX, ARequestToAWindowThatIsGoneDoesNotEndTheProgram) {
    // What was there before the host gets every other error.
    XErrorHandler before = XSetErrorHandler(countError);
    {
        SdlHost host;
        ASSERT_TRUE(host.open()) << SDL_GetError();
        host.setGraphicsMode(true);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(host.window(), &info));
        Display* sdl = info.info.x11.display;
        sendToAGoneWindow(sdl);
        XSync(sdl, False);  // Xlib's own handler would end the test here
        EXPECT_EQ(otherErrors, 0);
        XGetAtomName(sdl, Atom(0x7FFFFFF));  // no such atom: not ours to hide
        XSync(sdl, False);
        EXPECT_EQ(otherErrors, 1);
        host.keyAvailable();
    }
    XSetErrorHandler(before);
}

// The same request answered only as SDL closes its connections, the program
// ending (SDL sends a waiting thread's wake-up on a connection of its own,
// read only when it closes it): SDL puts back the error handler it found
// when it started, and that one must let the answer pass too. Here the
// answer comes on a connection of the test's after the host has closed.
TEST_F(SdlHostOnX, ARequestToAGoneWindowAnsweredAsTheHostClosesDoesNotEndTheProgram) {
    const pid_t child = fork();
    if (child == 0) {
        {
            SdlHost host;
            if (!host.open()) _exit(3);
            host.setGraphicsMode(true);
            host.keyAvailable();
        }
        Display* late = XOpenDisplay(nullptr);
        if (!late) _exit(4);
        sendToAGoneWindow(late);
        XSync(late, False);  // Xlib's own handler would end the child here, with status 1
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
