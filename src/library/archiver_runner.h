#pragma once
// Runs the external archiver programs with standard input from "stdin.fil"
// and standard output captured in "stdout.fil", standard error in
// "stderr.fil", all in the start directory.

#include <cstddef>
#include <cstdint>

// startDirectory + a backslash + name, in one shared buffer that each call
// overwrites (no doubled backslash when the start directory is a root); ""
// when that is longer than a DOS path can be.
const char* startDirectoryFile(const char* name);

// The archive path made to mean the same on any current drive, for an
// archiver that runs on another drive: a path without a drive gets the
// current one, a relative path the current directory as well. false when the
// result does not fit in size bytes.
bool qualifiedPath(const char* path, char* out, std::size_t size);

// Runs program ("PKZIP.EXE", "PKUNZIP.EXE") with the null-terminated list of
// arguments, each one argument, in the current drive and directory. With
// feedInput its standard input is "stdin.fil". "stdout.fil" is emptied first
// and receives its standard output; when it cannot be made or emptied the
// program is not run (the result is -1), since whatever an older run left
// there would be read as this run's output, and the user is told once that
// the start directory must be writable. Returns the exit status (0..255), or
// -1 when the program cannot be started.
int16_t runArchiver(bool feedInput, const char* program, const char* const* arguments);

// Why the last run failed, in one line: the first line the archiver wrote on
// its standard error, or why it could not be run. "" after a run that
// succeeded, or failed without a word.
const char* archiverMessage();
// The result of the last run (0 before any).
int16_t lastArchiverStatus();
// How many runs were asked for since the program started, whether or not
// the program could be started.
long archiverRunCount();
// The last run's message when that run ended with status, once: taking it
// clears it, so that a later failure of another kind is not shown with it.
// "" otherwise.
const char* takeArchiverMessage(int16_t status);
