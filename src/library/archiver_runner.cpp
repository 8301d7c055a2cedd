#include "library/archiver_runner.h"

#include <cstdio>
#include <cstring>

#include "library/program_state.h"
#include "platform/dos.h"

namespace {
char startFileBuffer[dos::PATH_SIZE];
}

const char* startDirectoryFile(const char* name) {
    std::size_t length = std::strlen(startDirectory);
    const char* separator = (length > 0 && startDirectory[length - 1] == '\\') ? "" : "\\";
    const int n = std::snprintf(startFileBuffer, sizeof startFileBuffer, "%s%s%s", startDirectory,
                                separator, name);
    // A cut path would name another file: none is named at all.
    if (n < 0 || std::size_t(n) >= sizeof startFileBuffer) startFileBuffer[0] = '\0';
    return startFileBuffer;
}

bool qualifiedPath(const char* path, char* out, std::size_t size) {
    int n;
    if (path[0] != 0 && path[1] == ':') {
        n = std::snprintf(out, size, "%s", path);
    } else if (path[0] == '\\') {
        n = std::snprintf(out, size, "%c:%s", 'A' + dos::currentDrive(), path);
    } else {
        char directory[dos::PATH_SIZE];
        if (!dos::currentDirectory(directory, sizeof directory)) return false;
        std::size_t length = std::strlen(directory);
        const char* separator = (length > 0 && directory[length - 1] == '\\') ? "" : "\\";
        n = std::snprintf(out, size, "%s%s%s", directory, separator, path);
    }
    return n > 0 && std::size_t(n) < size;
}

int16_t runArchiver(bool feedInput, const char* program, const char* const* arguments) {
    int savedInput = -1;
    int inputFile = -1;
    if (feedInput) {
        inputFile = dos::openHandle(startDirectoryFile("stdin.fil"), dos::OPEN_READ);
        if (inputFile >= 0) {
            savedInput = dos::duplicateHandle(dos::HANDLE_STDIN);
            // Without a copy to restore from, standard input stays as it is.
            if (savedInput < 0 || !dos::forceDuplicate(inputFile, dos::HANDLE_STDIN)) {
                if (savedInput >= 0) dos::closeHandle(savedInput);
                dos::closeHandle(inputFile);
                inputFile = savedInput = -1;
            }
        }
    }
    // Emptied first: a shorter listing must not leave the tail of an older,
    // longer one behind it to be read as entries.
    int outputFile = dos::openHandle(startDirectoryFile("stdout.fil"),
                                     dos::OPEN_READWRITE | dos::OPEN_CREATE | dos::OPEN_TRUNCATE);
    int savedOutput = -1;
    if (outputFile >= 0) {
        std::fflush(stdout);
        savedOutput = dos::duplicateHandle(dos::HANDLE_STDOUT);
        if (savedOutput < 0 || !dos::forceDuplicate(outputFile, dos::HANDLE_STDOUT)) {
            if (savedOutput >= 0) dos::closeHandle(savedOutput);
            dos::closeHandle(outputFile);
            outputFile = savedOutput = -1;
        }
    }

    int status = dos::runProgram(program, arguments);

    if (inputFile >= 0) {
        dos::forceDuplicate(savedInput, dos::HANDLE_STDIN);
        dos::closeHandle(savedInput);
        dos::closeHandle(inputFile);
    }
    if (outputFile >= 0) {
        dos::forceDuplicate(savedOutput, dos::HANDLE_STDOUT);
        dos::closeHandle(savedOutput);
        dos::closeHandle(outputFile);
    }
    return int16_t(status);
}
