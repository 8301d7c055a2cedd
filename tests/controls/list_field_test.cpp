/*
 * Runs a ListField through its construction, keys, mouse presses and wheel, and checks both its
 * fields and the pixels it leaves. Strings supplies the pointer table and the count, and each test
 * passes their addresses together with the address of its own current variable, so the test and
 * the list share that state. current counts from 1, with 0 for no item, while top counts from 0,
 * so item n stands on screen line n - 1 - top. The tests draw a list before sending it input and
 * read the rows back from the screen.
 */
#include <string>
#include <vector>

#include "controls/ccfield.h"
#include "fixture.h"

namespace {

// The application's strings: "Item 1" to "Item n".
struct Strings {
    // The pointers are taken in a second loop, once all the texts are in place, because a growing
    // vector may move its strings and leave earlier pointers dangling. For the same reason a copy
    // of this struct would still point into the original.
    explicit Strings(int n) {
        for (int i = 1; i <= n; ++i) texts.push_back("Item " + std::to_string(i));
        for (std::string& t : texts) pointers.push_back(t.data());
        count = int16_t(n);
    }
    // An empty set hands the list a null table along with a count of 0.
    char** items() { return pointers.empty() ? nullptr : pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int16_t count = 0;
};

class ListFieldTest : public ControlsTest {
protected:
    // The row a list shows on screen line i, read back from the cells.
    static std::string shownRow(const ListField& list, int i) {
        // Eight cells are read and the trailing blanks dropped, so a longer text would come back
        // cut. "Item 300" just fits.
        std::string s = support::screenText(list.column, list.row + i, 8);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Probes one pixel near the left end of line i: black there means the line is highlighted.
    // Lines are 12 pixels high.
    static bool highlighted(const ListField& list, int i) {
        return px(list.x + 2, list.y + 12 * i + 1) == 0;
    }
};

TEST_F(ListFieldTest, GeometryAndConstruction) {
    Strings s(40);
    int16_t current = 35;
    // With 40 strings on 10 lines the top can take 40 - 10 + 1 = 31 values, 0 to 30. Item 35 has
    // index 34, so starting the page at it would run past the end, and top stops at 30.
    ListField list(2, 3, "Files", 13, 10, s.items(), &s.count, &current, 0);
    EXPECT_EQ(list.x, 12);
    EXPECT_EQ(list.y, 36);
    EXPECT_EQ(list.width, 8 * 13 + 18);
    EXPECT_EQ(list.height, 120);
    EXPECT_EQ(list.range, 31);
    EXPECT_EQ(list.top, 30);  // current in view, but no further than the last page
    ASSERT_NE(list.scrollBar, nullptr);
    EXPECT_EQ(list.scrollBar->x, list.x + list.width - 10);
    EXPECT_EQ(list.scrollBar->length, list.height);
    EXPECT_EQ(list.kindFlags(), 0);

    ListField drop(2, 3, "", 13, 4, s.items(), &s.count, &current, 1);
    EXPECT_EQ(drop.y, 37);
}

TEST_F(ListFieldTest, PagingKeepsTheCurrentItemInView) {
    Strings s(40);
    int16_t current = 1;
    ListField list(1, 2, "Directory", 26, 32, s.items(), &s.count, &current, 0);
    list.draw();
    EXPECT_EQ(list.range, 9);
    EXPECT_EQ(support::screenText(1, 1, 9), "Directory");
    EXPECT_EQ(shownRow(list, 0), "Item 1");

    // The 32 lines make a page. End gives top 40 - 32 = 8; Page Up goes to item 40 - 32 = 8, whose
    // index 7 lies just above the page, so top moves only to 7. The next Page Up would land below
    // item 1 and is held there.
    EXPECT_EQ(list.handleKey(KEY_END), 1);
    EXPECT_EQ(current, 40);
    EXPECT_EQ(list.top, 8);
    EXPECT_EQ(shownRow(list, 0), "Item 9");
    EXPECT_EQ(list.handleKey(KEY_PGUP), 1);
    EXPECT_EQ(current, 8);
    EXPECT_EQ(list.top, 7);
    EXPECT_EQ(list.handleKey(KEY_PGUP), 1);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(list.top, 0);

    current = 32;
    EXPECT_EQ(list.handleKey(KEY_PGUP), 1);
    EXPECT_EQ(current, 1);
    // Item 1 + 32 = 33 has index 32, one past the last line of the first page, so the list scrolls
    // by a single line to top 1.
    EXPECT_EQ(list.handleKey(KEY_PGDN), 1);
    EXPECT_EQ(current, 33);
    EXPECT_EQ(list.top, 1);
    // The thumb's offset is its free travel, 384 - 34 = 350 pixels, shared out over the 8 steps of
    // top; the integer division gives 43.
    EXPECT_EQ(list.scrollBar->thumbOffset, (12 * 32 - 34) * 1 / 8);  // top 1 of 9
}

TEST_F(ListFieldTest, KeysAtTheEndsAreRefusedExceptPaging) {
    Strings s(5);
    int16_t current = 1;
    ListField list(1, 2, "", 10, 8, s.items(), &s.count, &current, 0);
    list.draw();
    struct Case {
        int16_t start;
        uint16_t key;
        uint16_t result;
        int16_t after;
    };
    // Home, End and the arrows return 0 when the item can't move, but the paging keys return 1
    // even then. With 5 strings on 8 lines, paging lands on the first or last item. Enter, Tab,
    // Esc and letters are left to the caller.
    const Case cases[] = {
        {1, KEY_HOME, 0, 1}, {1, KEY_UP, 0, 1},    {1, KEY_PGUP, 1, 1}, {5, KEY_END, 0, 5},
        {5, KEY_DOWN, 0, 5}, {5, KEY_PGDN, 1, 5},  {3, KEY_HOME, 1, 1}, {3, KEY_END, 1, 5},
        {3, KEY_UP, 1, 2},   {3, KEY_DOWN, 1, 4},  {3, KEY_ENTER, 0, 3}, {3, 'a', 0, 3},
        {3, KEY_TAB, 0, 3},  {3, KEY_ESC, 0, 3},
    };
    for (const Case& c : cases) {
        current = c.start;
        EXPECT_EQ(list.handleKey(c.key), c.result) << std::hex << c.key;
        EXPECT_EQ(current, c.after) << std::hex << c.key;
    }

    Strings none(0);
    int16_t nothing = 0;
    ListField empty(1, 12, "", 10, 8, none.items(), &none.count, &nothing, 0);
    empty.draw();
    // With no strings there is no item to move to: current has to stay 0 and not become 1 or -1,
    // whatever the key returns.
    for (uint16_t key : {KEY_PGDN, KEY_PGUP, KEY_DOWN, KEY_END}) {
        empty.handleKey(key);
        EXPECT_EQ(nothing, 0);
        EXPECT_EQ(empty.top, 0);
    }
}

TEST_F(ListFieldTest, FocusShowsTheCurrentItemOrADottedBox) {
    Strings s(5);
    int16_t current = 2;
    ListField list(1, 2, "", 10, 8, s.items(), &s.count, &current, 0);
    list.draw();
    EXPECT_FALSE(highlighted(list, 1));
    EXPECT_EQ(list.toggleFocus(), 1);
    EXPECT_TRUE(highlighted(list, 1));
    EXPECT_EQ(shownRow(list, 1), "Item 2");  // white on black reads the same
    list.handleKey(KEY_DOWN);
    EXPECT_FALSE(highlighted(list, 1));
    EXPECT_TRUE(highlighted(list, 2));
    list.toggleFocus();
    EXPECT_FALSE(highlighted(list, 2));

    // No current item: a dotted XOR box around the first row.
    current = 0;
    list.draw();
    const support::FrameCopy plain = support::copyFrame();
    list.toggleFocus();
    // The box must start at the list's corner and keep within the first line and clear of the
    // scroll bar's 10 pixels. Since it is drawn with XOR, drawing it twice would erase it, which
    // is what the redraw below looks for; the last toggle must restore every pixel.
    const Box box = changedBox(plain, support::copyFrame());
    EXPECT_EQ(box.x, list.x);
    EXPECT_EQ(box.y, list.y);
    EXPECT_LE(box.width, list.width - 10);
    EXPECT_LE(box.height, 12);
    // Redrawing a focused list keeps exactly one box.
    list.draw();
    EXPECT_EQ(changedBox(plain, support::copyFrame()).width, box.width);
    list.toggleFocus();
    EXPECT_EQ(support::describeDifference(plain, support::copyFrame()), "");
}

TEST_F(ListFieldTest, PressesOnRows) {
    Strings s(5);
    int16_t current = 2;
    ListField list(1, 2, "", 10, 8, s.items(), &s.count, &current, 0);
    list.draw();
    list.toggleFocus();
    const support::FrameCopy before = support::copyFrame();
    // The current row: taken, nothing repainted.
    EXPECT_EQ(list.handleMouse(int16_t(list.x + 5), int16_t(list.y + 12 + 3), 1), 1);
    EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
    // Below the last string: taken, no change.
    EXPECT_EQ(list.handleMouse(int16_t(list.x + 5), int16_t(list.y + 12 * 6 + 3), 1), 1);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
    // Another row becomes current.
    EXPECT_EQ(list.handleMouse(int16_t(list.x + 5), int16_t(list.y + 12 * 4 + 11), 1), 1);
    EXPECT_EQ(current, 5);
    EXPECT_TRUE(highlighted(list, 4));
    EXPECT_FALSE(highlighted(list, 1));
}

TEST_F(ListFieldTest, ScrollBarEndsStepWhenEverythingFits) {
    Strings s(5);
    int16_t current = 3;
    ListField list(1, 2, "", 10, 8, s.items(), &s.count, &current, 0);
    list.draw();
    // This x lies inside the 10 pixel wide scroll bar. As 5 strings fit on 8 lines, top has
    // nowhere to go, and the bar's ends move the current item instead; a press between them
    // returns 0 and changes nothing.
    const int16_t barX = int16_t(list.scrollBar->x + 5);
    EXPECT_EQ(list.handleMouse(barX, int16_t(list.y + 2), 1), 1);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(list.handleMouse(barX, int16_t(list.y + list.height - 2), 1), 1);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(list.handleMouse(barX, int16_t(list.y + 40), 1), 0);
    EXPECT_EQ(current, 3);
}

TEST_F(ListFieldTest, ScrollBarMovesTheTopNotTheCurrentItem) {
    Strings s(40);
    int16_t current = 1;
    ListField list(1, 2, "", 10, 10, s.items(), &s.count, &current, 0);
    list.draw();
    const int16_t barX = int16_t(list.scrollBar->x + 5);
    skipTicks(3);
    // The result is 0 although the list has scrolled, since current did not change; in the test
    // above the bar's ends changed it and returned 1.
    EXPECT_EQ(list.handleMouse(barX, int16_t(list.y + list.height - 3), 1), 0);
    EXPECT_EQ(list.top, 1);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(shownRow(list, 0), "Item 2");
    skipTicks(3);
    list.handleMouse(barX, int16_t(list.y + list.height - 14), 1);  // track end
    EXPECT_EQ(list.top, 30);
    EXPECT_EQ(shownRow(list, 9), "Item 40");

    // draw shows the list from its start; the next key brings the item back.
    current = 25;
    list.draw();
    EXPECT_EQ(list.top, 0);
    EXPECT_EQ(shownRow(list, 0), "Item 1");
    // Down goes from 25 to 26, index 25. To show it on the last of the 10 lines, top becomes 25 -
    // 9 = 16.
    list.handleKey(KEY_DOWN);
    EXPECT_EQ(current, 26);
    EXPECT_EQ(list.top, 16);
    EXPECT_EQ(shownRow(list, 9), "Item 26");
}

TEST_F(ListFieldTest, TheWheelScrollsThreeLinesANotchAndKeepsTheCurrentItem) {
    Strings s(40);
    int16_t current = 2;
    ListField list(1, 2, "", 10, 10, s.items(), &s.count, &current, 0);
    list.draw();
    list.toggleFocus();
    // Each step starts from the top the one before it left: 0 + 3 = 3, 3 + 6 = 9, then 9 + 60 is
    // held at 30. Later 30 - 9 = 21, and -100 is held at 0. The wheel counts as used even when top
    // is already at its limit.
    const struct {
        int16_t notches;
        int top;
        uint8_t used;
    } steps[] = {
        {1, 3, 1}, {2, 9, 1}, {20, 30, 1},  // no further than the last page
        {1, 30, 1}, {-3, 21, 1}, {-100, 0, 1}, {-1, 0, 1},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.notches);
        EXPECT_EQ(list.handleWheel(st.notches), st.used);
        EXPECT_EQ(list.top, st.top);
        EXPECT_EQ(shownRow(list, 0), "Item " + std::to_string(st.top + 1));
        EXPECT_EQ(list.scrollBar->thumbOffset, (12 * 10 - 34) * st.top / 30);
        EXPECT_EQ(current, 2);
        // The highlight goes with its item, off the rows when it scrolls away.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(highlighted(list, i), st.top + i == 1) << i;
    }
    // A key brings the current item back into view.
    list.handleWheel(5);
    // The wheel has left top at 15, past the current item 2. Down makes it item 3, index 2, which
    // lies above the page, so top drops to 2.
    list.handleKey(KEY_DOWN);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(list.top, 2);

    // Nothing to scroll: the wheel is not the list's.
    Strings few(4);
    int16_t one = 1;
    ListField small(30, 2, "", 10, 10, few.items(), &few.count, &one, 0);
    small.draw();
    EXPECT_EQ(small.handleWheel(1), 0);
    EXPECT_EQ(small.top, 0);
}

TEST_F(ListFieldTest, LongListsBeyond256StringsKeepTheirPositions) {
    // Positions here no longer fit in one byte: the top 290 would turn into 34 if it were cut to 8
    // bits.
    Strings s(300);
    int16_t current = 1;
    ListField list(1, 2, "", 10, 10, s.items(), &s.count, &current, 0);
    list.draw();
    list.toggleFocus();
    EXPECT_EQ(list.range, 291);
    list.handleKey(KEY_END);
    EXPECT_EQ(current, 300);
    EXPECT_EQ(list.top, 290);
    EXPECT_EQ(shownRow(list, 0), "Item 291");
    EXPECT_EQ(shownRow(list, 9), "Item 300");
    EXPECT_TRUE(highlighted(list, 9));
    EXPECT_EQ(list.handleMouse(int16_t(list.x + 5), int16_t(list.y + 12 * 3 + 2), 1), 1);
    EXPECT_EQ(current, 294);
    EXPECT_TRUE(highlighted(list, 3));
    list.handleKey(KEY_PGUP);
    EXPECT_EQ(current, 284);
    EXPECT_EQ(list.top, 283);
    EXPECT_EQ(shownRow(list, 0), "Item 284");
}

TEST_F(ListFieldTest, RefreshRepaintsRowsAndTheHighlight) {
    Strings s(5);
    int16_t current = 1;
    ListField list(1, 2, "", 10, 8, s.items(), &s.count, &current, 0);
    list.draw();
    list.toggleFocus();
    s.texts[0] = "Renamed";
    // The assignment may have moved the string's characters, so the table entry is set again
    // before the list reads it.
    s.pointers[0] = s.texts[0].data();
    list.refresh(true);
    EXPECT_EQ(shownRow(list, 0), "Renamed");
    EXPECT_TRUE(highlighted(list, 0));
}

}  // namespace
