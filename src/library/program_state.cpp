#include "library/program_state.h"

#include "dos/dos.h"

char startDirectory[PATH_TEXT_SIZE] = "";
char libraryPath[PATH_TEXT_SIZE] = "";
int16_t directorySelection = 1;
int16_t fileSelection = 1;
uint8_t exitRequested = 0;

void recordStartDirectory() {
    if (!dos::currentDirectory(startDirectory, sizeof startDirectory)) startDirectory[0] = '\0';
}
