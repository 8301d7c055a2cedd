// The transfer commands' small windows: the progress line, a failed run,
// the questions before a file is replaced.

#include "transfer/transfer_dialogs.h"

#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "library/archiver_runner.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace transfer {

void drawProgress(Window& window, const char* verb, const char* name) {
    hidePointer();
    // The row is cleared before either text is drawn, or the fill would wipe them out. It starts 8
    // pixels in and is 8 narrower than the window, so it stops at the window's right edge.
    fillRect(int16_t(window.x + 8), int16_t(window.y + 12), int16_t(window.width - 8), 12, 11);
    drawString(uint8_t(window.column + 1), uint8_t(window.row + 1), verb, 0);
    // Starting at column 11 leaves the verb ten cells: "Importing" takes nine and one stays blank.
    drawString(uint8_t(window.column + 11), uint8_t(window.row + 1), name, 0);
    showPointer();
}

void drawProgressDetail(Window& window, const char* text) {
    hidePointer();
    // Row 2 starts 24 pixels down, two rows of 12, so the line drawn by drawProgress stays as it
    // is.
    fillRect(int16_t(window.x + 8), int16_t(window.y + 24), int16_t(window.width - 8), 12, 11);
    drawString(uint8_t(window.column + 1), uint8_t(window.row + 2), text, 0);
    showPointer();
}

// The archiver's message comes first, and an empty string, not null, is what sends the question on
// to the DOS services.
const char* failureReason(int16_t status) {
    const char* reason = takeArchiverMessage(status);
    return *reason ? reason : dos::lastError();
}

void showTransferFailed(int16_t status) {
    // Why, in one line under the status.
    const char* reason = failureReason(status);
    char text[192];
    // The cast to 16 bits keeps a negative status from showing as a 32-bit number: -1 appears as
    // 65535. The line break is left out when there is no reason, and a long reason is cut to fit
    // text.
    std::snprintf(text, sizeof text, "TRANSFER FAILED : %u%s%s", unsigned(uint16_t(status)),
                  *reason ? "\n" : "", reason);
    messageBox(30, 6, 1, text, MB_OK);
}

void showPathTooLong() { messageBox(30, 6, 1, "TRANSFER FAILED : path too long", MB_OK); }

bool askOverwriteAll() {
    // Only a result of 1 is taken as Yes; any other way out of the box counts as No. The other
    // questions here follow the same rule.
    return messageBox(34, 5, 0, "Overwrite Existing Files ?", MB_YESNO) == 1;
}

bool askOverwrite(const char* name) {
    const std::string question = std::string(name) + " File Exists. Overwrite ?";
    return messageBox(45, 5, 0, question.c_str(), MB_YESNO) == 1;
}

void showTooLarge(const char* name) {
    const std::string text = std::string("FILE TOO LARGE FOR THE DISK : ") + name;
    messageBox(48, 5, 0, text.c_str(), MB_OK);
}

bool askConvertToTyphoon() {
    return messageBox(44, 5, 0, "Convert Stock Waves To Typhoon Waves ?", MB_YESNO) == 1;
}

}  // namespace transfer
