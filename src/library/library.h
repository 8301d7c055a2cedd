#pragma once
// The catalogue of the library: directories, groups (one ZIP archive each)
// and the files in them, the two tables of list lines that the main window
// shows, the numbering from a list line back to its node, and tagging.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "library/listing_cache.h"
#include "dos/dos.h"

class Window;
class ListingPool;

inline constexpr uint16_t NODE_DIRECTORY = 0;
inline constexpr uint16_t NODE_GROUP = 1;
inline constexpr uint16_t NODE_FILE = 2;

inline constexpr std::size_t NODE_NAME_SIZE = 13;  // 12 characters and the terminator
inline constexpr int16_t SIZE_K_MAX = 32767;
// The line counts are 16-bit: a table holds as many lines as they can count.
inline constexpr int16_t LIBRARY_MAX_LINES = 32767;
// The archiver's listing has lines of at most this many characters; a
// comment is as long as its line leaves room for.
inline constexpr std::size_t LISTING_LINE_LENGTH = 127;
inline constexpr std::size_t LIBRARY_PATH_SIZE = dos::PATH_SIZE;

inline constexpr char TREE_CORNER = char(0xC0);
inline constexpr char TREE_STROKE = char(0xC4);
inline constexpr char GROUP_ARROW = char(0x1A);
inline constexpr char TAG_MARK = char(0x04);
// Stands in a group's line where the arrow would (a directory's: after its
// name) when the group's archive or the directory could not be read.
inline constexpr char UNREADABLE_MARK = '!';

// Whole kilobytes of a size in bytes: the remainder dropped, less than 1k
// counted as 1k, 32 MB and more held at 32767 so the 16-bit value never
// turns negative.
int16_t bytesToSizeK(int64_t bytes);

// A text a node owns, held at its exact length so that a large library fits
// in little memory; an empty text takes no memory of its own.
class NodeText {
public:
    NodeText() = default;
    ~NodeText() { delete[] text_; }
    NodeText(const NodeText&) = delete;
    NodeText& operator=(const NodeText&) = delete;

    // false, with the text as it was, when no memory was left.
    bool assign(const char* text, std::size_t length);
    bool assign(const char* text);
    const char* c_str() const { return text_ ? text_ : ""; }
    operator const char*() const { return c_str(); }
    bool empty() const { return !text_; }

private:
    char* text_ = nullptr;
};

class LibraryNode {
public:
    explicit LibraryNode(const char* nodeName);
    virtual ~LibraryNode() = default;
    LibraryNode(const LibraryNode&) = delete;
    LibraryNode& operator=(const LibraryNode&) = delete;

    virtual uint16_t kind() const = 0;
    // Stores a newly allocated display line in *out and returns true, or
    // stores nullptr and returns false when no memory was left.
    virtual bool formatLine(char** out, int depth) = 0;

    LibraryNode* next = nullptr;
    LibraryNode* child = nullptr;
    LibraryNode* prev = nullptr;
    char name[NODE_NAME_SIZE] = {};
};

class DirectoryNode : public LibraryNode {
public:
    DirectoryNode(const char* nodeName, DirectoryNode* parentDirectory);
    uint16_t kind() const override { return NODE_DIRECTORY; }
    bool formatLine(char** out, int depth) override;

    DirectoryNode* parent;
    // Set by the scan when the directory could not be entered, with why.
    uint8_t unreadable = 0;
    NodeText failure;
};

class GroupNode : public LibraryNode {
public:
    GroupNode(const char* nodeName, DirectoryNode* parentDirectory, int16_t size);
    uint16_t kind() const override { return NODE_GROUP; }
    bool formatLine(char** out, int depth) override;

    // The longest comment the archive listing gives back whole: the title
    // line holds the archive's name before it.
    std::size_t commentRoom() const;
    // The names of its files and their sizes in kilobytes, in the list's
    // order.
    std::vector<std::string> fileNames() const;
    std::vector<int16_t> fileSizesK() const;

    NodeText comment;
    int16_t sizeK;
    uint8_t tagged = 0;
    uint16_t markColumn = 0;
    DirectoryNode* parent;
    // Set by the scan when the archive could not be listed, with why; the
    // files listed before a listing broke off stay.
    uint8_t unreadable = 0;
    NodeText failure;
};

class FileNode : public LibraryNode {
public:
    FileNode(const char* nodeName, int16_t size);
    uint16_t kind() const override { return NODE_FILE; }
    bool formatLine(char** out, int depth) override;
    // Column of the tag mark in the file's line: 12 for DOS names, further
    // right when the name's parts are longer than 8 and 3 characters.
    uint16_t markColumn() const;
    // The longest comment the archive listing gives back whole.
    static constexpr std::size_t commentRoom() { return LISTING_LINE_LENGTH - 9; }

    NodeText comment;
    int16_t sizeK;
    uint8_t tagged = 0;
    // A Typhoon object's own name, from its FORM, once its file was read
    // for it (refreshFileList); the line shows it after the object's kind.
    uint8_t typhoonNameRead = 0;
    NodeText typhoonName;
};

// A file and the group it is in.
struct GroupFile {
    GroupNode* group;
    FileNode* file;
};

class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void reset();
    void buildDirectoryList();
    void buildFileList(int line);

    // Lines are 1-based; directory line 1 is "Root". None for lines that
    // show no such node.
    GroupNode* groupAt(int line) const;
    DirectoryNode* directoryAt(int line) const;
    FileNode* fileAt(int line, int fileLine) const;

    // Every group of the directory list, lines 2 to directoryLineCount, with
    // its line, in one walk of the tree (a lookup per line would walk it once
    // for each). visit returns true to stop.
    void forEachGroup(const std::function<bool(GroupNode* group, int line)>& visit) const;
    // Every tagged file of the library with its group, in the lists' order.
    std::vector<GroupFile> taggedFiles() const;

    void tagGroup(int line, bool tag);
    // The same for a group already found on its line.
    void tagGroup(GroupNode* group, int line, bool tag);
    void tagFile(int line, int fileLine, bool tag);

    // Append to the text in buffer (size bytes in all). False, with the
    // buffer left as it was, when the result would not fit.
    bool appendDirectoryPath(char* buffer, std::size_t size, const DirectoryNode* directory) const;
    bool archivePath(char* buffer, std::size_t size, const GroupNode* group) const;
    // The library's path, the directory chain down to directory (none: the
    // library's root), a backslash and name: where a directory or an
    // archive of that name in directory lies.
    bool pathIn(char* buffer, std::size_t size, const DirectoryNode* directory, const char* name) const;
    template <std::size_t N>
    bool pathIn(char (&buffer)[N], const DirectoryNode* directory, const char* name) const {
        return pathIn(buffer, N, directory, name);
    }
    template <std::size_t N>
    bool appendDirectoryPath(char (&buffer)[N], const DirectoryNode* directory) const {
        return appendDirectoryPath(buffer, N, directory);
    }
    template <std::size_t N>
    bool archivePath(char (&buffer)[N], const GroupNode* group) const {
        return archivePath(buffer, N, group);
    }

    // Building and changing the tree.
    // The scan's attach: lastAttached starts as parent for each directory it
    // scans and is the node attached last afterwards.
    void attachNode(LibraryNode* node, DirectoryNode* parent, LibraryNode*& lastAttached);
    // Appends node at the end of the children of container (a directory or a
    // group), or of the top-level chain when container is null.
    void appendNode(LibraryNode* container, LibraryNode* node);
    // Takes node out of the children of container (top level when null); the
    // node and its subtree are not released.
    void unlinkNode(LibraryNode* container, LibraryNode* node);
    // Releases an unlinked node with its subtree.
    void releaseNode(LibraryNode* node);

    // Changes of the catalogue between catalogue runs, each with its totals:
    // what a change brings in or takes away is counted in or out of
    // fileCount, totalFileK, totalArchiveK, taggedCount and taggedK there and
    // then, so that the status line tells the truth without a new run.
    // Appends a file to a group's files.
    void addFile(GroupNode* group, FileNode* file);
    // Appends a directory or a group, with whatever it holds, to the children
    // of parent (the top level when null).
    void addNode(DirectoryNode* parent, LibraryNode* node);
    // Takes a node, with whatever it holds, out of the children of container
    // (a file's group, a directory's or group's parent; the top level when
    // null) and releases it.
    void removeNode(LibraryNode* container, LibraryNode* node);
    // A size learnt from the disk: a file's, or a group's archive's.
    void setFileSize(FileNode* file, int16_t sizeK);
    // A file's comment was changed in place: the next buildFileList formats
    // the lines afresh rather than keep those of the same group.
    void fileTextChanged() { fileLinesCurrent_ = false; }
    void setArchiveSize(GroupNode* group, int16_t sizeK);

    // Scanning the disk. scanDirectory scans the current directory as the
    // contents of parent (none for the library root); listArchive lists a
    // group's archive, which must be in the current directory. false on
    // failure (no memory, a failed listing); what was attached stays.
    bool scanDirectory(DirectoryNode* parent);
    bool listArchive(GroupNode* group);
    // Reads an archive listing (the archiver's output) into group.
    enum ListingResult { LISTING_READ, LISTING_BROKEN, LISTING_NO_MEMORY };
    ListingResult readListing(std::FILE* listing, GroupNode* group);
    ListingResult readListingText(const char* text, std::size_t length, GroupNode* group);
    // Marks a group or directory the scan could not read, with why.
    void markUnreadable(GroupNode* group, const char* reason);
    void markUnreadable(DirectoryNode* directory, const char* reason);

    // The catalogue run: newPath (or none) becomes path, the tree is rebuilt
    // from the disk with a progress window, and the start directory is
    // current again afterwards. At its end one message names what could not
    // be read and says when a list holds only its first lines. false when
    // the library path could not be entered (nothing was scanned).
    bool log(const char* newPath);
    // The scan of the library root (the current directory), its archives
    // listed several at once; false when no memory was left.
    bool scanLibrary();
    // How many archive listings a catalogue run has going at once: the
    // setting below, or with 0 one for each core.
    int listingChildCount() const;
    void showProgress();
    // The progress counter drawn and put on the screen, and the window's
    // events taken, once the clock has ticked (about every 55 ms) since the
    // last time or the run's start.
    void showProgressIfDue();
    void drawTotals(Window& window);
    void updateFreeSpace();

    char path[LIBRARY_PATH_SIZE] = {};
    LibraryNode* firstNode = nullptr;
    uint8_t awaitingFirst = 1;
    char* directoryLines[LIBRARY_MAX_LINES] = {};
    int16_t directoryLineCount = 0;
    char* fileLines[LIBRARY_MAX_LINES] = {};
    int16_t fileLineCount = 0;
    int32_t totalFileK = 0;
    int32_t totalArchiveK = 0;
    int32_t fileCount = 0;
    int32_t taggedK = 0;
    int32_t taggedCount = 0;
    int32_t freeK = 0;
    Window* logWindow = nullptr;
    int listingChildren = 0;
    // Whether a catalogue run takes the listing of an unchanged archive
    // from the last run's, kept in the user's cache directory (see
    // library/listing_cache.h).
    bool listingCache = true;
    // How long (ms) an archive must have been unchanged for its listing to
    // be kept.
    unsigned listingCacheSettle = 2000;
    // The bounds of the whole cache: bytes and libraries.
    uint64_t listingCacheBytes = LISTING_CACHE_BYTES;
    std::size_t listingCacheLibraries = LISTING_CACHE_LIBRARIES;
    // The group whose files the file lines show, or none.
    GroupNode* fileListGroup = nullptr;
    // The last build of the directory list left nodes out: the table was full.
    bool directoryListCut = false;
    // Why the last catalogue run could not enter path ("" when it could).
    char pathFailure[64] = "";

private:
    friend class ListingPool;
    // The node on each directory line and the file on each file line, as
    // the last builds made them, so that finding a line's node costs the
    // same at line 32,000 as at line 2; held only while the tree and the
    // files are unchanged since.
    LibraryNode* directoryNodes_[LIBRARY_MAX_LINES] = {};
    bool directoryNodesCurrent_ = false;
    FileNode* fileNodes_[LIBRARY_MAX_LINES] = {};
    int16_t fileNodeCount_ = 0;
    bool fileLinesCurrent_ = false;
    // Any change of the tree or of a file: the tables above no longer hold.
    void treeChanged() { directoryNodesCurrent_ = fileLinesCurrent_ = false; }
    ListingPool* pool_ = nullptr;
    // Lists group's archive through the start directory's files, waiting
    // for the archiver.
    bool listArchiveHere(GroupNode* group);
    uint32_t progressTick_ = 0;
    LibraryNode* directoryListNode(int line) const;
    void releaseChain(LibraryNode* first);
    void releaseDirectoryLines();
    void releaseFileLines();
    void writeDirectoryMark(int line, const GroupNode* group, char mark);
    void writeFileMark(int fileLine, const FileNode* file, char mark);
    // Counts a node with everything under it into the totals (or out).
    void count(const LibraryNode* node, bool in);
    bool addReasonLine(const char* reason);
    void reportUnread();
};

extern Library library;
