#pragma once
// An in-memory host for the screen tests: keys, mouse and shift flags pushed
// by the test, a tick count the test sets, no waiting.

#include <cstdint>
#include <utility>
#include <vector>

#include "host/host.h"

namespace screentest {

class TestHost : public platform::Host {
public:
    using Host::pushKey;
    using Host::setShiftFlags;
    void mouse(int16_t x, int16_t y, uint8_t buttons) { setMouse(x, y, buttons); }

    uint32_t ticks() override { return now; }
    uint32_t now = 1000;

    uint8_t& at(int x, int y) { return frameBuffer()[y * platform::kScreenWidth + x]; }

    // Every pixel that is not colour 0, in reading order.
    std::vector<std::pair<int, int>> setPixels() {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < platform::kScreenHeight; ++y)
            for (int x = 0; x < platform::kScreenWidth; ++x)
                if (at(x, y) != 0) out.emplace_back(x, y);
        return out;
    }

protected:
    void idle() override {}
};

using Points = std::vector<std::pair<int, int>>;

}  // namespace screentest
