// Right Alt is Alt on some layouts and AltGr on others, so a right-Alt
// combination waits for the text the window system sends with it. When no
// text comes, its Alt code is typed when its own key is released (or when
// another key goes down), once, and never when some other key is released.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/sdl_host.h"
#include "sdl_events.h"

namespace platform {
namespace {

using Codes = std::vector<uint16_t>;

class SdlRightAltTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(host_.open()) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_SetModState(KMOD_NONE);
    }

    static void down(SDL_Scancode code, unsigned mod = 0) { test::pushKey(SDL_KEYDOWN, code, mod); }
    static void up(SDL_Scancode code, unsigned mod = 0) { test::pushKey(SDL_KEYUP, code, mod); }
    static void text(const char* s) { test::pushText(s); }
    // Every key code delivered so far.
    Codes keys() { return test::typedKeys(host_); }

    SdlHost host_;
};

struct Combination {
    const char* name;
    SDL_Scancode key;
    unsigned mod;
    uint16_t code;  // what Alt with the key gives
    const char* own;  // the key's character, and the key typed alone
    uint16_t plain;
};
const Combination kCombinations[] = {
    {"right Alt F", SDL_SCANCODE_F, KMOD_RALT, 0x2100, "f", 0x2166},
    {"right Alt Shift F", SDL_SCANCODE_F, KMOD_RALT | KMOD_LSHIFT, 0x2100, "f", 0x2166},
    {"right Alt 1", SDL_SCANCODE_1, KMOD_RALT, 0x7800, "1", 0x0231},
    {"right Alt minus", SDL_SCANCODE_MINUS, KMOD_RALT, 0x8200, "-", 0x0C2D},
};

TEST_F(SdlRightAltTest, WithoutTextItFiresAtItsOwnReleaseOnly) {
    // Releases of keys that are not the combination's: a letter, a shift,
    // a cursor key, a keypad key, the left Alt.
    const SDL_Scancode others[] = {SDL_SCANCODE_G, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_5,
                                   SDL_SCANCODE_LALT};
    for (const Combination& c : kCombinations) {
        down(c.key, c.mod);
        EXPECT_EQ(keys(), Codes{}) << c.name << ": typed before the text could come";
        for (SDL_Scancode other : others) up(other, c.mod);
        EXPECT_EQ(keys(), Codes{}) << c.name << ": typed at another key's release";
        up(c.key, c.mod);
        EXPECT_EQ(keys(), Codes{c.code}) << c.name << ": at its own release";
        // Once: not again at a second release, a later one or the next key,
        // and the key alone then types its character.
        up(c.key, c.mod);
        for (SDL_Scancode other : others) up(other);
        down(SDL_SCANCODE_RETURN);
        up(SDL_SCANCODE_RETURN);
        down(c.key);
        text(c.own);
        up(c.key);
        EXPECT_EQ(keys(), (Codes{0x1C0D, c.plain})) << c.name << ": afterwards";
    }
}

TEST_F(SdlRightAltTest, ANewKeyDecidesItAndItsReleaseThenSendsNothing) {
    for (const Combination& c : kCombinations) {
        down(c.key, c.mod);
        down(SDL_SCANCODE_X);
        text("x");
        EXPECT_EQ(keys(), (Codes{c.code, 0x2D78})) << c.name;
        up(c.key, c.mod);
        up(SDL_SCANCODE_X);
        EXPECT_EQ(keys(), Codes{}) << c.name << ": again at its release";
    }
}

TEST_F(SdlRightAltTest, TextDecidesBeforeTheRelease) {
    // The key's own character: plain Alt, typed with the text, not again
    // at the release.
    down(SDL_SCANCODE_F, KMOD_RALT);
    text("f");
    EXPECT_EQ(keys(), Codes{0x2100});
    up(SDL_SCANCODE_F, KMOD_RALT);
    EXPECT_EQ(keys(), Codes{});

    // Another character: AltGr typed it, and the Alt code never comes.
    down(SDL_SCANCODE_Q, KMOD_RALT);
    up(SDL_SCANCODE_G, KMOD_RALT);
    text("@");
    EXPECT_EQ(keys(), Codes{0x1040});
    up(SDL_SCANCODE_Q, KMOD_RALT);
    down(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(keys(), Codes{0x011B});
    up(SDL_SCANCODE_ESCAPE);
}

}  // namespace
}  // namespace platform
