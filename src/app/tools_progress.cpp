/*
 * Each draw repaints the text from its arguments and the two strings given at construction; no
 * progress is stored between calls.
 */
#include "app/tools_progress.h"

#include <cstdio>

#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"

// Only the pointers doingText and stopText are kept, so both strings must outlive the object.
RunProgress::RunProgress(const char* title, const char* doingText, const char* stopText)
    : window(22, 16, 36, 5, title, WF_FRAMED | WF_MODAL, 60), doing(doingText), stop(stopText) {}

// The fill comes before the text, or a shorter name would leave the last one's tail showing.
void RunProgress::draw(const char* name, long done, long total) {
    char count[48];
    std::snprintf(count, sizeof count, "%ld of %ld", done, total);
    hidePointer();
    fillRect(int16_t(window.x + 8), int16_t(window.y + 12), int16_t(window.width - 16), 28, 11);
    drawString(uint8_t(window.column + 1), uint8_t(window.row + 1), doing, 0);
    drawString(uint8_t(window.column + 10), uint8_t(window.row + 1), name, 0);
    drawString(uint8_t(window.column + 10), uint8_t(window.row + 2), count, 0);
    drawString(uint8_t(window.column + 1), uint8_t(window.row + 3), stop, 8);
    showPointer();
}
