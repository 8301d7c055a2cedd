/*
 * Drives EditField in both its forms, one editing a caller's character buffer and one stepping a
 * 1-based selection through a list of strings, and checks the bound variables as well as the
 * pixels left on the screen. Keys and clicks go straight to the field's handlers. Input that a
 * handler consumes while it runs, such as a button release or keys for an open list, is queued on
 * the scripted host before the call. A return of 0 means the key or click is left to the window.
 * Frame copies taken before and after show that carets, focus marks and closed lists leave nothing
 * behind.
 */
#include <cstring>
#include <string>

#include "controls/ccfield.h"
#include "fixture.h"

namespace {

// Fixture with three choices that share two initials: Beta and Bravo let the letter search be
// tested on repeated keys, while Alpha sits before both.
class EditFieldTest : public ControlsTest {
protected:
    // The characters shown in the field, read back from its cells.
    static std::string shown(const EditField& f) {
        // Reads whole character cells, so a visible caret spoils the cell it stands in. Tests call
        // blink() to hide it before comparing text that reaches the caret.
        return support::screenText(f.column, f.row, f.visible);
    }
    // The caret's left line at caret column p is XOR white: black on white.
    static bool caretAt(const EditField& f, int p) { return px(f.x + 2 + 8 * p, f.y + 1) == 0; }

    // Writable arrays, because the field takes its choices as char* pointers. Tests also compare
    // f.text with these addresses to see that the choice form points at the string itself and does
    // not copy it.
    char alpha[6] = "Alpha";
    char beta[5] = "Beta";
    char bravo[6] = "Bravo";
    char* choices[3] = {alpha, beta, bravo};
    // Fields get the address of this count, so it has to live as long as they do.
    int16_t choiceCount = 3;
};

// The label's place follows from its first character. A plain label ends one blank column before
// the field: ten characters before column 12 start at column 1. A leading ^ is not drawn and moves
// the label to the row above, starting one column left of the field.
TEST_F(EditFieldTest, LabelsBesideOrAboveTheField) {
    // One byte more than the 28 characters the field may hold, for the terminating zero.
    char comment[29] = "";
    EditField left(12, 5, "Comment : ", 28, comment, 28, 0, nullptr, nullptr, 0);
    left.draw();
    EXPECT_EQ(support::screenText(1, 5, 10), "Comment : ");
    // The frame starts 4 pixels left of the text cell and 1 above it: 8 * 12 - 4 = 92 and 12 * 5 -
    // 1 = 59. The width adds the same 4 pixels on both sides of the 28 cells.
    EXPECT_EQ(left.x, 92);
    EXPECT_EQ(left.y, 59);
    EXPECT_EQ(left.width, 8 * 28 + 8);
    EXPECT_EQ(left.height, 13);
    EXPECT_EQ(left.kindFlags(), KIND_BLINK);

    char name[13] = "";
    EditField above(1, 2, "^Name", 12, name, 12, 0, nullptr, nullptr, 0);
    above.draw();
    EXPECT_EQ(support::screenText(0, 1, 4), "Name");
    // The cell after the last letter is blank, so the ^ was dropped and not moved elsewhere.
    EXPECT_EQ(support::screenChar(4, 1), ' ');
}

// Editing keys count as taken even when they change nothing, so a Left at the start or a letter in
// a full buffer does not leak to the window.
TEST_F(EditFieldTest, TypingEditingAndTheFullBuffer) {
    char text[13] = "";
    EditField f(2, 5, "", 12, text, 12, 0, nullptr, nullptr, 0);
    f.draw();
    f.toggleFocus();
    for (char c : std::string("HELLO")) EXPECT_EQ(f.handleKey(uint16_t(c)), 1);
    EXPECT_STREQ(text, "HELLO");
    EXPECT_EQ(f.cursor, 5);
    EXPECT_TRUE(caretAt(f, 5));
    struct Step {
        uint16_t key;
        const char* text;
        int cursor;
    };
    // Each step builds on the one before. Backspace at cursor 4 removes the second L and leaves 3;
    // Del at 0 removes the H. Right at the end, then Left and Backspace at the start, change
    // nothing.
    const Step steps[] = {
        {KEY_LEFT, "HELLO", 4},  {KEY_BACKSPACE, "HELO", 3}, {KEY_HOME, "HELO", 0},
        {KEY_DEL, "ELO", 0},     {KEY_END, "ELO", 3},        {'!', "ELO!", 4},
        {KEY_RIGHT, "ELO!", 4},  {KEY_HOME, "ELO!", 0},      {KEY_LEFT, "ELO!", 0},
        {KEY_BACKSPACE, "ELO!", 0}, {'H', "HELO!", 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(f.handleKey(s.key), 1) << std::hex << s.key;
        EXPECT_STREQ(text, s.text) << std::hex << s.key;
        EXPECT_EQ(f.cursor, s.cursor) << std::hex << s.key;
    }
    EXPECT_TRUE(caretAt(f, 1));
    f.blink();  // the caret stands in the cell before it: off to read the text
    EXPECT_EQ(shown(f).substr(0, 5), "HELO!");

    // Enter and keys the field does not know go on to the window.
    EXPECT_EQ(f.handleKey(KEY_ENTER), 0);
    EXPECT_EQ(f.handleKey(KEY_ESC), 0);
    EXPECT_EQ(f.handleKey(0x4800), 0);  // keypad Up is not the grey key

    // The buffer is changed behind the field's back, so draw() is needed to bring the field in
    // line with it; it also puts the cursor back to 0. The twelve letters are exactly the maximum
    // length.
    std::strcpy(text, "ABCDEFGHIJKL");
    f.draw();
    EXPECT_EQ(f.handleKey('x'), 1);  // full: ignored but taken
    EXPECT_STREQ(text, "ABCDEFGHIJKL");
}

// Codes above 0x7F must arrive as positive key values. The keys are listed as uint16_t for that
// reason: where char is signed, 0x82 passed through a char would become 0xFF82, a different key.
TEST_F(EditFieldTest, LettersOfTheUpperHalfAreTyped) {
    char text[13] = "";
    EditField f(2, 5, "", 12, text, 12, 0, nullptr, nullptr, 0);
    f.draw();
    // é, ü, ß, Ä, alpha (as Alt with 224 on the keypad gives it), no-break space.
    for (uint16_t key : {0x82, 0x81, 0xE1, 0x8E, 0xE0, 0xFF}) EXPECT_EQ(f.handleKey(key), 1) << key;
    EXPECT_STREQ(text, "\x82\x81\xE1\x8E\xE0\xFF");
    EXPECT_EQ(shown(f).substr(0, 5), "\x82\x81\xE1\x8E\xE0");
    // A digits-only field still takes digits alone.
    char number[7] = "";
    // The 1 after the length makes this a digits-only field. A refused character returns 0, unlike
    // one ignored because the buffer is full.
    EditField digits(2, 8, "", 6, number, 6, 1, nullptr, nullptr, 0);
    EXPECT_EQ(digits.handleKey(0x82), 0);
    EXPECT_STREQ(number, "");
}

// With 40 characters in 28 columns, End has to put the caret after the last column, so the first
// character shown is number 40 - 28 = 12, the 'c'.
TEST_F(EditFieldTest, LongTextScrollsWithTheCursor) {
    char text[41] = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    EditField f(2, 5, "", 28, text, 40, 0, nullptr, nullptr, 0);
    f.draw();
    f.toggleFocus();
    EXPECT_EQ(shown(f), "0123456789abcdefghijklmnopqr");
    f.handleKey(KEY_END);
    EXPECT_EQ(f.cursor, 40);
    EXPECT_TRUE(caretAt(f, 28));
    f.blink();
    EXPECT_EQ(shown(f), "cdefghijklmnopqrstuvwxyzABCD");
    f.handleKey(KEY_HOME);
    EXPECT_EQ(shown(f), "0123456789abcdefghijklmnopqr");
    EXPECT_TRUE(caretAt(f, 0));
    // The caret is drawn by XOR, so a scroll that forgot to remove it at its old place would leave
    // a mark there.
    EXPECT_FALSE(caretAt(f, 28));
}

// The text scrolls only when the caret would leave the visible part, not on every cursor move.
// Three positions have to agree throughout: the cursor in the buffer, the first character shown,
// and the caret's column, which is the difference of the two.
TEST_F(EditFieldTest, ScrolledTextStaysPutWhileTheCaretMovesInsideIt) {
    char text[51] = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    EditField f(2, 5, "", 28, text, 50, 0, nullptr, nullptr, 0);
    f.draw();
    f.toggleFocus();
    // What shows after each key, and the caret's column in the field.
    struct Step {
        uint16_t key;
        const char* shown;
        int caret;
    };
    // End scrolls to start 12 with the cursor at 40. Two Lefts take the cursor to 38 and the caret
    // to 26 while the start stays 12. The inserted '!' moves both on by one, and Home brings the
    // start back to 0.
    const Step steps[] = {
        {KEY_END, "cdefghijklmnopqrstuvwxyzABCD", 28},
        {KEY_LEFT, "cdefghijklmnopqrstuvwxyzABCD", 27},   // the text keeps its place
        {KEY_LEFT, "cdefghijklmnopqrstuvwxyzABCD", 26},
        {'!', "cdefghijklmnopqrstuvwxyzAB!C", 27},       // inserted where the caret is
        {KEY_HOME, "0123456789abcdefghijklmnopqr", 0},
        {KEY_RIGHT, "0123456789abcdefghijklmnopqr", 1},
        {KEY_DEL, "023456789abcdefghijklmnopqrs", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << s.key);
        EXPECT_EQ(f.handleKey(s.key), 1);
        EXPECT_TRUE(caretAt(f, s.caret));
        // Hides the caret for the reading; the second blink shows it again, so the next step
        // starts with the same caret state.
        f.blink();
        EXPECT_EQ(shown(f), s.shown);
        f.blink();
    }
    // Walking right past the last column shows one character more each step.
    for (int i = 0; i < 28; ++i) f.handleKey(KEY_RIGHT);
    // From cursor 1, 28 steps reach 29. The caret can go no further than column 28, so the start
    // becomes 1 and the '0' is scrolled out.
    EXPECT_EQ(f.cursor, 29);
    EXPECT_TRUE(caretAt(f, 28));
    f.blink();
    EXPECT_EQ(shown(f), "23456789abcdefghijklmnopqrst");
    f.blink();

    // A click lands on the character under the pointer of the shown part.
    const int16_t onE = int16_t(8 * (2 + 12) + 2);  // left half of column 12: 'e'
    // The release is queued before handleMouse is called, since the call itself follows the button
    // until it comes up.
    holdAt(onE, int16_t(f.y + 5));
    host.release();
    EXPECT_EQ(f.handleMouse(onE, int16_t(f.y + 5), 1), 1);
    // The click column counts from the first character shown: start 1 plus column 12 gives 13.
    // Without the start it would land on 'd'.
    EXPECT_EQ(f.cursor, 13);
    EXPECT_EQ(text[f.cursor], 'e');
    EXPECT_TRUE(caretAt(f, 12));
    f.blink();
    EXPECT_EQ(shown(f), "23456789abcdefghijklmnopqrst");
    f.blink();

    // Deleting at the end pulls the hidden start back into view.
    f.handleKey(KEY_END);
    // 40 - 20 = 20 characters are left, fewer than the 28 columns, so the start must return to 0
    // and the caret stands at column 20. Keeping the old start of 12 would hide text that fits.
    for (int i = 0; i < 20; ++i) f.handleKey(KEY_BACKSPACE);
    EXPECT_STREQ(text, "023456789abcdefghijk");
    EXPECT_TRUE(caretAt(f, 20));
    f.blink();
    EXPECT_EQ(shown(f), "023456789abcdefghijk        ");
}

// Typing past the right edge keeps the caret at column 28 and shows the last 28 of the 46
// characters. A redraw starts over: cursor 0 and the text from its beginning.
TEST_F(EditFieldTest, TypingAtTheEndOfALongFieldScrollsToTheEnd) {
    char text[61] = "";
    EditField f(2, 5, "", 28, text, 60, 0, nullptr, nullptr, 0);
    f.draw();
    f.toggleFocus();
    const std::string typed = "A comment longer than the twenty-eight columns";
    for (char c : typed) EXPECT_EQ(f.handleKey(uint16_t(c)), 1);
    EXPECT_EQ(std::string(text), typed);
    EXPECT_TRUE(caretAt(f, 28));
    f.blink();
    EXPECT_EQ(shown(f), typed.substr(typed.size() - 28));
    // Drawn again (a window redraw), the field shows its start.
    f.draw();
    f.blink();
    EXPECT_EQ(shown(f), typed.substr(0, 28));
    EXPECT_EQ(f.cursor, 0);
}

// An XOR caret must be drawn and removed in pairs. caretShown tells whether it is on the screen at
// the moment, so losing the focus during the dark half of a blink must not XOR once more, which
// would paint a caret instead of removing it.
TEST_F(EditFieldTest, CaretBlinksAndFocusTogglesIt) {
    char text[13] = "AB";
    EditField f(2, 5, "", 12, text, 12, 0, nullptr, nullptr, 0);
    f.draw();
    const support::FrameCopy plain = support::copyFrame();
    EXPECT_EQ(f.toggleFocus(), 1);
    EXPECT_TRUE(caretAt(f, 0));
    f.blink();
    EXPECT_EQ(f.caretShown, 0);
    EXPECT_EQ(support::describeDifference(plain, support::copyFrame()), "");
    f.blink();
    EXPECT_TRUE(caretAt(f, 0));
    f.toggleFocus();
    EXPECT_EQ(support::describeDifference(plain, support::copyFrame()), "");
    // Hidden by a blink when the focus goes: nothing is left behind either.
    f.toggleFocus();
    f.blink();
    f.toggleFocus();
    EXPECT_EQ(support::describeDifference(plain, support::copyFrame()), "");
    // Keys reaching an unfocused field leave no caret behind.
    f.handleKey(KEY_END);
    // End moved the cursor to 2, but without the focus no caret may appear there.
    EXPECT_FALSE(caretAt(f, 2));
}

// In this mode the text keeps its length: a character replaces the one under the cursor, and
// nothing can be appended. Backspace only steps left, here from 3 to 2, and Del changes nothing,
// yet all these keys are still taken.
TEST_F(EditFieldTest, OverwriteMode) {
    char text[13] = "ABC";
    EditField f(2, 5, "", 12, text, 12, 0, nullptr, nullptr, EF_OVERWRITE);
    f.draw();
    EXPECT_EQ(f.handleKey('x'), 1);
    EXPECT_STREQ(text, "xBC");
    EXPECT_EQ(f.cursor, 1);
    f.handleKey(KEY_END);
    EXPECT_EQ(f.handleKey('y'), 1);  // at the end: nothing
    EXPECT_STREQ(text, "xBC");
    EXPECT_EQ(f.handleKey(KEY_BACKSPACE), 1);
    EXPECT_STREQ(text, "xBC");
    EXPECT_EQ(f.cursor, 2);
    EXPECT_EQ(f.handleKey(KEY_DEL), 1);
    EXPECT_STREQ(text, "xBC");
}

// A digits-only field takes a minus sign at position 0 and lets the step keys count the number up
// and down as a 16-bit signed value.
TEST_F(EditFieldTest, DigitsOnlyTypingAndStepping) {
    char text[7] = "";
    EditField f(2, 5, "", 6, text, 6, 1, nullptr, nullptr, 0);
    f.draw();
    EXPECT_EQ(f.handleKey('a'), 0);
    EXPECT_EQ(f.handleKey('-'), 1);
    EXPECT_EQ(f.handleKey('-'), 0);  // only at position 0
    EXPECT_EQ(f.handleKey('4'), 1);
    EXPECT_STREQ(text, "-4");
    struct Case {
        const char* before;
        uint16_t key;
        const char* after;
    };
    // Stepping wraps at both ends of the 16-bit range, and an empty buffer counts as 0, so Up
    // gives 1.
    const Case cases[] = {
        {"12", KEY_UP, "13"},       {"12", KEY_DOWN, "11"},     {"32767", KEY_UP, "-32768"},
        {"-32768", KEY_DOWN, "32767"}, {"", KEY_UP, "1"},       {"0", KEY_DOWN, "-1"},
    };
    for (const Case& c : cases) {
        std::strcpy(text, c.before);
        // Moves the cursor off 0 in the non-empty cases, so the later check shows that stepping
        // puts it back to the start.
        f.handleKey(KEY_END);
        EXPECT_EQ(f.handleKey(c.key), 1) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
        EXPECT_EQ(f.cursor, 0) << c.before;
    }
    // With the keypad as step keys the grey arrows do nothing.
    EditField pad(2, 8, "", 6, text, 6, 1, nullptr, nullptr, EF_PAD_STEP_KEYS);
    std::strcpy(text, "5");
    EXPECT_EQ(pad.handleKey(KEY_PAD_PLUS), 1);
    EXPECT_STREQ(text, "6");
    EXPECT_EQ(pad.handleKey(KEY_PAD_MINUS), 1);
    EXPECT_EQ(pad.handleKey(KEY_PAD_MINUS), 1);
    EXPECT_STREQ(text, "4");
    EXPECT_EQ(pad.handleKey(KEY_UP), 0);
    // The result is cut to the buffer's length.
    char small[5] = "9999";
    EditField narrow(2, 10, "", 4, small, 4, 1, nullptr, nullptr, 0);
    std::strcpy(small, "-999");
    // -999 less one is -1000, five characters for a length of four, so the last digit is lost and
    // the value reads -100.
    narrow.handleKey(KEY_DOWN);
    EXPECT_STREQ(small, "-100");
    // Beside a drop-down the number does not step: Up is left to the window.
    char listed[7] = "12";
    // Digits-only and choices together: the field has both a number and a list, and Up changes
    // neither.
    EditField withChoices(2, 12, "", 6, listed, 6, 1, choices, &choiceCount, 0);
    EXPECT_EQ(withChoices.handleKey(KEY_UP), 0);
    EXPECT_STREQ(listed, "12");
}

// In the choice form the selection counts from 1. Up and Down stop at the ends but are still
// taken, whereas a letter that finds no other choice returns 0.
TEST_F(EditFieldTest, ChoiceFormStepsAndJumpsByLetter) {
    int16_t selection = 1;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, EF_NO_DROPDOWN);
    EXPECT_EQ(f.width, 88);
    // Without a caret there is nothing to blink, so the field does not ask for blink calls.
    EXPECT_EQ(f.kindFlags(), 0);
    f.draw();
    EXPECT_EQ(shown(f).substr(0, 5), "Alpha");
    struct Step {
        uint16_t key;
        uint16_t result;
        int16_t selection;
    };
    // A repeated 'b' goes from Beta to Bravo, and once more finds nothing further: it does not go
    // round to Beta. 'a' does find Alpha, although it lies before the current choice.
    const Step steps[] = {
        {KEY_DOWN, 1, 2}, {'b', 1, 3}, {'b', 0, 3}, {'a', 1, 1}, {KEY_UP, 1, 1},
        {'B', 1, 2},      {'z', 0, 2}, {KEY_DOWN, 1, 3}, {KEY_DOWN, 1, 3},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(f.handleKey(s.key), s.result) << char(s.key);
        EXPECT_EQ(selection, s.selection) << char(s.key);
    }
    EXPECT_EQ(shown(f).substr(0, 5), "Bravo");
    EXPECT_EQ(f.text, bravo);
}

TEST_F(EditFieldTest, ChoiceFormFocusInvertsAndClickSteps) {
    int16_t selection = 3;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, EF_NO_DROPDOWN | EF_CLICK_STEPS);
    f.draw();
    f.toggleFocus();
    // Column x + 3 lies just left of the first character cell, so no letter's ink can disturb the
    // probe.
    EXPECT_EQ(px(f.x + 3, f.y + 2), 0);  // white inverted to black
    holdAt(int16_t(f.x + 10), int16_t(f.y + 5));
    host.release();
    EXPECT_EQ(f.handleMouse(int16_t(f.x + 10), int16_t(f.y + 5), 1), 1);
    // A click goes from the last choice to the first, unlike Down, which stops there. The redraw
    // has to keep the inverted focus look, which the next probe checks.
    EXPECT_EQ(selection, 1);  // wrapped
    EXPECT_EQ(px(f.x + 3, f.y + 2), 0);
    EXPECT_EQ(shown(f).substr(0, 5), "Alpha");
    f.toggleFocus();
    EXPECT_EQ(px(f.x + 3, f.y + 2), 15);
    EXPECT_EQ(f.handleMouse(f.x, f.y, uint8_t(1 | MOUSE_CTRL)), 0);
}

TEST_F(EditFieldTest, ClickPlacesTheCaretInTheNearestGap) {
    char text[13] = "ABCDEF";
    EditField f(2, 5, "", 12, text, 12, 0, nullptr, nullptr, 0);
    f.draw();
    f.toggleFocus();
    // Cell of 'C' is column 4 = pixels 32..39; its right half is nearer gap 3.
    holdAt(37, int16_t(f.y + 5));
    host.release();
    EXPECT_EQ(f.handleMouse(37, int16_t(f.y + 5), 1), 1);
    EXPECT_EQ(f.cursor, 3);
    EXPECT_TRUE(caretAt(f, 3));
    // The caret was removed from its old gap before it was drawn at the new one.
    EXPECT_FALSE(caretAt(f, 0));
    // Beyond the text: the end.
    holdAt(int16_t(f.x + 90), int16_t(f.y + 5));
    host.release();
    f.handleMouse(int16_t(f.x + 90), int16_t(f.y + 5), 1);
    EXPECT_EQ(f.cursor, 6);
}

// Both kinds of field must share the sunken inverse look, so the same probes run over each through
// the base class.
TEST_F(EditFieldTest, InverseLookOfEditAndNumberFields) {
    char text[9] = "Tx16";
    EditField edit(10, 5, "", 8, text, 8, 0, nullptr, nullptr, EF_INVERSE);
    int16_t value = 42;
    NumberField number(10, 8, "", "---", &value, 0, 999, NF_INVERSE);
    edit.draw();
    number.draw();
    for (const Control* c : {static_cast<const Control*>(&edit), static_cast<const Control*>(&number)}) {
        const int t = c->width;
        EXPECT_EQ(px(c->x - 1, c->y + 4), 7);           // sunken: dark left
        EXPECT_EQ(px(c->x + 4, c->y - 1), 7);           // and top
        EXPECT_EQ(px(c->x + t, c->y + 4), 15);          // light right
        EXPECT_EQ(px(c->x + 4, c->y + c->height), 15);  // and bottom
        EXPECT_EQ(px(c->x + 1, c->y + 1), 0);           // black background
        EXPECT_GT(support::countPixels(c->x, c->y, t, 13, 12), 0);  // value in colour 12
    }
    EXPECT_EQ(shown(edit).substr(0, 4), "Tx16");
    // Three dashes in the picture give three digits, so 42 is shown with a leading zero.
    EXPECT_EQ(support::screenText(10, 8, 3), "042");
}

// Adds the geometry of an open list. The field's frame ends at pixel row 72, where the list's
// outline runs, and its first row starts at 73, one pixel below the text grid.
class DropDownTest : public EditFieldTest {
protected:
    // Field at column 10, row 5: the list lies under it from pixel row 73.
    static int rowY(int i) { return 73 + 12 * i + 5; }
};

TEST_F(DropDownTest, EscAndClickOutsideLeaveEverythingAlone) {
    int16_t selection = 2;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, 0);
    EXPECT_EQ(f.width, 98);
    f.draw();
    const support::FrameCopy before = support::copyFrame();
    bool listShown = false;
    // The list's left outline, one pixel left of the field's own.
    host.call([&] { listShown = px(75, 80) == 0; }).key(KEY_ESC);
    EXPECT_EQ(f.handleKey(KEY_DOWN), 1);
    EXPECT_TRUE(listShown);
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");

    host.moveTo(400, 400).press().release();
    f.openDropDown();
    // Shows that the list stayed open until the whole click was used up and did not close on the
    // first event.
    EXPECT_TRUE(host.scriptDone());
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
}

// The arrows of a short scroll bar must shrink to fit, since anything drawn outside the saved area
// would stay on the screen after the list closes.
TEST_F(DropDownTest, ListsOfOneOrTwoRowsDrawInsideTheirAreaAndLeaveNothingBehind) {
    for (int16_t n : {int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(n);
        fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 11);
        int16_t selection = 1;
        EditField f(10, 5, "", 10, &selection, choices, &n, 0);
        f.draw();
        const support::FrameCopy before = support::copyFrame();
        Box open;
        // No pixel has colour -1, so the checks fail if the script never gets to the probe.
        int upArrow = -1, downArrow = -1;
        const int barX = f.x + f.width - 10;
        const int listY = f.y + 14;
        host.call([&] {
                open = changedBox(before, support::copyFrame());
                // The arrows' points: half size in one row, whole in two.
                upArrow = px(barX + 5, listY + 2);
                // In one row the second point lies at 9; in two rows at 12 * 2 - 3 = 21, which is
                // 2 pixels from the end of the 24-pixel bar.
                downArrow = px(barX + 5, n == 1 ? listY + 9 : listY + 12 * n - 3);
            })
            .key(KEY_ESC);
        f.openDropDown();
        // Everything drawn lies in the area saved under the field.
        EXPECT_GE(open.x, f.x - 4);
        EXPECT_GE(open.y, f.y + 13);
        EXPECT_LE(open.x + open.width, f.x + f.width + 4);
        EXPECT_LE(open.y + open.height, f.y + 13 + 12 * n + 2);
        EXPECT_EQ(upArrow, 0);
        EXPECT_EQ(downArrow, 0);
        EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
    }
}

// Scrolling moves top and leaves current alone, so each press returns 0 although the list shows
// another row.
TEST_F(DropDownTest, OneRowListScrollsFromTheHalvesOfItsBar) {
    int16_t current = 1;
    int16_t count = 2;
    ListField list(10, 6, "", 10, 1, choices, &count, &current, 1);
    list.draw();
    const int16_t barX = int16_t(list.scrollBar->x + 5);
    skipTicks(3);
    EXPECT_EQ(list.handleMouse(barX, int16_t(list.y + 8), 1), 0);
    EXPECT_EQ(list.top, 1);
    EXPECT_EQ(support::screenText(10, 6, 4, 1), "Beta");
    // The pause makes the next press a new one; right after the first it could count as a held
    // arrow waiting to repeat.
    skipTicks(3);
    list.handleMouse(barX, int16_t(list.y + 3), 1);
    EXPECT_EQ(list.top, 0);
    EXPECT_EQ(current, 1);
}

TEST_F(DropDownTest, ClickOnARowOrEnterAccepts) {
    int16_t selection = 1;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, 0);
    f.draw();
    f.toggleFocus();
    // Row 2 counts from 0 and the selection from 1, so this click gives 3.
    host.moveTo(90, int16_t(rowY(2))).press().release();
    f.openDropDown();
    EXPECT_TRUE(host.scriptDone());
    EXPECT_EQ(selection, 3);
    EXPECT_EQ(f.text, bravo);
    EXPECT_EQ(f.focused, 1);
    EXPECT_EQ(px(f.x + 3, f.y + 2), 0);  // the focus mark is back

    host.key(KEY_DOWN).key(KEY_ENTER);
    f.openDropDown();  // Down at the last choice stays there
    EXPECT_EQ(selection, 3);
    host.key(KEY_UP).key(KEY_ENTER);
    f.openDropDown();
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(shown(f).substr(0, 4), "Beta");
}

// The wheel moves the view by three rows a step and stops at the end: eight rows are visible, so
// twelve choices allow a top of at most 4.
TEST_F(DropDownTest, TheWheelScrollsTheListAndEnterTakesWhatIsCurrent) {
    std::string names[12];
    char* many[12];
    for (int i = 0; i < 12; ++i) {
        names[i] = "Choice" + std::to_string(i + 1);
        // The field keeps these pointers, so the strings must stay in place and unchanged while it
        // is in use.
        many[i] = names[i].data();
    }
    int16_t count = 12;
    int16_t selection = 1;
    EditField f(10, 5, "", 10, &selection, many, &count, 0);
    f.draw();
    std::string first, last;
    host.moveTo(90, int16_t(rowY(3)))
        .wheel(1)
        .call([&] { first = support::screenText(10, 6, 8, 1); })
        .wheel(5)
        .call([&] { last = support::screenText(10, 13, 8, 1); })
        .key(KEY_DOWN)
        .key(KEY_ENTER);
    f.openDropDown();
    EXPECT_TRUE(host.scriptDone());
    EXPECT_EQ(first, "Choice4 ");
    EXPECT_EQ(last, "Choice12");
    // Down counts from the current choice 1, not from the rows scrolled into view.
    EXPECT_EQ(selection, 2);  // scrolling chose nothing; Down did
}

// With a text buffer the chosen string is copied, at most four characters here, so the choice
// itself stays untouched.
TEST_F(DropDownTest, ButtonPressOpensTheListAndTextFormCopiesTheChoice) {
    char text[5] = "xy";
    EditField f(10, 5, "", 10, text, 4, 0, choices, &choiceCount, 0);
    EXPECT_EQ(f.width, 98);
    f.draw();
    f.handleKey(KEY_END);
    const int16_t bx = int16_t(f.x + f.width - 5);
    holdAt(bx, int16_t(f.y + 5));
    // The release ends the press on the button and opens the list; the following move and click
    // then pick the first row.
    host.release().moveTo(90, int16_t(rowY(0))).press().release();
    EXPECT_EQ(f.handleMouse(bx, int16_t(f.y + 5), 1), 1);
    EXPECT_TRUE(host.scriptDone());
    EXPECT_STREQ(text, "Alph");  // cut to the buffer's length
    EXPECT_EQ(f.cursor, 2);      // the cursor stays where it was
    EXPECT_EQ(shown(f).substr(0, 4), "Alph");
}

TEST_F(DropDownTest, DraggingLeftOffTheButtonEndsThePressAndOpensTheList) {
    int16_t selection = 2;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, 0);
    f.draw();
    const int16_t bx = int16_t(f.x + f.width - 5);
    holdAt(bx, int16_t(f.y + 5));
    // Still inside the field and the button still down, but left of the button.
    bool listShown = false;
    // The button's area starts 10 pixels from the right end, so 11 is one pixel outside it. No
    // release is queued: leaving the button alone has to open the list.
    host.moveTo(int16_t(f.x + f.width - 11), int16_t(f.y + 5))
        .call([&] { listShown = support::screenText(10, 6, 5, 1) == "Alpha"; })
        .key(KEY_ESC);
    EXPECT_EQ(f.handleMouse(bx, int16_t(f.y + 5), 1), 1);
    EXPECT_TRUE(listShown);
    EXPECT_EQ(selection, 2);
}

// Pressing flattens the light and dark edges to the face colour and shifts the arrow, so some
// probes swap between black and face while the outline stays black.
TEST_F(DropDownTest, ButtonLooks) {
    int16_t selection = 1;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, 0);
    f.draw();
    const int r = f.x + f.width;
    const int y = f.y;
    struct Probe {
        int x, y;
        uint8_t raised, pressed;
    };
    const Probe probes[] = {
        {r - 10, y + 5, 0, 0},  {r, y + 5, 0, 0},        {r - 5, y - 1, 0, 0},
        {r - 9, y + 5, 15, 11}, {r - 5, y, 15, 11},      {r - 1, y + 5, 7, 11},
        {r - 4, y + 12, 7, 11}, {r - 6, y + 2, 0, 11},   // arrow's stem, raised place
        {r - 5, y + 3, 0, 0},   {r - 7, y + 11, 11, 0},  // its foot bar, pressed place
    };
    for (const Probe& p : probes) EXPECT_EQ(px(p.x, p.y), p.raised) << p.x - r << "," << p.y - y;
    f.drawDropDownButton(true);
    for (const Probe& p : probes) EXPECT_EQ(px(p.x, p.y), p.pressed) << p.x - r << "," << p.y - y;
}

// If the screen under the list cannot be saved, the choice must still work. Closing then fills the
// list's rectangle of 98 by 38 pixels with black, as there is nothing to put back, and must not
// touch the pixels beside or below it.
TEST_F(DropDownTest, FailedSaveStillRunsTheListAndLeavesBlack) {
    int16_t selection = 1;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, 0);
    f.draw();
    failNextAreaSave();
    host.key(KEY_DOWN).key(KEY_ENTER);
    f.openDropDown();
    EXPECT_EQ(selection, 2);
    // Exactly the list's rectangle: under the field, as wide as it.
    EXPECT_EQ(support::countPixels(f.x, f.y + 13, f.width, 12 * 3 + 2, 0), f.width * (12 * 3 + 2));
    EXPECT_EQ(px(f.x - 2, f.y + 20), 11);
    EXPECT_EQ(px(f.x, f.y + 13 + 12 * 3 + 2), 11);
}

// With nothing queued, the host throws from inside the list's loop once its idle allowance is
// spent. The saved screen must be put back on that way out too, and the selection must stay as it
// was.
TEST_F(DropDownTest, AnEndedScriptUnwindsAndPutsTheScreenBack) {
    int16_t selection = 1;
    EditField f(10, 5, "", 10, &selection, choices, &choiceCount, 0);
    f.draw();
    const support::FrameCopy before = support::copyFrame();
    host.setGraceIdles(50);
    EXPECT_THROW(f.openDropDown(), platform::ScriptExhausted);
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
}

}  // namespace
