#pragma once
// Transfer and management: choosing a drive and files, importing files into
// a group, exporting files with wave renumbering and next-disk handling, and
// adding and deleting directories, groups and files. The commands are
// called with the main window (its control 1 is the directory list, control
// 2 the file list) and the command code, which they do not use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Window;
class Library;
class DirectoryNode;
class GroupNode;
class FileNode;
struct ConvertOptions;

inline constexpr int MAX_DRIVES = 10;
// What chooseDrive gives for a cancelled dialog: just below 'A'.
inline constexpr char NO_DRIVE = 0x40;
inline constexpr int WAVE_NUMBERS = 64;
inline constexpr std::size_t NAME_BUFFER_SIZE = 13;

// Position (from 1) of the drive chosen last in the drive dialog; preselected
// next time, by whichever command opens it.
extern int16_t driveChoice;

// Drive dialog and import.

// The drives that exist, from A: upward, at most MAX_DRIVES, found by making
// each drive current and asking which drive is current; the current drive is
// the same afterwards. Names are "A:".
int listDrives(char names[MAX_DRIVES][3]);
// The drive dialog. The chosen drive's letter, or NO_DRIVE when cancelled.
char chooseDrive(const char* title);
// The file dialog over drive's current directory: fills names and count
// (FILE_LIST_SIZE slots, see windowing/filebox.h) and flags (one per slot,
// 1 = chosen). false when cancelled.
bool chooseFiles(const char* title, char drive, uint8_t* flags, char** names, uint16_t* count);
// Adds drive:name to the group's archive and the group's files.
bool importFile(Library& library, GroupNode* group, char drive, const char* name);

// Audio files. An audio file chosen for import (recognised by its contents:
// not a TX16W wave, nor a Typhoon wave under its own name (NAME.C##,
// NAME.A##), of a format libsndfile knows, whether or not it can decode
// this one) is made into a wave first.
bool isAudioFile(char drive, const char* name);
// What a file is that its name says is no wave though its bytes begin as a
// TX16W wave's: "A SETUP'S FILE, NOT A WAVE" for a setup's files, "A FILTER
// TABLE, NOT A WAVE" for the Typhoon's filter tables; null for other names.
// Read as a wave, such a file would make noise of its bytes.
const char* noWaveByName(const char* name);
// The conversion dialog, once per import: the rate (33 kHz preselected,
// 50 kHz, 25 kHz for a Typhoon wave only, 16 kHz), dither (on) and whether
// the waves are to be Typhoon waves (.C01; off), stereo kept at 33 kHz.
// false when cancelled.
bool askConversion(ConvertOptions& options);
// Converts drive:name into a wave named after it (a TX16W wave: the lowest
// wave number the group does not use; a Typhoon wave: NAME.C and the lowest
// two digits no wave of its name uses) and adds that to the group's archive
// and files. A file that cannot become a wave (too long, a loop too short,
// undecodable, no number free) is said and skipped: true, so the import
// goes on. false when the import must stop.
bool importAudioFile(Library& library, GroupNode* group, char drive, const char* name,
                     const ConvertOptions& options);

// Export.

// True when the name has, after its first '.', a W (of either case) and two
// digits.
bool isWaveName(const char* name);
// The smallest number from 1 to WAVE_NUMBERS that no wave file in the drive's
// current directory (where exports write) uses, nor reserved names, 0 when
// all are used.
int nextWaveNumber(char drive, const std::vector<int>* reserved = nullptr);
// Copies name to out (NAME_BUFFER_SIZE bytes) with number written as two
// digits over the two characters after ".W".
void renumber(const char* name, char* out, int number);
// Looks for an ordinary file named name in the drive's current directory;
// with anyExtension any extension matches. On success out (NAME_BUFFER_SIZE + 2
// bytes) holds "X:NAME.EXT" as found. Files named in skip (if given) are
// passed over.
bool findExisting(char drive, const char* name, bool anyExtension, char* out,
                  const std::vector<std::string>* skip = nullptr);

// What one export keeps from file to file: the wave files it has written to
// the disk now in the drive, which are never taken for files that were there
// before.
struct ExportRun {
    std::vector<std::string> written;
    // Wave numbers kept free on that disk for the waves a setup written
    // there names but could not bring (they were not in its group).
    std::vector<int> reserved;
    // Whether stock waves become Typhoon waves on their way to a Typhoon
    // drive: asked once, at the first of them.
    enum Conversion : uint8_t { UNASKED, CONVERT, AS_THEY_ARE } conversion = UNASKED;
};

// Extracts one file of archive into the drive's current directory. A wave
// takes the number of the file of its base name that it replaces, else the
// lowest free one; a disk without a free number, like a full one, asks for
// the next disk. A file that gives way goes only once the new one is whole.
// On a Typhoon drive the name has "_" for its blanks (diskNameFor), and a
// stock wave becomes a Typhoon wave when the user says so, asked once for
// the run; the Typhoon's system disk takes nothing: the next disk is asked
// for.
// true when exported, skipped on the user's word, or too large for any disk
// of the drive (said, for a file of sizeK kilobytes, 0 when not known);
// false when the export must stop.
bool exportFile(const char* title, const char* archive, const char* name, bool overwriteAll,
                char drive, ExportRun* run = nullptr, int16_t sizeK = 0);
// Exports the setup of a base name (its .S01 with .V01, .U01 and the waves
// its table names) from the group as a unit, onto one disk. handled (when
// given) gets every group file that belongs to the unit, whether it went
// or was passed over, so that none of them goes out apart from it.
enum class SetupExport { DONE, PASSED_OVER, STOP };
SetupExport exportSetup(const char* title, const char* archive, const GroupNode* group, const std::string& base,
                        bool overwriteAll, char drive, ExportRun& run, std::vector<std::string>* handled = nullptr);
// Exports the group's files (all, or the tagged ones); false at the first
// failure. A setup among them goes as a unit (exportSetup), then each of
// the Typhoon's voices, performances and setups with what it refers to,
// before the files neither takes.
bool exportGroupFiles(Library& library, const char* title, char drive, GroupNode* group,
                      bool allFiles, bool overwriteAll, ExportRun* run = nullptr);

// Add and delete.

// The name dialog; name has NAME_BUFFER_SIZE bytes. true when confirmed.
bool askName(const char* title, char* name);
// Typed names: a directory takes a DOS 8.3 name, a group (an archive's name
// without ".ZIP") a base name of 1 to 8 characters. Checked in place and
// upper-cased, as DOS keeps names.
bool acceptDirectoryName(char* name);
bool acceptGroupName(char* name);
// A file's typed name: an 8.3 name, blanks allowed inside its name part as
// the sampler writes them ("DRUM 1.W02"), none in the extension.
bool acceptFileName(char* name);
// True when parent (none: the top level) holds a directory (or, with group,
// a group) of that name already, in the catalogue or on the disk.
bool nameTaken(const Library& library, const DirectoryNode* parent, const char* name, bool group);
bool createDirectory(Library& library, DirectoryNode* parent, const char* name);
bool createGroup(Library& library, DirectoryNode* parent, const char* name);
// The removals keep the library's totals and say why when the disk or the
// archiver refuses. A group that has no archive yet only leaves the tree.
bool removeDirectory(Library& library, DirectoryNode* directory);
bool removeGroup(Library& library, GroupNode* group);
bool removeFile(Library& library, GroupNode* group, FileNode* file);

// The commands, on the main window; the menu table runs them through
// windowCommand (windowing/menu.h).
void addCommand(Window& window, uint16_t code);            // "Add Directory/Group"
void deleteCurrentCommand(Window& window, uint16_t code);  // "Delete Current Object"
void deleteTaggedCommand(Window& window, uint16_t code);   // "Delete Tagged Files"
void importCommand(Window& window, uint16_t code);         // "Import File(s)"
void exportCurrentCommand(Window& window, uint16_t code);  // "Export Group/File"
void exportTaggedCommand(Window& window, uint16_t code);   // "Export Tagged Files"
// "Export as WAV": the current file (file list) or the current group
// (directory list), or, when files are tagged, the tagged files of the
// current group (file list) or of the whole library (directory list), each
// wave written to the chosen drive as NAME.WAV.
void exportWavCommand(Window& window, uint16_t code);
// "Export as SFZ": the setup of the current file (file list) or every setup
// of the current group (directory list), each into a folder of its name on
// the chosen drive: its waves as WAV files and a .sfz file for each voice.
void exportSfzCommand(Window& window, uint16_t code);
// "Convert to Typhoon": the stock waves among the files Export as WAV
// would take (the current file, the current group, or the tagged ones),
// each made into a Typhoon wave (.C01) beside it in its group, named with
// its base name and the lowest two digits free for it, with its comment. A
// loop from the first sample starts at the second, and is said; a wave the
// Typhoon does not take is said and passed over.
void convertToTyphoonCommand(Window& window, uint16_t code);
// "Change Disk": for a drive of disk images (the only one, or the one
// chosen), a set's images or the single image, with their labels and free
// space; the chosen one goes in the drive, and Label gives the image
// chosen a label of the user's (dos::setDiskLabel).
void changeDiskCommand(Window& window, uint16_t code);
// The dialog of that command for one drive; true when a disk was chosen
// (and is in the drive).
bool chooseDisk(char drive);
// After "Ok" on a full disk: a set drive gets its next image (a blank one
// made when none is left); other drives have had theirs changed by the
// user. false, said in a message, when no next image could be had.
bool insertNextDisk(char drive);
// "DISK FULL! Please Insert Next Disk" (or, for the Typhoon's system disk,
// which takes nothing, "The Typhoon System Disk Is Never Written"): true on
// Ok once the next disk (or image) is in the drive.
bool askNextDisk(char drive, bool systemDisk = false);

