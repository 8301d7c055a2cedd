#pragma once
// State and helpers shared by the DOS service files; not for use outside
// src/dos. dos_drives.cpp keeps the drive table and the start-up state,
// dos_paths.cpp resolves DOS paths on the host, dos_search.cpp searches
// directories, dos_files.cpp does the file and directory operations and
// dos_space.cpp works out free space; dos_errors.cpp keeps the reasons for
// failures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dos::detail {

struct ImageDrive;  // dos_image.cpp

struct Drive {
    bool exists = false;
    std::string root;        // real host path, no trailing '/' (except "/")
    std::string directory;   // current directory relative to root, '/' separated, "" at root
    std::string dosDirectory;  // the same as DOS shows it: "SAMPLES\\DRUMS"
    bool dosDirectoryKnown = true;  // worked out when first asked for
    uint64_t capacity = 0;   // bytes; 0 = none
    std::shared_ptr<ImageDrive> image;  // an image drive (root: the folder that holds it)
};

// The drive table (dos_drives.cpp). drive() takes numbers 0 to DRIVE_COUNT - 1
// only; validDrive tells whether a number is one of those and mapped.
Drive& drive(int number);
bool validDrive(int number);
int current();
void ensureInit();
// Maps a drive onto a host directory (links resolved), replacing whatever it
// was, at its root; false when the path names no directory.
bool mapRoot(int number, const std::string& path, uint64_t capacity);
void mapRootAsGiven(int number, const std::string& root, uint64_t capacity);  // a root already resolved
// Why a drive that is no image drive cannot be read: not mapped, or its
// folder gone; "" when it can.
std::string folderProblem(int number);
// Host directory of a drive's current directory.
std::string hostDirectory(int number);
// Makes a host directory on the drive its current directory.
void setDirectory(int number, const std::string& hostPath);
// Moves the process's working directory to the current DOS directory.
void followCurrent();
// The environment text of the whole DOS state, for a child process.
std::string encodeState();
std::string encodeDrives();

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

// A DOS path resolved on its drive (dos_paths.cpp).
struct Resolved {
    int drive = -1;
    std::string path;   // host path, links followed
    std::string entry;  // host path of the last entry itself (a link stays a link)
    bool exists = false;
};
// false when the path cannot name anything on a drive (see dos::resolve).
bool resolvePath(const char* dosPath, Resolved& out);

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
