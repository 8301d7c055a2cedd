#pragma once
// Program-wide state shared by the catalogue, the commands and the main
// window, and the one setting, read from "voka.ini".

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

// What reading "voka.ini" found, for the message at start.
enum ConfigurationResult : uint8_t {
    CONFIGURATION_READ,
    CONFIGURATION_MISSING,   // no file (or one that cannot be read)
    CONFIGURATION_NO_KEY,    // it does not begin with "LibraryPath=" and a path
    CONFIGURATION_TOO_LONG,  // the path is longer than any DOS path
};

// Reads "voka.ini" from the current directory: it must begin with
// "LibraryPath=", and the path that follows, up to the first white space,
// becomes libraryPath. A missing file, a file without the key, or a path of
// more than PATH_TEXT_SIZE - 1 characters leaves libraryPath empty. A path
// that begins with a lower-case drive letter is taken as that drive
// (upper-cased).
ConfigurationResult readConfiguration();
// The same on the file's text (tests).
ConfigurationResult readConfigurationFrom(const char* fileText);
