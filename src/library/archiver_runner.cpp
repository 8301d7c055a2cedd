#include "library/archiver_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "library/program_state.h"
#include "dos/dos.h"
#include "windowing/message_box.h"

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

namespace {

constexpr std::size_t MESSAGE_SIZE = 128;
char message[MESSAGE_SIZE] = "";
int16_t lastStatus = 0;
long runCount = 0;
// Told about an unwritable start directory since the last run that could
// write its output: one message, not one per group of a catalogue run.
bool toldUnwritable = false;

// A longer text is cut to what the message holds.
void setMessage(const char* text) {
    const std::size_t length = std::min(std::strlen(text), sizeof message - 1);
    std::memcpy(message, text, length);
    message[length] = '\0';
}

// Makes handle the standard handle target for the run, opening file in the
// start directory. The kept duplicate goes to saved; false (nothing changed)
// when the file or the duplicate cannot be had.
bool redirect(int target, const char* file, int flags, int& opened, int& saved) {
    opened = saved = -1;
    const char* path = startDirectoryFile(file);
    if (!*path) return false;
    opened = dos::openHandle(path, flags);
    if (opened < 0) return false;
    saved = dos::duplicateHandle(target);
    if (saved < 0 || !dos::forceDuplicate(opened, target)) {
        if (saved >= 0) dos::closeHandle(saved);
        dos::closeHandle(opened);
        opened = saved = -1;
        return false;
    }
    return true;
}

void restore(int target, int opened, int saved) {
    if (opened < 0) return;
    dos::forceDuplicate(saved, target);
    dos::closeHandle(saved);
    dos::closeHandle(opened);
}

// The first line with something on it that the run wrote on its standard
// error.
void readErrorLine() {
    std::FILE* errors = dos::openFile(startDirectoryFile("stderr.fil"), "r");
    if (!errors) return;
    char line[MESSAGE_SIZE];
    while (std::fgets(line, sizeof line, errors)) {
        const bool whole = std::strchr(line, '\n') != nullptr;
        line[std::strcspn(line, "\r\n")] = '\0';
        if (!whole) {
            // The rest of a line too long for the message is skipped.
            int c;
            while ((c = std::fgetc(errors)) != EOF && c != '\n') {}
        }
        if (line[0]) {
            setMessage(line);
            break;
        }
    }
    std::fclose(errors);
}

void tellUnwritable() {
    if (toldUnwritable) return;
    toldUnwritable = true;
    char text[dos::PATH_SIZE + 96];
    std::snprintf(text, sizeof text,
                  "The archivers' output cannot be written to %s.\nThe start directory must be writable.",
                  startDirectoryFile("stdout.fil"));
    titledMessageBox("Start Directory", text, ICON_EXCLAMATION, MB_OK);
}

}  // namespace

const char* archiverMessage() { return message; }

int16_t lastArchiverStatus() { return lastStatus; }

long archiverRunCount() { return runCount; }

const char* takeArchiverMessage(int16_t status) {
    static char taken[MESSAGE_SIZE];
    taken[0] = '\0';
    if (status == lastStatus && status != 0) {
        std::memcpy(taken, message, sizeof taken);
        message[0] = '\0';
    }
    return taken;
}

int16_t runArchiver(bool feedInput, const char* program, const char* const* arguments) {
    ++runCount;
    message[0] = '\0';
    // Emptied first: a shorter listing must not leave the tail of an older,
    // longer one behind it to be read as entries. Without it nothing runs:
    // the caller would read an old output as this run's.
    std::fflush(stdout);
    int outputFile, savedOutput;
    if (!redirect(dos::HANDLE_STDOUT, "stdout.fil",
                  dos::OPEN_READWRITE | dos::OPEN_CREATE | dos::OPEN_TRUNCATE, outputFile,
                  savedOutput)) {
        char text[dos::PATH_SIZE + 32];
        std::snprintf(text, sizeof text, "%s cannot be written",
                      *startDirectoryFile("stdout.fil") ? startDirectoryFile("stdout.fil")
                                                        : "stdout.fil (path too long)");
        setMessage(text);
        lastStatus = -1;
        tellUnwritable();
        return lastStatus;
    }
    toldUnwritable = false;
    // Without a copy to restore from, standard input stays as it is.
    int inputFile = -1, savedInput = -1;
    if (feedInput) redirect(dos::HANDLE_STDIN, "stdin.fil", dos::OPEN_READ, inputFile, savedInput);
    // Standard error goes to a file of its own, so that a failure can say
    // why; a run whose errors cannot be kept still runs.
    std::fflush(stderr);
    int errorFile, savedError;
    const bool errorsKept =
        redirect(dos::HANDLE_STDERR, "stderr.fil",
                 dos::OPEN_READWRITE | dos::OPEN_CREATE | dos::OPEN_TRUNCATE, errorFile, savedError);

    dos::clearError();
    const int status = dos::runProgram(program, arguments);

    restore(dos::HANDLE_STDERR, errorFile, savedError);
    restore(dos::HANDLE_STDIN, inputFile, savedInput);
    restore(dos::HANDLE_STDOUT, outputFile, savedOutput);

    lastStatus = int16_t(status);
    if (status == -1) {
        // The DOS services' reason when they gave one (the current drive's
        // folder has gone, say), else the program's own absence.
        char text[96];
        if (*dos::lastError())
            std::snprintf(text, sizeof text, "%s: %s", program, dos::lastError());
        else
            std::snprintf(text, sizeof text, dos::findProgram(program).empty() ? "%s not found"
                                                                               : "%s cannot be started",
                          program);
        setMessage(text);
    } else if (status != 0 && errorsKept) {
        readErrorLine();
    }
    return lastStatus;
}
