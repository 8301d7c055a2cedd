#pragma once
// DOS services on a Linux host: drives mapped onto host directories, per-drive
// current directories, DOS path resolution with 8.3 names (and generated
// aliases for host names that are not 8.3), directory search, file and
// directory operations, free space, standard handle redirection and running
// programs. Plain functions, no exceptions: results are true/false, codes or
// null, as the DOS runtime gave them.
//
// Drives: TOVANEL_DRIVES ("A=/media/floppy;D=/srv/samples", a mapping may end
// in a capacity such as ":720K" or ":1440K"). C: is the directory the process
// starts in unless TOVANEL_DRIVES maps C itself. Letters without a mapping do
// not exist. The process's working directory always follows the current
// drive's current directory, so relative fopen and child processes work where
// DOS would have them work.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dos {

inline constexpr int DRIVE_COUNT = 26;  // A: .. Z:; drive numbers 0 = A:
// Room for any DOS path the services accept, the terminator included. Every
// buffer that holds a path (library, archives, the runner, transfers) is this
// long, so a path that works in one place works in all of them. A path of
// PATH_SIZE characters or more is refused with "path too long".
inline constexpr std::size_t PATH_SIZE = 260;

// Directory entry attributes, as DOS keeps them.
inline constexpr uint8_t ATTR_READONLY = 0x01;
inline constexpr uint8_t ATTR_HIDDEN = 0x02;
inline constexpr uint8_t ATTR_SYSTEM = 0x04;
inline constexpr uint8_t ATTR_VOLUME = 0x08;
inline constexpr uint8_t ATTR_DIRECTORY = 0x10;
inline constexpr uint8_t ATTR_ARCHIVE = 0x20;

// Standard handles and the flags of openHandle.
inline constexpr int HANDLE_STDIN = 0;
inline constexpr int HANDLE_STDOUT = 1;
inline constexpr int HANDLE_STDERR = 2;
inline constexpr int OPEN_READ = 0x00;
inline constexpr int OPEN_WRITE = 0x01;
inline constexpr int OPEN_READWRITE = 0x02;
inline constexpr int OPEN_CREATE = 0x10;    // create when missing (rw for the user)
inline constexpr int OPEN_TRUNCATE = 0x20;  // cut an existing file to 0 bytes

// Environment variables of the drive table and of the state handed to child
// processes (every drive's current directory and the current drive).
inline constexpr const char* ENV_DRIVES = "TOVANEL_DRIVES";
inline constexpr const char* ENV_STATE = "TOVANEL_DOS_STATE";

// Reads the drive table from the environment and sets up the current drive
// and directories. In a child started by runProgram the DOS state comes from
// the environment; a process started by hand (from a shell) takes its current
// drive and directory from the host directory it was started in. May be
// called again (tests do) to start afresh. false when no drive at all exists.
// Every other function calls it on first use when nobody has.
bool init();

// A drive line of the program's settings: a mapping as TOVANEL_DRIVES gives
// one ("A=/media/floppy:720K", a relative folder taken from the directory
// the process starts in), and where it was written ("voka.ini line 3").
struct DriveLine {
    std::string text;
    std::string source;
};
// init with the drive lines of the program's settings, which map drives
// unless TOVANEL_DRIVES names them (or the DOS state comes from a parent).
bool init(const std::vector<DriveLine>& settings);

// Why the DOS service that failed last did so, as a short text to show with
// the failure: "drive A: is not there", "read-only", "path too long", "no
// such file or directory", "disk full", "already exists", ... A failing
// service sets it and one that succeeds leaves it alone, so a caller that
// may fail for reasons of its own clears it first. "" when none is set.
const char* lastError();
void clearError();
// The words lastError would give for a host error number (EACCES: "access
// denied", or "read-only" when writing, ...), for a failure the DOS services
// did not see themselves (a child that could not be started from a thread).
const char* errorReason(int error, bool writing = false);

// The entries of TOVANEL_DRIVES (or of the drive lines given to init) that
// init could not map, in the table's order, each as written (whole, however
// long) with its reason: "no such folder", "not a folder", "bad capacity",
// "bad drive letter", "no folder given", "drive A: given twice, the first
// one is used", and where it was written: "TOVANEL_DRIVES" or "voka.ini
// line 3"; and among them, marked mapped, those that were mapped but are
// worth a word ("lower-case drive letter, taken as A:"). Empty in a child
// of runProgram, which takes its drives from its parent.
struct DriveTableError {
    std::string entry;
    std::string reason;
    std::string source;
    bool mapped = false;  // the drive is there all the same
};
const std::vector<DriveTableError>& driveTableErrors();

// Current drive, 0 = A:.
int currentDrive();
// Like _dos_setdrive: an unmapped drive leaves the current drive unchanged, so
// a query afterwards tells whether the drive exists.
void selectDrive(int drive);
bool driveExists(int drive);
// Host directory a drive is mapped to ("" when it does not exist); for an
// image drive, the image file in it.
std::string driveRoot(int drive);
// Capacity in bytes of a drive given one in TOVANEL_DRIVES, else 0; for an
// image drive, what its data area holds.
uint64_t driveCapacity(int drive);

// chdir semantics: the path may name a drive; that drive's current directory
// changes, the current drive does not. false when the path names no directory.
bool changeDirectory(const char* dosPath);
// The current directory of the current drive, as DOS getcwd gives it:
// "C:\\SAMPLES\\DRUMS", or "C:\\" at a root. false when it does not fit.
bool currentDirectory(char* out, std::size_t size);
// The same for a given drive.
bool currentDirectory(int drive, char* out, std::size_t size);

// DOS path to host path: drive letter optional, '\\' (or '/') separators, "."
// and "..", names matched case-insensitively and through aliases, never
// outside the drive's root (".." at a root stays there, symbolic links that
// lead out are not followed). A missing last component gives the host path it
// would create; a missing directory on the way, a wildcard, or a link that
// leads out gives false.
bool resolve(const char* dosPath, std::string& hostPath);

// The drive a DOS path names ("A:..." is 0), else the current drive.
int driveOfPath(const char* dosPath);

// The name the directory search shows for the entry a DOS path names (its
// 8.3 name as stored, or its alias). false when the path names nothing.
bool entryName(const char* dosPath, std::string& name);

// Directory search. Patterns are DOS paths whose last component may hold
// wildcards ("A:*.*", "C:\\LIB\\*.W??", "KICK.W01"). attributes 0 finds
// ordinary files only (read-only and archive ones included); ATTR_DIRECTORY
// adds directories, ATTR_HIDDEN and ATTR_SYSTEM add those entries; hidden ones
// (host names beginning with '.') are never returned unless asked for. "." and
// ".." come first in a subdirectory when directories are asked for, never at a
// drive's root. On a folder drive the entries come sorted by name, base name
// first and then extension, ignoring case (the host's own order is a hash
// order, which nobody could follow); on an image drive they will come in
// the image's own directory order, as the sampler and DOS see it.
// A FindData owns its search; findFirst/findNext free it when they return
// false, findClose (or the destructor) frees it when the caller stops early.
struct FindData {
    char name[13] = {};      // 8.3 name as stored, or its alias
    uint8_t attributes = 0;
    uint32_t size = 0;       // bytes, 0xFFFFFFFF for files of 4 GiB and more
    uint16_t time = 0;       // DOS packed time: hours << 11 | minutes << 5 | seconds / 2
    uint16_t date = 0;       // DOS packed date: (year - 1980) << 9 | month << 5 | day
    void* search = nullptr;  // the open search; owned

    FindData() = default;
    ~FindData();
    FindData(const FindData&) = delete;
    FindData& operator=(const FindData&) = delete;
};
bool findFirst(const char* pattern, uint8_t attributes, FindData& found);
bool findNext(FindData& found);
void findClose(FindData& found);

bool makeDirectory(const char* dosPath);
bool removeDirectory(const char* dosPath);  // only empty directories
bool deleteFile(const char* dosPath);       // files only
// Renames (or moves within a drive) a file; refuses when the target exists.
bool renameFile(const char* from, const char* to);

// Free space in the DOS form (the product fits a signed 32-bit number, as it
// did under DOS) and in bytes. A drive with a capacity has that capacity less
// what its files take in whole clusters (720K: 1024-byte clusters, 1440K:
// 512-byte ones, others 4096), at most what the host file system has free.
bool freeSpace(int drive, uint32_t& clusters, uint32_t& sectorsPerCluster,
               uint32_t& bytesPerSector);
uint64_t freeBytes(int drive);
// Cluster size of a drive (see above); 4096 for drives without a capacity.
uint32_t clusterSize(int drive);
// How many more files the drive's current directory takes when it cannot
// grow: the root of an image drive (112 entries on a 720K disk, the label
// and long-name pieces among them). UINT32_MAX for a folder drive or a
// subdirectory, which grow as long as there is room.
uint32_t freeEntries(int drive);

// fopen through resolution (the text/binary distinction does not matter on
// Linux). null on failure.
std::FILE* openFile(const char* dosPath, const char* mode);

// Handles, for redirecting standard input and output around a child process.
int openHandle(const char* dosPath, int flags);  // -1 on failure
int duplicateHandle(int handle);                 // -1 on failure
bool forceDuplicate(int from, int to);           // dup2
void closeHandle(int handle);

// Runs a program and waits for it. "PKZIP.EXE" runs the host executable
// "pkzip" from the running program's own directory, else from PATH, never
// from the current directory. args (null-terminated, without the program's own
// name) each stay one argument. The child runs in the current DOS directory,
// inherits the standard handles as they are now, and gets the DOS state in its
// environment. "COMMAND.COM" runs the user's shell ($SHELL, else /bin/sh)
// without arguments; when standard input is not a terminal (a program started
// from a desktop launcher) it runs in a terminal window of its own,
// x-terminal-emulator or else xterm from PATH, and the call waits for that
// window to close. Result: exit status 0..255, -1 when it cannot be started,
// RUN_NO_TERMINAL when the shell needs a terminal window and there is none.
inline constexpr int RUN_NO_TERMINAL = -2;
int runProgram(const char* program, const char* const* args);
// Host executable that runProgram would run for a DOS program name ("" when
// none is found). Found once: later calls give the same path.
std::string findProgram(const char* program);
// Starts a program as runProgram does (not the shell) without waiting for
// it, its standard output and error on the handles given (-1: as they are
// now), so that several run at once. The child's id, for waitProgram, or -1
// when it cannot be started.
int startProgram(const char* program, const char* const* args, int outputHandle, int errorHandle);
// Waits for a child of startProgram to end: its exit status as runProgram
// gives it, -1 when it cannot be waited for.
int waitProgram(int child);
// A program made ready in the current DOS directory, to be started later
// from any thread (the DOS services themselves are for one thread only):
// many starts then go on at once. Not to be copied: its lists point into
// its own texts.
struct PreparedProgram {
    PreparedProgram() = default;
    PreparedProgram(const PreparedProgram&) = delete;
    PreparedProgram& operator=(const PreparedProgram&) = delete;
    std::string path;
    std::string directory;
    std::vector<std::string> arguments;
    std::string drivesVariable;
    std::string stateVariable;
    std::vector<char*> argv;
    std::vector<char*> envp;
};
// false (lastError says why) when the program is not found or the current
// directory has no host folder; never the shell.
bool prepareProgram(const char* program, const char* const* args, PreparedProgram& prepared);
// Whether startPrepared can be called from other threads than the DOS
// services' (the C library can start a child in a directory of its own).
bool canStartFromThreads();
// Starts a prepared program with its standard output and error on the
// handles given (-1: as they are). The child's id, or -1 with the system's
// error number in error. Touches none of the DOS services' state.
int startPrepared(const PreparedProgram& prepared, int outputHandle, int errorHandle, int& error);
// The exit status of a child of startPrepared as waitProgram gives it,
// likewise from any thread; -1 when it cannot be waited for.
int waitPrepared(int child);

// Pure helpers, shared with the archiver programs.

// True for a valid DOS 8.3 name: 1-8 characters, optionally a dot and 1-3
// more, only characters DOS accepts in names (lower case allowed), blanks
// inside either part too ("DRUM 1.W02", as the sampler names files). With
// upperHalf, bytes from 0x80 up count as letters (code page 437's, as the
// names of an archive hold them); without it, a host name's UTF-8 does not.
bool isShortName(const char* name, bool upperHalf = false);
// DOS wildcard match of an 8.3 name against a pattern of base and extension
// fields: '?' matches one character or the end of its field, '*' the rest of
// its field; "*.*" matches names without an extension too. Case-insensitive.
bool matchPattern(const char* pattern, const char* name);
// DOS names for the host names of one directory (or the entries of one
// archive), in the same order: a valid 8.3 name is kept as it is; the others
// (and a later one that equals an earlier one apart from case) get an alias
// "BASE~N.EXT" (up to six letters of the name, upper case, a leading '-' left
// out, the first three of its extension), numbered in the sorted order of the names that need one and
// unique against every other name, so the same contents give the same aliases
// every time. Text before a '/' (a path inside an archive) does not count
// towards the alias; a name with one is never kept as it is. upperHalf as for
// isShortName (an alias is made of ASCII letters either way).
std::vector<std::string> shortNames(const std::vector<std::string>& names, bool upperHalf = false);
// Case-insensitive equality of two DOS names (ASCII).
bool sameName(const char* a, const char* b);

// Maps a drive letter to a host directory while the program runs (replacing
// whatever it named); children started afterwards see it like any other
// drive. false when the directory does not exist.
bool mapDrive(int drive, const std::string& hostRoot);
// Removes such a mapping again; the current drive is never removed.
void unmapDrive(int drive);

// Disk images. A mapping may name a FAT12 floppy image (720K or 1.44M)
// instead of a folder, "A=/media/stick/DSKA0000.IMG", or a set of images: a
// folder and a pattern, "A=/media/stick/DSKA*.IMG", whose images are in the
// drive one at a time in the floppy emulators' index order (by the number
// their name ends in), the first of them at the start. Every service above
// works on an image drive, on the image file as it is now: it is read
// afresh whenever it changed, and every change writes it whole through a
// temporary file beside it and a rename. Its files have no host path:
// resolve() refuses them, and the archivers read and write them whole with
// the two calls below.

// Whether a DOS path lies on an image drive.
bool onImage(const char* dosPath);
// A whole file of an image drive and its time (seconds since 1970). 0, or an
// errno value: ENOENT (no such file), EIO (the image is unusable, see
// driveProblem).
int readImageFile(const char* dosPath, std::vector<uint8_t>& data, int64_t& modified);
// Creates or replaces a file of an image drive, all of it or nothing. 0, or
// ENOSPC (no cluster or directory entry left), EROFS (the image cannot be
// written), EACCES (a read-only file), EISDIR, EINVAL (a name no directory
// entry can hold), ENOENT, EIO; lastError says why in words.
int writeImageFile(const char* dosPath, const uint8_t* data, std::size_t size, int64_t modified);
// Why a drive cannot be used: its image ("DSKA0001.IMG: FAT chain loops",
// "DSKA0001.IMG: read-only"), a folder gone ("drive A: is not there"), or
// a letter whose entry in the drive table could not be mapped ("drive A:
// DISK.IMG: not a 720K or 1.44M disk image"); "" when nothing is wrong.
std::string driveProblem(int drive);

// The images of a set drive, in order: the file's name, the disk's label,
// its free bytes, and its problem ("" when none).
struct Disk {
    std::string name;
    std::string label;
    uint64_t freeBytes = 0;
    std::string problem;
};
// Whether a drive is a set of images.
bool isDiskSet(int drive);
// false when the drive is not a set; current is the position of the image in
// the drive.
bool diskSet(int drive, std::vector<Disk>& disks, int& current);
// Puts the image at a position of the set in the drive.
bool insertDisk(int drive, int position);
// Puts the next image of a set in the drive, making a new blank one with the
// next index name when there is none: the first image's boot sector and
// layout, or the standard 720K layout in an empty set, with a volume serial
// number of its own and the first image's label with its index ("TX16W 3";
// the file's base name when the first has none). false when the drive is
// not a set or no image could be made.
bool nextDisk(int drive);
// The name of the image nextDisk would put in the drive, blank set when it
// would be made new; "" when the drive is not a set.
std::string nextDiskName(int drive, bool& blank);

}  // namespace dos
