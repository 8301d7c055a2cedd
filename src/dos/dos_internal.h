#pragma once
// State and helpers shared by the DOS service files; not for use outside
// src/dos. dos_drives.cpp keeps the drive table and the start-up state;
// dos_paths.cpp, dos_search.cpp, dos_files.cpp and dos_space.cpp are the
// services, each handing its work to the kind of drive a path names
// (drive_kind.h: folder_*.cpp and image_*.cpp, disk_set.cpp);
// dos_errors.cpp keeps the reasons for failures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dos::detail {

class DriveKind;  // drive_kind.h

struct Drive {
    std::shared_ptr<DriveKind> kind;  // null: no drive of that letter
    bool typhoon = false;             // its drive line marks it as the Typhoon's (":typhoon")
};

// The drive table (dos_drives.cpp). drive() takes numbers 0 to DRIVE_COUNT - 1
// only; validDrive tells whether a number is one of those and mapped, and
// kind(number) is then its kind.
Drive& drive(int number);
bool validDrive(int number);
DriveKind& kind(int number);
int current();
void ensureInit();
// The kind of the drive a DOS path names, rest set to the path after its
// drive letter; null, with the reason for lastError, for no path, one of
// PATH_SIZE characters or more, or a drive that is not there.
DriveKind* kindOf(const char* dosPath, const char*& rest);
// Maps a drive onto a host directory (links resolved), replacing whatever it
// was, at its root; false when the path names no directory.
bool mapRoot(int number, const std::string& path, uint64_t capacity);
void mapRootAsGiven(int number, const std::string& root, uint64_t capacity);  // a root already resolved
// Host directory of a drive's current directory (see DriveKind).
std::string hostDirectory(int number);
// Moves the process's working directory to the current DOS directory.
void followCurrent();
// The environment text of the whole DOS state, for a child process.
std::string encodeState();
std::string encodeDrives();
// A text as the state hands it over: blanks, separators and bytes outside
// ASCII as %XX.
std::string escapeState(const std::string& text);

// Host paths and directories (dos_paths.cpp).
std::string join(const std::string& directory, const std::string& name);
std::string parentOf(const std::string& path);
bool inside(const std::string& path, const std::string& root);
std::string realPath(const std::string& path);  // "" when it names nothing
bool isDirectory(const std::string& path);
// Host names of a directory in the order readdir gives them, "." and ".."
// left out.
bool listDirectory(const std::string& path, std::vector<std::string>& names);
// The names of a DOS path after its drive, '\\' or '/' between them, empty
// ones left out and trailing dots dropped as DOS drops them ("FOO." is FOO).
std::vector<std::string> pathParts(const char* path);

// A host time (seconds since 1970) as DOS packs it, 1980-01-01 for anything
// earlier (dos_search.cpp).
void packTime(int64_t seconds, uint16_t& time, uint16_t& date);

// The drive a DOS path names by its "X:" (path moved past it), else the
// current drive (dos_paths.cpp).
int driveOf(const char*& path);

// The DOS names of a folder's host names, in the same order: as
// dos::shortNames gives them, except that a host name in UTF-8 whose letters
// code page 437 has, and which makes an 8.3 name there, is shown by those
// letters ("CAF\xC3\x89.W01" as "CAF\x90.W01"), as DOS wrote it
// (dos_names.cpp). shownByLetters, when given, tells whether any is.
std::vector<std::string> folderNames(const std::vector<std::string>& hostNames, bool* shownByLetters = nullptr);
// The host name a name in code page 437 is given on a folder: its letters in
// UTF-8, when it has bytes from 0x80 up and is no UTF-8 itself; else itself.
std::string hostNameFor(const std::string& dosName);

// Failure reasons (dos_errors.cpp), for lastError. Each returns false, so a
// service can fail with "return fail(...)".
bool fail(const char* reason);
// "drive A: is not there" ("no such drive" outside A: to Z:), or why the
// drive table's entry for the letter could not be mapped.
bool failDrive(int number);
std::string unmappedReason(int number);
// The reason for a host call's errno on a drive; writing tells a refused
// change ("read-only") from a refused read ("access denied").
bool failHost(int number, int error, bool writing);
// Entries of TOVANEL_DRIVES that could not be mapped, for driveTableErrors.
// An entry is said to come from the table source last set (TOVANEL_DRIVES
// after clearTableErrors, "voka.ini line 3" for a settings line).
void clearTableErrors();
void setTableSource(const std::string& source);
// number: the entry's drive, -1 when it names none; what: the file it
// named, for the reason failDrive gives ("drive A: DISK.IMG: ...").
void addTableError(const std::string& entry, const char* reason, int number = -1, const std::string& what = "");
// An entry that was mapped but is worth a word all the same.
void addTableRemark(const std::string& entry, const char* reason);

}  // namespace dos::detail
