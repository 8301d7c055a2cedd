#pragma once
// FAT12 floppy disk images (720K and 1.44M, sectors of 512 to 4096 bytes as
// the boot sector states them) held as bytes in memory: the
// layout, the checks an image must pass before anything is written to it,
// and every file operation the DOS services need. No input or output here:
// the caller reads the image file, hands its bytes over, and writes them
// back whole when an operation changed them.
//
// Names are the raw 8.3 fields of the directory entries. A name with blanks
// inside ("DRUM 1  W02", shown as "DRUM 1.W02") is kept as it is; long-name
// entries of other systems are passed over and never written, so a file is
// always known by its 8.3 name. What an operation does not touch (the boot
// sector, the label, the order of the entries, attributes, times, a missing
// second FAT) stays byte for byte as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace fat12 {

inline constexpr std::size_t SIZE_720K = 737280;
inline constexpr std::size_t SIZE_1440K = 1474560;
inline constexpr std::size_t SECTOR = 512;       // the usual sector, and the one of disks without a boot sector
inline constexpr std::size_t MAX_SECTOR = 4096;  // the largest a boot sector may state
inline constexpr std::size_t ENTRY = 32;

// The attributes of a directory entry are those the DOS services search by.
using dos::ATTR_ARCHIVE;
using dos::ATTR_DIRECTORY;
using dos::ATTR_HIDDEN;
using dos::ATTR_READONLY;
using dos::ATTR_SYSTEM;
using dos::ATTR_VOLUME;
inline constexpr uint8_t ATTR_LONG_NAME = 0x0F;  // all four low bits: a long-name piece

// Why an image cannot be used; nothing is ever written to such an image.
enum class Problem : uint8_t {
    None,
    WrongSize,          // neither 720K nor 1.44M
    Truncated,          // shorter than its boot sector says
    NoLayout,           // no usable boot sector, and a media byte that fits no known disk
    UnevenRoot,         // a boot sector whose root directory ends inside a sector
    FatOutOfRange,      // a FAT entry or chain points outside the disk
    FatLoop,            // a cluster chain comes back on itself
    ClusterBeyondDisk,  // a directory entry starts outside the data area
    SharedCluster,      // two entries claim one cluster
    ShortChain,         // a file is larger than its clusters hold
};
// A short lower-case text for messages ("FAT points outside the disk").
const char* problemText(Problem problem);

// Outcome of an operation; on anything but Ok the image is unchanged.
enum class Result : uint8_t {
    Ok,
    NotFound,  // no entry of that name (or not of the kind asked for)
    Exists,    // the new name is taken
    DiskFull,  // no cluster or no directory entry left
    Denied,    // read-only file, a directory where a file was meant, the label
    NotEmpty,  // a directory that still holds entries
    BadName,   // not a name an 8.3 entry can hold
};

struct Layout {
    uint32_t bytesPerSector = uint32_t(SECTOR);
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t sectorsPerFat = 0;
    uint32_t rootEntries = 0;
    uint32_t totalSectors = 0;
    uint8_t media = 0;
    bool fromBootSector = false;  // false: worked out from the size and the media byte
    // Derived: where the parts begin, in sectors, and the clusters 2 .. clusterCount + 1.
    uint32_t fatStart = 0;
    uint32_t rootStart = 0;
    uint32_t dataStart = 0;
    uint32_t clusterCount = 0;

    uint32_t clusterBytes() const { return sectorsPerCluster * bytesPerSector; }
};

// The layout of an image: from its boot sector when that holds a consistent
// DOS parameter block for the image's size, else (disks of the MSX kind)
// from the size and the media byte at the start of the FAT, with one FAT or
// two as the image shows. Problem::None when it has one.
Problem readLayout(const std::vector<uint8_t>& bytes, Layout& layout);

// What a disk chooser shows of an image without reading all of it: the
// label and free bytes, from the image's first HEAD_BYTES (boot sector,
// FATs, root directory) and its size. The whole image is checked only when
// it is loaded.
inline constexpr std::size_t HEAD_BYTES = 64 * 1024;
struct Summary {
    std::string label;
    uint64_t freeBytes = 0;
    bool typhoonSystem = false;  // the Typhoon's system disk (isTyphoonSystemDisk)
    bool typhoonFiles = false;   // its root holds the Typhoon's waves or voices (isTyphoonFileName)
};
Problem readSummary(const std::vector<uint8_t>& head, std::size_t imageSize, Summary& summary);

// The Typhoon, the sampler's later system, keeps its disks as plain DOS
// disks. Its system disk says so in its boot sector; nothing of it is ever
// written.
inline constexpr char TYPHOON_SYSTEM_MARK[] = "Y LM T8W";
bool isTyphoonSystemDisk(const uint8_t* bytes, std::size_t size);
// A name the Typhoon alone writes: its waves (NAME.C##) and voices
// (NAME.O##), which tell one of its disks from a stock one.
bool isTyphoonFileName(const std::string& shownName);
// The volume label's 11 raw characters for a label as a user types it:
// upper case, at most length characters, no leading blank, none that DOS
// refuses in a name nor a dot; with underscores, blanks become "_" (the
// Typhoon's names have no blanks). An empty text gives an empty label
// (all blanks). false when the text cannot be a label.
bool rawLabel(const std::string& text, std::size_t length, bool underscores, char (&raw)[11]);

// One directory entry as stored.
struct Entry {
    char name[11] = {};  // the raw fields, blank padded; a leading 0x05 stands for 0xE5
    uint8_t attributes = 0;
    uint16_t time = 0;     // DOS packed time and date
    uint16_t date = 0;
    uint16_t cluster = 0;  // first cluster; 0 for an empty file and for the root in ".."
    uint32_t size = 0;
    uint32_t offset = 0;   // where the entry lies in the image

    bool isDirectory() const { return (attributes & ATTR_DIRECTORY) != 0; }
    bool isLabel() const { return (attributes & ATTR_VOLUME) != 0; }
    // "DRUM 1.W02": base and extension without their padding, blanks inside kept.
    std::string shownName() const;
};

// The raw fields for a name as a user types it ("drum 1.w02" gives
// "DRUM 1  W02"): upper case, at most 8 + 3, no leading blank, none of the
// characters DOS refuses. false when the name cannot be an entry's.
bool rawName(const char* name, char (&raw)[11]);

class Image {
public:
    // Takes the bytes and checks them through: layout, every FAT entry, and
    // every chain reached from the directories. On a problem the image is
    // empty and every operation refuses.
    Problem load(std::vector<uint8_t> bytes);
    bool loaded() const { return !bytes_.empty(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const Layout& layout() const { return layout_; }

    // Directories are named by their first cluster, 0 for the root. Entries
    // come in the order they are stored; deleted entries and long-name
    // pieces are left out, the label and "." / ".." are kept.
    std::vector<Entry> list(uint16_t directory) const;
    // The entry of a name (compared without regard to case) in a directory.
    bool find(uint16_t directory, const char* name, Entry& entry) const;
    // A file's contents.
    bool read(const Entry& entry, std::vector<uint8_t>& data) const;
    // The volume label from the root directory ("" when none).
    std::string label() const;
    // Gives the disk a label (raw fields as rawLabel makes them; all blanks
    // takes the label away), in its root directory entry, made when there
    // is none, with the time and date given, and in the boot sector's
    // place for it where it has one. DiskFull when the root has no entry
    // left for it.
    Result setLabel(const char (&raw)[11], uint16_t time, uint16_t date);

    uint32_t freeClusters() const;
    // The entries a new name could take in a directory as it is now (empty
    // and deleted slots); a subdirectory can grow by a cluster beyond them,
    // the root cannot.
    uint32_t freeEntries(uint16_t directory) const;
    uint64_t freeBytes() const { return uint64_t(freeClusters()) * layout_.clusterBytes(); }

    // Creates a file or replaces one of the same name (keeping its place in
    // the directory and its attributes); attributes of a new file: archive.
    Result writeFile(uint16_t directory, const char* name, const uint8_t* data, std::size_t size, uint16_t time,
                     uint16_t date);
    Result removeFile(uint16_t directory, const char* name);
    // Renames a file or directory; a file may move to another directory.
    Result rename(uint16_t fromDirectory, const char* from, uint16_t toDirectory, const char* to);
    Result makeDirectory(uint16_t parent, const char* name, uint16_t time, uint16_t date);
    Result removeDirectory(uint16_t parent, const char* name);

private:
    uint32_t fatEntry(uint32_t cluster) const;
    void setFatEntry(uint32_t cluster, uint32_t value);
    uint32_t clusterOffset(uint32_t cluster) const;
    uint32_t chainLength(uint32_t first) const;
    void freeChain(uint32_t first);
    // Takes count free clusters, lowest first, and links them; 0 when count is 0.
    uint32_t allocate(uint32_t count);
    // Byte offsets of every entry slot of a directory, in order.
    std::vector<uint32_t> slots(uint16_t directory) const;
    // Looks for a slot for one more entry: a deleted one, else the end mark.
    // false (with extend set for a subdirectory) when the directory is full.
    bool freeSlot(uint16_t directory, uint32_t& offset, bool& extend) const;
    // Adds a zeroed cluster to a subdirectory and gives its first slot.
    uint32_t extendDirectory(uint16_t directory);
    bool findSlot(uint16_t directory, const char (&raw)[11], Entry& entry) const;
    void markDeleted(uint16_t directory, uint32_t offset);
    void writeEntry(uint32_t offset, const Entry& entry);
    Entry entryAt(uint32_t offset) const;
    Problem check() const;

    std::vector<uint8_t> bytes_;
    Layout layout_;
};

// A freshly formatted image: the model's boot sector and layout with empty
// FATs and a root directory that holds only a label, or, with no model, the
// standard 720K layout as mkfs.fat makes it (2 sectors a cluster, two FATs
// of 3 sectors, 112 root entries). It has the volume serial number given
// (where its boot sector has a place for one) and the label given, in the
// root and in the boot sector's place for it; an empty label keeps the
// model's (none without a model). A label entry made anew gets the time and
// date given.
std::vector<uint8_t> blankImage(const Image* model, uint32_t serial, const std::string& label = "",
                                uint16_t time = 0, uint16_t date = 0x21);

}  // namespace fat12
