// The menu bar and its pull-downs, with the program's six menus.

#include <tuple>

#include "screen/text.h"
#include "session.h"
#include "support/screen_reader.h"
#include "windowing/cdesktop.h"
#include "windowing/menu.h"

namespace wintest {
namespace {

// Drives the menu bar through a scripted host: keys, mouse steps and calls are queued first, then
// dispatchKey or dispatchClick runs and returns once the menu has closed. The result holds the
// pull-down's number from 1 in its high byte and the chosen item's in its low byte, 0 for no
// choice. The handler record puts the code it is given into calls, so a test can compare what was
// returned with what was run. Keys a menu leaves unread must be drained, or the next menu would
// take them.
std::vector<uint16_t> calls;
void record(Window*, uint16_t code) { calls.push_back(code); }

class MenuBar : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        calls.clear();
        // The six menus are consecutive slices of items, so counts must add up to its 23 entries:
        // Library starts at 0, Manager at 6, Import/Export at 13, Tag at 17, Comment at 21 and
        // Preview at 22.
        MenuItem* run = items;
        const char* titles[6] = {"&Library", "&Manager", "&Import/Export", "&Tag", "&Comment", "&Preview"};
        const uint8_t counts[6] = {6, 7, 4, 4, 1, 1};
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(desktop.addPullDown(titles[i], run, counts[i]), 1);
            run += counts[i];
        }
        desktop.draw();
    }
    void TearDown() override {
        while (keyReady()) readKey();  // keys the menus left for the window
        Session::TearDown();
    }

    // The pull-downs work on this array and not on copies, so a test can change an item after it
    // was added. It is declared before desktop and so outlives it. An empty entry is a separator,
    // which still takes a number.
    MenuItem items[23] = {
        {"Log Library", "CTRL-L", 0x000C, record},
        {"Print Library", "CTRL-P", 0x0010, record},
        {},
        {"DOS Shell", "ALT-F3", 0x6A00, record},
        {},
        {"Exit", "Alt-X", 0x2D00, record},
        {"Add Directory/Group", "INS", 0x52E0, record},
        {},
        {"Delete Current Object", "DEL", 0x53E0, record},
        {"Delete Tagged Files", "CTRL-DEL", 0x93E0, record},
        {},
        {"Move Group/File", "M", 0x004D, record},
        {"Move Tagged Groups/Files", "CTRL-M", 0x000D, record},
        {"Import File(s)", "I", 0x0049, record},
        {},
        {"Export Group/File", "E", 0x0045, record},
        {"Export Tagged Files", "CTRL-E", 0x0005, record},
        {"Tag Group/File", "T", 0x0054, record},
        {"Tag All", "CTRL-T", 0x0014, record},
        {"Untag Group/File", "U", 0x0055, record},
        {"Untag All", "CTRL-U", 0x0015, record},
        {"Edit Comment", "C", 0x0043, record},
        {"Preview Group/File", "ENTER", 0x1C0D, record},
    };
    Desktop desktop{2, "Tovanel Vers 1.01 Beta 1"};
};

TEST_F(MenuBar, TitlesAndBoxesSitWhereTheBarPutsThem) {
    EXPECT_EQ(barRow, 1);
    EXPECT_EQ(currentDesktop, &desktop);
    // A title's column is the one before it plus its letters without the & plus three blanks: 1 +
    // 7 + 3 = 11, and after Import/Export 21 + 13 + 3 = 37.
    const uint8_t columns[6] = {1, 11, 21, 37, 43, 53};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(desktop.pullDowns[i]->column, columns[i]) << i;
    const PullDown& library = *desktop.pullDowns[0];
    // "Print Library" plus " CTRL-L".
    EXPECT_EQ(library.textWidth, 20);
    // The box starts one cell left of the text and is 8 * (20 + 2) = 176 wide. Six items of 12
    // lines and one more line make it 73 high.
    EXPECT_EQ(std::tie(library.x, library.y, library.width, library.height),
              std::make_tuple(int16_t{0}, int16_t{24}, int16_t{176}, int16_t{73}));
    EXPECT_EQ(library.hotKey, 0x2600);  // Alt-L
    EXPECT_EQ(desktop.pullDowns[3]->x, 8 * 36);
}

TEST_F(MenuBar, DrawPaintsTitleLineBarAndEdges) {
    EXPECT_EQ(pixel(0, 0), 11);
    EXPECT_EQ(pixel(1, 0), 15);   // left edge line wins at x 1
    EXPECT_EQ(pixel(300, 0), 11);
    EXPECT_EQ(pixel(2, 1), 6);
    EXPECT_EQ(pixel(637, 11), 6);
    EXPECT_EQ(pixel(638, 5), 7);
    EXPECT_EQ(pixel(600, 12), 11);  // bar
    EXPECT_EQ(pixel(600, 24), 11);  // line under the bar
    EXPECT_EQ(pixel(1, 23), 15);
    EXPECT_EQ(pixel(1, 24), 11);
    EXPECT_EQ(pixel(320, 300), 7);
    // The title centred from column 28, the titles on the bar.
    EXPECT_EQ(support::screenText(28, 0, 24), "Tovanel Vers 1.01 Beta 1");
    EXPECT_EQ(support::screenRow(1).substr(1, 59),
              "Library   Manager   Import/Export   Tag   Comment   Preview");
}

TEST_F(MenuBar, OpenPullDownDrawsBoxSeparatorsAndSelectedTitle) {
    std::vector<uint8_t> open;
    // The frame has to be taken from inside the menu's own loop, because dispatchKey does not
    // return until Esc has closed the box.
    host.call([&] { open = frame(); }).key(RAW_ESC);
    desktop.dispatchKey(nullptr, platform::altKeyCode('L'));
    ASSERT_FALSE(open.empty());
    auto at = [&](int x, int y) { return open[y * 640 + x]; };
    const struct {
        int x, y;
        uint8_t colour;
    } probes[] = {
        {0, 24, 15},  {175, 24, 15}, {0, 96, 15},  {1, 96, 7},   {175, 96, 7},  {175, 25, 7},
        {5, 54, 7},   {170, 54, 7},  {5, 55, 15},  {170, 55, 15}, {4, 54, 11},  {171, 54, 11},
        {1, 25, 11},  {176, 30, 7},  {0, 97, 7},                                  // box edges
        {0, 12, 7},   {71, 23, 7},   {72, 12, 11},                                // selected title
    };
    // The separator is entry 2, whose band covers y 48 to 59: a line of colour 7 at 54 over one of
    // 15 at 55, from x 5 to 170. The selected title covers nine cells, x 0 to 71: its seven
    // letters with a blank on either side.
    for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
    const support::ScreenReader reader(open.data());
    // The bar is text row 1, so entry i counted from 0 is on row 2 + i, and Exit, entry 5, on row
    // 7. Key texts end at the right edge of the 20 columns.
    EXPECT_EQ(reader.text(1, 2, 20), "Log Library   CTRL-L");
    EXPECT_EQ(reader.text(1, 3, 20), "Print Library CTRL-P");
    EXPECT_EQ(reader.text(1, 7, 20), "Exit           Alt-X");
    EXPECT_EQ(reader.text(1, 1, 7), "Library");
}

TEST_F(MenuBar, APullDownThatWouldPassTheRightEdgeMovesLeftUntilItFits) {
    // The program's seventh title, at column 63: its box would end at
    // pixel 664.
    MenuItem search[3] = {{"Find", "F", 0x0046, record},
                          {"Find Next", "F3", 0x3D00, record},
                          {"Find Duplicates", "CTRL-F", 0x0006, record}};
    ASSERT_EQ(desktop.addPullDown("&Search", search, 3), 1);
    desktop.draw();
    const PullDown& pd = *desktop.pullDowns[6];
    EXPECT_EQ(pd.column, 63);
    EXPECT_EQ(std::tie(pd.x, pd.width), std::make_tuple(int16_t{640 - 192}, int16_t{192}));
    EXPECT_EQ(pd.textColumn, 57);
    // The six boxes that fit stay under their titles.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(desktop.pullDowns[i]->x, 8 * (desktop.pullDowns[i]->column - 1)) << i;
        EXPECT_EQ(desktop.pullDowns[i]->textColumn, desktop.pullDowns[i]->column) << i;
    }

    const std::vector<uint8_t> before = frame();
    std::vector<uint8_t> open;
    host.call([&] { open = frame(); }).key(RAW_ESC);
    EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode('S')), 7 << 8);
    while (keyReady()) readKey();
    const support::ScreenReader reader(open.data());
    EXPECT_EQ(reader.text(57, 4, 22), "Find Duplicates CTRL-F");
    EXPECT_EQ(reader.text(63, 1, 6), "Search");
    // Everything the open menu changed lies in its box and its title.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inBox = x >= pd.x && x < 640 && y >= pd.y && y < pd.y + pd.height;
            const bool onTitle = y >= 12 && y < 24 && x >= 8 * 62 && x < 8 * 70;
            if (!inBox && !onTitle) {
                ASSERT_EQ(open[y * 640 + x], before[y * 640 + x]) << x << "," << y;
            }
        }
    EXPECT_EQ(frame(), before);
    // The title is hit where it stands, not where the box begins; an item
    // is chosen by the mouse in the box's new place.
    EXPECT_EQ(pd.titleHit(int16_t(8 * 62)), 1);
    EXPECT_EQ(pd.titleHit(int16_t(8 * 61)), 0);
    host.moveTo(8 * 64, 18).press().moveTo(8 * 58, int16_t(pd.y + 12 * 2 + 5)).release();
    int16_t x, y;
    readMouse(&x, &y);
    ASSERT_EQ(readMouse(&x, &y), 1);
    EXPECT_EQ(desktop.dispatchClick(nullptr, x, y), 0x0703);
    EXPECT_EQ(calls, std::vector<uint16_t>{0x0703});
}

TEST_F(MenuBar, ThirteenthPullDownIsRefused) {
    // Six are there from SetUp, so these fill the bar to its limit of 12.
    for (int i = 6; i < 12; ++i) EXPECT_EQ(desktop.addPullDown("&X", items, 1), 1);
    EXPECT_EQ(desktop.addPullDown("&Y", items, 1), 0);
    EXPECT_EQ(desktop.pullDownCount, 12);
}

TEST_F(MenuBar, HotKeysOpenTheirPullDownAndEscClosesIt) {
    const char letters[] = "LMITCP";
    for (int k = 1; k <= 6; ++k) {
        host.key(RAW_ESC);
        EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode(letters[k - 1])), k << 8) << k;
        // Esc is left waiting, for the window's close box.
        ASSERT_TRUE(keyReady());
        EXPECT_EQ(readKey(), KEY_ESC);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(MenuBar, ArrowKeysMoveToNeighboursAndWrap) {
    struct Case {
        char letter;
        std::vector<uint16_t> keys;
        uint16_t result;
    };
    const Case cases[] = {
        {'L', {RAW_LEFT}, 0x0600},
        {'P', {RAW_RIGHT}, 0x0100},
        {'M', {RAW_RIGHT, RAW_RIGHT}, 0x0400},
        {'L', {RAW_LEFT, RAW_LEFT, RAW_RIGHT}, 0x0600},
    };
    // The result names the pull-down that was open last. From Library, Left wraps to 6, Left again
    // gives 5 and Right returns to 6, hence 0x0600.
    for (const Case& c : cases) {
        for (uint16_t k : c.keys) host.key(k);
        host.key(RAW_ESC);
        EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode(c.letter)), c.result) << c.letter;
        readKey();
    }
}

TEST_F(MenuBar, KeyboardNavigationSkipsSeparatorsWithoutWrapping) {
    struct Case {
        std::vector<uint16_t> keys;  // after Alt-L, ended by Enter
        uint16_t result;
    };
    // Item numbers count separators: the third Down passes over 3 and lands on 4, and the fourth
    // passes over 5 to reach 6, the last.
    const Case cases[] = {
        {{}, 0x0100},                                   // nothing highlighted
        {{RAW_DOWN}, 0x0101},
        {{RAW_UP, RAW_DOWN}, 0x0101},                   // Up with nothing does nothing
        {{RAW_DOWN, RAW_UP}, 0x0101},                   // no wrap at the top
        {{RAW_DOWN, RAW_DOWN, RAW_DOWN}, 0x0104},       // over the separator
        {{RAW_DOWN, RAW_DOWN, RAW_DOWN, RAW_DOWN}, 0x0106},
        {{RAW_DOWN, RAW_DOWN, RAW_DOWN, RAW_DOWN, RAW_DOWN, RAW_DOWN}, 0x0106},  // no wrap
        {{RAW_DOWN, RAW_DOWN, RAW_DOWN, RAW_DOWN, RAW_UP}, 0x0104},
    };
    for (const Case& c : cases) {
        calls.clear();
        for (uint16_t k : c.keys) host.key(k);
        host.key(RAW_ENTER);
        const uint16_t result = desktop.dispatchKey(nullptr, platform::altKeyCode('L'));
        EXPECT_EQ(result, c.result);
        if (result & 0xFF)
            EXPECT_EQ(calls, std::vector<uint16_t>{result});
        else
            EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(keyReady());  // Enter and arrows are the menu's
    }
}

TEST_F(MenuBar, HandlerCodeCountsPullDownAndSeparators) {
    host.key(RAW_DOWN).key(RAW_DOWN).key(RAW_ENTER);
    // Tag is pull-down 4 and Tag All its item 2, so the code is 4 << 8 | 2.
    EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode('T')), 0x0402);
    EXPECT_EQ(calls, std::vector<uint16_t>{0x0402});
}

TEST_F(MenuBar, ShortcutKeysRunTheirItemWithoutOpeningAMenu) {
    const std::vector<uint8_t> before = frame();
    struct Case {
        uint16_t key;
        uint16_t result;
    };
    // Letters match in either case. Move Group/File is number 6 of Manager because the two
    // separators before it count.
    const Case cases[] = {
        {'m', 0x0206}, {'M', 0x0206}, {0x000C, 0x0101}, {0x53E0, 0x0203},
        {0x1C0D, 0x0601}, {'z', 0}, {0x2C00, 0},  // Alt-Z: no title
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(desktop.dispatchKey(nullptr, c.key), c.result) << std::hex << c.key;
        if (c.result)
            EXPECT_EQ(calls, std::vector<uint16_t>{c.result});
        else
            EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(frame(), before);
}

TEST_F(MenuBar, DisabledItemIsFoundButNotRun) {
    items[11].enabled = 0;  // "Move Group/File"
    EXPECT_EQ(desktop.pullDowns[1]->findByKey('m'), 6);
    // A disabled item's code still comes back, so a nonzero result does not mean that a handler
    // ran.
    EXPECT_EQ(desktop.dispatchKey(nullptr, 'm'), 0x0206);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MenuBar, EmptyKeyTextStillRespondsToItsKey) {
    MenuItem quiet[2] = {{"Quiet", "", 'Q', record}, {"Loud", "F9", 0x4300, record}};
    ASSERT_EQ(desktop.addPullDown("&Extra", quiet, 2), 1);
    EXPECT_EQ(desktop.pullDowns[6]->textWidth, 8);  // "Quiet" + " F9"
    EXPECT_EQ(desktop.dispatchKey(nullptr, 'q'), 0x0701);
    EXPECT_EQ(calls, std::vector<uint16_t>{0x0701});
}

TEST_F(MenuBar, TitleHitEdges) {
    // "&Library" lies on cells 1..7; "&Manager" starts at column 11.
    struct Case {
        int16_t x;
        int16_t y;
        uint16_t result;
    };
    const Case cases[] = {
        {0, 18, 0x0100},    // cell left of the first letter
        {8 * 8 + 7, 18, 0x0100},  // cell right of the last letter
        {8 * 9 + 4, 18, 0},       // middle blank cell
        {8 * 10, 18, 0x0200},     // cell left of the next title
        {8 * 30, 18, 0x0300},
        {8 * 70, 18, 0},          // bar right of every title
        {8 * 3, 5, 0},            // title line
        {8 * 3, 24, 0},           // below the bar
    };
    // Of the three blanks between the titles, cell 8 belongs to Library, cell 10 to Manager and
    // cell 9 to neither. Esc is queued for the misses too; no menu opens to see it, so the drain
    // below is what removes it.
    for (const Case& c : cases) {
        host.key(RAW_ESC);
        EXPECT_EQ(desktop.dispatchClick(nullptr, c.x, c.y), c.result) << c.x << "," << c.y;
        while (keyReady()) readKey();
    }
}

// itemY counts items from 0, while the result's low byte counts from 1: itemY(3) is y 65, on the
// item numbered 4.
class PullDownMouse : public MenuBar {
protected:
    // The first pull-down's item i: its band's top left inside the border.
    static int16_t itemY(int i) { return static_cast<int16_t>(24 + 12 * i + 5); }
};

TEST_F(PullDownMouse, PressTitleDragAndReleaseChooses) {
    host.moveTo(20, 18).press().moveTo(30, itemY(0)).moveTo(30, itemY(3)).release();
    // The window saw the press on the title and handed it to the bar.
    int16_t x, y;
    // The first poll takes in the move and the second the press, so the drag and the release are
    // still queued when dispatchClick begins.
    readMouse(&x, &y);
    ASSERT_EQ(readMouse(&x, &y), 1);
    EXPECT_EQ(desktop.dispatchClick(nullptr, x, y), 0x0104);
    EXPECT_EQ(calls, std::vector<uint16_t>{0x0104});
}

TEST_F(PullDownMouse, SeparatorHighlightsNothingAndReleaseThereChoosesNothing) {
    const std::vector<uint8_t> before = frame();
    std::vector<uint8_t> onItem, onSeparator;
    host.moveTo(20, 18).press();
    // Each look waits one pass (a second move), until the highlight is drawn.
    host.moveTo(30, itemY(1)).moveTo(31, itemY(1)).call([&] { onItem = frame(); });
    host.moveTo(30, itemY(2)).moveTo(31, itemY(2)).call([&] { onSeparator = frame(); });
    host.release();
    int16_t x, y;
    readMouse(&x, &y);
    ASSERT_EQ(readMouse(&x, &y), 1);
    EXPECT_EQ(desktop.dispatchClick(nullptr, x, y), 0x0100);
    EXPECT_TRUE(calls.empty());
    // The call steps run on the poll after each move took effect.
    ASSERT_FALSE(onItem.empty());
    ASSERT_FALSE(onSeparator.empty());
    const int bandY = 24 + 12 + 2;
    EXPECT_EQ(onItem[bandY * 640 + 4], 2);
    EXPECT_EQ(onSeparator[bandY * 640 + 4], 11);
    for (int yy = 24; yy < 24 + 73; ++yy)
        for (int xx = 1; xx < 175; ++xx) ASSERT_NE(onSeparator[yy * 640 + xx], 2) << xx << "," << yy;
    // Closing gives back what lay under the box and the title unselected,
    // the bar's two left edge lines on the first title's blank cell too.
    EXPECT_EQ(frame(), before);
}

TEST_F(PullDownMouse, PressOutsideClosesWithoutChoiceAndStaysHeld) {
    // Down highlights an item first, which shows that a press outside drops the highlighted
    // choice: the low byte is 0.
    host.key(RAW_DOWN).moveTo(400, 300).press();
    EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode('L')), 0x0100);
    EXPECT_TRUE(calls.empty());
    int16_t x, y;
    EXPECT_EQ(readMouse(&x, &y), 1);  // the window sees the button still down
}

TEST_F(PullDownMouse, PressOnAnotherTitleClosesAndThatTitleOpensNext) {
    // x 96 is cell 12, within Manager's title. Library only closes; opening Manager takes a second
    // dispatch, with the press the window still sees.
    host.moveTo(8 * 12, 18).press();
    EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode('L')), 0x0100);
    int16_t x, y;
    ASSERT_EQ(readMouse(&x, &y), 1);
    host.release().key(RAW_ESC);
    EXPECT_EQ(desktop.dispatchClick(nullptr, x, y), 0x0200);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

TEST_F(PullDownMouse, ClickOnTheTitleKeepsTheMenuOpenForTheKeys) {
    // A release on the title chooses nothing and leaves the box open, unlike one on a separator,
    // so Down and Enter still reach the menu.
    host.moveTo(20, 18).press().release().key(RAW_DOWN).key(RAW_ENTER);
    int16_t x, y;
    readMouse(&x, &y);
    ASSERT_EQ(readMouse(&x, &y), 1);
    EXPECT_EQ(desktop.dispatchClick(nullptr, x, y), 0x0101);
    EXPECT_EQ(calls, std::vector<uint16_t>{0x0101});
}

TEST_F(PullDownMouse, EnterWithAButtonHeldChoosesNothing) {
    // The item is under both the highlight and the pointer, and still Enter gives a low byte of 0
    // while the button is down.
    host.key(RAW_DOWN).moveTo(30, itemY(0)).press().key(RAW_ENTER);
    EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode('L')), 0x0100);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PullDownMouse, UnsavedAreaIsPaintedBlackOnClosing) {
    // Without the saved area the menu can't put back what lay under the box, so it fills x 0 to
    // 175 and y 24 to 96 with 0. The last two points lie one pixel outside and keep the
    // background's 7.
    failNextAreaSave();
    host.key(RAW_ESC);
    EXPECT_EQ(desktop.dispatchKey(nullptr, platform::altKeyCode('L')), 0x0100);
    EXPECT_EQ(pixel(0, 24), 0);
    EXPECT_EQ(pixel(175, 96), 0);
    EXPECT_EQ(pixel(176, 96), 7);
    EXPECT_EQ(pixel(0, 97), 7);
}

}  // namespace
}  // namespace wintest
