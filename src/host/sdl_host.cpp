#include "host/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/keymap.h"

namespace platform {

namespace {

// Idle waits without a leave: 1 ms while input came within kBusyMs, then
// longer; with one, never longer than kLongestWaitMs.
constexpr uint64_t kBusyMs = 250;
constexpr int kQuietWaitMs = 10;
constexpr int kLongestWaitMs = 1000;

// The host whose audio must stop before the process ends: exit() does not run
// the destructors of locals, and the audio thread calls into program state.
SdlHost* liveHost = nullptr;

void stopAudioAtExit() {
    if (liveHost) liveHost->stopAudio();
}

char32_t asciiLower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The unshifted character the layout puts on a key, 0 when it is no
// character (SDL marks keys without one with the scancode bit).
char32_t layoutCharacter(SDL_Scancode scancode) {
    const SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
    if (key <= 0 || (key & SDLK_SCANCODE_MASK) || key > 0x10FFFF) return 0;
    return char32_t(key);
}

// False for SDL's stand-in drivers unless they were asked for by name (the
// tests do).
bool realDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked && std::strstr(asked, driver) != nullptr;
}

// Standard error sent to /dev/null while it lives. The sound libraries below
// SDL (ALSA's above all) print a page of errors on a machine without a sound
// card, and more on every try; what went wrong is said once, by us.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

// Writes count pixels of one colour, 2, 3 or 4 bytes each; returns the end.
uint8_t* writePixels(uint8_t* out, uint32_t pixel, int count, int bytes) {
    switch (bytes) {
    case 4:
        for (int i = 0; i < count; ++i, out += 4) std::memcpy(out, &pixel, 4);
        break;
    case 2: {
        const uint16_t p = uint16_t(pixel);
        for (int i = 0; i < count; ++i, out += 2) std::memcpy(out, &p, 2);
        break;
    }
    default:
        for (int i = 0; i < count; ++i, out += 3) std::memcpy(out, &pixel, 3);  // little-endian
        break;
    }
    return out;
}

void fillPixels(uint8_t* row, int x, int count, uint32_t pixel, int bytes) {
    if (count > 0) writePixels(row + std::ptrdiff_t(x) * bytes, pixel, count, bytes);
}

// The black bands round the picture.
void paintBands(SDL_Surface* surface, const PictureRect& r) {
    const int bytes = surface->format->BytesPerPixel;
    const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < surface->h; ++y) {
        uint8_t* row = base + std::ptrdiff_t(y) * surface->pitch;
        if (y >= r.y && y < r.y + r.height) {
            fillPixels(row, 0, r.x, black, bytes);
            fillPixels(row, r.x + r.width, surface->w - r.x - r.width, black, bytes);
        } else {
            fillPixels(row, 0, surface->w, black, bytes);
        }
    }
}

// Window rows [first, end).
struct WindowRows {
    int first;
    int end;
};

// Picture rows [first, last] drawn into the picture's place on the surface,
// in the 16 colours given as 0xRRGGBB; the window rows they took. At a whole
// scale each pixel is widened once per row and the row copied down; in a
// window under 640 x 480 each window pixel takes the nearest picture pixel
// (and some picture rows have no row of their own).
WindowRows drawRows(SDL_Surface* surface, const PictureRect& r, const uint8_t* picture, const uint32_t (&rgb)[16],
                    int first, int last) {
    const int bytes = surface->format->BytesPerPixel;
    uint32_t colour[16];
    for (int i = 0; i < 16; ++i)
        colour[i] = SDL_MapRGB(surface->format, uint8_t(rgb[i] >> 16), uint8_t(rgb[i] >> 8), uint8_t(rgb[i]));
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const auto rowOf = [&r](int64_t sy) { return r.y + int((sy * r.height + kScreenHeight - 1) / kScreenHeight); };
    const WindowRows rows{rowOf(first), rowOf(int64_t(last) + 1)};
    const int scale = r.width / kScreenWidth;
    if (scale >= 1 && r.width == kScreenWidth * scale) {
        for (int sy = first; sy <= last; ++sy) {
            uint8_t* row = base + std::ptrdiff_t(r.y + sy * scale) * surface->pitch;
            const uint8_t* src = picture + std::size_t(sy) * kScreenWidth;
            uint8_t* out = row + std::ptrdiff_t(r.x) * bytes;
            for (int x = 0; x < kScreenWidth; ++x) out = writePixels(out, colour[src[x] & 15], scale, bytes);
            for (int k = 1; k < scale; ++k)
                std::memcpy(row + std::ptrdiff_t(k) * surface->pitch + std::ptrdiff_t(r.x) * bytes,
                            row + std::ptrdiff_t(r.x) * bytes, std::size_t(r.width) * bytes);
        }
        return rows;
    }
    for (int dy = rows.first; dy < rows.end; ++dy) {
        const int sy = int(int64_t(dy - r.y) * kScreenHeight / r.height);
        const uint8_t* src = picture + std::size_t(sy) * kScreenWidth;
        uint8_t* out = base + std::ptrdiff_t(dy) * surface->pitch + std::ptrdiff_t(r.x) * bytes;
        for (int dx = 0; dx < r.width; ++dx)
            out = writePixels(out, colour[src[int64_t(dx) * kScreenWidth / r.width] & 15], 1, bytes);
    }
    return rows;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Whether the window is on X, with what SDL knows of it there.
bool onX(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

// Whether something on the window system would act on a request for full
// screen. On X a window manager does it; with none (a kiosk, a bare X
// server) the request changes only SDL's idea of the window: the window
// stays where it is and the picture is laid out for a size it does not have.
bool windowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!onX(window, info)) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &items, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && items == 1;
    if (data) XFree(data);
    return found;
#else
    (void)window;
    return true;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib ends the program on any X error unless told otherwise. A request to a
// window that is no longer there (the SDL of Debian 12 may send a waiting
// thread's wake-up to a window it has just destroyed, as the program closes)
// changes nothing on the screen and is not worth dying for; every other
// error goes where it went before.
XErrorHandler previousXErrorHandler = nullptr;
int xError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return previousXErrorHandler ? previousXErrorHandler(display, error) : 0;
}
#endif

// In before SDL's video starts, each time: SDL puts a handler of its own in
// front of the one it finds then, passing on to it, and puts the one it found
// back as it closes its connections, the wake-up's answer still to be read
// on one of them. The one before is kept unless it is this one.
void keepXErrorsOfGoneWindowsHarmless() {
#if defined(SDL_VIDEO_DRIVER_X11)
    const XErrorHandler before = XSetErrorHandler(xError);
    if (before != xError) previousXErrorHandler = before;
#endif
}

// Where the window is on the screen. SDL learns of a move made by someone
// else (xdotool, a script) only after it has moved the window itself once,
// so on X the server is asked.
void windowPosition(SDL_Window* window, int& x, int& y) {
    SDL_GetWindowPosition(window, &x, &y);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!onX(window, info)) return;
    Display* display = info.info.x11.display;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    if (XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &rootX,
                              &rootY, &child)) {
        x = rootX;
        y = rootY;
    }
#endif
}

}  // namespace

PictureRect pictureRect(int windowWidth, int windowHeight) {
    PictureRect r;
    if (windowWidth <= 0 || windowHeight <= 0) {
        r.width = r.height = 0;
        return r;
    }
    const int scale = std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight);
    if (scale >= 1) {
        r.width = kScreenWidth * scale;
        r.height = kScreenHeight * scale;
    } else if (windowWidth * 3 >= windowHeight * 4) {
        r.height = windowHeight;
        r.width = windowHeight * 4 / 3;
    } else {
        r.width = windowWidth;
        r.height = windowWidth * 3 / 4;
    }
    r.x = (windowWidth - r.width) / 2;
    r.y = (windowHeight - r.height) / 2;
    return r;
}

void windowToFrame(const PictureRect& picture, int windowX, int windowY, int16_t& frameX,
                   int16_t& frameY) {
    if (picture.width <= 0 || picture.height <= 0) {
        frameX = frameY = 0;
        return;
    }
    // 64-bit so that no window size can overflow the product.
    const long long dx = windowX - picture.x;
    const long long dy = windowY - picture.y;
    long long x = dx >= 0 ? dx * kScreenWidth / picture.width : -1;
    long long y = dy >= 0 ? dy * kScreenHeight / picture.height : -1;
    frameX = int16_t(std::clamp<long long>(x, 0, kScreenWidth - 1));
    frameY = int16_t(std::clamp<long long>(y, 0, kScreenHeight - 1));
}

SdlHost::SdlHost()
    : shown_(new uint8_t[kFrameBytes]),
      composed_(new uint8_t[kFrameBytes]),
      onScreen_(new uint8_t[kFrameBytes]) {
    std::memset(shown_, 0, kFrameBytes);
    std::memset(onScreen_, 0, kFrameBytes);
    for (int i = 0; i < 16; ++i) colours_[i] = 0xFF000000u;
}

SdlHost::~SdlHost() {
    stopAudio();
    if (liveHost == this) liveHost = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (audioInit_ || videoInit_) SDL_Quit();
    delete[] shown_;
    delete[] composed_;
    delete[] onScreen_;
}

bool SdlHost::open(const char* title) {
    if (window_) return true;
    static bool atExitSet = false;
    if (!atExitSet) {
        std::atexit(stopAudioAtExit);
        atExitSet = true;
    }
    liveHost = this;

    // Full screen stays put when focus leaves.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A desktop program, not a game: the screen saver may run and the
    // desktop's compositor stays on.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, title);
    // The program stops polling while an archiver runs (a catalogue run can
    // take minutes); that is expected, not a hang for the desktop to report.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "0");

    // The picture goes through the window's own surface, scaled and coloured
    // here: in plain (on X shared) memory first, no GPU renderer and no
    // graphics driver loaded for a 640 x 480 picture. A window system with
    // no such surface (Wayland, a console) gets SDL's texture behind the
    // same surface; SDL decides that once per start of its video, so the
    // second try starts it afresh.
    for (int attempt = 0; attempt < 2 && !window_; ++attempt) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, attempt == 0 ? "0" : "1");
        if (!videoInit_) {
            keepXErrorsOfGoneWindowsHarmless();
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
            videoInit_ = true;
        }
        if (!realDisplay()) {
            // With no display SDL falls back to drawing nowhere: the program
            // would run unseen and wait for input that can never come.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoInit_ = false;
            return false;
        }
        // Twice the size when the desktop has room for it (title bar included).
        int scale = 1;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kScreenWidth &&
            usable.h >= 2 * kScreenHeight + 40)
            scale = 2;
        window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kScreenWidth * scale, kScreenHeight * scale,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (window_ && !SDL_GetWindowSurface(window_)) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (!window_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoInit_ = false;
        }
    }
    if (!window_) return false;
    // The host drains the queue itself; the end-of-poll marker would only
    // show up there as an unknown event.
    SDL_EventState(SDL_POLLSENTINEL, SDL_DISABLE);
    SDL_SetWindowMinimumSize(window_, kScreenWidth / 2, kScreenHeight / 2);
    // Presents are paced by the display's refresh (60 Hz when it says none).
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
        mode.refresh_rate > 0)
        frameMicros_ = uint64_t(1000000 / mode.refresh_rate);
    // The program draws its own pointer.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    redraw_ = true;
    if (graphicsMode()) {
        SDL_ShowWindow(window_);
        present();
    }
    return true;
}

void SdlHost::setPalette(const DacColor (&palette)[16]) {
    Host::setPalette(palette);
    for (int i = 0; i < 16; ++i) {
        colours_[i] = 0xFF000000u | uint32_t(dacTo8(palette[i].red)) << 16 |
                      uint32_t(dacTo8(palette[i].green)) << 8 | dacTo8(palette[i].blue);
    }
    redraw_ = true;
}

void SdlHost::setGraphicsMode(bool graphics) {
    Host::setGraphicsMode(graphics);
    redraw_ = true;
    if (!window_) return;
    if (graphics) {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        present();
    } else {
        SDL_HideWindow(window_);
    }
}

void SdlHost::setPointerShape(const PointerShape& shape) {
    Host::setPointerShape(shape);
    // Shown with the next picture: a busy pointer put up and taken down
    // within one display frame costs nothing.
    redraw_ = true;
}

void SdlHost::showNow() { present(); }

bool SdlHost::frameChanged() const {
    if (redraw_) return true;
    const bool pointer = pointerVisible();
    if (pointer != shownPointer_ ||
        (pointer && (mouseX() != shownPointerX_ || mouseY() != shownPointerY_)))
        return true;
    return std::memcmp(frameBuffer(), shown_, kFrameBytes) != 0;
}

void SdlHost::present() {
    if (!window_ || !graphicsMode() || !frameChanged()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    const int bytes = surface->format->BytesPerPixel;
    if (bytes < 2 || bytes > 4) return;

    // What goes out: the frame with the pointer laid over it, and the rows
    // that differ from what the window shows (all of them after a change of
    // size, palette or surface).
    const bool whole = redraw_ || surface != shownSurface_ || surface->w != shownWidth_ ||
                       surface->h != shownHeight_;
    composeFrame();
    int first = 0;
    int last = kScreenHeight - 1;
    if (!whole) changedRows(first, last);
    redraw_ = false;
    if (first > last) return;  // the same picture as before
    std::memcpy(onScreen_ + std::size_t(first) * kScreenWidth, composed_ + std::size_t(first) * kScreenWidth,
                std::size_t(last - first + 1) * kScreenWidth);

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const PictureRect r = pictureRect(surface->w, surface->h);
    if (whole) paintBands(surface, r);
    const WindowRows rows = drawRows(surface, r, composed_, colours_, first, last);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else {
        const SDL_Rect band{r.x, rows.first, r.width, rows.end - rows.first};
        SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    }
    shownSurface_ = surface;
    shownWidth_ = surface->w;
    shownHeight_ = surface->h;
    ++presents_;
    lastPresentUs_ = clockMicros();
}

void SdlHost::composeFrame() {
    std::memcpy(shown_, frameBuffer(), kFrameBytes);
    shownPointer_ = pointerVisible();
    shownPointerX_ = mouseX();
    shownPointerY_ = mouseY();
    if (shownPointer_)
        compositePointer(shown_, composed_, pointerShape(), shownPointerX_, shownPointerY_);
    else
        std::memcpy(composed_, shown_, kFrameBytes);
}

void SdlHost::changedRows(int& first, int& last) const {
    const auto same = [this](int y) {
        return std::memcmp(composed_ + std::size_t(y) * kScreenWidth, onScreen_ + std::size_t(y) * kScreenWidth,
                           kScreenWidth) == 0;
    };
    while (first < kScreenHeight && same(first)) ++first;
    while (last > first && same(last)) --last;
}

int64_t SdlHost::microsUntilPresentDue() const {
    if (presents_ == 0) return 0;
    const uint64_t due = lastPresentUs_ + frameMicros_;
    const uint64_t now = clockMicros();
    return due > now ? int64_t(due - now) : 0;
}

void SdlHost::presentIfDue() {
    // A changed picture goes out at once unless the last one went out less
    // than a display frame ago; only a real present starts the next frame.
    if (!window_ || !graphicsMode()) return;
    if (microsUntilPresentDue() > 0) return;
    present();
}

void SdlHost::delayMs(unsigned ms) {
    // What was drawn before a pause is on the screen during it: at once, or
    // as soon as the display's frame allows.
    presentIfDue();
    if (window_ && graphicsMode() && frameChanged()) {
        const int64_t due = microsUntilPresentDue();
        if (due < int64_t(ms) * 1000) {
            const unsigned first = unsigned((due + 999) / 1000);
            Host::delayMs(first);
            presentIfDue();
            ms -= first;
        }
    }
    Host::delayMs(ms);
}

void SdlHost::toggleFullScreen() {
    if (!window_) return;
    const bool wanted = !fullScreen_;
    if (wanted && !windowManagerRuns(window_)) {
        // Nobody to ask: the window itself is moved over the whole display,
        // and put back as it was afterwards.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0)
            return;
        windowPosition(window_, windowedX_, windowedY_);
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
        ownFullScreen_ = true;
        fullScreen_ = true;
    } else if (!wanted && ownFullScreen_) {
        SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
        ownFullScreen_ = false;
        fullScreen_ = false;
    } else if (SDL_SetWindowFullscreen(window_, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
        fullScreen_ = wanted;
    }
    redraw_ = true;
}

void SdlHost::pump(Poll kind) {
    if (!videoInit_) return;
    // A mouse poll has returned the button changes seen until then (the
    // pump after idle() belongs to the same poll as the one before it).
    if (lastPumpMouse_ && !afterIdle_) unreported_ = 0;
    afterIdle_ = false;
    lastPumpMouse_ = kind == Poll::Mouse;
    pumpKind_ = kind == Poll::Mouse ? 2 : 1;
    while (!laterButtons_.empty() && applyButton(laterButtons_.front())) laterButtons_.pop_front();

    // Reading the window system costs several system calls; once a
    // millisecond is often enough, and idle() has just read it anyway.
    const uint64_t now = SDL_GetTicks64();
    if (now != lastReadMs_) {
        SDL_PumpEvents();
        lastReadMs_ = now;
    }
    SDL_Event event;
    bool any = false;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handleEvent(event);
        any = true;
    }
    if (any) lastActivityMs_ = now;
    updateShiftFlags();
    presentIfDue();
}

void SdlHost::idle() {
    if (!videoInit_) {
        Host::idle();
        return;
    }
    afterIdle_ = true;
    // A key typed ahead is there already.
    if (pumpKind_ == 1 && pendingKeys() > 0) return;
    // One wait serves a keyboard poll and the mouse poll next to it (the
    // window's pass polls both): the second finds what the first waited for.
    if (waitedFor_ != 0 && waitedFor_ != pumpKind_) {
        waitedFor_ = 0;
        return;
    }
    waitedFor_ = pumpKind_;

    // Without a leave: every millisecond while the user is busy, every few
    // after a quarter of a second of quiet, still far finer than a timer
    // tick. With one: until input or the leave's end.
    const uint64_t now = SDL_GetTicks64();
    int wait = now - lastActivityMs_ < kBusyMs ? 1 : kQuietWaitMs;
    const int32_t leave = idleLeaveMs();
    if (leave >= 0) wait = leave < kLongestWaitMs ? int(leave) : kLongestWaitMs;
    // A changed picture held back by the display rate: wake when it is due
    // (a wait of a millisecond is short enough as it is).
    if (wait > 1 && graphicsMode() && window_ && frameChanged()) {
        const int64_t due = (microsUntilPresentDue() + 999) / 1000;
        if (due < wait) wait = int(due);
    }
    ++waits_;
    // Returns at once when an event arrives (it stays queued).
    if (wait > 0) SDL_WaitEventTimeout(nullptr, wait);
    lastReadMs_ = SDL_GetTicks64();
}

void SdlHost::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        requestQuit();
        break;
    case SDL_KEYDOWN:
        handleKeyDown(event);
        break;
    case SDL_KEYUP:
        handleKeyUp(event);
        break;
    case SDL_TEXTINPUT:
        handleText(event.text.text);
        break;
    case SDL_MOUSEMOTION:
        handleMouse(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEWHEEL: {
        // SDL counts away from the user as positive; the driver the other way.
        int notches = -event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        addWheel(notches);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Button b;
        b.down = event.type == SDL_MOUSEBUTTONDOWN;
        if (event.button.button == SDL_BUTTON_LEFT) b.bit = 0x01;
        if (event.button.button == SDL_BUTTON_RIGHT) b.bit = 0x02;
        if (event.button.button == SDL_BUTTON_MIDDLE) b.bit = 0x04;
        if (b.bit == 0) break;
        b.x = event.button.x;
        b.y = event.button.y;
        if (laterButtons_.empty() && applyButton(b)) break;
        // A click quicker than the program's polls (a touchpad tap) would
        // otherwise never be seen; far more than any hand clicks is dropped.
        if (laterButtons_.size() < 64) laterButtons_.push_back(b);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            redraw_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released elsewhere never report back here.
            flushPendingAlt();
            altEntry_ = false;
            altValue_ = 0;
            buttons_ = 0;
            unreported_ = 0;
            laterButtons_.clear();
            setMouse(mouseX(), mouseY(), buttons_);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void SdlHost::handleKeyDown(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    const unsigned position = unsigned(key.scancode);
    const unsigned mod = key.mod;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;

    // A new key: a right-Alt key before it got no AltGr text, so it was Alt.
    flushPendingAlt();
    // Unless the table decides the key below, text that follows it is typed.
    textScan_ = scanCodeOf(position);
    textKey_ = position;
    swallowKey_ = 0;

    // Window keys, not the program's.
    if ((position == usage::kEnter && alt && !ctrl) ||
        (position == usage::kF11 && !alt && !ctrl && !shift)) {
        if (!event.key.repeat) toggleFullScreen();
        swallowKey_ = position;
        return;
    }

    // Alt with keypad digits enters a character code, typed on Alt's release.
    const int digit = keypadDigit(position);
    if (alt && !ctrl && digit >= 0) {
        swallowKey_ = position;
        altEntry_ = true;
        altValue_ = (altValue_ * 10 + unsigned(digit)) & 0xFF;
        return;
    }

    unsigned mods = 0;
    if (shift) mods |= kModShift;
    if (ctrl) mods |= kModCtrl;
    if (alt) mods |= kModAlt;
    if (mod & KMOD_NUM) mods |= kModNumLock;
    if (mod & KMOD_CAPS) mods |= kModCapsLock;

    if (isTypedKey(position)) {
        const char32_t layout = layoutCharacter(key.scancode);
        if ((mod & KMOD_RALT) && !(mod & KMOD_LALT)) {
            // Alt or AltGr: the text that follows decides.
            pendingAlt_ = biosKeyCode(position, mods, layout);
            pendingAltKey_ = position;
            pendingAltChar_ = layout;
            return;
        }
        if (alt || ctrl) {
            const uint16_t code = biosKeyCode(position, mods, layout);
            if (code) pushKey(code);
            swallowKey_ = position;
        }
        // Otherwise the character comes with the typed text, in the user's
        // layout.
        return;
    }

    const uint16_t code = biosKeyCode(position, mods);
    if (code == 0 && scanCodeOf(position) == 0) return;  // a key the table does not know
    textScan_ = 0;
    swallowKey_ = position;
    if (code == 0) return;
    if (code == 0x52E0 || code == 0x5200) insertMode_ = !insertMode_;
    pushKey(code);
}

void SdlHost::handleKeyUp(const SDL_Event& event) {
    const unsigned position = unsigned(event.key.keysym.scancode);
    if (pendingAltKey_ != 0 && position == pendingAltKey_) flushPendingAlt();
    // Text after the key is up is no longer its own (an input method's):
    // it comes without a scan code, as a character no key gave.
    if (position == swallowKey_) swallowKey_ = 0;
    if (position == textKey_) textScan_ = 0;
    if ((position == usage::kLeftAlt || position == usage::kRightAlt) && altEntry_) {
        // As the BIOS: a code of 0 types nothing.
        if (altValue_ != 0) pushKey(uint16_t(altValue_ & 0xFF));
        altEntry_ = false;
        altValue_ = 0;
    }
}

void SdlHost::handleText(const char* text) {
    if (swallowKey_ != 0) return;
    while (char32_t c = nextUtf8(text)) {
        if (pendingAltKey_ != 0) {
            const bool own = asciiLower(c) == asciiLower(pendingAltChar_);
            const uint16_t code = pendingAlt_;
            pendingAlt_ = 0;
            pendingAltKey_ = 0;
            if (own) {
                // Right Alt is plain Alt here: the key typed its own character.
                if (code) pushKey(code);
                continue;
            }
        }
        const int ch = codePage437(c);
        // 0xE0 behind a scan code is a grey cursor key: alpha comes without
        // one, as Alt with 224 on the keypad gives it.
        const uint8_t scan = ch == 0xE0 ? 0 : textScan_;
        if (ch >= 0) pushKey(uint16_t((scan << 8) | ch));
    }
}

void SdlHost::flushPendingAlt() {
    if (pendingAltKey_ != 0 && pendingAlt_ != 0) pushKey(pendingAlt_);
    pendingAlt_ = 0;
    pendingAltKey_ = 0;
}

bool SdlHost::applyButton(const Button& b) {
    // Each change of a button waits until a mouse poll has returned the one
    // before it, so a press and its release are both seen.
    if (unreported_ & b.bit) return false;
    if (b.down)
        buttons_ |= b.bit;
    else
        buttons_ &= uint8_t(~b.bit);
    unreported_ |= b.bit;
    handleMouse(b.x, b.y);
    return true;
}

void SdlHost::handleMouse(int windowX, int windowY) {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    int16_t frameX = 0;
    int16_t frameY = 0;
    windowToFrame(pictureRect(w, h), windowX, windowY, frameX, frameY);
    setMouse(frameX, frameY, buttons_);
}

void SdlHost::updateShiftFlags() {
    const unsigned mod = SDL_GetModState();
    const Uint8* down = SDL_GetKeyboardState(nullptr);
    uint16_t flags = 0;
    if (mod & KMOD_RSHIFT) flags |= kShiftRight;
    if (mod & KMOD_LSHIFT) flags |= kShiftLeft;
    if (mod & KMOD_CTRL) flags |= kShiftCtrl;
    if (mod & KMOD_ALT) flags |= kShiftAlt;
    if (mod & KMOD_SCROLL) flags |= kShiftScrollLock;
    if (mod & KMOD_NUM) flags |= kShiftNumLock;
    if (mod & KMOD_CAPS) flags |= kShiftCapsLock;
    if (insertMode_) flags |= kShiftInsert;
    if (mod & KMOD_LCTRL) flags |= kShiftLeftCtrl;
    if (mod & KMOD_LALT) flags |= kShiftLeftAlt;
    if (mod & KMOD_RCTRL) flags |= kShiftRightCtrl;
    if (mod & KMOD_RALT) flags |= kShiftRightAlt;
    // The upper byte also tells which lock keys are held down.
    if (down[SDL_SCANCODE_SCROLLLOCK]) flags |= 0x1000;
    if (down[SDL_SCANCODE_NUMLOCKCLEAR]) flags |= 0x2000;
    if (down[SDL_SCANCODE_CAPSLOCK]) flags |= 0x4000;
    setShiftFlags(flags);
}

void SdlHost::audioThunk(void* self, uint8_t* stream, int length) {
    auto* host = static_cast<SdlHost*>(self);
    for (int i = 0; i < length; ++i) stream[i] = host->audioCallback_(host->audioContext_);
}

bool SdlHost::startAudio(unsigned rate, AudioCallback callback, void* context) {
    stopAudio();
    if (!callback || rate == 0 || rate > 384000) return false;
    bool opened;
    {
        QuietStandardError quiet;
        opened = openAudio(rate, callback, context);
    }
    // Said once a run: the pitch window tries again each time it opens (a
    // headset may have been plugged in since), and would say it each time.
    if (!opened) {
        const char* reason = SDL_GetError();
        audioFailure_ = std::string("no sound output") + (reason && *reason ? std::string(" (") + reason + ")" : "");
    }
    if (!opened && !noSoundSaid_) {
        noSoundSaid_ = true;
        std::fprintf(stderr, "%s: %s: playing is off\n", program_invocation_short_name, audioFailure_.c_str());
    }
    if (!opened) closeAudioSubsystem();
    return opened;
}

bool SdlHost::openAudio(unsigned rate, AudioCallback callback, void* context) {
    if (!audioInit_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audioInit_ = true;
    }
    audioCallback_ = callback;
    audioContext_ = context;
    SDL_AudioSpec wanted{};
    wanted.freq = int(rate);
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    // 256 samples: about 12 ms at 22 kHz, so a note starts at once.
    wanted.samples = 256;
    wanted.callback = &SdlHost::audioThunk;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: whatever the device really runs at, SDL converts,
    // and the callback sees exactly the rate asked for.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        audioCallback_ = nullptr;
        audioContext_ = nullptr;
        return false;
    }
    audioDevice_ = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void SdlHost::stopAudio() {
    if (audioDevice_ != 0) {
        // Closing waits for the audio thread, so the callback is no longer running.
        SDL_CloseAudioDevice(audioDevice_);
        audioDevice_ = 0;
        audioCallback_ = nullptr;
        audioContext_ = nullptr;
    }
    closeAudioSubsystem();
}

void SdlHost::closeAudioSubsystem() {
    // Started again by the next play: left running, its watch for sound
    // devices (a thread of ALSA's driver) wakes ten times a second for the
    // rest of the run.
    if (!audioInit_) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInit_ = false;
}

}  // namespace platform
