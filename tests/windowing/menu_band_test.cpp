// The highlight band of a pull-down's item, looked at over the whole box as
// the arrow keys move it.

#include <cstring>
#include <string>
#include <vector>

#include "screen/text.h"
#include "session.h"
#include "support/screen_reader.h"
#include "windowing/menu.h"

namespace wintest {
namespace {

void nothing(Window*, uint16_t) {}

class MenuBand : public Session {};

TEST_F(MenuBand, HighlightIsAWholeBandInsideTheBoxAndLeavesNoTrace) {
    enterGraphicsMode();
    fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 9);
    MenuItem items[] = {
        {"Open", "O", 0x004F, nothing},
        {"Save Group As", "CTRL-S", 0x0013, nothing},
        {},
        {"Disabled", "D", 0x0044, nothing},
        {"Last", nullptr, 0, nothing},
    };
    items[3].enabled = 0;
    PullDown menu("&File", 3, items, 5);

    std::vector<std::vector<uint8_t>> shots;
    auto shoot = [&] { shots.push_back(frame()); };
    // Down from nothing chosen, over the separator, stopping at the end;
    // then Up back to the top. Each look waits until the key is drawn.
    host.wait(3).call(shoot);
    const int order[] = {0, 1, 3, 4, 4, 3, 1, 0, 0};
    for (int i = 0; i < 9; ++i) host.key(i < 5 ? RAW_DOWN : RAW_UP).wait(3).call(shoot);
    host.key(RAW_ESC);
    EXPECT_EQ(menu.track(nullptr, 1), 0);
    readKey();  // the Esc the menu left for the window
    ASSERT_EQ(shots.size(), 10u);

    const std::vector<uint8_t>& plain = shots[0];
    for (int k = 0; k < 9; ++k) {
        const int item = order[k];
        const std::vector<uint8_t>& shot = shots[std::size_t(k) + 1];
        // The band: the item's row inside the box's one-pixel border; the
        // first one leaves the top border alone.
        const int left = menu.x + 1, right = menu.x + menu.width - 2;
        const int top = item == 0 ? menu.y + 1 : menu.y + 12 * item;
        const int bottom = menu.y + 12 * item + 11;
        const uint8_t ink = items[item].enabled ? 15 : 7;
        const std::string name = std::string(items[item].label) + " after key " + std::to_string(k + 1);
        int inked = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const uint8_t p = shot[std::size_t(y) * SCREEN_WIDTH + x];
                if (x >= left && x <= right && y >= top && y <= bottom) {
                    ASSERT_TRUE(p == 2 || p == ink) << name << ": colour " << int(p) << " at " << x << "," << y;
                    inked += p == ink;
                } else {
                    ASSERT_EQ(p, plain[std::size_t(y) * SCREEN_WIDTH + x]) << name << ": changed at " << x << "," << y;
                }
            }
        }
        EXPECT_GT(inked, 30) << name;
        const support::ScreenReader reader(shot.data());
        EXPECT_EQ(reader.text(menu.column, menu.row + 1 + item, int(std::strlen(items[item].label))),
                  items[item].label)
            << name;
    }
    // Closed: the title unselected, the box gone.
    for (int y = menu.y; y < menu.y + menu.height; ++y)
        for (int x = menu.x; x < menu.x + menu.width; ++x) ASSERT_EQ(pixel(x, y), 9) << x << "," << y;
}

}  // namespace
}  // namespace wintest
