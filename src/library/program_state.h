#pragma once
// Program-wide state shared by the catalogue, the commands and the main
// window (the library's path read from "voka.ini": settings_file.h).

#include <cstdint>

#include "dos/dos.h"

// Every path the program keeps or builds has room for any path the DOS
// services accept.
inline constexpr int PATH_TEXT_SIZE = int(dos::PATH_SIZE);

// Drive and directory current at start ("C:\\" or "C:\\SUB"): where every
// catalogue run returns to; home of "stdin.fil" and "stdout.fil".
extern char startDirectory[PATH_TEXT_SIZE];
// Root directory of the library, from "voka.ini"; empty when none.
extern char libraryPath[PATH_TEXT_SIZE];
// 1-based lines of the two lists of the main window (directory line 1 is "Root").
extern int16_t directorySelection;
extern int16_t fileSelection;
extern uint8_t exitRequested;

// Records the current drive and directory as startDirectory.
void recordStartDirectory();
