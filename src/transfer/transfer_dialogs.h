#pragma once
// The transfer commands' small windows, which the application's commands
// that change archives (Move, Rename) show as well: the progress line, the
// failure of a run with its reason, and the questions before a file is
// replaced.

#include <cstdint>

class Window;

namespace transfer {

// The line of a transfer's progress window: verb ("Importing", "Exporting")
// at client cell (1, 1) and the file's name at (11, 1), over a cleared row
// so that a shorter name can follow a longer one.
void drawProgress(Window& window, const char* verb, const char* name);
// The line under it (client row 2): what is happening to the file
// ("Converting to 33 kHz", "as KICK.W02"), over a cleared row.
void drawProgressDetail(Window& window, const char* text);
// Why a run gave its status: the archiver's message for the run that just
// ended with it, else what the DOS services last refused ("" when neither
// says).
const char* failureReason(int16_t status);
// "TRANSFER FAILED : " and the status as an unsigned 16-bit number, and
// under it why: the archiver's message for the run that gave the status, or
// the DOS services' reason.
void showTransferFailed(int16_t status);
// "TRANSFER FAILED : path too long": a path the DOS services would refuse,
// so nothing was run.
void showPathTooLong();
// "Overwrite Existing Files ?", asked once before a run of several files;
// true for Yes.
bool askOverwriteAll();
// "NAME File Exists. Overwrite ?", asked of one file; true for Yes.
bool askOverwrite(const char* name);
// "FILE TOO LARGE FOR THE DISK : NAME".
void showTooLarge(const char* name);
// "Convert Stock Waves To Typhoon Waves ?", asked once before stock waves
// go onto a Typhoon drive; true for Yes.
bool askConvertToTyphoon();

}  // namespace transfer
