#include "library/program_state.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"

char startDirectory[PATH_TEXT_SIZE] = "";
char libraryPath[PATH_TEXT_SIZE] = "";
int16_t directorySelection = 1;
int16_t fileSelection = 1;
uint8_t exitRequested = 0;

void recordStartDirectory() {
    if (!dos::currentDirectory(startDirectory, sizeof startDirectory)) startDirectory[0] = '\0';
}

ConfigurationResult readConfigurationFrom(const char* text) {
    libraryPath[0] = '\0';
    static const char key[] = "LibraryPath=";
    if (std::strncmp(text, key, sizeof key - 1) != 0) return CONFIGURATION_NO_KEY;
    const char* p = text + sizeof key - 1;
    // "%s" skips leading white space, then takes everything up to the next.
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    std::size_t length = 0;
    while (p[length] && !std::isspace(static_cast<unsigned char>(p[length]))) ++length;
    // A longer path cut to the buffer would name another directory: take none.
    if (length == 0) return CONFIGURATION_NO_KEY;
    if (length >= sizeof libraryPath) return CONFIGURATION_TOO_LONG;
    std::memcpy(libraryPath, p, length);
    libraryPath[length] = '\0';
    // The catalogue run selects the drive from the first character.
    if (length >= 2 && libraryPath[1] == ':' && std::islower(static_cast<unsigned char>(libraryPath[0])))
        libraryPath[0] = char(std::toupper(static_cast<unsigned char>(libraryPath[0])));
    return CONFIGURATION_READ;
}

ConfigurationResult readConfiguration() {
    libraryPath[0] = '\0';
    std::FILE* f = dos::openFile("voka.ini", "r");
    if (!f) return CONFIGURATION_MISSING;
    char text[512];
    std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    return readConfigurationFrom(text);
}
