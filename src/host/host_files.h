#pragma once
// Host files and shared libraries, by host path, for the archiver programs:
// what they need of the host beyond the DOS services, kept here so that
// they include no system headers. Failures leave the host's error code in
// errno, as the system calls do, so callers can tell a full disk from the
// rest.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What tells one version of a file from another: a file put in place of
// another is a new file (another inode), a change made in place moves the
// times (to the nanosecond, as far as the file system keeps them).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970
    int64_t changedNs = 0;   // the last change of the file or its mode, links, ...
    bool operator==(const FileStamp&) const = default;
};

struct FileInfo {
    bool regular = false;
    bool directory = false;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970
    unsigned mode = 0;     // permission bits
    FileStamp stamp;
    int64_t accessedNs = 0;  // the last read, as the file system keeps it
};

// What a host path names (links followed); false with errno when nothing.
bool fileInfo(const std::string& path, FileInfo& info);
// The same without following a link the path ends in: a link is neither
// regular nor a directory.
bool linkInfo(const std::string& path, FileInfo& info);
// Marks a file as read now (its access time; its modification time stays),
// where the file system would not; false with errno.
bool markRead(const std::string& path);

// Permission bits a newly created file gets (0666 less the umask).
unsigned newFileMode();

// A host file open for reading; closed when the object goes.
class ReadFile {
public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // false with errno when it cannot be opened.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // What the open file is; false with errno.
    bool info(FileInfo& info) const;
    // One read of up to length bytes at offset, the file position left
    // alone: the count read, 0 at the end, -1 with errno.
    int64_t readAt(void* data, std::size_t length, uint64_t offset) const;
    void close();

private:
    int fd_ = -1;
};

// A host file mapped into memory for reading: only the pages that are read
// come from the disk, and nothing is copied. Unmapped when the object goes.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the regular file a path names, of 1 to limit bytes; false (errno
    // EINVAL for an empty, larger or irregular file) when it cannot.
    bool open(const std::string& path, uint64_t limit);
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    void close();

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file written in the directory it is meant for and then put in place by
// rename, so that a reader never sees it half written; a rename over an
// existing file replaces it in one step. Where the file system allows, it
// has no name until then (O_TMPFILE), so that a writer killed on the way
// leaves nothing; elsewhere it is named prefix + six characters. Either way
// it is locked while open, so that removeLeftovers can tell one still being
// written from one left by a writer that died. Removed again unless put in
// place.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the file in directory, readable and writable by the owner
    // only; false with errno.
    bool create(const std::string& directory, const std::string& prefix);
    // Writes all of it at the current position (interrupted writes are
    // resumed); false with errno, ENOSPC when the disk takes nothing more.
    bool write(const void* data, std::size_t length);
    bool seek(uint64_t offset);              // where the next write goes
    bool sync();                             // to the disk; false with errno
    bool setMode(unsigned mode);             // permission bits; false with errno
    bool setModified(int64_t seconds);       // access and modification time
    // Closes the file; false with errno when the last of it could not be
    // written (a full disk may show only here).
    bool close();
    // Closes the file if still open and puts it in place as target; false
    // with errno, the file then still pending (discard removes it).
    bool replace(const std::string& target);
    // The same, but only where no file of that name is: EEXIST otherwise.
    bool placeNew(const std::string& target);
    // Closes and removes the file, keeping errno as it was.
    void discard();

private:
    bool link(const std::string& path) const;

    int fd_ = -1;
    int lock_ = -1;  // a second descriptor, holding the lock until the file is in place
    std::string directory_, prefix_;
    std::string path_;  // its temporary name; empty while it has none
};

// Renames a file unless the new name is taken (EEXIST then); false with
// errno. Where the file system has no RENAME_NOREPLACE, a hard link and the
// removal of the old name refuse a taken name just the same; where it has
// no hard links either, the name is looked at first and then renamed to.
bool renameNoReplace(const std::string& from, const std::string& to);
// For tests: renameNoReplace behaves as on a file system without
// RENAME_NOREPLACE (and, with noLinks, without hard links too).
void pretendNoRenameNoReplace(bool pretend, bool noLinks = false);

// Removes the files named prefix + six characters in directory that no
// ReplacementFile holds any longer: what writers killed before they could
// put their files in place left behind. Returns how many went.
int removeLeftovers(const std::string& directory, const std::string& prefix);

// An exclusive advisory lock (flock) for the whole of a change that puts a
// new file in place of one: taken on the file the path names, or on its
// folder while there is none, and held until released or the process ends.
// A file put in place over the path while we waited is locked afresh, so
// that two changes never start from the same copy. Readers take no lock:
// the file they read is whole, the old one or the new.
class FileLock {
public:
    enum Result { Taken, InUse, Failed };
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits up to waitSeconds for another holder to let go: InUse when it
    // does not; Failed with errno when the lock cannot be taken at all (no
    // such folder, none we may read). Where the file system has no locks,
    // Taken without one.
    Result take(const std::string& path, double waitSeconds);
    void release();

private:
    int fd_ = -1;
};

// A folder for one run's scratch files, made in directory as prefix + six
// characters and marked as held for as long as the object lives (a locked
// folder in it, .tovanel-owner), so that a later start can tell a folder
// whose run died from one still in use. The folder itself is the caller's
// to remove.
class OwnedFolder {
public:
    OwnedFolder() = default;
    ~OwnedFolder();
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    // false with errno when it cannot be made.
    bool create(const std::string& directory, const std::string& prefix);
    const std::string& path() const { return path_; }
    // Lets go of the folder (the lock), leaving it where it is.
    void release();

private:
    int lock_ = -1;
    std::string path_;
};

// Removes the folders named prefix + six characters in directory that were
// made by an OwnedFolder no process holds any longer, with all they hold;
// folders without the mark (somebody else's) and those still held stay.
// Returns how many went.
int removeAbandonedFolders(const std::string& directory, const std::string& prefix);

// A shared library loaded at run time; unloaded when the object goes
// unless kept.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads a library by soname or path, resolving all its symbols now and
    // keeping them out of the global namespace; false with the loader's
    // reason in error (empty when it gives none).
    bool open(const char* file, std::string& error);
    bool isOpen() const { return handle_ != nullptr; }
    // The address of a symbol; null when the library lacks it.
    void* symbol(const char* name) const;
    void close();
    // Leaves the library loaded for the rest of the process, so that
    // addresses taken from it stay good after this object is gone.
    void keep() { handle_ = nullptr; }

private:
    void* handle_ = nullptr;
};

}  // namespace platform
