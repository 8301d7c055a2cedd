#include "host/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sdl_events.h"

namespace platform {
namespace {

TEST(PictureRect, ScalesWholeOrKeepsFourToThree) {
    const struct {
        int w, h;
        PictureRect expected;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}},   // whole scale 2, letterboxed
        {1000, 600, {180, 60, 640, 480}},     // not yet room for 2x
        {2560, 1440, {320, 0, 1920, 1440}},   // 3x
        {1366, 768, {363, 144, 640, 480}},    // full screen on common displays
        {1600, 1000, {160, 20, 1280, 960}},
        {1920, 1200, {320, 120, 1280, 960}},
        {320, 240, {0, 0, 320, 240}},         // smaller than 1x: 4:3 kept
        {400, 240, {40, 0, 320, 240}},
        {320, 400, {0, 80, 320, 240}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PictureRect r = pictureRect(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
    }
}

TEST(PictureRect, WindowPositionsMapToFramePixels) {
    const PictureRect wide = pictureRect(1920, 1080);  // 2x at (320, 60)
    const PictureRect small = pictureRect(320, 240);   // half size
    const struct {
        PictureRect r;
        int wx, wy;
        int16_t fx, fy;
    } cases[] = {
        {wide, 320, 60, 0, 0},        {wide, 321, 61, 0, 0},       {wide, 322, 62, 1, 1},
        {wide, 1599, 1019, 639, 479}, {wide, 960, 540, 320, 240},  {wide, 0, 0, 0, 0},
        {wide, 319, 59, 0, 0},        {wide, 1919, 1079, 639, 479}, {wide, -50, 5000, 0, 479},
        {small, 1, 1, 2, 2},          {small, 319, 239, 638, 478}, {PictureRect{0, 0, 0, 0}, 5, 5, 0, 0},
    };
    for (const auto& c : cases) {
        int16_t x = -1, y = -1;
        windowToFrame(c.r, c.wx, c.wy, x, y);
        EXPECT_EQ(x, c.fx) << c.wx << "," << c.wy;
        EXPECT_EQ(y, c.fy) << c.wx << "," << c.wy;
    }
}

TEST(SdlHostOpen, NoDisplayIsAFailureNotAnInvisibleWindow) {
    // Without a display SDL would fall back to a driver that shows nothing.
    const char* names[] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
        unsetenv(names[i]);
    }
    {
        SdlHost host;
        if (host.open()) {
            // Only a real display (a console one, say) may be opened.
            const std::string driver = SDL_GetCurrentVideoDriver();
            EXPECT_NE(driver, "offscreen");
            EXPECT_NE(driver, "dummy");
        }
    }
    for (int i = 0; i < 3; ++i)
        if (had[i]) setenv(names[i], saved[i].c_str(), 1);
}

int quitCalls = 0;
void countQuit() { ++quitCalls; }

class SdlHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No display and no sound card in CI: SDL's stand-ins.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        host_.setQuitHandler(&countQuit);
        ASSERT_TRUE(host_.open()) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_SetModState(KMOD_NONE);
    }

    static void key(SDL_EventType type, SDL_Scancode code, unsigned mod = 0) { test::pushKey(type, code, mod); }
    static void press(SDL_Scancode code, unsigned mod = 0, const char* text = nullptr) {
        key(SDL_KEYDOWN, code, mod);
        if (text) test::pushText(text);
        key(SDL_KEYUP, code, mod);
    }
    // Every key code the events gave, in order.
    std::vector<uint16_t> keys() { return test::typedKeys(host_); }

    SdlHost host_;
};

using Codes = std::vector<uint16_t>;

TEST_F(SdlHostTest, TypedKeysTakeTheTextAndThePosition) {
    press(SDL_SCANCODE_A, 0, "a");
    press(SDL_SCANCODE_A, KMOD_LSHIFT, "A");
    // Another layout: the character typed, the scan code of the position.
    press(SDL_SCANCODE_Q, 0, "a");
    press(SDL_SCANCODE_2, 0, "\xC3\xA9");  // é is 0x82 in code page 437
    press(SDL_SCANCODE_SPACE, 0, " ");
    // A character code page 437 lacks types nothing.
    press(SDL_SCANCODE_E, KMOD_RALT, "\xE2\x82\xAC");
    EXPECT_EQ(keys(), (Codes{0x1E61, 0x1E41, 0x1061, 0x0382, 0x3920}));

    // A dead key types nothing until the next key brings the composed text.
    press(SDL_SCANCODE_LEFTBRACKET);
    press(SDL_SCANCODE_E, 0, "\xC3\xAA");  // ê, 0x88
    EXPECT_EQ(keys(), (Codes{0x1288}));

    // An input method's text comes with no key press of its own, also after
    // a key the table decided.
    press(SDL_SCANCODE_RETURN);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "ok");
    SDL_PushEvent(&text);
    EXPECT_EQ(keys(), (Codes{0x1C0D, 0x006F, 0x006B}));
}

TEST_F(SdlHostTest, GermanLayoutLettersArriveInCodePage437) {
    // Where a German board has them: ü on [, ä on ', ß on -, < left of Z.
    press(SDL_SCANCODE_LEFTBRACKET, 0, "\xC3\xBC");
    press(SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, "\xC3\x84");
    press(SDL_SCANCODE_MINUS, 0, "\xC3\x9F");
    press(SDL_SCANCODE_NONUSBACKSLASH, 0, "<");
    // AltGr with Q is @.
    press(SDL_SCANCODE_Q, KMOD_RALT, "@");
    EXPECT_EQ(keys(), (Codes{0x1A81, 0x288E, 0x0CE1, 0x563C, 0x1040}));

    // Text whose key is already up (an input method's, or a letter the
    // window system has no key position for) carries no scan code, and
    // alpha never one: 0xE0 behind a scan code is a grey cursor key.
    press(SDL_SCANCODE_X, 0, "x");
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "\xC3\xA9\xCE\xB1");  // é, alpha
    SDL_PushEvent(&text);
    key(SDL_KEYDOWN, SDL_SCANCODE_A);
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "\xCE\xB1");
    SDL_PushEvent(&text);
    key(SDL_KEYUP, SDL_SCANCODE_A);
    EXPECT_EQ(keys(), (Codes{0x2D78, 0x0082, 0x00E0, 0x00E0}));
}

TEST_F(SdlHostTest, CtrlAltAndAltGr) {
    press(SDL_SCANCODE_A, KMOD_LCTRL);
    press(SDL_SCANCODE_M, KMOD_RCTRL);
    // The window system's text for an Alt or Ctrl key is not typed as well.
    press(SDL_SCANCODE_X, KMOD_LALT, "x");
    // Right Alt typing the key's own character is plain Alt...
    press(SDL_SCANCODE_X, KMOD_RALT, "x");
    // ...or, with no text at all, Alt too, once the key is released.
    press(SDL_SCANCODE_F, KMOD_RALT);
    // Right Alt typing something else is AltGr.
    press(SDL_SCANCODE_Q, KMOD_RALT, "@");
    EXPECT_EQ(keys(), (Codes{0x1E01, 0x320D, 0x2D00, 0x2D00, 0x2100, 0x1040}));
}

TEST_F(SdlHostTest, TableKeysIgnoreTheirText) {
    press(SDL_SCANCODE_RETURN);
    press(SDL_SCANCODE_ESCAPE);
    press(SDL_SCANCODE_TAB, KMOD_LSHIFT);
    press(SDL_SCANCODE_UP);
    press(SDL_SCANCODE_KP_8, 0, "8");         // Num Lock off: cursor code only
    press(SDL_SCANCODE_KP_8, KMOD_NUM, "8");  // on: the digit, once
    press(SDL_SCANCODE_DELETE, KMOD_LCTRL);
    press(SDL_SCANCODE_F3, KMOD_LALT);
    press(SDL_SCANCODE_KP_ENTER);
    press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);  // modifiers alone give nothing
    EXPECT_EQ(keys(), (Codes{0x1C0D, 0x011B, 0x0F00, 0x48E0, 0x4800, 0x4838, 0x93E0, 0x6A00, 0xE00D}));
}

TEST_F(SdlHostTest, AltKeypadEntersACharacterCode) {
    key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
    press(SDL_SCANCODE_KP_1, KMOD_LALT, "1");
    press(SDL_SCANCODE_KP_3, KMOD_LALT);
    press(SDL_SCANCODE_KP_0, KMOD_LALT);
    EXPECT_TRUE(keys().empty());
    key(SDL_KEYUP, SDL_SCANCODE_LALT);
    // 130 is é in code page 437; values wrap at 256 as in the BIOS.
    key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
    press(SDL_SCANCODE_KP_3, KMOD_LALT);
    press(SDL_SCANCODE_KP_2, KMOD_LALT);
    press(SDL_SCANCODE_KP_1, KMOD_LALT);
    key(SDL_KEYUP, SDL_SCANCODE_LALT);
    EXPECT_EQ(keys(), (Codes{0x0082, 0x0041}));
}

TEST_F(SdlHostTest, FullScreenKeysStayWithTheHost) {
    const auto fullScreenFlag = [this] {
        return (SDL_GetWindowFlags(host_.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
               SDL_WINDOW_FULLSCREEN_DESKTOP;
    };
    host_.setGraphicsMode(true);
    press(SDL_SCANCODE_F11);
    EXPECT_TRUE(keys().empty());
    EXPECT_TRUE(host_.fullScreen());
    EXPECT_TRUE(fullScreenFlag());
    press(SDL_SCANCODE_RETURN, KMOD_LALT);
    EXPECT_TRUE(keys().empty());
    EXPECT_FALSE(host_.fullScreen());
    EXPECT_FALSE(fullScreenFlag());
    press(SDL_SCANCODE_F11, KMOD_LSHIFT);  // Shift-F11 is the program's
    press(SDL_SCANCODE_RETURN);            // and so is Enter without Alt
    EXPECT_EQ(keys(), (Codes{0x8700, 0x1C0D}));
}

TEST_F(SdlHostTest, ShiftFlagsFollowTheModifiers) {
    SDL_SetModState(SDL_Keymod(KMOD_LSHIFT | KMOD_RCTRL | KMOD_NUM));
    host_.keyAvailable();
    EXPECT_EQ(host_.shiftFlags(), kShiftLeft | kShiftCtrl | kShiftRightCtrl | kShiftNumLock);
    SDL_SetModState(SDL_Keymod(KMOD_RSHIFT | KMOD_LALT | KMOD_CAPS));
    host_.keyAvailable();
    EXPECT_EQ(host_.shiftFlags(), kShiftRight | kShiftAlt | kShiftLeftAlt | kShiftCapsLock);
    // Ins toggles the insert state.
    SDL_SetModState(KMOD_NONE);
    press(SDL_SCANCODE_INSERT);
    EXPECT_EQ(keys(), (Codes{0x52E0}));
    EXPECT_EQ(host_.shiftFlags(), kShiftInsert);
}

TEST_F(SdlHostTest, ALockKeyHeldDownSetsOnlyItsOwnBit) {
    // The BIOS word as it must read with each lock key on and held: its
    // state bit and its held bit, no Shift or Ctrl (with Caps Lock held a
    // Shift bit would make every click on a list a tagging click).
    struct Case {
        const char* name;
        SDL_Scancode key;
        SDL_Keymod lock;
        uint16_t flags;
    } cases[] = {
        {"Caps Lock", SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, 0x4040},
        {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, 0x2020},
        {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, KMOD_SCROLL, 0x1010},
    };
    // SDL keeps which keys are down in its own table; a made-up event does
    // not reach it, so the test sets the key there as the window system's
    // event would.
    auto* down = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        down[c.key] = 1;
        SDL_SetModState(c.lock);
        host_.keyAvailable();
        EXPECT_EQ(host_.shiftFlags(), c.flags);
        down[c.key] = 0;
        host_.keyAvailable();
        EXPECT_EQ(host_.shiftFlags(), uint16_t(c.flags & 0x00FF));
        SDL_SetModState(KMOD_NONE);
    }
}

TEST_F(SdlHostTest, MouseMapsToFramePixels) {
    auto motion = [](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    };
    auto button = [](bool down, Uint8 which, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    };
    int16_t x = 0, y = 0;
    SDL_SetWindowSize(host_.window(), 1920, 1080);  // 2x picture at (320, 60)
    motion(960, 540);
    EXPECT_EQ(host_.pollMouse(x, y), 0);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    motion(5, 2000);  // outside the picture: clamped to its edge
    host_.pollMouse(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 479);

    SDL_SetWindowSize(host_.window(), 1000, 600);  // 1x at (180, 60)
    button(true, SDL_BUTTON_LEFT, 180 + 100, 60 + 50);
    EXPECT_EQ(host_.pollMouse(x, y), 0x01);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    button(true, SDL_BUTTON_RIGHT, 180 + 100, 60 + 50);
    EXPECT_EQ(host_.pollMouse(x, y), 0x03);
    button(false, SDL_BUTTON_LEFT, 180 + 100, 60 + 50);
    button(true, SDL_BUTTON_MIDDLE, 180 + 100, 60 + 50);
    EXPECT_EQ(host_.pollMouse(x, y), 0x06);
}

TEST_F(SdlHostTest, WheelNotchesCountTowardsTheUser) {
    auto wheel = [](int y, bool flipped) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    };
    int16_t x, y;
    wheel(-1, false);  // towards the user: down the list
    wheel(-2, false);
    host_.pollMouse(x, y);
    EXPECT_EQ(host_.takeWheel(), 3);
    EXPECT_EQ(host_.takeWheel(), 0);
    wheel(1, false);
    wheel(1, true);  // "natural" scrolling reports the other way round
    wheel(1, true);
    host_.pollMouse(x, y);
    EXPECT_EQ(host_.takeWheel(), 1);
}

TEST_F(SdlHostTest, AQuickClickIsNotLost) {
    auto button = [](bool down, Uint8 which) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.x = 10;
        e.button.y = 10;
        SDL_PushEvent(&e);
    };
    int16_t x, y;
    // Press and release between two polls, a key behind them: the key is
    // not held up, and the mouse polls see the press, then the release.
    button(true, SDL_BUTTON_LEFT);
    button(false, SDL_BUTTON_LEFT);
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(keys(), (Codes{0x011B}));
    EXPECT_EQ(host_.pollMouse(x, y), 0x01);
    EXPECT_EQ(host_.pollMouse(x, y), 0x00);

    // A double click in one batch gives press, release, press, release.
    for (int i = 0; i < 2; ++i) {
        button(true, SDL_BUTTON_LEFT);
        button(false, SDL_BUTTON_LEFT);
    }
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(host_.pollMouse(x, y));
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0, 0}));
}

TEST_F(SdlHostTest, ClosingTheWindowRequestsQuit) {
    quitCalls = 0;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    host_.keyAvailable();
    EXPECT_EQ(quitCalls, 1);
}

TEST_F(SdlHostTest, TextModeHidesTheWindow) {
    host_.setGraphicsMode(true);
    EXPECT_FALSE(SDL_GetWindowFlags(host_.window()) & SDL_WINDOW_HIDDEN);
    host_.setGraphicsMode(false);
    EXPECT_TRUE(SDL_GetWindowFlags(host_.window()) & SDL_WINDOW_HIDDEN);
}

// The colour the window shows at frame pixel (x, y).
uint32_t shownPixel(SdlHost& host, int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(host.window());
    const PictureRect r = pictureRect(surface->w, surface->h);
    const int wx = r.x + x * r.width / kScreenWidth;
    const int wy = r.y + y * r.height / kScreenHeight;
    uint32_t pixel = 0;
    std::memcpy(&pixel,
                static_cast<uint8_t*>(surface->pixels) + wy * surface->pitch +
                    wx * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    uint8_t red = 0, green = 0, blue = 0;
    SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

TEST_F(SdlHostTest, PresentsThePaletteAndThePointerOnlyOnChange) {
    DacColor palette[16] = {};
    palette[0] = {0, 0, 0};
    palette[6] = {33, 12, 13};
    palette[15] = {63, 63, 63};
    host_.setPalette(palette);
    host_.setGraphicsMode(true);
    uint8_t* frame = host_.frameBuffer();
    frame[10 * kScreenWidth + 10] = 6;
    host_.present();
    // 6-bit levels scaled by 255/63.
    EXPECT_EQ(shownPixel(host_, 10, 10), (133u << 16) | (48u << 8) | 52u);
    EXPECT_EQ(shownPixel(host_, 11, 10), 0u);

    const uint64_t shown = host_.presentCount();
    host_.present();
    EXPECT_EQ(host_.presentCount(), shown);  // nothing changed

    // The pointer: white body (cursor mask) at the mouse position, not in
    // the frame buffer.
    PointerShape block{};
    for (int row = 0; row < 16; ++row) block.cursorMask[row] = 0xC000;
    host_.setPointerShape(block);
    host_.setPointerVisible(true);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    int wx = 0, wy = 0;
    SDL_GetWindowSize(host_.window(), &wx, &wy);
    const PictureRect r = pictureRect(wx, wy);
    e.motion.x = r.x + 100 * r.width / kScreenWidth;
    e.motion.y = r.y + 200 * r.height / kScreenHeight;
    SDL_PushEvent(&e);
    int16_t mx, my;
    host_.pollMouse(mx, my);
    host_.present();
    EXPECT_EQ(shownPixel(host_, 100, 200), 0xFFFFFFu);
    EXPECT_EQ(shownPixel(host_, 101, 215), 0xFFFFFFu);
    EXPECT_EQ(shownPixel(host_, 102, 200), 0u);
    EXPECT_EQ(frame[200 * kScreenWidth + 100], 0);
    host_.setPointerVisible(false);
    host_.present();
    EXPECT_EQ(shownPixel(host_, 100, 200), 0u);
}

TEST_F(SdlHostTest, TheSurfaceShowsThePictureScaledAndCentredAtEverySize) {
    DacColor palette[16] = {};
    palette[6] = {63, 0, 0};
    palette[15] = {63, 63, 63};
    host_.setPalette(palette);
    host_.setGraphicsMode(true);
    uint8_t* frame = host_.frameBuffer();
    std::memset(frame, 6, kFrameBytes);
    frame[0] = 15;
    frame[kFrameBytes - 1] = 15;
    // The surface pixel at a window position, as 0xRRGGBB.
    auto at = [this](int wx, int wy) {
        SDL_Surface* surface = SDL_GetWindowSurface(host_.window());
        uint32_t pixel = 0;
        std::memcpy(&pixel,
                    static_cast<uint8_t*>(surface->pixels) + wy * surface->pitch +
                        wx * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        uint8_t red = 0, green = 0, blue = 0;
        SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
        return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    };
    const uint32_t red = 0xFF0000, white = 0xFFFFFF, black = 0;
    const struct {
        int w, h;
    } sizes[] = {{1280, 960}, {1920, 1080}, {1000, 600}, {320, 240}, {640, 480}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        SDL_SetWindowSize(host_.window(), size.w, size.h);
        host_.keyAvailable();
        host_.present();
        const PictureRect r = pictureRect(size.w, size.h);
        const int step = std::max(1, r.width / kScreenWidth);
        // The corner pixels fill a whole step, the rest is the body colour.
        EXPECT_EQ(at(r.x, r.y), white);
        EXPECT_EQ(at(r.x + step - 1, r.y + step - 1), white);
        if (r.width >= kScreenWidth) {  // under 1x the nearest pixel may be another
            EXPECT_EQ(at(r.x + r.width - 1, r.y + r.height - 1), white);
            EXPECT_EQ(at(r.x + r.width - step, r.y + r.height - step), white);
        }
        EXPECT_EQ(at(r.x + r.width / 2, r.y + r.height / 2), red);
        if (step > 1) {
            EXPECT_EQ(at(r.x + step, r.y), red);
        }
        // Black round it.
        if (r.x > 0) {
            EXPECT_EQ(at(r.x - 1, r.y + 5), black);
        }
        if (r.y > 0) {
            EXPECT_EQ(at(r.x + 5, r.y - 1), black);
        }
        if (r.x + r.width < size.w) {
            EXPECT_EQ(at(r.x + r.width, r.y + r.height - 1), black);
        }

        // One changed pixel goes out with its rows, the rest stays.
        frame[240 * kScreenWidth + 320] = 15;
        host_.present();
        const int cx = r.x + int(320LL * r.width / kScreenWidth);
        const int cy = r.y + int(240LL * r.height / kScreenHeight);
        EXPECT_EQ(at(cx, cy), white);
        EXPECT_EQ(at(r.x, r.y), white);
        frame[240 * kScreenWidth + 320] = 6;
        host_.present();
        EXPECT_EQ(at(cx, cy), red);
    }
}

TEST_F(SdlHostTest, PollingPresentsAtMostSixtyTimesASecond) {
    host_.setGraphicsMode(true);
    const uint64_t start = host_.presentCount();
    const auto begin = std::chrono::steady_clock::now();
    int polls = 0;
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(300)) {
        host_.frameBuffer()[polls % kFrameBytes] ^= 1;  // a change on every poll
        host_.keyAvailable();
        ++polls;
    }
    const uint64_t presents = host_.presentCount() - start;
    EXPECT_GE(presents, 5u);
    EXPECT_LE(presents, 21u);  // 300 ms at 60 a second, with slack
    EXPECT_GT(polls, 10);      // with no input, waits stay well under a tick

    // Idle polling with nothing changed presents nothing.
    const uint64_t idle = host_.presentCount();
    for (int i = 0; i < 30; ++i) host_.keyAvailable();
    EXPECT_LE(host_.presentCount() - idle, 1u);
}

TEST_F(SdlHostTest, AChangeAfterAQuietSpellGoesOutAtOnce) {
    host_.setGraphicsMode(true);
    host_.present();
    const auto frame = std::chrono::milliseconds(20);  // over one display frame
    std::this_thread::sleep_for(frame);
    host_.keyAvailable();  // a poll with nothing to show uses up no frame
    const uint64_t before = host_.presentCount();
    host_.frameBuffer()[100] ^= 1;
    host_.keyAvailable();
    const auto presented = std::chrono::steady_clock::now();
    EXPECT_EQ(host_.presentCount(), before + 1);
    // The next change within the frame waits for it, and is not lost. (On
    // a busy machine the test itself may be held up past the frame: then the
    // change is due and goes out, which is right too.)
    host_.frameBuffer()[200] ^= 1;
    host_.keyAvailable();
    if (std::chrono::steady_clock::now() - presented < std::chrono::milliseconds(15)) {
        EXPECT_EQ(host_.presentCount(), before + 1);
    }
    std::this_thread::sleep_for(frame);
    host_.keyAvailable();
    EXPECT_EQ(host_.presentCount(), before + 2);

    // A new pointer shape is drawn with the next picture, not at once.
    std::this_thread::sleep_for(frame);
    PointerShape block{};
    block.cursorMask[0] = 0x8000;
    host_.setPointerShape(block);
    EXPECT_EQ(host_.presentCount(), before + 2);
    host_.keyAvailable();
    EXPECT_EQ(host_.presentCount(), before + 3);

    // A pause shows what was drawn before it, once the frame allows.
    host_.frameBuffer()[300] ^= 1;
    host_.delayMs(30);
    EXPECT_EQ(host_.presentCount(), before + 4);
}

TEST_F(SdlHostTest, AWindowsPassWaitsOnceAndInputEndsTheLeave) {
    // A leave to the next tick: at most 55 ms.
    host_.idleUntilTick(host_.ticks() + 1);
    int16_t x, y;
    uint64_t before = host_.waitCount();
    host_.keyAvailable();
    host_.pollMouse(x, y);
    EXPECT_EQ(host_.waitCount(), before + 1);
    // A loop polling only the keyboard waits on every poll.
    before = host_.waitCount();
    host_.keyAvailable();
    host_.keyAvailable();
    EXPECT_EQ(host_.waitCount(), before + 2);

    uint32_t tick = 0;
    host_.idleUntilInput();
    EXPECT_TRUE(host_.idleLeave(tick));
    EXPECT_EQ(tick, Host::kNoTick);
    press(SDL_SCANCODE_A, 0, "a");
    EXPECT_EQ(keys(), (Codes{0x1E61}));
    EXPECT_FALSE(host_.idleLeave(tick));
    // A leave whose tick has come is over.
    host_.idleUntilTick(host_.ticks());
    EXPECT_FALSE(host_.idleLeave(tick));

    // Keys typed ahead: no leave, and no wait before the next one is read.
    press(SDL_SCANCODE_A, 0, "a");
    press(SDL_SCANCODE_B, 0, "b");
    ASSERT_TRUE(host_.keyAvailable());
    EXPECT_EQ(host_.readKeyCode(), 0x1E61);
    host_.idleUntilInput();
    EXPECT_FALSE(host_.idleLeave(tick));
    before = host_.waitCount();
    EXPECT_TRUE(host_.keyAvailable());
    EXPECT_EQ(host_.waitCount(), before);
    EXPECT_EQ(keys(), (Codes{0x3062}));
}

TEST_F(SdlHostTest, PollsComeRoundEveryMillisecondAfterInput) {
    press(SDL_SCANCODE_A, 0, "a");
    ASSERT_TRUE(host_.keyAvailable());
    host_.readKeyCode();
    const auto begin = std::chrono::steady_clock::now();
    int polls = 0;
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(100)) {
        host_.keyAvailable();
        ++polls;
    }
    // About 100; a loop waiting 10 ms a poll would make 10.
    EXPECT_GT(polls, 20);
}

std::atomic<unsigned> samplesAsked{0};
uint8_t countingSample(void*) { return uint8_t(samplesAsked.fetch_add(1)); }

TEST_F(SdlHostTest, AudioCallsTheCallbackAtTheRate) {
    samplesAsked = 0;
    ASSERT_TRUE(host_.startAudio(22050, &countingSample, nullptr)) << SDL_GetError();
    EXPECT_TRUE(host_.audioRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    host_.stopAudio();
    EXPECT_FALSE(host_.audioRunning());
    const unsigned asked = samplesAsked;
    // About 11025 samples in half a second.
    EXPECT_GT(asked, 5000u);
    EXPECT_LT(asked, 20000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(samplesAsked.load(), asked);  // stopped means stopped
    // Nothing of the sound system is left running until the next play.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SdlHostTest, AudioStreamIsTheCallbacksSamples) {
    // The disk driver records exactly what it is given.
    char path[] = "/tmp/tovanel_audio_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    samplesAsked = 0;
    ASSERT_TRUE(host_.startAudio(22096, &countingSample, nullptr)) << SDL_GetError();
    // Wait for a few buffers to be written; on a loaded machine the audio
    // thread may start late, and only the content is checked here.
    const auto begin = std::chrono::steady_clock::now();
    while (samplesAsked.load() < 2048 &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host_.stopAudio();
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::remove(path);
    // The driver may write silence (0x80) while the device is still paused;
    // the callback's stream, which starts at 0, follows it.
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] == 0x80) ++start;
    ASSERT_GE(bytes.size() - start, 256u);
    // One byte per callback, in order, unconverted: 8-bit mono at the rate.
    for (std::size_t i = start; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], uint8_t(i - start)) << i;
}

TEST_F(SdlHostTest, NoAudioDeviceIsAPlainFailure) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(host_.startAudio(22050, &countingSample, nullptr));
    EXPECT_FALSE(host_.audioRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_FALSE(host_.startAudio(22050, nullptr, nullptr));
}


// What a try to play leaves on the terminal, standard error caught in a file.
std::string standardErrorOf(const std::function<void()>& fn) {
    char path[] = "/tmp/tovanel_stderr_XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) return "<no file>";
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buffer[4096];
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(file);
    std::remove(path);
    return text;
}

TEST_F(SdlHostTest, NoSoundCardIsOneLineOnTheTerminal) {
    // ALSA with a device that no machine has: what a machine without a sound
    // card meets, where ALSA prints a page of its errors on each try.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "tovanel_no_such_device", 1);
    const std::string said = standardErrorOf([this] {
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(host_.startAudio(22050, &countingSample, nullptr));
    });
    unsetenv("AUDIODEV");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("playing is off"), std::string::npos) << said;
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    // The terminal is the terminal again afterwards.
    const std::string after = standardErrorOf([] { std::fprintf(stderr, "still here\n"); });
    EXPECT_EQ(after, "still here\n");
}

}  // namespace
}  // namespace platform
