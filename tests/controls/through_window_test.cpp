// Controls as the user meets them: held in a window, which routes the clicks
// and keys, and drawn areas checked pixel by pixel over their whole extent.

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "controls/ccbar.h"
#include "controls/ccfield.h"
#include "fixture.h"
#include "windowing/cwindow.h"

namespace {

// Tests put controls into numbered slots of a window, queue mouse and key steps in the host's
// script, and have run() poll the window until those steps are used up. What comes back is the
// first event that isn't idle and the slot it came from, which the tests compare with the
// variables the controls write through pointers and with pixels read off the screen. The
// inverse-look tests need no routing, so they draw their fields and call them directly. The value
// here is put into the window's source before polling and stays there when no control takes the
// input.
constexpr uint8_t kNotRouted = 0xFF;

class ThroughWindowTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The host, and its virtual clock with it, is a member of the fixture and so new for each
        // test, but this time is kept outside the fixture. Setting it to zero keeps a time from an
        // earlier test's clock out of this one.
        nextBlinkTime = 0;
    }

    // What the window made of the scripted steps: the first event other
    // than idle, and the slot it came from (kNotRouted when no control took
    // it). Polls until the script is used up.
    struct Routed {
        // These defaults are also an answer: a script that causes nothing but idle polls returns
        // EV_IDLE and kNotRouted.
        uint8_t event = EV_IDLE;
        uint8_t source = kNotRouted;
    };
    // Plays all queued steps, the button's release included, so that nothing is left over for the
    // next call. The tests can therefore call it many times on the same window.
    Routed run(Window& w) {
        Routed r;
        // The window keeps its source between calls, so without this line the slot of an earlier
        // click could be taken for the result of this one.
        w.source = kNotRouted;
        try {
            while (!host.scriptDone()) {
                const uint8_t e = w.pollOnce();
                // The source is read right after the poll that gave the event, before a later poll
                // can change it. Further events, such as one from the release, don't replace the
                // first.
                if (e != EV_IDLE && r.event == EV_IDLE) r = {e, w.source};
            }
        } catch (const platform::ScriptExhausted&) {
            // A control that reads input in a loop of its own inside pollOnce can run past the
            // last step, where the loop condition above can't stop it. The host's exception then
            // becomes a recorded failure, and the result gathered so far is still returned.
            ADD_FAILURE() << "a control kept reading input after the click";
        }
        return r;
    }
    // Queues a whole click at a screen pixel and plays it. The shift flags are steps of the script
    // too: they are set before the press and cleared after the click, so they hold for this click
    // and don't reach the next one.
    Routed click(Window& w, int x, int y, uint16_t shift = 0) {
        if (shift) host.shift(shift);
        host.click(int16_t(x), int16_t(y));
        if (shift) host.shift(0);
        return run(w);
    }
};

TEST_F(ThroughWindowTest, SlidersTakeClicksAlongTheirWholeLengthAndWidthOnly) {
    Window w(4, 3, 70, 30, "Sliders", WF_FRAMED | WF_MODAL, 3);
    int16_t balance = 45;
    int16_t level = 45;
    // A range of 90 over a travel of 90 pixels: every pixel of it a value.
    Slider horizontal(10, 12, "Balance", 100, 1, &balance, 0, 90, nullptr);
    Slider vertical(60, 8, "Level", 100, 0, &level, 0, 90, nullptr);
    w.addControl(1, &horizontal, 1);
    w.addControl(2, &vertical, 1);

    struct Case {
        const char* name;
        Slider* slider;
        int16_t* value;
        uint8_t slot;
    } cases[] = {
        {"horizontal", &horizontal, &balance, 1},
        {"vertical", &vertical, &level, 2},
    };
    for (const Case& c : cases) {
        const Slider& s = *c.slider;
        const bool across = s.orientation == 1;
        // The thickness is written out and not read from the slider, so the clicks below hold the
        // slider to 12 pixels across, in either orientation.
        const int thickness = 12;
        // The point d pixels along the slider and t across it.
        auto at = [&](int d, int t) { return across ? std::pair(s.x + d, s.y + t) : std::pair(s.x + t, s.y + d); };

        std::vector<int16_t> values;
        // One click on each pixel of the length, 100 in all, for 91 values. The vertical slider
        // gives 95 - d, held within 0 to 90: d from 0 to 5 gives 90, d = 6 gives 89, d = 94 gives
        // 1, and d from 95 to 99 gives 0.
        for (int d = 0; d < s.length; ++d) {
            const auto [x, y] = at(d, thickness / 2);
            const Routed r = click(w, x, y);
            // The slot is checked and not the event, because a slider's handleMouse returns 0 for
            // a press that leaves the value as it was, and that happens near both ends. A miss
            // stops the test here, since the list of values would no longer match the pixels.
            ASSERT_EQ(r.source, c.slot) << c.name << " not reached " << d << " pixels along";
            values.push_back(*c.value);
        }
        // From one end to the other: every value once reachable, in order
        // (a vertical slider has its maximum at the top).
        EXPECT_EQ(values.front(), across ? 0 : 90) << c.name;
        EXPECT_EQ(values.back(), across ? 90 : 0) << c.name;
        // Neighbours may be equal, as several pixels at each end give the same limit value. A step
        // in the wrong direction is what fails.
        for (std::size_t i = 1; i < values.size(); ++i)
            ASSERT_TRUE(across ? values[i] >= values[i - 1] : values[i] <= values[i - 1]) << c.name << " at " << i;
        // Both limits count, so 0 to 90 makes 91 different values. Together with the order checked
        // above, this shows that no value is skipped.
        EXPECT_EQ(std::set<int16_t>(values.begin(), values.end()).size(), 91u) << c.name;

        // Across its whole thickness, at both ends and the middle.
        for (int d : {0, s.length / 2, s.length - 1}) {
            for (int t = 0; t < thickness; ++t) {
                const auto [x, y] = at(d, t);
                EXPECT_EQ(click(w, x, y).source, c.slot) << c.name << " at " << d << "," << t;
            }
        }
        // One pixel beyond any side: not the slider's.
        const std::pair<int, int> outside[] = {{-1, 6}, {s.length, 6}, {0, -1}, {s.length / 2, thickness},
                                               {s.length - 1, -1}};
        // Each pair is a distance along and a distance across, as at() takes them. The slider's
        // own pixels run from 0 to length - 1 and from 0 to 11, so length, thickness and -1 are
        // the first ones outside.
        for (auto [d, t] : outside) {
            *c.value = 45;
            const auto [x, y] = at(d, t);
            const Routed r = click(w, x, y);
            EXPECT_EQ(r.source, kNotRouted) << c.name << " at " << d << "," << t;
            // A click that no control takes is still reported, as the window's own EV_CLICK with
            // the source left at kNotRouted.
            EXPECT_EQ(r.event, EV_CLICK) << c.name << " at " << d << "," << t;
            EXPECT_EQ(*c.value, 45) << c.name << " at " << d << "," << t;
        }
    }
}

TEST_F(ThroughWindowTest, SliderLabelsSitAboveTheirSliderAndNowhereElse) {
    Window w(4, 3, 70, 30, "", WF_FRAMED | WF_MODAL, 4);
    int16_t a = 0, b = 0, c = 0;
    // The rows are chosen so that no slider reaches into another's label row. The second one is
    // 100 pixels long, a little over eight text rows, so from row 8 it ends above row 17, where
    // the label of the third stands.
    Slider pan(10, 30, "Balance", 100, 1, &a, 0, 90, nullptr);
    Slider level(60, 8, "Level", 100, 0, &b, 0, 90, nullptr);
    Slider tune(30, 18, "Tune", 80, 0, &c, 0, 90, nullptr);
    w.addControl(1, &pan, 1);
    w.addControl(2, &level, 1);
    w.addControl(3, &tune, 1);
    for (const Slider* s : {&pan, &level, &tune}) {
        // The row above the slider, across the whole interior: the label
        // and blanks, nothing else.
        const int row = s->y / 12 - 1;
        const std::string shown = support::screenText(4, row, 70);
        const std::size_t at = shown.find(s->label);
        // This has to stop the test when the label isn't found, because replace() below throws for
        // a position past the end of the string.
        ASSERT_NE(at, std::string::npos) << s->label << ": row " << row << " reads \"" << shown << "\"";
        std::string expected(70, ' ');
        expected.replace(at, std::strlen(s->label), s->label);
        EXPECT_EQ(shown, expected) << s->label;
        // The text was read from column 4 on, so that offset is added before turning cells of 8
        // pixels into a screen position.
        const int labelX = 8 * (4 + int(at));
        const int labelWidth = 8 * int(std::strlen(s->label));
        if (s->orientation == 1) {
            // Over the slider's first cell.
            EXPECT_EQ(labelX, s->x) << s->label;
        } else {
            // Centred over the slider, give or take the half cell an odd
            // split leaves.
            const int middle = s->x + s->width / 2;
            // Labels start on whole cells. A slider at column 30 starts at pixel 238 and has its
            // middle at 244; the 32 pixels of "Tune" would have to start at 228, between cells, so
            // the nearest starts, 224 and 232, are each 4 pixels off.
            EXPECT_LE(std::abs(labelX + labelWidth / 2 - middle), 4) << s->label;
        }
    }
}

TEST_F(ThroughWindowTest, LettersDoNothingInAChoiceFieldWithADropDown) {
    char alpha[] = "Alpha", bravo[] = "Bravo", charlie[] = "Charlie";
    char* choices[] = {alpha, bravo, charlie};
    int16_t count = 3;
    struct Case {
        const char* name;
        uint16_t options;
        bool jumps;
    } cases[] = {
        {"with a drop-down", 0, false},
        {"without a drop-down", EF_NO_DROPDOWN, true},
    };
    for (const Case& c : cases) {
        // Each case gets a window of its own, as the options are given when the field is added.
        Window w(10, 5, 40, 10, "", WF_FRAMED | WF_MODAL, 2);
        int16_t selection = 1;
        w.addChoiceField(1, 10, 2, "Kind", 10, &selection, choices, &count, c.options);
        // Keys go to the control with the focus. If the field didn't have it, the case with a
        // drop-down would pass without the letters ever reaching the field.
        ASSERT_EQ(w.focus, 1) << c.name;
        const support::FrameCopy before = support::copyFrame();
        for (char letter : std::string("bBcCzZ")) {
            selection = 1;
            // The selection was set behind the field's back, so the field is drawn again before
            // the frame is copied. The comparison below then sees just what the key itself
            // changes.
            w.controlAt(1)->draw();
            const support::FrameCopy drawn = support::copyFrame();
            host.key(platform::keyCodeForChar(letter));
            const Routed r = run(w);
            if (c.jumps) {
                const bool known = letter != 'z' && letter != 'Z';
                // Selections count from 1, so b or B gives 2 for "Bravo" and c or C gives 3. No
                // choice starts with z: that key goes on to the window as EV_KEY and the selection
                // stays at 1.
                EXPECT_EQ(r.event, known ? EV_CONTROL : EV_KEY) << c.name << " " << letter;
                EXPECT_EQ(selection, known ? (letter == 'b' || letter == 'B' ? 2 : 3) : 1) << c.name << " " << letter;
            } else {
                EXPECT_EQ(r.event, EV_KEY) << c.name << " " << letter << ": the window gets the key";
                EXPECT_EQ(selection, 1) << c.name << " " << letter;
                EXPECT_EQ(support::describeDifference(drawn, support::copyFrame()), "") << c.name << " " << letter;
            }
        }
        selection = 1;
        w.controlAt(1)->draw();
        // With the first choice selected and drawn again, the screen must equal the one from
        // before all the letters, so no jump has left pixels behind.
        EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "") << c.name;
    }
}

TEST_F(ThroughWindowTest, ShiftAndCtrlClicksLeaveTheNumberFieldAlone) {
    Window w(4, 3, 60, 20, "", WF_FRAMED | WF_MODAL, 3);
    int16_t spun = 5;
    int16_t typed = 5;
    NumberField spin(20, 8, "Spin", "---", &spun, 0, 999, NF_SPIN);
    NumberField entry(20, 12, "Entry", "---", &typed, 0, 999, NF_CLICK_TO_TYPE);
    w.addControl(1, &spin, 1);
    w.addControl(2, &entry, 1);
    // The spin arrows take the last 9 pixels of the field's width, so 4 pixels back from the end
    // is inside them. Of the two heights used below, 3 is in the upper arrow and 10 in the lower.
    const int arrowX = spin.x + spin.width - 4;
    struct Target {
        const char* name;
        int x, y;
    } targets[] = {
        {"up arrow", arrowX, spin.y + 3},
        {"down arrow", arrowX, spin.y + 10},
        {"typed entry", entry.x + 6, entry.y + 5},
    };
    const uint16_t shifts[] = {platform::kShiftLeft, platform::kShiftRight, platform::kShiftCtrl,
                               platform::kShiftCtrl | platform::kShiftLeft};
    for (const Target& t : targets) {
        for (uint16_t shift : shifts) {
            skipTicks(3);  // no held arrow from the click before
            const Routed r = click(w, t.x, t.y, shift);
            EXPECT_EQ(r.event, EV_CLICK) << t.name << " with shift flags " << shift;
            EXPECT_EQ(spun, 5) << t.name << " with shift flags " << shift;
            EXPECT_EQ(typed, 5) << t.name << " with shift flags " << shift;
            // A null edit buffer shows that no typed entry was begun, which the unchanged value
            // alone wouldn't tell.
            EXPECT_EQ(entry.editBuffer, nullptr) << t.name << " with shift flags " << shift;
        }
    }
    // The same clicks plain are the field's.
    skipTicks(3);
    // These use the same pixels as the clicks with shift flags, which shows that those did hit the
    // arrows: the value goes from 5 to 6 and back to 5.
    EXPECT_EQ(click(w, targets[0].x, targets[0].y).event, EV_CONTROL);
    EXPECT_EQ(spun, 6);
    skipTicks(3);
    EXPECT_EQ(click(w, targets[1].x, targets[1].y).event, EV_CONTROL);
    EXPECT_EQ(spun, 5);
    // The entry reads the keyboard while the button is still down.
    host.moveTo(int16_t(targets[2].x), int16_t(targets[2].y)).press().type("042").release();
    // The script has no Enter. The digits take up the three places of the field, and run() would
    // record a failure if the field went on reading after the release.
    EXPECT_EQ(run(w).event, EV_CONTROL);
    EXPECT_EQ(typed, 42);
}

// The inverse look: a sunken frame (dark top and left, light bottom and
// right) around a black text area holding only the ink of the value.
TEST_F(ThroughWindowTest, InverseFieldsAreBlackOverTheirWholeTextArea) {
    char text[9] = "Tx16";
    char listed[9] = "Wave";
    char one[] = "One";
    char* choices[] = {one};
    int16_t count = 1;
    int16_t value = 42;
    int16_t spun = 7;
    EditField edit(10, 5, "", 8, text, 8, 0, nullptr, nullptr, EF_INVERSE);
    EditField dropDown(30, 5, "", 8, listed, 8, 0, choices, &count, EF_INVERSE);
    NumberField number(10, 9, "", "---", &value, 0, 999, NF_INVERSE);
    NumberField spin(30, 9, "", "\xF1----", &spun, -999, 9999, NF_INVERSE | NF_SPIN);
    struct Case {
        const char* name;
        Control* field;
        int textWidth;
        int frameWidth;  // with the drop-down button, which has its own edges
        void (*change)(Control*);
    } cases[] = {
        {"edit field", &edit, edit.textAreaWidth(), edit.width,
         [](Control* c) {
             // The cast holds because each function stands in the same row of the table as the
             // field it is given. The two toggleFocus calls enclose the keys, so that the focus is
             // gone again when the pixels are checked.
             auto* f = static_cast<EditField*>(c);
             f->toggleFocus();
             f->handleKey(KEY_END);
             f->handleKey('W');
             f->handleKey(KEY_HOME);
             f->toggleFocus();
         }},
        {"edit field with a drop-down", &dropDown, dropDown.textAreaWidth(), dropDown.width,
         [](Control* c) {
             auto* f = static_cast<EditField*>(c);
             f->toggleFocus();
             // This change takes text away, so cells that held ink must turn black again and not
             // grey.
             f->handleKey(KEY_BACKSPACE);
             f->handleKey(KEY_END);
             f->handleKey(KEY_BACKSPACE);
             f->toggleFocus();
         }},
        {"number field", &number, number.width, number.width,
         [](Control* c) {
             auto* f = static_cast<NumberField*>(c);
             *f->value = 988;
             // The value is written from outside and just the value is redrawn, over the digits of
             // 42, without a new draw() of the whole field.
             f->drawValue();
         }},
        {"number field with spin arrows", &spin, spin.width - 9, spin.width - 9,
         [](Control* c) {
             auto* f = static_cast<NumberField*>(c);
             f->toggleFocus();
             f->handleKey('-');
             f->handleKey('1');
             f->toggleFocus();
         }},
    };
    for (const Case& c : cases) {
        Control& f = *c.field;
        // Both stages start from a grey screen and a full draw. The second then applies the change
        // on top, so it checks the field's partial redrawing and not a fresh picture.
        for (int stage = 0; stage < 2; ++stage) {
            const std::string name = std::string(c.name) + (stage == 0 ? " as drawn" : " after a change");
            fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 11);
            f.draw();
            if (stage == 1) c.change(&f);
            // These are the corners of the text area, both ends included. The frame lies one pixel
            // outside them, and the button or the spin arrows are left out of the width.
            const int left = f.x, top = f.y, right = f.x + c.textWidth - 1, bottom = f.y + f.height - 1;
            int ink = 0;
            for (int y = top; y <= bottom; ++y) {
                for (int x = left; x <= right; ++x) {
                    const uint8_t p = px(x, y);
                    ASSERT_TRUE(p == 0 || p == 12) << name << ": colour " << int(p) << " at " << x - left << ","
                                                   << y - top << " of the text area";
                    ink += p == 12;
                }
            }
            // An area with nothing but black would pass the loop above, so this makes sure that
            // the value was drawn at all.
            EXPECT_GT(ink, 20) << name;
            for (int x = left; x <= right; ++x) {
                ASSERT_EQ(px(x, top - 1), 7) << name << ": top edge at " << x - left;
                ASSERT_EQ(px(x, bottom + 1), 15) << name << ": bottom edge at " << x - left;
            }
            for (int y = top; y <= bottom; ++y) {
                ASSERT_EQ(px(left - 1, y), 7) << name << ": left edge at " << y - top;
                // The spin field gives the same number for both widths, so its right edge is
                // checked too, between the text and the arrows. The field with a drop-down is the
                // one where the button follows instead.
                if (c.frameWidth == c.textWidth) {
                    ASSERT_EQ(px(right + 1, y), 15) << name << ": right edge at " << y - top;
                }
            }
            // Nothing of it beyond the frame, to the left, above and below.
            for (int x = left - 4; x <= left + c.frameWidth; ++x)
                for (int y : {top - 4, top - 3, top - 2, bottom + 2, bottom + 3, bottom + 4})
                    ASSERT_EQ(px(x, y), 11) << name << ": outside at " << x - left << "," << y - top;
            // The pixel at left - 1 is the frame's own edge, so the outside begins at left - 2.
            for (int y = top - 4; y <= bottom + 4; ++y)
                for (int x : {left - 4, left - 3, left - 2})
                    ASSERT_EQ(px(x, y), 11) << name << ": outside at " << x - left << "," << y - top;
        }
    }
}

// The inverse look as it must be seen, written out pixel by pixel with a
// pixel of the window's grey around it: the dark top and left edges from
// the corner above and left of the text area, the light bottom and right
// ones, the value in green on black.
TEST_F(ThroughWindowTest, InverseFieldsShowAsTheyMust) {
    char text[9] = "Tx16";
    int16_t value = 42;
    EditField edit(10, 5, "", 8, text, 8, 0, nullptr, nullptr, EF_INVERSE);
    NumberField number(10, 9, "", "---", &value, 0, 999, NF_INVERSE);
    fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 11);
    edit.draw();
    number.draw();
    // Each character is a pixel's colour as a hex digit: 0 black, 7 dark edge, B the grey around,
    // C ink, F light edge. The picture starts 2 pixels before the text area, one for the grey and
    // one for the edge. The top right and bottom left corners, where a dark edge meets a light
    // one, are light.
    EXPECT_TRUE(support::screenShowsPicture(edit.x - 2, edit.y - 2, {
            "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
            "B7777777777777777777777777777777777777777777777777777777777777777777777777FB",
            "B7000000000000000000000000000000000000000000000000000000000000000000000000FB",
            "B7000000000000000000000000000000000000000000000000000000000000000000000000FB",
            "B7000000000000000000000000000000000000000000000000000000000000000000000000FB",
            "B700000CCCCCC000000000000CC000000CCC00000000000000000000000000000000000000FB",
            "B70000000CC0000000000000CCC00000CC0000000000000000000000000000000000000000FB",
            "B70000000CC000CC000CC0000CC0000CC00000000000000000000000000000000000000000FB",
            "B70000000CC0000CC0CC00000CC0000CCCCC00000000000000000000000000000000000000FB",
            "B70000000CC00000CCC000000CC0000CC00CC0000000000000000000000000000000000000FB",
            "B70000000CC0000CC0CC00000CC0000CC00CC0000000000000000000000000000000000000FB",
            "B70000000CC000CC000CC00CCCCCC000CCCC00000000000000000000000000000000000000FB",
            "B7000000000000000000000000000000000000000000000000000000000000000000000000FB",
            "B7000000000000000000000000000000000000000000000000000000000000000000000000FB",
            "B7000000000000000000000000000000000000000000000000000000000000000000000000FB",
            "BFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB",
            "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
    }));
    // The value 42 fills all three places and shows as 042. The text area is 32 pixels wide: three
    // cells of 8 pixels and a margin of 4 on either side.
    EXPECT_TRUE(support::screenShowsPicture(number.x - 2, number.y - 2, {
            "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
            "B777777777777777777777777777777777FB",
            "B700000000000000000000000000000000FB",
            "B700000000000000000000000000000000FB",
            "B700000000000000000000000000000000FB",
            "B7000000CCCC000000CCC000CCCC000000FB",
            "B700000CC00CC0000CCCC00CC00CC00000FB",
            "B700000CC00CC000CC0CC000000CC00000FB",
            "B700000CC00CC00CC00CC00000CC000000FB",
            "B700000CC00CC00CCCCCC0000CC0000000FB",
            "B700000CC00CC000000CC000CC00000000FB",
            "B7000000CCCC0000000CC00CCCCCC00000FB",
            "B700000000000000000000000000000000FB",
            "B700000000000000000000000000000000FB",
            "B700000000000000000000000000000000FB",
            "BFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB",
            "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
    }));
}

}  // namespace
