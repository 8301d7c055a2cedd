/*
 * Checks how NumberField and PictureField show, step and edit an int16_t that they reach through a
 * pointer. A typed entry collects in editBuffer, one place of the mask after another; filling the
 * last place stores the value if it is in range and ends the entry, while Esc or losing the focus
 * drops it. The tests draw the field, usually give it the focus, send input, and then compare the
 * variable with the text on the screen.
 */
#include <string>

#include "controls/ccfield.h"
#include "fixture.h"

namespace {

class NumberFieldTest : public ControlsTest {
protected:
    static std::string shown(const NumberField& f, int n) {
        return support::screenText(f.column, f.row, n);
    }
};

// The sign place of a mask: the plus-minus sign of the PC character set.
const char kSignedTwo[] = "\xF1--";

TEST_F(NumberFieldTest, MaskDisplay) {
    struct Case {
        const char* mask;
        int16_t value;
        const char* shown;
    };
    // Digits fill the mask from the right, and leading places get zeros. 1234 in three places
    // keeps 234, the colon stays where it is, and a sign place shows a minus or a blank.
    const Case cases[] = {
        {"---", 7, "007"},     {"---", 1234, "234"}, {kSignedTwo, -5, "-05"},
        {kSignedTwo, 42, " 42"}, {"--:--", 1234, "12:34"}, {"---", -5, "   "},  // no sign place: empty
    };
    for (const Case& c : cases) {
        int16_t value = c.value;
        NumberField f(10, 5, "", c.mask, &value, -999, 9999, 0);
        f.draw();
        EXPECT_EQ(shown(f, int(std::string(c.mask).size())), c.shown) << c.mask << " " << c.value;
    }
    int16_t value = 0;
    // x is 8 * 10 - 4 = 76 and y is 12 * 5 - 1 = 59, so the box starts a little outside its text
    // cell. The label's five letters fill columns 4 to 8, leaving one blank before column 10.
    NumberField spin(10, 5, "Level", "---", &value, 0, 10, NF_SPIN);
    EXPECT_EQ(spin.x, 76);
    EXPECT_EQ(spin.y, 59);
    EXPECT_EQ(spin.width, 8 * 3 + 8 + 9);
    EXPECT_EQ(spin.height, 13);
    EXPECT_EQ(spin.kindFlags(), 0);
    spin.draw();
    EXPECT_EQ(support::screenText(4, 5, 5), "Level");
    EXPECT_EQ(px(spin.x + spin.width - 8 + 3, spin.y - 1 + 3), 0);  // the up arrow's tip row
}

TEST_F(NumberFieldTest, TypedEntryCompletesWithinTheRange) {
    int16_t value = 4;
    NumberField f(10, 5, "", "--", &value, 0, 10, 0);
    f.draw();
    f.toggleFocus();
    // The first digit opens the entry, and the place not yet typed still shows the mask's dash.
    // The second digit completes 09, which lies within 0 to 10 and is stored.
    EXPECT_EQ(f.handleKey('0'), 1);
    EXPECT_NE(f.editBuffer, nullptr);
    EXPECT_EQ(shown(f, 2), "0-");
    EXPECT_EQ(f.handleKey('x'), 0);  // not taken; the entry goes on
    EXPECT_EQ(f.handleKey('9'), 1);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(f.editBuffer, nullptr);
    EXPECT_EQ(shown(f, 2), "09");
    EXPECT_EQ(f.focused, 1);
    EXPECT_EQ(px(f.x + 3, f.y + 2), 0);  // highlight back

    // 12 is above the maximum: dropped, the old value shows.
    f.handleKey('1');
    f.handleKey('2');
    EXPECT_EQ(value, 9);
    EXPECT_EQ(shown(f, 2), "09");

    // Esc restores the display of the old value.
    f.handleKey('3');
    EXPECT_EQ(shown(f, 2), "3-");
    EXPECT_EQ(f.handleKey(KEY_ESC), 1);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(shown(f, 2), "09");
    EXPECT_EQ(f.editBuffer, nullptr);
}

TEST_F(NumberFieldTest, SignedEntryAndLosingTheFocus) {
    int16_t value = 0;
    NumberField f(10, 5, "", kSignedTwo, &value, -50, 50, 0);
    f.draw();
    f.toggleFocus();
    // The minus takes the sign place, so 1 and 7 complete -17. Without it, the 4 below uses up two
    // places at once and a single further digit completes 42.
    f.handleKey('-');
    f.handleKey('1');
    f.handleKey('7');
    EXPECT_EQ(value, -17);
    f.handleKey('4');  // a digit at the sign place: a blank, then the digit
    EXPECT_EQ(shown(f, 3), " 4-");
    f.handleKey('2');
    EXPECT_EQ(value, 42);
    // The focus leaving cancels an entry.
    f.handleKey('3');
    EXPECT_EQ(f.toggleFocus(), 1);
    EXPECT_EQ(f.focused, 0);
    EXPECT_EQ(f.editBuffer, nullptr);
    EXPECT_EQ(shown(f, 3), " 42");
    EXPECT_EQ(px(f.x + 3, f.y + 2), 15);
}

TEST_F(NumberFieldTest, KeypadStepsStopAtTheLimits) {
    int16_t value = 9;
    NumberField f(10, 5, "", "--", &value, 8, 10, 0);
    f.draw();
    f.toggleFocus();
    // The second step finds the value already at 10 and changes nothing, yet the key still counts
    // as taken. Likewise the three steps down give 9, 8 and 8.
    EXPECT_EQ(f.handleKey(KEY_PAD_PLUS), 1);
    EXPECT_EQ(f.handleKey(KEY_PAD_PLUS), 1);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(shown(f, 2), "10");
    EXPECT_EQ(px(f.x + 3, f.y + 2), 0);  // highlight kept
    for (int i = 0; i < 3; ++i) f.handleKey(KEY_PAD_MINUS);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(f.handleKey(KEY_UP), 0);
    EXPECT_EQ(f.handleKey('-'), 0);  // no sign place
}

TEST_F(NumberFieldTest, HeldSpinArrowRepeats) {
    int16_t value = 0;
    NumberField f(10, 5, "", "--", &value, 0, 6, NF_SPIN);
    f.draw();
    const int16_t ax = int16_t(f.x + f.width - 4);
    const int16_t upY = int16_t(f.y + 2);
    skipTicks(3);
    std::string steps;
    for (int tick = 0; tick < 8; ++tick) {
        // Three polls fall within each tick, and moved counts how many of them stepped the value.
        // The pattern 10000111 means one step at once, a pause of four ticks, then one step a tick
        // however often the field is polled, which makes 4 in all.
        int moved = 0;
        for (int poll = 0; poll < 3; ++poll) moved += f.handleMouse(ax, upY, 1);
        steps += char('0' + moved);
        nextTick();
    }
    EXPECT_EQ(steps, "10000111");
    EXPECT_EQ(value, 4);
    for (int tick = 0; tick < 6; ++tick) {
        f.handleMouse(ax, upY, 1);
        nextTick();
    }
    EXPECT_EQ(value, 6);  // stops at the maximum
    EXPECT_EQ(shown(f, 2), "06");
    // Three ticks without a call end the hold, so the next press steps at once instead of waiting
    // through the pause.
    skipTicks(3);
    EXPECT_EQ(f.handleMouse(ax, int16_t(f.y + 10), 1), 1);  // a new press, lower arrow
    EXPECT_EQ(value, 5);
    EXPECT_EQ(f.handleMouse(ax, upY, uint8_t(1 | MOUSE_SHIFT)), 0);
    EXPECT_EQ(f.handleMouse(int16_t(f.x + 3), upY, 1), 1);  // elsewhere: focus only
    EXPECT_EQ(value, 5);
}

TEST_F(NumberFieldTest, ClickToTypeReadsTheKeyboardUntilTheEntryEnds) {
    int16_t value = 5;
    NumberField f(10, 5, "", kSignedTwo, &value, -99, 99, NF_CLICK_TO_TYPE);
    f.draw();
    EXPECT_EQ(f.toggleFocus(), 1);
    EXPECT_EQ(f.focused, 0);  // no highlight in this mode
    // The keys are queued before the call because handleMouse itself reads them until the entry is
    // complete. The first code doesn't fit the mask and is passed over; the other three give -31,
    // and the script must then be used up.
    host.key(0x1E61).key(platform::keyCodeForChar('-')).key(platform::keyCodeForChar('3')).key(platform::keyCodeForChar('1'));
    EXPECT_EQ(f.handleMouse(int16_t(f.x + 3), int16_t(f.y + 3), 1), 1);
    EXPECT_EQ(value, -31);
    EXPECT_EQ(f.editBuffer, nullptr);
    EXPECT_TRUE(host.scriptDone());

    // The 7 leaves one place open, so it takes Esc to end the call, and the old value stays.
    host.key(platform::keyCodeForChar('7')).key(KEY_ESC);
    f.handleMouse(int16_t(f.x + 3), int16_t(f.y + 3), 1);
    EXPECT_EQ(value, -31);
    EXPECT_EQ(shown(f, 3), "-31");
}

TEST_F(NumberFieldTest, PictureFieldStepsThroughItsPictures) {
    char one[] = "B  ((";
    char two[] = "L  ((";
    char three[] = "T! Hi$";
    char* pictures[3] = {one, two, three};
    int16_t count = 3;
    // The value counts the pictures from 1, so 3 is the last. Keys stop at either end and still
    // return 1, while a press on the focused field goes from the last picture round to the first.
    int16_t value = 3;
    PictureField f(10, 10, "^Shape", 8, 4, &value, pictures, &count, 1);
    EXPECT_EQ(f.x, 80);
    EXPECT_EQ(f.y, 120);
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 48);
    f.draw();
    EXPECT_EQ(support::screenText(9, 9, 5), "Shape");
    EXPECT_EQ(px(79, 119), 0);  // frame
    EXPECT_EQ(support::screenText(10, 10, 2), "Hi");

    EXPECT_EQ(f.handleKey(KEY_DOWN), 1);  // at the last: stays
    EXPECT_EQ(value, 3);
    EXPECT_EQ(f.handleMouse(90, 130, 1), 1);  // unfocused: only takes the focus
    EXPECT_EQ(value, 3);
    f.toggleFocus();
    EXPECT_EQ(px(f.x + 30, f.y + 40), 0);  // inverted
    holdAt(90, 130);
    // The release is queued only after holdAt has used up the script, so the button is still down
    // when handleMouse is called and goes up at a later poll.
    host.release();
    EXPECT_EQ(f.handleMouse(90, 130, 1), 1);
    EXPECT_EQ(value, 1);  // wrapped
    EXPECT_EQ(px(f.x, f.y), 15);  // the box outline, inverted
    EXPECT_EQ(px(f.x + 30, f.y + 40), 0);
    EXPECT_EQ(f.handleKey(KEY_PAD_PLUS), 1);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(f.handleKey(KEY_UP), 1);
    EXPECT_EQ(f.handleKey(KEY_UP), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(f.handleKey('x'), 0);
    EXPECT_EQ(f.handleMouse(90, 130, uint8_t(1 | MOUSE_CTRL)), 0);
}

}  // namespace
