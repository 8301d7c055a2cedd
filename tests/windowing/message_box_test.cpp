// Message boxes: their answers, sizes, button places and pictures.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "support/message_pictures.h"
#include "support/pixels.h"
#include "support/screen_reader.h"
#include "support/session.h"
#include "session.h"
#include "windowing/message_box.h"

namespace wintest {
namespace {

// Shows message boxes in scripted sessions and checks their answers, places, texts and what they
// leave on the screen. answer queues an optional look and then the keys, runs the box to its end
// and hands back its result. Input that a test puts into the script beforehand, such as a mouse
// click, comes ahead of both. Whatever is measured or read of an open box must be taken inside
// look, since the box is gone when answer returns. Expected places are worked out in cells of 8 by
// 12 pixels, 80 columns by 40 rows.
class MessageBoxTest : public support::SessionTest {
protected:
    // Reads the frame as one byte per pixel, row after row: (2, 1) is byte 642.
    uint8_t pixel(int x, int y) { return host().frameBuffer()[y * 640 + x]; }

    // The title bar is the only colour 6 on the screen: it spans the
    // interior widened by 4 pixels, 19 to 6 pixels above the interior.
    struct Box {
        // The interior in pixels. A box that was never measured keeps x and y at -1 and so fails
        // the comparisons.
        int x = -1, y = -1, width = 0;
    };
    // Works only while a box is shown: without any pixel of colour 6 the extremes keep their
    // starting values, and the result is x 644 with a width of -648.
    Box measure() {
        int minX = 640, maxX = -1, minY = 480;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (pixel(x, y) == 6) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                }
        // Undoes the widening. A bar from pixel 276 to 355 gives x 280 and width 355 - 276 - 7 =
        // 72, which is 9 columns.
        return {minX + 4, minY + 19, maxX - minX - 7};
    }
    // Runs the box with the keys given; look runs while it is shown.
    uint8_t answer(const std::function<uint8_t()>& box, const std::vector<uint16_t>& keys,
                   const std::function<void()>& look = nullptr) {
        // Queued ahead of the keys, because the first key may already close the box.
        if (look) script().call(look);
        for (uint16_t k : keys) script().key(k);
        // No box here answers 0xEE, so a session that ends without a result is noticed.
        uint8_t result = 0xEE;
        EXPECT_TRUE(runSession([&] { result = box(); }));
        return result;
    }
};

TEST_F(MessageBoxTest, YesNoAnswers) {
    const struct {
        std::vector<uint16_t> keys;
        uint8_t result;
    } cases[] = {
        {{RAW_ENTER}, 1},
        {{RAW_ESC}, 0},
        {{platform::keyCodeForChar('y')}, 1},
        {{platform::keyCodeForChar('N')}, 0},
        {{platform::altKeyCode('N')}, 0},
        {{platform::altKeyCode('Y')}, 1},
        {{RAW_TAB, RAW_ENTER}, 0},
        {{platform::keyCodeForChar('x'), RAW_TAB, RAW_TAB, RAW_ENTER}, 1},
    };
    // The default button is Yes. One Tab moves to No and a second comes back to Yes, while a
    // letter that belongs to no button changes nothing.
    for (const auto& c : cases)
        EXPECT_EQ(answer([] { return titledMessageBox("Delete", "Delete the group?", ICON_EXCLAMATION, MB_YESNO); },
                         c.keys),
                  c.result);
}

// Each of the first two runs sends the plain letter of the opposite answer first. If 'o' were
// taken without Alt, the first run would return 1 instead of 0.
TEST_F(MessageBoxTest, OkCancelTakesOnlyAltLetters) {
    auto box = [] { return titledMessageBox("Export", "Replace existing files?", ICON_NONE, MB_OKCANCEL); };
    EXPECT_EQ(answer(box, {platform::keyCodeForChar('o'), platform::altKeyCode('C')}), 0);
    EXPECT_EQ(answer(box, {platform::keyCodeForChar('c'), platform::altKeyCode('O')}), 1);
    EXPECT_EQ(answer(box, {RAW_ENTER}), 1);
}

TEST_F(MessageBoxTest, OkBoxAnswersAndGivesTheScreenBack) {
    fillRect(0, 0, 640, 480, 7);
    // Taken before the first box and compared after the third, so one picture covers closing by
    // Enter, by Alt-O and by Esc.
    const std::vector<uint8_t> before(host().frameBuffer(), host().frameBuffer() + 640 * 480);
    auto box = [] { return titledMessageBox("VOKA", "This function not yet available", ICON_NONE, MB_OK); };
    bool shown = false;
    EXPECT_EQ(answer(box, {RAW_ENTER}, [&] {
                  shown = support::screenContains("VOKA") &&
                          support::screenContains("This function not yet available") &&
                          support::screenContains("Ok");
              }),
              1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer(box, {platform::altKeyCode('O')}), 1);
    EXPECT_EQ(answer(box, {RAW_ESC}), 0);
    EXPECT_EQ(std::vector<uint8_t>(host().frameBuffer(), host().frameBuffer() + 640 * 480), before);
}

TEST_F(MessageBoxTest, OkBoxByMouse) {
    auto box = [] { return titledMessageBox("", "", ICON_NONE, MB_OK); };
    // Width 9 at column 35, height 5 at row 17: Ok's caption on cell (35 + 0, 22).
    script().click(8 * 36, 12 * 22 + 4);
    // No keys are given, so only the click queued above can end the box.
    EXPECT_EQ(answer(box, {}), 1);
    // Close picture at the interior's top left, 2 pixels out and 18 up.
    script().doubleClick(8 * 35 + 2, 12 * 18 - 14);
    // The double click lands on pixel (282, 202) and answers 0, as Esc does.
    EXPECT_EQ(answer(box, {}), 0);
}

TEST_F(MessageBoxTest, TitledSizesFollowTextButtonsAndPicture) {
    const std::string seventy =
        "one two three four five six seven eight nine ten eleven twelve thirtee";
    // Guards the sample text: at 70 characters it is longer than the widest box, so the width must
    // stop at 60.
    ASSERT_EQ(seventy.size(), 70u);
    const struct {
        std::string text;
        uint8_t icon, buttons;
        int width, height;
        // Rows that give no title get this single letter, too short to set the width. The
        // 22-character title, in contrast, makes its box 24 columns wide.
        const char* title = "T";
    } cases[] = {
        {"", ICON_NONE, MB_OK, 9, 5},
        {"", ICON_NONE, MB_OKCANCEL, 21, 5},
        {"Hi", ICON_EXCLAMATION, MB_YESNO, 20, 6},
        {"A text of exactly thirty chars", ICON_HOURGLASS, MB_OK, 36, 6},
        // a title longer than its text: wide enough for the whole title
        // beside the close picture
        {"4 copies tagged", ICON_NONE, MB_OK, 17, 5, "Find Duplicates"},
        {"Hi", ICON_EXCLAMATION, MB_OK, 24, 6, "A title of twenty-two."},
        {"Hi", ICON_NONE, MB_OK, 60, 5, "A title far longer than the widest box holds in its title bar"},
        {seventy, ICON_NONE, MB_OK, 60, 5},
        {[] {  // longer than a byte counts: still the widest box
             std::string t;
             for (int i = 0; i < 60; ++i) t += "word ";
             return t;
         }(),
         ICON_NONE, MB_OK, 60, 8},  // and taller, so that the text ends above Ok
    };
    for (const auto& c : cases) {
        Box box;
        bool titled = false;
        answer([&] { return titledMessageBox(c.title, c.text.c_str(), c.icon, c.buttons); }, {RAW_ESC},
               [&] {
                   box = measure();
                   // Looks for the title only where it fits with two columns to spare. The
                   // 61-character title would need 63 of the box's 60 columns, so it is not
                   // searched for.
                   titled = std::strlen(c.title) + 2 > std::size_t(c.width) || support::screenContains(c.title);
               });
        EXPECT_TRUE(titled) << c.title;
        EXPECT_EQ(box.width, 8 * c.width) << c.text;
        // Centred on 80 columns with the half rounded down: width 9 gives column 35, pixel 280.
        EXPECT_EQ(box.x, 8 * ((80 - c.width) / 2)) << c.text;
        // Centred on 40 rows, then one row lower. Heights 5 and 6 both start at row 18, pixel 216,
        // because 35 / 2 rounds down to 17.
        EXPECT_EQ(box.y, 12 * ((40 - c.height) / 2 + 1)) << c.text;
    }
}

TEST_F(MessageBoxTest, LongTextWrapsInsideTheBox) {
    const char* text = "one two three four five six seven eight nine ten eleven twelve thirtee";
    std::string first, second;
    answer([&] { return titledMessageBox("T", text, ICON_NONE, MB_OK); }, {RAW_ESC}, [&] {
        // A box 60 wide and 5 high starts at column 10 and row 18, so its two text rows are screen
        // rows 19 and 20.
        first = support::screenRow(19);
        second = support::screenRow(20);
    });
    // Panel at interior column 0 (screen column 10), 61 cells wide.
    EXPECT_EQ(first.substr(10, 60), "one two three four five six seven eight nine ten eleven     ");
    // The first row holds 55 characters up to "eleven". With a blank and "twelve" it would reach
    // 62, past the 61 cells, so the whole word moves down.
    EXPECT_EQ(second.substr(10, 14), "twelve thirtee");
}

TEST_F(MessageBoxTest, ATextFarLongerThanTheBoxShowsWhatFitsAndLeavesNothingAfterOk) {
    // A settings line of 10,000 characters without a blank, and a reason
    // of many words: each box grows to the tallest (36 rows, 60 columns)
    // and shows what fits above its buttons, the row above them left free;
    // nothing of the text lies outside the box.
    std::string line = "TOVANEL_DRIVES=A=/media/";
    while (line.size() < 10000) line += "sampler/";
    std::string words;
    while (words.size() < 10000) words += "the folder cannot be entered ";
    const struct {
        const char* name;
        std::function<uint8_t(const char*)> box;
        int freeRow;  // the interior row between the text and the buttons
    } boxes[] = {
        {"messageBox", [](const char* t) { return messageBox(40, 5, 0, t, MB_OK); }, 33},
        {"titledMessageBox", [](const char* t) { return titledMessageBox("VOKA", t, ICON_EXCLAMATION, MB_OK); }, 34},
        {"choiceBox", [](const char* t) { return choiceBox("VOKA", t, ICON_NONE, "&Yes", "&No", nullptr, nullptr); },
         34},
    };
    // Both texts matter: the first has no blank to wrap at and must be cut inside a word, the
    // second can wrap between words.
    for (const auto& b : boxes)
        for (const std::string* text : {&line, &words}) {
            SCOPED_TRACE(b.name);
            // Serves as the untouched background: any pixel outside the box that is no longer 13
            // counts as a stray mark.
            fillRect(0, 0, 640, 480, 13);
            const std::vector<uint8_t> before(host().frameBuffer(), host().frameBuffer() + 640 * 480);
            Box box;
            // The -1 values make the checks for 0 fail if look never runs.
            int outside = -1, onFreeRow = -1, textPixels = 0;
            answer([&] { return b.box(text->c_str()); }, {RAW_ENTER}, [&] {
                box = measure();
                // Allows for the frame, 8 pixels on each side and 24 above the interior. Nothing
                // is checked below, because the tallest box reaches the bottom of the screen.
                const int left = box.x - 8, top = box.y - 24, right = box.x + box.width + 8;
                outside = 0;
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < 640; ++x)
                        if ((x < left || x >= right || y < top) && host().frameBuffer()[y * 640 + x] != 13)
                            ++outside;
                onFreeRow = 0;
                // With the interior at pixel 36 and free row 34, this is 36 + 408 = 444.
                const int freeTop = box.y + 12 * b.freeRow;
                for (int y = freeTop; y < freeTop + 8; ++y)  // the focus mark is on row 8
                    for (int x = box.x; x < box.x + box.width; ++x) onFreeRow += pixel(x, y) == 0;
                // Counts black pixels above the free row, so that a box which dropped the long
                // text altogether would not pass.
                for (int y = box.y; y < freeTop; ++y)
                    for (int x = box.x; x < box.x + box.width; ++x) textPixels += pixel(x, y) == 0;
            });
            EXPECT_EQ(box.width, 480);
            EXPECT_EQ(box.y, 36);  // the frame from pixel row 12 to the screen's foot
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(onFreeRow, 0);
            EXPECT_GT(textPixels, 20000);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), host().frameBuffer()));
        }
}

TEST_F(MessageBoxTest, BoxesGrowUntilTheirTextFitsAboveTheButtons) {
    const std::string reason =
        "TRANSFER FAILED : 1 pkunzip: cannot write KICK01.W01 on drive A: the disk is read-only, "
        "so nothing was copied and the file on the disk is as it was";
    std::string names = "These archives could not be read:";
    for (int i = 0; i < 12; ++i) names += " C:\\LIBRARY\\DRUMS\\G0" + std::to_string(10 + i) + ".ZIP";
    const struct {
        const char* what;
        std::function<uint8_t(const char*)> box;
        std::string text;
        // Passed over when the rows are read back, so that a picture beside the text is not taken
        // for characters.
        int panelColumn;  // in the interior, where the text starts
        int width, height;
    } cases[] = {
        {"log failed", [](const char* t) { return messageBox(16, 5, 1, t, MB_OK); },
         "Log Failed (Out Of Memory?)", 7, 35, 5},
        {"fits as given", [](const char* t) { return messageBox(30, 6, 1, t, MB_OK); },
         "TRANSFER FAILED : 13", 7, 30, 6},
        {"wider, then taller", [](const char* t) { return messageBox(30, 6, 1, t, MB_OK); }, reason, 7,
         60, 7},
        {"titled, taller", [](const char* t) { return titledMessageBox("Log", t, ICON_NONE, MB_OK); },
         names, 0, 60, 10},
        {"choice, taller",
         [](const char* t) { return choiceBox("Log", t, ICON_EXCLAMATION, "&Go", nullptr, nullptr, nullptr); },
         names, 6, 60, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Box box;
        std::string shown;
        int buttonRow = -1;
        answer([&] { return c.box(c.text.c_str()); }, {RAW_ESC}, [&] {
            box = measure();
            // Turns pixels into screen columns: a box 60 wide starts at pixel 80, column 10, and
            // with a panel column of 7 its text is read from column 17.
            const int column = box.x / 8 + c.panelColumn;
            const int top = box.y / 12;
            int buttonColumn = 0;
            // The case's name picks the label: a name starting with 'c' means a choice box with
            // the button "Go". A new case has to keep to this.
            const std::string label = c.what[0] == 'c' ? "Go" : "Ok";
            // A failure here leaves only the lambda; the text then stays empty and the comparison
            // below fails as well.
            ASSERT_TRUE(support::findOnScreen(label, &buttonColumn, &buttonRow));
            // The text as read from the rows above the buttons, inside the box:
            // it ends a row above them, clear of their outlines and marks.
            for (int r = top + 1; r < buttonRow - 1; ++r)
                shown += support::screenText(column, r, box.width / 8 - c.panelColumn) + " ";
        });
        EXPECT_EQ(box.width, 8 * c.width);
        EXPECT_EQ(box.y, 12 * ((40 - c.height) / 2 + 1));
        std::string words;
        // Wrapping pads the rows with blanks, so each run of blanks becomes one and leading ones
        // are dropped. The result equals the original only if a case's text has single blanks
        // between words and none at its ends.
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != ' ' || (!words.empty() && words.back() != ' ')) words += shown[i];
        while (!words.empty() && words.back() == ' ') words.pop_back();
        EXPECT_EQ(words, c.text);
    }
}

TEST_F(MessageBoxTest, ChoiceBoxPlacesButtonsAndAnswersWithTheirNumber) {
    const char* text = "Delete directory or grp?";
    // The text sets the width here: 24 columns, which puts the interior at column (80 - 24) / 2 =
    // 28.
    ASSERT_EQ(std::string(text).size(), 24u);
    auto box = [&] { return choiceBox("Delete", text, ICON_NONE, "&Directory", "&Group", nullptr, nullptr); };
    Box measured;
    int dirColumn = -1, dirRow = -1, groupColumn = -1, groupRow = -1;
    EXPECT_EQ(answer(box, {RAW_ENTER}, [&] {
                  measured = measure();
                  support::findOnScreen("Directory", &dirColumn, &dirRow);
                  support::findOnScreen("Group", &groupColumn, &groupRow);
              }),
              1);
    EXPECT_EQ(measured.width, 8 * 24);
    // Interior column 28: buttons at interior columns 2 and 16, last row.
    EXPECT_EQ(dirColumn, 28 + 2);
    EXPECT_EQ(groupColumn, 28 + 16);
    // A box 5 rows high starts at row 18, so its last row is 22.
    EXPECT_EQ(dirRow, 18 + 4);
    EXPECT_EQ(groupRow, 18 + 4);
    EXPECT_EQ(answer(box, {platform::altKeyCode('G')}), 2);
    EXPECT_EQ(answer(box, {RAW_TAB, RAW_ENTER}), 2);
    EXPECT_EQ(answer(box, {RAW_ESC}), 0);
    // A plain 'g' must be ignored; if it were taken, the answer would be 2.
    EXPECT_EQ(answer(box, {platform::keyCodeForChar('g'), platform::altKeyCode('D')}), 1);
}

TEST_F(MessageBoxTest, ChoiceBoxWithThreeLabelsIgnoresTheFourth) {
    auto box = [] { return choiceBox("Q", "Which?", ICON_HOURGLASS, "&A", "&B", "&C", "&D"); };
    EXPECT_EQ(answer(box, {platform::altKeyCode('C')}), 3);
    // If the fourth label had become a button, Alt-D would answer before Esc is reached.
    EXPECT_EQ(answer(box, {platform::altKeyCode('D'), RAW_ESC}), 0);
}

TEST_F(MessageBoxTest, MessageBoxPicturePlaces) {
    const struct {
        // Picture 0 is the exclamation mark, and both 1 and 7 are expected to show the hourglass.
        uint8_t height, picture;
        // Pixels from the interior's top to the picture. The distance grows by half a row, 6
        // pixels, with each row of height: 4 at 5 rows, 10 at 6 and 22 at 8.
        int dy;
        const std::vector<std::string>* expected;
    } cases[] = {
        {5, 0, 4, &support::EXCLAMATION_SEEN},
        {6, 1, 10, &support::HOURGLASS_SEEN},
        {8, 7, 22, &support::HOURGLASS_SEEN},
    };
    for (const auto& c : cases) {
        ::testing::AssertionResult placed = ::testing::AssertionFailure() << "not shown";
        // Worked out from the height instead of measured, so a box at the wrong row fails too.
        // Height 8 gives 12 * 17 = 204, and its picture starts at 226.
        const int y = 12 * ((40 - c.height) / 2 + 1);
        // A box 5 rows high has room for one row of text: this one is wider.
        answer([&] { return messageBox(30, c.height, c.picture, "Please insert the next disk", MB_OK); },
               {RAW_ENTER}, [&] { placed = support::screenShowsPicture(measure().x + 8, y + c.dy, *c.expected); });
        EXPECT_TRUE(placed) << int(c.height);
    }
}

TEST_F(MessageBoxTest, TitledBoxPictureSitsAtTheInteriorCorner) {
    ::testing::AssertionResult placed = ::testing::AssertionFailure() << "not shown";
    answer([] { return titledMessageBox("Wait", "Working", ICON_HOURGLASS, MB_OK); }, {RAW_ESC}, [&] {
        const Box b = measure();
        // One pixel in from the corner both ways, whereas messageBox places its picture 8 pixels
        // from the left.
        placed = support::screenShowsPicture(b.x + 1, b.y + 1, support::HOURGLASS_SEEN);
    });
    EXPECT_TRUE(placed);
}

// Shows that messageBox follows the same key rules as the titled boxes: Ok and Cancel need Alt,
// Yes and No also take the plain letter, and Tab moves the focus before Enter.
TEST_F(MessageBoxTest, MessageBoxButtonSets) {
    const struct {
        uint8_t buttons;
        std::vector<uint16_t> keys;
        uint8_t result;
    } cases[] = {
        {MB_OKCANCEL, {platform::altKeyCode('C')}, 0},
        {MB_OKCANCEL, {RAW_ENTER}, 1},
        {MB_YESNO, {platform::keyCodeForChar('y')}, 1},
        {MB_YESNO, {RAW_TAB, RAW_ENTER}, 0},
        {7, {RAW_ENTER, RAW_ESC}, 0},  // no buttons: only Esc leaves
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer([&] { return messageBox(30, 6, 0, "Disk full", c.buttons); }, c.keys), c.result);
}

// Examines the picture data directly, without a session or a screen.
TEST(MessagePictures, SizeAndColours) {
    const struct {
        const MessagePicture* picture;
        uint8_t rim;
        std::vector<uint8_t> colours;
    } cases[] = {
        {&EXCLAMATION_PICTURE, 3, {2, 3, 11, 15}},
        {&HOURGLASS_PICTURE, 15, {1, 2, 3, 11, 15}},
    };
    for (const auto& c : cases) {
        const MessagePicture& p = *c.picture;
        // Two size bytes and 35 * 35 = 1225 pixels.
        EXPECT_EQ(p.size(), 1227u);
        EXPECT_EQ(p[0], 35);
        EXPECT_EQ(p[1], 35);
        // Skips the two size bytes and counts row by row: (17, 10) is byte 2 + 350 + 17 = 369.
        auto at = [&](int x, int y) { return p[2 + 35 * y + x]; };
        // Outside the disc: the window body.
        for (auto [x, y] : {std::pair{0, 0}, {34, 0}, {0, 34}, {34, 34}, {4, 4}}) EXPECT_EQ(at(x, y), 11);
        // The rim at the disc's four extremes.
        for (auto [x, y] : {std::pair{17, 0}, {0, 17}, {34, 17}, {17, 34}}) EXPECT_EQ(at(x, y), c.rim);
        std::vector<bool> used(16);
        // Starts after the size bytes, whose value 35 is no colour and would lie beyond the 16
        // entries.
        for (std::size_t i = 2; i < p.size(); ++i) used[p[i]] = true;
        // Compares in both directions: a listed colour that is missing fails, and so does a used
        // colour that is not listed.
        for (int colour = 0; colour < 16; ++colour)
            EXPECT_EQ(used[colour], std::count(c.colours.begin(), c.colours.end(), colour) > 0) << colour;
    }
    // The mark is white down the middle, with a gap above its dot.
    EXPECT_EQ(EXCLAMATION_PICTURE[2 + 35 * 10 + 17], 15);
    EXPECT_EQ(EXCLAMATION_PICTURE[2 + 35 * 26 + 17], 15);
    EXPECT_EQ(EXCLAMATION_PICTURE[2 + 35 * 23 + 17], 2);
    // Yellow above the waist, dark below.
    EXPECT_EQ(HOURGLASS_PICTURE[2 + 35 * 10 + 17], 1);
    EXPECT_EQ(HOURGLASS_PICTURE[2 + 35 * 24 + 17], 3);
}

}  // namespace
}  // namespace wintest
