#pragma once
// The settings file, voka.ini in the start directory, read once as the
// program starts: its first line names the library, "LibraryPath=C:\LIBRARY",
// and every line after it may map a drive as TOVANEL_DRIVES does
// ("A=/media/floppy:720K"); blank lines and lines beginning with ';' or '#'
// are comments. The drive lines go to the DOS services as they start
// (dos::init), which use them unless TOVANEL_DRIVES names drives.

#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"

// What the first line gave, for the message at start.
enum ConfigurationResult : uint8_t {
    CONFIGURATION_READ,
    CONFIGURATION_MISSING,   // no file (or one that cannot be read)
    CONFIGURATION_NO_KEY,    // it does not begin with "LibraryPath=" and a path
    CONFIGURATION_TOO_LONG,  // the path is longer than any DOS path
};

// Reads "voka.ini" from the current directory (a name that differs only in
// case, "VOKA.INI" as DOS wrote it, when there is none). The path after
// "LibraryPath=", up to the first white space, becomes libraryPath; a
// missing file, a file without the key, or a path of more than
// PATH_TEXT_SIZE - 1 characters leaves libraryPath empty. A path that
// begins with a lower-case drive letter is taken as that drive
// (upper-cased). The drive lines, each whole with where it was written
// ("voka.ini line 3"), go to drives when it is given.
ConfigurationResult readConfiguration(std::vector<dos::DriveLine>* drives = nullptr);
// The LibraryPath of the file's text (tests).
ConfigurationResult readConfigurationFrom(const char* fileText);
// The drive lines of the file's text.
std::vector<dos::DriveLine> driveLinesOf(const std::string& fileText);
