/*
 * Puts up a desktop with three pull-down menus and a main window with a long list, and runs a
 * controls dialog and several message boxes from the menus. runToolkitExample fills the list,
 * builds the desktop and window, then waits for events until the exit command sets a flag. The
 * other menu handlers each run one box or dialog to its end and write its answer on the main
 * window's status row, which they reach through a shared window pointer. Lists, counts and field
 * values go to the controls by address, so they are kept in storage that outlives the window using
 * them.
 */
#include "toolkit_example.h"

#include <cstdio>
#include <cstring>

#include "controls/buttons.h"
#include "controls/ccbar.h"
#include "controls/ccfield.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cdesktop.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

// Set by exitCommand and tested between two waitEvent calls; runToolkitExample clears it first, so
// the example can be run again in one process.
bool exitRequested = false;
// Points at a local Window of runToolkitExample. It is non-null only while that window exists, and
// showStatus does nothing when it is null.
Window* mainWindow = nullptr;

// The main window's list: long enough to scroll.
constexpr int kLineCount = 120;
char lineText[kLineCount][32];
char* lines[kLineCount];
int16_t lineCount = kLineCount;
int16_t currentLine = 1;

// Answers of the last box, shown on the main window's status row.
void showStatus(const char* text) {
    if (!mainWindow) return;
    // The offsets count from the window's own position, so the status row follows the window if
    // its place is changed.
    const uint8_t row = static_cast<uint8_t>(mainWindow->row + 33);
    const uint8_t column = static_cast<uint8_t>(mainWindow->column + 46);
    // The pointer is hidden around the drawing so that its image and the new cells do not
    // overwrite each other; each hide needs its matching show.
    hidePointer();
    // Clears 30 cells first, or a short answer would leave the tail of a longer one behind it.
    // Nothing here cuts the text, so it should stay within 30 characters.
    fillCells(column, row, 30, 1, 11);
    drawString(column, row, text, 0);
    showPointer();
}

void showAnswer(const char* what, int answer) {
    char text[40];
    std::snprintf(text, sizeof text, "%s answered %d", what, answer);
    showStatus(text);
}

// ---- The dialog with one of every control ----

// A loudspeaker for the image button, 16 x 12, in the picture format.
const char* const kSpeakerRows[12] = {
    "BBBBBBB0BBBBBBBB", "BBBBBB00BBBB0BBB", "BBBBB0F0BBBBB0BB", "B00000F0BB0BB0BB",
    "B0FFFFF0BBB0B0BB", "B0FFFFF0BBB0B0BB", "B0FFFFF0BBB0B0BB", "B0FFFFF0BBB0B0BB",
    "B00000F0BB0BB0BB", "BBBBB0F0BBBBB0BB", "BBBBBB00BBBB0BBB", "BBBBBBB0BBBBBBBB",
};
// Width and height take the first two bytes, then one colour byte for each pixel, row by row: 194
// bytes in all.
uint8_t speaker[2 + 16 * 12];

void buildSpeaker() {
    speaker[0] = 16;
    speaker[1] = 12;
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 16; ++c) {
            const char h = kSpeakerRows[r][c];
            // Turns a hex digit into a colour: '0' gives 0, 'B' gives 66 - 65 + 10 = 11, 'F' gives
            // 15. Only digits and capital A to F may stand in the rows.
            speaker[2 + 16 * r + c] = static_cast<uint8_t>(h <= '9' ? h - '0' : h - 'A' + 10);
        }
}

// Picture scripts of the picture field, built from their corner points (the
// field patches the "$" of the text while drawing, so they stay writable).
// Scale 2 on a 112 x 72 pixel area: 56 x 36 units.
char sineScript[160];
char sawScript[160];
char squareScript[160];
char* pictures[3] = {sineScript, sawScript, squareScript};
int16_t pictureCount = 3;

// A script holds each coordinate as one character, moved up by 32 past the control codes: 14
// becomes 46, a full stop.
char unit(int v) { return static_cast<char>(32 + v); }

// Writes 12 + 5 * (count - 1) bytes plus the length of the name, the closing zero included, and
// does not check the room in out. The longest, the sine with 13 points, takes 12 + 60 + 4 = 76 of
// its 160 bytes.
void buildScript(char* out, const int (*points)[2], int count, const char* name) {
    int n = 0;
    out[n++] = '#';
    out[n++] = '2';
    out[n++] = 'B';  // the axis frame
    out[n++] = unit(2);
    out[n++] = unit(2);
    out[n++] = unit(52);
    out[n++] = unit(24);
    // Each point but the first and last ends one line and starts the next, so the trace is
    // unbroken. With fewer than two points no line is written.
    for (int i = 0; i + 1 < count; ++i) {
        out[n++] = 'L';
        out[n++] = unit(points[i][0]);
        out[n++] = unit(points[i][1]);
        out[n++] = unit(points[i + 1][0]);
        out[n++] = unit(points[i + 1][1]);
    }
    // The name stands at 2, 28: past the largest y of the traces, 23, and still inside the 36
    // units of height.
    out[n++] = 'T';
    out[n++] = unit(2);
    out[n++] = unit(28);
    for (const char* p = name; *p; ++p) out[n++] = *p;
    out[n++] = '$';
    out[n] = 0;
}

void buildPictures() {
    static const int sine[][2] = {{4, 14}, {8, 7},  {12, 5},  {16, 7},  {20, 14}, {24, 21},
                                  {28, 23}, {32, 21}, {36, 14}, {40, 7}, {44, 5},  {48, 7},
                                  {52, 14}};
    // Two points with the same x make an upright edge, as from 20, 6 to 20, 22.
    static const int saw[][2] = {{4, 22}, {20, 6}, {20, 22}, {36, 6}, {36, 22}, {52, 6}};
    static const int square[][2] = {{4, 22}, {4, 6},   {16, 6},  {16, 22}, {28, 22},
                                    {28, 6}, {40, 6},  {40, 22}, {52, 22}, {52, 6}};
    // The counts are written by hand and must match the tables above; a larger one would read past
    // the end of its table.
    buildScript(sineScript, sine, 13, "Sine");
    buildScript(sawScript, saw, 6, "Saw");
    buildScript(squareScript, square, 10, "Square");
}

const char* const kDriveNames[4] = {"A:", "B:", "C:", "D:"};
char* drives[4];
int16_t driveCount = 4;

constexpr int kSampleCount = 40;
char sampleText[kSampleCount][16];
char* samples[kSampleCount];
int16_t sampleCount = kSampleCount;

// Builds and runs the dialog; the slot that closed it (0 Esc, 16 Ok, 17
// Cancel). The dialog is gone, and the screen under it back, on return.
uint8_t runControlsDialog() {
    // Room for the 24 characters the edit field is given as its limit, and the closing zero. The
    // values from here on are declared before the dialog, so they are destroyed after it. They
    // start afresh at each opening.
    char name[25] = "KICK.W01";
    int16_t drive = 3;
    int16_t sample = 1;
    int16_t loop = 1;
    // Shared by the three buttons with the values 8, 12 and 16; the start value matches the "12
    // bit" button.
    int16_t depth = 12;
    int16_t lamp = 0;
    int16_t scroll = 0;
    int16_t scrollCount = 20;
    int16_t volume = 75;
    int16_t pitch = 0;
    int16_t shape = 1;
    // The cast only fits the type of the list. The names are still string literals, so nothing may
    // write through these pointers.
    for (int i = 0; i < 4; ++i) drives[i] = const_cast<char*>(kDriveNames[i]);
    for (int i = 0; i < kSampleCount; ++i) {
        std::snprintf(sampleText[i], sizeof sampleText[i], "Sample %02d", i + 1);
        samples[i] = sampleText[i];
    }
    buildSpeaker();
    // Rebuilt at each opening, before the picture field gets them, so that no change made while
    // drawing carries over.
    buildPictures();

    Window dialog(3, 3, 74, 33, "Toolkit Controls", WF_FRAMED | WF_MODAL, 60);
    // Controls made with toolkitNew take screen positions, so the dialog's origin is added to
    // theirs; the dialog's own add calls, such as addEditField, take positions inside it.
    const uint8_t c0 = dialog.column;
    const uint8_t r0 = dialog.row;
    auto cell = [](int v) { return static_cast<uint8_t>(v); };

    dialog.addEditField(1, 2, 2, "^Name", 20, name, 24, 0, nullptr, nullptr, 0);
    dialog.addChoiceField(2, 27, 2, "^Drive", 6, &drive, drives, &driveCount, 0);
    dialog.addListField(3, 2, 6, "Samples", 20, 10, samples, &sampleCount, &sample);
    dialog.addControl(4, toolkitNew<OptionButton>(cell(c0 + 27), cell(r0 + 6), "Loop", &loop, int16_t{1},
                                                  uint8_t{0}, uint16_t{0}),
                      0);
    // A radio group in the well look, and one of lamps.
    dialog.addControl(5, toolkitNew<OptionButton>(cell(c0 + 27), cell(r0 + 8), "8 bit", &depth,
                                                  int16_t{8}, uint8_t{1}, uint16_t{1}),
                      0);
    dialog.addControl(6, toolkitNew<OptionButton>(cell(c0 + 27), cell(r0 + 9), "12 bit", &depth,
                                                  int16_t{12}, uint8_t{2}, uint16_t{1}),
                      0);
    dialog.addControl(7, toolkitNew<OptionButton>(cell(c0 + 27), cell(r0 + 10), "16 bit", &depth,
                                                  int16_t{16}, uint8_t{2}, uint16_t{1}),
                      0);
    dialog.addControl(8, toolkitNew<OptionButton>(cell(c0 + 40), cell(r0 + 8), "Off", &lamp,
                                                  int16_t{0}, uint8_t{1}, uint16_t{2}),
                      0);
    dialog.addControl(9, toolkitNew<OptionButton>(cell(c0 + 40), cell(r0 + 9), "Slow", &lamp,
                                                  int16_t{1}, uint8_t{2}, uint16_t{3}),
                      0);
    dialog.addControl(10, toolkitNew<OptionButton>(cell(c0 + 40), cell(r0 + 10), "Fast", &lamp,
                                                   int16_t{2}, uint8_t{2}, uint16_t{3}),
                      0);
    // Placed in pixels, with 8 to a column and 12 to a row. The offsets 4 and 3 centre the 16 x 12
    // picture in the 24 x 18 button: (24 - 16) / 2 and (18 - 12) / 2.
    dialog.addControl(11, toolkitNew<ImageButton>(static_cast<int16_t>(8 * (c0 + 54)),
                                                  static_cast<int16_t>(12 * (r0 + 6)), int16_t{24},
                                                  int16_t{18}, int16_t{4}, int16_t{3}, speaker,
                                                  uint16_t{1}, altKeyFor('P')),
                      0);
    dialog.addControl(12, toolkitNew<ScrollBar>(static_cast<int16_t>(8 * (c0 + 27)),
                                                static_cast<int16_t>(12 * (r0 + 13) + 1), int16_t{200},
                                                uint8_t{1}, &scroll, &scrollCount, int16_t{1}),
                      0);
    dialog.addControl(13, toolkitNew<Slider>(cell(c0 + 27), cell(r0 + 16), "Volume", int16_t{160},
                                             uint8_t{1}, &volume, int16_t{0}, int16_t{100}, "xxx%"),
                      0);
    dialog.addControl(14, toolkitNew<NumberField>(cell(c0 + 36), cell(r0 + 19), "Pitch :", "\xF1--",
                                                  &pitch, int16_t{-24}, int16_t{24}, uint16_t{NF_SPIN}),
                      0);
    // 14 by 6 cells make the 112 x 72 pixels the scripts are laid out for; another size needs
    // other coordinates.
    dialog.addControl(15, toolkitNew<PictureField>(cell(c0 + 54), cell(r0 + 12), "^Wave", uint8_t{14},
                                                   uint8_t{6}, &shape, pictures, &pictureCount,
                                                   uint16_t{1}),
                      0);
    // The numbers 16 and 17 are tested again in the loop below and in controlsDialog, so all three
    // places must change together.
    dialog.addButton(16, 20, 30, "  &Ok  ");
    dialog.addButton(17, 44, 30, "&Cancel");

    dialog.addTextPanel(0, 2, 22, 68, 6);
    dialog.writePanel(0,
                      "Tab and Shift-Tab move the focus, Alt and the underlined letter "
                      "press a button, Enter presses the default button and Esc closes "
                      "the dialog.\nThe list, the bars, the option buttons and the "
                      "fields take the mouse too.",
                      0);

    for (;;) {
        // The source is read only after a control event. Events from slots 1 to 15 leave the
        // dialog open.
        if (dialog.waitEvent() != EV_CONTROL) continue;
        if (dialog.source == 0 || dialog.source == 16 || dialog.source == 17) return dialog.source;
    }
}

void controlsDialog(Window*, uint16_t) {
    const uint8_t answer = runControlsDialog();
    char text[40];
    std::snprintf(text, sizeof text, "Dialog closed by %s",
                  answer == 16 ? "Ok" : answer == 17 ? "Cancel" : "Esc");
    showStatus(text);
}

// ---- Message boxes ----

void plainBox(Window*, uint16_t) {
    showAnswer("Message box",
               messageBox(40, 6, 0, "The disk in drive A: is full.\nInsert the next disk.", MB_OKCANCEL));
}

void waitBox(Window*, uint16_t) {
    showAnswer("Wait box", messageBox(42, 6, 1, "Copying the files, please wait.", MB_OK));
}

void titledBox(Window*, uint16_t) {
    showAnswer("Titled box",
               titledMessageBox("Export", "Replace the files on the disk?", ICON_EXCLAMATION, MB_YESNO));
}

void hourglassBox(Window*, uint16_t) {
    showAnswer("Hourglass box",
               titledMessageBox("Catalogue", "Reading the library from disk", ICON_HOURGLASS, MB_OK));
}

void choice(Window*, uint16_t) {
    showAnswer("Choice box", choiceBox("Delete", "Delete the directory or the group?", ICON_EXCLAMATION,
                                       "&Directory", "&Group", "&Neither", nullptr));
}

void about(Window*, uint16_t) {
    showAnswer("About", titledMessageBox("About", "Tovanel toolkit example", ICON_NONE, MB_OK));
}

// Only sets the flag: the window and desktop are taken down by runToolkitExample once waitEvent
// has returned, not from inside a handler.
void exitCommand(Window*, uint16_t) { exitRequested = true; }

// The third value is the key code: a plain control character for Ctrl-D, and for Alt-X the scan
// code in the high byte over a zero low byte. The empty entry counts towards the length given to
// addPullDown.
MenuItem fileItems[3] = {
    {"Controls Dialog", "CTRL-D", 0x0004, controlsDialog},
    {},
    {"Exit", "Alt-X", 0x2D00, exitCommand},
};
MenuItem messageItems[6] = {
    {"Message Box", "F2", 0x3C00, plainBox},
    {"Wait Box", "F3", 0x3D00, waitBox},
    {},
    {"Titled Box", "F4", 0x3E00, titledBox},
    {"Hourglass Box", "", 0x3F00, hourglassBox},
    {"Choice Box", "F6", 0x4000, choice},
};
MenuItem helpItems[1] = {
    {"About", "F1", 0x3B00, about},
};

}  // namespace

int runToolkitExample() {
    exitRequested = false;
    for (int i = 0; i < kLineCount; ++i) {
        std::snprintf(lineText[i], sizeof lineText[i], "Line %3d of the long list", i + 1);
        lines[i] = lineText[i];
    }
    currentLine = 1;

    Desktop desktop(2, "Tovanel Toolkit Example");
    enterGraphicsMode();
    desktop.addPullDown("&File", fileItems, 3);
    desktop.addPullDown("&Messages", messageItems, 6);
    desktop.addPullDown("&Help", helpItems, 1);
    selectPointer(POINTER_ARROW);
    desktop.draw();
    showPointer();

    {
        Window window(1, 3, 78, 35, "Main Window", WF_FRAMED, 60);
        // Must be set before the first showStatus below, which would otherwise draw nothing.
        mainWindow = &window;
        window.addListField(1, 1, 1, "", 34, 32, lines, &lineCount, &currentLine);
        window.addTextPanel(0, 40, 1, 36, 20);
        window.writePanel(0,
                          "Alt-F opens the File menu, Alt-M the message boxes and "
                          "Alt-H the help. Left and Right move between the menus.\n\n"
                          "Ctrl-D opens a dialog with one of every control; F1 to F6 "
                          "run the menu entries directly.\n\nThe list on the left "
                          "scrolls with the arrow keys, PgUp, PgDn and the mouse.\n\n"
                          "Alt-X ends the example.",
                          0);
        showStatus("Ready");
        while (!exitRequested) window.waitEvent();
        // Cleared while the window still exists, so no later status text can reach a destroyed
        // window. The block then ends the window before the video mode is restored.
        mainWindow = nullptr;
    }
    hidePointer();
    restoreVideoMode();
    return 0;
}
