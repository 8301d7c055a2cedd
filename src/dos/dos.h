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
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dos {

namespace detail {
class FileReading;  // drive_kind.h
class FileWriting;
}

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
// lead out are not followed). A host name in UTF-8 whose letters code page
// 437 has all is known by those letters, as DOS wrote it (CAF\x90.W01 names
// CAFÉ.W01), and the alias it had before still leads to it. A missing last
// component gives the host path it would create, its letters of code page
// 437 in UTF-8; a missing directory on the way, a wildcard, or a link that
// leads out gives false. A path on an image drive has no host path: false.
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
// True when an ordinary file matches the DOS path or pattern.
bool fileExists(const char* dosPath);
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
// Linux). null on failure. On an image drive the stream reads the file as
// it is when opened and writes it back whole when closed.
std::FILE* openFile(const char* dosPath, const char* mode);

// Whole files, on either kind of drive: the archivers and the transfers read
// and write files with these alone.

// What a file is: the name the directory search shows for it, its size, its
// time (seconds since 1970) and its permission bits (a file of an image has
// none of its own: those a new file gets).
struct FileFacts {
    std::string name;
    uint64_t size = 0;
    int64_t modified = 0;
    unsigned mode = 0;
};

// A file read whole, in pieces, from one version of it: a folder's file as
// it was when opened (one put in its place meanwhile is not mixed in), an
// image's as the image held it then.
class WholeFileReader {
public:
    WholeFileReader();
    ~WholeFileReader();

    // 0, or ENOENT (no such file: nothing there, a directory, a path that
    // leads nowhere), EIO (the drive cannot be used: driveProblem, lastError
    // say why), or the host's error number (EACCES, ...).
    int open(const char* dosPath);
    const FileFacts& facts() const { return facts_; }
    // The next piece, up to length bytes: its length, 0 at the end, -1 with
    // errno.
    int64_t read(void* data, std::size_t length);

private:
    friend int readWholeFile(const char*, std::vector<uint8_t>&, FileFacts*);
    int open(const char* dosPath, bool named);

    std::unique_ptr<detail::FileReading> reading_;
    FileFacts facts_;
};
// The whole of a file in memory: 0 or an error as WholeFileReader::open
// gives it (or one of a failed read); facts, when given, filled in.
int readWholeFile(const char* dosPath, std::vector<uint8_t>& data, FileFacts* facts = nullptr);

// A file written whole: made beside the file of its name and put in its
// place only when all of it is there, so that a failure, a full disk or a
// kill leaves the old file or none, never part of the new one. On a folder
// drive it has no name until then (or a hidden one, removed by the next
// writer in that folder), takes the place of the old whatever that one's
// permissions, as a rename does, and gets the permissions a new file gets;
// on an image it is one change of the image. In steps: prepare (the checks
// that need no file yet: the folder, the name, room for size bytes), start
// (the file is made), write as often as needed, finish; discarded unless
// finished. A step that fails is the end of it: error() is an errno value
// (ENOSPC for a disk that is full or has no room for the size prepared,
// EDQUOT, EISDIR for a directory of the name, EIO for a drive that cannot
// be used, ...) and lastError says why in words ("disk full", "cannot
// create (Permission denied)", "a directory of that name is in the way").
class WholeFileWriter {
public:
    WholeFileWriter();
    ~WholeFileWriter();

    // modified: the file's time, seconds since 1970; none: now.
    bool prepare(const char* dosPath, uint64_t size, std::optional<int64_t> modified = std::nullopt);
    bool start();
    bool write(const void* data, std::size_t length);
    bool finish();
    int error() const { return error_; }

private:
    bool step(bool done);

    std::unique_ptr<detail::FileWriting> writing_;
    int error_ = 0;
};
// A whole file written at once: 0, or the error of the step that failed.
int writeWholeFile(const char* dosPath, const uint8_t* data, std::size_t size,
                   std::optional<int64_t> modified = std::nullopt);

// Whether names longer than 8.3 are kept on a drive as they are (a folder's
// host names), or a drive takes 8.3 names only (an image).
bool keepsLongNames(int drive);
// The name a file has where it is kept: on a folder drive its host name in
// UTF-8, which may be long ("Warm Pad 44k.wav", shown as WARMPA~1.WAV); on
// an image its 8.3 name. false when the path names nothing.
bool ownName(const char* dosPath, std::string& name);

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
// new file beside it and a rename, under a lock on the image, and never
// over a change made elsewhere meanwhile. Its files have no host path:
// resolve() refuses them; the whole-file calls above read and write them.
// A file written whole fails there with ENOSPC (no cluster or directory
// entry left), EROFS (the image cannot be written), EACCES (a read-only
// file), EBUSY (another writer holds the image too long), EINVAL (a name no
// directory entry can hold), ENOENT or EIO.

// Why a drive cannot be used: its image ("DSKA0001.IMG: FAT chain loops",
// "DSKA0001.IMG: read-only"), a folder gone ("drive A: is not there"), or
// a letter whose entry in the drive table could not be mapped ("drive A:
// DISK.IMG: not a 720K or 1.44M disk image"); "" when nothing is wrong.
std::string driveProblem(int drive);

// The images of a set drive, in order: the file's name, the disk's label,
// its free bytes, whether it is the Typhoon's system disk, and its problem
// ("" when none).
struct Disk {
    std::string name;
    std::string label;
    uint64_t freeBytes = 0;
    bool typhoonSystem = false;
    std::string problem;
};
// Whether a drive is a set of images.
bool isDiskSet(int drive);
// false when the drive is not a set; current is the position of the image in
// the drive.
bool diskSet(int drive, std::vector<Disk>& disks, int& current);
// Whether a drive is a disk image drive, a single image or a set.
bool isImageDrive(int drive);
// The images of an image drive as diskSet gives them: a set's, or the one
// image of a drive that has one; false for a folder drive.
bool driveImages(int drive, std::vector<Disk>& disks, int& current);
// Gives the image at a position of driveImages a volume label (in its root
// directory and its boot sector, as mlabel does), whether or not it is the
// one in the drive: as a user types it, upper-cased, at most labelLength
// characters; "" takes the label away. On a Typhoon drive blanks become
// "_", a label is needed and no other image of the set may have it. false,
// lastError saying why ("label too long", "not a label", "DSKA0001.IMG has
// that label", "Typhoon system disk, never written", ...), when not given.
bool setDiskLabel(int drive, int position, const std::string& label);
// The longest label a drive's disks take: 8 on a Typhoon drive (its objects
// name their disks by 8 characters), else 11.
inline constexpr std::size_t TYPHOON_LABEL_LENGTH = 8;
std::size_t labelLength(int drive);

// The Typhoon, the sampler's later system, keeps its files on plain DOS
// disks of its own. A drive is the Typhoon's when its drive line ends in
// ":typhoon" ("A=/media/stick/DSKA*.IMG:typhoon", after a capacity if any:
// "B=/mnt/floppy:720K:typhoon"), or, for an image drive, when the disk in
// it, or a set's first image (the disk the sampler starts from), is the
// Typhoon's system disk or holds its waves or voices (NAME.C##, NAME.O##)
// in its root.
bool isTyphoonDrive(int drive);
// Whether the disk in a drive is the Typhoon's system disk (its boot sector
// says "Y LM T8W"), on any drive, marked or not: nothing of it is ever
// written, every change refused with EROFS and "Typhoon system disk, never
// written".
bool isTyphoonSystemDisk(int drive);
// Puts the image at a position of the set in the drive.
bool insertDisk(int drive, int position);
// Puts the next image of a set in the drive, making a new blank one with the
// next index name when there is none: the first image's boot sector and
// layout (the first that is no Typhoon system disk), or the standard 720K
// layout in an empty set, with a volume serial number of its own and the
// first image's label with its index ("TX16W 3"; the file's base name when
// the first has none). On a Typhoon drive the label has at most eight
// characters and "_" for a blank ("DRUMS_3"; "DSKA0003" from the file's
// name), and the first disk of an empty set is labelled too. false when the
// drive is not a set or no image could be made.
bool nextDisk(int drive);
// The name of the image nextDisk would put in the drive, blank set when it
// would be made new; "" when the drive is not a set.
std::string nextDiskName(int drive, bool& blank);

}  // namespace dos
