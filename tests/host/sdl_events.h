#pragma once
// Keyboard events made up for the SDL host, as the window system would send
// them, and the key codes the host then gives.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/sdl_host.h"

namespace platform::test {

inline void pushKey(SDL_EventType type, SDL_Scancode code, unsigned mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = Uint16(mod);
    SDL_PushEvent(&e);
}

inline void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}

// Every key code the events gave, in order.
inline std::vector<uint16_t> typedKeys(SdlHost& host) {
    std::vector<uint16_t> out;
    while (host.keyAvailable()) out.push_back(host.readKeyCode());
    return out;
}

}  // namespace platform::test
