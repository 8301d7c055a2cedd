#pragma once
// What the transfer commands share among themselves.

#include <cstddef>
#include <cstdint>

#include "library/main_view.h"

class Window;

namespace transfer {

// A dialog loop's pause after each control event.
void pauseAfterControl();
// The list drawn afresh: its scroll range follows a new number of lines.
void redrawList(Window& window, uint8_t slot);
// The line of a transfer's progress window: verb ("Importing", "Exporting")
// at client cell (1, 1) and the file's name at (11, 1), over a cleared row
// so that a shorter name can follow a longer one.
void drawProgress(Window& window, const char* verb, const char* name);
// "TRANSFER FAILED : " and the status as an unsigned 16-bit number, and
// under it why: the archiver's message for the run that gave the status, or
// the DOS services' reason.
void showTransferFailed(int16_t status);
// "TRANSFER FAILED : path too long": a path the DOS services would refuse,
// so nothing was run.
void showPathTooLong();
// True when an ordinary file matches the DOS path or pattern.
bool fileExists(const char* dosPath);
// Appends text to buffer (size bytes in all); false, with the buffer left
// as it was, when it does not fit.
bool append(char* buffer, std::size_t size, const char* text);

}  // namespace transfer
