// FAT12 images in memory: layout, checks and file operations.
#include "dos/fat12.h"

#include <algorithm>
#include <cstring>

namespace fat12 {
namespace {

// Chains written here end in 0xFFF, but when reading, every value from FIRST_END up ends one.
constexpr uint32_t END_OF_CHAIN = 0xFFF;
constexpr uint32_t FIRST_END = 0xFF8;
constexpr uint32_t MAX_CLUSTERS = 4084;  // more would make it FAT16
// Stands in the first byte of a name whose slot was given up. A name that really begins with this
// byte is stored with 0x05 there instead: toFields and Entry::shownName convert between the two.
constexpr uint8_t DELETED = 0xE5;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Where the parts of the disk begin, and whether they fit the image.
bool derive(Layout& l, std::size_t imageSize) {
    // The parts follow one another: reserved sectors, FATs, root, data. On a 720K disk the FAT
    // starts at sector 1, the root at 1 + 2 * 3 = 7 and the data at 7 + 112 * 32 / 512 = 14, which
    // leaves (1440 - 14) / 2 = 713 clusters.
    l.fatStart = l.reservedSectors;
    l.rootStart = l.fatStart + l.fatCount * l.sectorsPerFat;
    l.dataStart = l.rootStart + l.rootEntries * uint32_t(ENTRY) / l.bytesPerSector;
    // The product is taken in 64 bits because a 32-bit sector count times the sector size can
    // exceed 32 bits. parameterBlock passes the largest size, so there only the fields are tested
    // against each other; layoutOf compares with the real size and can tell a truncated image
    // apart.
    if (l.dataStart >= l.totalSectors || uint64_t(l.totalSectors) * l.bytesPerSector > imageSize) return false;
    l.clusterCount = (l.totalSectors - l.dataStart) / l.sectorsPerCluster;
    // Every cluster needs its 12 bits in each FAT.
    return l.clusterCount >= 1 && l.clusterCount <= MAX_CLUSTERS &&
           uint64_t(l.sectorsPerFat) * l.bytesPerSector * 2 / 3 >= l.clusterCount + 2;
}

// The DOS parameter block, when its fields make a FAT12 disk at all.
// unevenRoot: they would, but for a root directory that ends inside a
// sector, where the tools part ways (fsck.fat lets the root take the whole
// sector, mtools starts the data there, Linux refuses the disk).
bool parameterBlock(const uint8_t* p, Layout& l, bool& unevenRoot) {
    // Set before the first return, so the caller can read it whatever the outcome.
    unevenRoot = false;
    uint32_t spc = p[13];
    l = Layout{};
    l.bytesPerSector = le16(p + 11);
    l.sectorsPerCluster = spc;
    l.reservedSectors = le16(p + 14);
    l.fatCount = p[16];
    l.rootEntries = le16(p + 17);
    // A 16-bit sector count of zero means that the count stands in the 32-bit field at byte 32.
    l.totalSectors = le16(p + 19) ? le16(p + 19) : le32(p + 32);
    l.media = p[21];
    l.sectorsPerFat = le16(p + 22);
    l.fromBootSector = true;
    auto powerOfTwo = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    // Sectors of 512 to 4096 bytes, as mkfs.fat -S makes them.
    const uint32_t bps = l.bytesPerSector;
    // Zero and odd values must be refused before derive divides by them. Twelve FAT sectors of 512
    // bytes hold 4096 entries, enough for 4084 clusters and the two reserved entries.
    if (!powerOfTwo(bps) || bps < SECTOR || bps > MAX_SECTOR || !powerOfTwo(spc) || spc > 64 ||
        l.reservedSectors < 1 || l.reservedSectors > 64 || l.fatCount < 1 || l.fatCount > 2 || l.rootEntries == 0 ||
        l.media < 0xF0 || l.sectorsPerFat < 1 || l.sectorsPerFat > 12 || l.totalSectors == 0)
        return false;
    // A 512-byte sector holds 16 entries: 112 fill seven sectors, while 100 would leave four over.
    // The layout is refused either way; derive only tells whether the root was the sole obstacle.
    if (l.rootEntries % (bps / ENTRY) != 0) {
        unevenRoot = derive(l, std::size_t(-1));
        return false;
    }
    return derive(l, std::size_t(-1));
}

// MSX-kind disks: the standard layout of the image's size, told by the
// media byte at the start of the FAT; a second FAT is there when its first
// bytes repeat the first one's.
bool knownLayout(const uint8_t* b, std::size_t imageSize, Layout& l) {
    l = Layout{};
    l.reservedSectors = 1;
    l.media = b[SECTOR];
    // A FAT12 table begins with the media byte and two bytes of 0xFF, the reserved entries 0 and
    // 1. Without them the sector after the boot sector is not taken for a FAT.
    if (b[SECTOR + 1] != 0xFF || b[SECTOR + 2] != 0xFF) return false;
    if (imageSize == SIZE_720K && l.media == 0xF9) {
        l.sectorsPerCluster = 2;
        l.sectorsPerFat = 3;
        l.rootEntries = 112;
        l.totalSectors = 1440;
    } else if (imageSize == SIZE_1440K && l.media == 0xF0) {
        l.sectorsPerCluster = 1;
        l.sectorsPerFat = 9;
        l.rootEntries = 224;
        l.totalSectors = 2880;
    } else {
        return false;
    }
    // The second FAT would follow the first directly: at byte 2048 for three sectors a FAT, at
    // 5120 for nine.
    const uint8_t* second = b + (1 + l.sectorsPerFat) * SECTOR;
    l.fatCount = std::memcmp(second, b + SECTOR, 3) == 0 ? 2 : 1;
    return derive(l, imageSize);
}

// The layout from the first bytes of an image of a given size; the bytes
// cover at least the boot sector and both FATs' heads (HEAD_BYTES).
Problem layoutOf(const uint8_t* head, std::size_t imageSize, Layout& layout) {
    // The parameter block is tried first, the standard layouts after it. A block that describes a
    // smaller disk than the image does not settle the matter, so the media byte decides then.
    layout = Layout{};
    bool unevenRoot = false;
    if (imageSize >= SECTOR && parameterBlock(head, layout, unevenRoot)) {
        uint64_t wanted = uint64_t(layout.totalSectors) * layout.bytesPerSector;
        // A valid block that asks for more sectors than there are ends the search here: the image
        // is reported as cut short, not tried as a standard disk of its smaller size.
        if (wanted > imageSize) return Problem::Truncated;
        if (wanted == imageSize && (imageSize == SIZE_720K || imageSize == SIZE_1440K)) return Problem::None;
    }
    // Drops what a rejected parameter block filled in, so that none of it reaches the caller on
    // the failure paths.
    layout = Layout{};
    if (imageSize != SIZE_720K && imageSize != SIZE_1440K) return Problem::WrongSize;
    if (knownLayout(head, imageSize, layout)) return Problem::None;
    // The uneven root is reported only when the media byte offers no layout either.
    return unevenRoot ? Problem::UnevenRoot : Problem::NoLayout;
}

// Splits a name into the 11 raw fields. strict: only names a new entry may
// have; otherwise anything that could be stored, "." and ".." too.
bool toFields(const char* name, bool strict, char (&raw)[11]) {
    // Base and extension are padded with blanks to 8 and 3 characters, without the dot: "kick.w01"
    // becomes "KICK    W01". On false, raw may be partly filled and must not be used.
    std::memset(raw, ' ', sizeof raw);
    if (!name) return false;
    if (!strict && (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)) {
        std::memcpy(raw, name, std::strlen(name));
        return true;
    }
    const char* dot = std::strchr(name, '.');
    std::size_t baseLength = dot ? std::size_t(dot - name) : std::strlen(name);
    std::size_t extLength = dot ? std::strlen(dot + 1) : 0;
    // Too long a name is refused, not cut. An empty extension is accepted, so "KICK." and "KICK"
    // give the same fields.
    if (baseLength < 1 || baseLength > 8 || extLength > 3) return false;
    if (dot && std::strchr(dot + 1, '.')) return false;
    // Control characters are refused in both modes. The strict mode adds the characters DOS
    // reserves and a leading blank in base or extension; lookups do without these tests, so
    // entries stored with such names can still be reached. Bytes above 0x7F pass.
    auto allowed = [&](unsigned char c, bool first) {
        if (c < 0x20 || c == 0x7F) return false;
        if (!strict) return true;
        if (c == ' ' && first) return false;
        return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
    };
    for (std::size_t i = 0; i < baseLength; ++i) {
        if (!allowed((unsigned char)name[i], i == 0)) return false;
        raw[i] = upper(name[i]);
    }
    for (std::size_t i = 0; i < extLength; ++i) {
        if (!allowed((unsigned char)dot[1 + i], i == 0)) return false;
        raw[8 + i] = upper(dot[1 + i]);
    }
    // Left as it is, this first byte would make the new entry read as a deleted slot.
    if ((unsigned char)raw[0] == DELETED) raw[0] = 0x05;
    return true;
}

bool sameFields(const uint8_t* stored, const char (&raw)[11]) {
    // Both sides are folded, so an entry another system stored in lower case is found as well.
    for (int i = 0; i < 11; ++i)
        if (upper(char(stored[i])) != upper(raw[i])) return false;
    return true;
}

// Turns the sum right by one bit and adds the next byte, over the 11 raw name bytes. Each long
// name slot keeps this value in byte 13, which is how markDeleted ties the slots to their short
// entry.
uint8_t longNameChecksum(const uint8_t* name) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

// The attribute combination of a long name includes the volume bit, so callers test for pieces
// before they look for labels.
bool isLongNamePiece(const uint8_t* slot) { return (slot[11] & 0x3F) == ATTR_LONG_NAME; }

// Data clusters are numbered from 2: 713 clusters are 2 to 714. Free, bad and end values fall
// outside this range, so the chain walks stop at them.
bool validCluster(const Layout& l, uint32_t cluster) { return cluster >= 2 && cluster < l.clusterCount + 2; }

// A cluster's 12 bits in the FAT that starts at fat.
uint32_t entryIn(const uint8_t* fat, uint32_t cluster) {
    // Two entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits of the
    // word there; cluster 5 starts at byte 7 and takes the high 12 bits.
    uint32_t word = le16(fat + cluster * 3 / 2);
    return cluster & 1 ? word >> 4 : word & 0xFFF;
}

// A volume label as shown: its 11 characters less the blanks behind.
std::string labelText(const char* name) {
    // The field has no terminating zero, hence the explicit length; blanks inside the label stay.
    std::string text(name, 11);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

const char* problemText(Problem problem) {
    switch (problem) {
        case Problem::None: return "no problem";
        case Problem::WrongSize: return "not a 720K or 1.44M disk image";
        case Problem::Truncated: return "disk image cut short";
        case Problem::NoLayout: return "no FAT12 disk layout";
        case Problem::UnevenRoot: return "root directory does not fill its sectors";
        case Problem::FatOutOfRange: return "FAT points outside the disk";
        case Problem::FatLoop: return "FAT chain loops";
        case Problem::ClusterBeyondDisk: return "directory entry points beyond the disk";
        case Problem::SharedCluster: return "two files share a cluster";
        case Problem::ShortChain: return "file larger than its clusters";
    }
    // Reached only by a value that no case names.
    return "damaged disk image";
}

Problem readLayout(const std::vector<uint8_t>& bytes, Layout& layout) {
    return layoutOf(bytes.data(), bytes.size(), layout);
}

Problem readSummary(const std::vector<uint8_t>& head, std::size_t imageSize, Summary& summary) {
    // Works from the head of an image alone, without loading the rest: boot sector, first FAT and
    // root directory suffice. Chains are not checked here, so an image summarised without a
    // problem may still fail Image::load.
    summary = Summary{};
    Layout l;
    // An image smaller than HEAD_BYTES must be there whole; of a larger one the head is enough.
    if (head.size() < std::min(imageSize, HEAD_BYTES)) return Problem::Truncated;
    Problem problem = layoutOf(head.data(), imageSize, l);
    if (problem != Problem::None) return problem;
    // The loops below read the FAT and the whole root, which end where the data starts, so the
    // head must reach that far.
    if (head.size() < std::size_t(l.dataStart) * l.bytesPerSector) return Problem::Truncated;
    summary.typhoonSystem = isTyphoonSystemDisk(head.data(), head.size());
    bool labelled = false;
    for (uint32_t i = 0; i < l.rootEntries; ++i) {
        const uint8_t* p = head.data() + l.rootStart * l.bytesPerSector + i * ENTRY;
        // A zero first byte ends the directory: whatever lies in the slots behind it is stale.
        if (p[0] == 0) break;
        if (p[0] == DELETED || isLongNamePiece(p)) continue;
        Entry e;
        std::memcpy(e.name, p, 11);
        e.attributes = p[11];
        if (e.isLabel()) {
            // The first label counts, as in Image::label; the flag is needed because that label
            // may itself be blank.
            if (!labelled) summary.label = labelText(e.name);
            labelled = true;
        } else if (!e.isDirectory() && isTyphoonFileName(e.shownName())) {
            summary.typhoonFiles = true;
        }
    }
    // An entry of zero marks a free cluster. Bad clusters hold 0xFF7 and so are not counted.
    uint32_t free = 0;
    for (uint32_t c = 2; c < l.clusterCount + 2; ++c)
        if (entryIn(head.data() + l.fatStart * l.bytesPerSector, c) == 0) ++free;
    summary.freeBytes = uint64_t(free) * l.clusterBytes();
    return Problem::None;
}

bool isTyphoonSystemDisk(const uint8_t* bytes, std::size_t size) {
    // Where in the boot sector the mark stands is not documented: anywhere
    // in it counts (it fits the name field at byte 3).
    const std::size_t length = sizeof TYPHOON_SYSTEM_MARK - 1;
    // The search stays inside the boot sector, so the same text in a file's data does not count.
    // The length leaves out the terminating zero of the mark.
    const std::size_t end = std::min(size, SECTOR);
    for (std::size_t at = 0; at + length <= end; ++at)
        if (std::memcmp(bytes + at, TYPHOON_SYSTEM_MARK, length) == 0) return true;
    return false;
}

bool isTyphoonFileName(const std::string& shownName) {
    const std::size_t dot = shownName.find('.');
    // Exactly three characters must follow the first dot: "KICK.C01" has its dot at 4 and a size
    // of 8. They must be C or O, in either case, and two digits, so "KICK.W01" does not match.
    if (dot == std::string::npos || shownName.size() != dot + 4) return false;
    const char kind = upper(shownName[dot + 1]);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (kind == 'C' || kind == 'O') && digit(shownName[dot + 2]) && digit(shownName[dot + 3]);
}

bool rawLabel(const std::string& text, std::size_t length, bool underscores, char (&raw)[11]) {
    std::memset(raw, ' ', sizeof raw);
    // The caller's length can lower the limit of 11 but not raise it.
    if (text.size() > std::min<std::size_t>(length, sizeof raw)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        // Blanks are replaced before the tests, so with underscores a leading blank is accepted
        // and becomes "_"; without them it is refused.
        if (c == ' ' && underscores) c = '_';
        if (c < 0x20 || c == 0x7F || (c == ' ' && i == 0) || std::strchr("\"*+,./:;<=>?[\\]|", c)) return false;
        raw[i] = upper(char(c));
    }
    // Refused, not stored as 0x05 as a file name would be, since labelText does not turn that byte
    // back.
    if ((unsigned char)raw[0] == DELETED) return false;
    return true;
}

std::string Entry::shownName() const {
    std::size_t baseLength = 8, extLength = 3;
    while (baseLength > 0 && name[baseLength - 1] == ' ') --baseLength;
    while (extLength > 0 && name[8 + extLength - 1] == ' ') --extLength;
    // "KICK    W01" becomes "KICK.W01"; with a blank extension the dot is left out too.
    std::string shown(name, baseLength);
    if (!shown.empty() && shown[0] == 0x05) shown[0] = char(DELETED);
    if (extLength) shown += '.' + std::string(name + 8, extLength);
    return shown;
}

bool rawName(const char* name, char (&raw)[11]) { return toFields(name, true, raw); }

// ---- clusters ----

uint32_t Image::fatEntry(uint32_t cluster) const {
    // Reads the first FAT alone, while setFatEntry writes every copy, so changes made through it
    // reach them all.
    return entryIn(bytes_.data() + layout_.fatStart * layout_.bytesPerSector, cluster);
}

void Image::setFatEntry(uint32_t cluster, uint32_t value) {
    for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
        // The neighbour's four bits in the shared byte must survive. Setting cluster 3 to 0xABC
        // puts 0xC in the high half of byte 4, keeping cluster 2's low half, and 0xAB in byte 5.
        uint8_t* p = bytes_.data() + (layout_.fatStart + copy * layout_.sectorsPerFat) * layout_.bytesPerSector +
                     cluster * 3 / 2;
        if (cluster & 1) {
            p[0] = uint8_t((p[0] & 0x0F) | (value << 4 & 0xF0));
            p[1] = uint8_t(value >> 4);
        } else {
            p[0] = uint8_t(value);
            p[1] = uint8_t((p[1] & 0xF0) | (value >> 8 & 0x0F));
        }
    }
}

uint32_t Image::clusterOffset(uint32_t cluster) const {
    // Cluster 2 is the first in the data area. With data from sector 14 and two sectors a cluster,
    // cluster 3 begins at (14 + 2) * 512 = 8192. Numbers below 2 have no place and must not be
    // passed.
    return (layout_.dataStart + (cluster - 2) * layout_.sectorsPerCluster) * layout_.bytesPerSector;
}

uint32_t Image::chainLength(uint32_t first) const {
    uint32_t count = 0;
    // The limit on the count ends the walk even if the chain loops. A first cluster of 0, as an
    // empty file has, gives 0.
    for (uint32_t c = first; validCluster(layout_, c) && count <= layout_.clusterCount; c = fatEntry(c)) ++count;
    return count;
}

void Image::freeChain(uint32_t first) {
    uint32_t c = first;
    for (uint32_t guard = 0; validCluster(layout_, c) && guard <= layout_.clusterCount; ++guard) {
        // The link must be read before the entry is cleared, or the rest of the chain would be
        // lost and stay occupied.
        uint32_t next = fatEntry(c);
        setFatEntry(c, 0);
        c = next;
    }
}

uint32_t Image::allocate(uint32_t count) {
    // Takes free clusters from the lowest number up, so a chain may lie scattered. Callers check
    // freeClusters first: with too few left, the chain returned would be shorter than asked. A
    // count of 0 returns 0, the value an empty file's entry holds. The clusters keep their old
    // contents until the caller fills them.
    uint32_t first = 0, last = 0;
    for (uint32_t c = 2; c < layout_.clusterCount + 2 && count > 0; ++c) {
        if (fatEntry(c) != 0) continue;
        // Marked as the end first and linked afterwards, so the chain is properly closed after
        // each step.
        setFatEntry(c, END_OF_CHAIN);
        if (last) setFatEntry(last, c);
        else first = c;
        last = c;
        --count;
    }
    return first;
}

uint32_t Image::freeClusters() const {
    if (!loaded()) return 0;
    uint32_t count = 0;
    for (uint32_t c = 2; c < layout_.clusterCount + 2; ++c)
        if (fatEntry(c) == 0) ++count;
    return count;
}

// ---- directory slots ----

std::vector<uint32_t> Image::slots(uint16_t directory) const {
    // Byte offsets of a directory's entries in disk order. Directory 0 stands for the root, a
    // fixed area before the data; any other number is the first cluster of a subdirectory, whose
    // chain is followed.
    std::vector<uint32_t> offsets;
    if (!loaded()) return offsets;
    if (directory == 0) {
        for (uint32_t i = 0; i < layout_.rootEntries; ++i)
            offsets.push_back(layout_.rootStart * layout_.bytesPerSector + i * uint32_t(ENTRY));
        return offsets;
    }
    const uint32_t perCluster = layout_.clusterBytes() / uint32_t(ENTRY);
    uint32_t c = directory;
    for (uint32_t guard = 0; validCluster(layout_, c) && guard <= layout_.clusterCount; ++guard, c = fatEntry(c))
        for (uint32_t i = 0; i < perCluster; ++i) offsets.push_back(clusterOffset(c) + i * uint32_t(ENTRY));
    return offsets;
}

Entry Image::entryAt(uint32_t offset) const {
    const uint8_t* p = bytes_.data() + offset;
    Entry e;
    std::memcpy(e.name, p, 11);
    e.attributes = p[11];
    e.time = le16(p + 22);
    e.date = le16(p + 24);
    e.cluster = le16(p + 26);
    e.size = le32(p + 28);
    // The offset is not stored on disk; it lets a caller write or delete the very slot it read.
    e.offset = offset;
    return e;
}

void Image::writeEntry(uint32_t offset, const Entry& e) {
    // Bytes 12 to 21 are left alone, so an existing entry keeps what it has there. For a new entry
    // the caller clears the slot first.
    uint8_t* p = bytes_.data() + offset;
    std::memcpy(p, e.name, 11);
    p[11] = e.attributes;
    put16(p + 22, e.time);
    put16(p + 24, e.date);
    put16(p + 26, e.cluster);
    put32(p + 28, e.size);
}

std::vector<Entry> Image::list(uint16_t directory) const {
    std::vector<Entry> entries;
    // Labels and the "." and ".." entries are included; callers that do not want them filter them
    // out.
    for (uint32_t offset : slots(directory)) {
        const uint8_t* p = bytes_.data() + offset;
        if (p[0] == 0) break;
        if (p[0] == DELETED || isLongNamePiece(p)) continue;
        entries.push_back(entryAt(offset));
    }
    return entries;
}

bool Image::findSlot(uint16_t directory, const char (&raw)[11], Entry& entry) const {
    for (uint32_t offset : slots(directory)) {
        const uint8_t* p = bytes_.data() + offset;
        if (p[0] == 0) break;
        // Labels are passed over, so a file may bear the same name as the disk.
        if (p[0] == DELETED || isLongNamePiece(p) || (p[11] & ATTR_VOLUME)) continue;
        if (sameFields(p, raw)) {
            entry = entryAt(offset);
            return true;
        }
    }
    return false;
}

bool Image::find(uint16_t directory, const char* name, Entry& entry) const {
    char raw[11];
    // The lenient form lets "." and ".." be found, so callers that change entries must turn these
    // away themselves.
    return toFields(name, false, raw) && findSlot(directory, raw, entry);
}

uint32_t Image::freeEntries(uint16_t directory) const {
    uint32_t count = 0;
    // Slots behind the end mark count whatever they hold in other bytes only if their first byte
    // is free; the scan does not stop at the mark.
    for (uint32_t at : slots(directory))
        if (bytes_[at] == DELETED || bytes_[at] == 0) ++count;
    return count;
}

bool Image::freeSlot(uint16_t directory, uint32_t& offset, bool& extend) const {
    extend = false;
    for (uint32_t at : slots(directory)) {
        uint8_t first = bytes_[at];
        if (first == DELETED || first == 0) {
            offset = at;
            return true;
        }
    }
    // The root has a fixed size, so only a subdirectory can grow. When false is returned, offset
    // is not set; with extend true the caller gets its slot from extendDirectory.
    extend = directory != 0;
    return false;
}

uint32_t Image::extendDirectory(uint16_t directory) {
    // The caller must have made sure that a cluster is free, since the result of allocate is used
    // unchecked.
    uint32_t last = directory;
    for (uint32_t guard = 0; fatEntry(last) < FIRST_END && guard <= layout_.clusterCount; ++guard)
        last = fatEntry(last);
    uint32_t added = allocate(1);
    setFatEntry(last, added);
    // Cleared, so that old file data is not read as entries and the first slot is the new end of
    // the directory. That slot's offset is returned.
    std::memset(bytes_.data() + clusterOffset(added), 0, layout_.clusterBytes());
    return clusterOffset(added);
}

void Image::markDeleted(uint16_t directory, uint32_t offset) {
    std::vector<uint32_t> all = slots(directory);
    auto at = std::find(all.begin(), all.end(), offset);
    // Taken before the next line overwrites the first byte of the name, which is part of the sum.
    uint8_t sum = longNameChecksum(bytes_.data() + offset);
    bytes_[offset] = DELETED;
    // The long name another system kept for it would be left without its
    // entry: it goes with it.
    while (at != all.begin()) {
        uint8_t* p = bytes_.data() + *--at;
        // Long name pieces stand directly before their short entry, so the walk goes backwards and
        // stops at the first slot that is not a piece with this checksum.
        if (p[0] == DELETED || !isLongNamePiece(p) || p[13] != sum) break;
        p[0] = DELETED;
    }
}

namespace {

// A slot taken at the end mark moves the mark on.
void takeSlot(std::vector<uint8_t>& bytes, const std::vector<uint32_t>& all, uint32_t offset) {
    // A deleted slot lies before the end mark and needs nothing. When the end slot itself is
    // filled, the next one must become the end, or stale slots behind it would be listed again.
    // The last slot of a directory has no next one to mark.
    if (bytes[offset] != 0) return;
    auto at = std::find(all.begin(), all.end(), offset);
    if (at != all.end() && ++at != all.end()) bytes[*at] = 0;
}

}  // namespace

// ---- operations ----

bool Image::read(const Entry& entry, std::vector<uint8_t>& data) const {
    data.clear();
    if (!loaded() || entry.isDirectory()) return false;
    data.reserve(entry.size);
    uint32_t c = entry.cluster;
    while (data.size() < entry.size) {
        // A chain that ends before the size is reached makes the read fail, with data holding what
        // came before. A file of size 0 never gets here and succeeds without a cluster.
        if (!validCluster(layout_, c)) return false;
        // The last cluster is taken in part: 2500 bytes in clusters of 1024 are read as 1024, 1024
        // and 452.
        std::size_t take = std::min<std::size_t>(layout_.clusterBytes(), entry.size - data.size());
        const uint8_t* from = bytes_.data() + clusterOffset(c);
        data.insert(data.end(), from, from + take);
        c = fatEntry(c);
    }
    return true;
}

std::string Image::label() const {
    for (const Entry& e : list(0))
        if (e.isLabel()) return labelText(e.name);
    return std::string();
}

Result Image::setLabel(const char (&raw)[11], uint16_t time, uint16_t date) {
    if (!loaded()) return Result::NotFound;
    // Eleven blanks ask for the label to be removed.
    const bool none = std::memcmp(raw, "           ", 11) == 0;
    Entry entry;
    bool found = false;
    for (const Entry& e : list(0))
        if (e.isLabel()) {
            entry = e;
            found = true;
            break;
        }
    uint32_t slot = entry.offset;
    bool extend = false;
    // The root cannot grow, so without a free slot there is no place for a new label. A label
    // already there is rewritten in its own slot and needs none.
    if (!found && !none && !freeSlot(0, slot, extend)) return Result::DiskFull;
    if (none) {
        if (found) markDeleted(0, entry.offset);
    } else {
        if (!found) {
            takeSlot(bytes_, slots(0), slot);
            std::memset(bytes_.data() + slot, 0, ENTRY);
            entry = Entry{};
            entry.attributes = ATTR_VOLUME;
        }
        std::memcpy(entry.name, raw, 11);
        entry.time = time;
        entry.date = date;
        writeEntry(slot, entry);
    }
    // The boot sector's copy, where its extended parameter block has one.
    uint8_t* boot = bytes_.data();
    // The signature 0x29 says that a label field stands at byte 43. On a disk whose layout came
    // from the media byte these bytes need not be a parameter block, so they are left alone. A
    // removed label is shown there as "NO NAME".
    if (layout_.fromBootSector && boot[38] == 0x29) std::memcpy(boot + 43, none ? "NO NAME    " : raw, 11);
    return Result::Ok;
}

Result Image::writeFile(uint16_t directory, const char* name, const uint8_t* data, std::size_t size, uint16_t time,
                        uint16_t date) {
    char raw[11];
    if (!loaded()) return Result::NotFound;
    if (!rawName(name, raw)) return Result::BadName;
    Entry entry;
    bool replacing = findSlot(directory, raw, entry);
    // Checked before anything is freed, so a refusal leaves the old entry and its clusters intact.
    if (replacing && (entry.isDirectory() || (entry.attributes & ATTR_READONLY))) return Result::Denied;

    const uint32_t clusterBytes = layout_.clusterBytes();
    // Rounded up: 2500 bytes in clusters of 1024 give (2500 + 1023) / 1024 = 3, and an empty file
    // gives 0. The sum is in 64 bits so that a large size cannot wrap and seem to fit.
    uint64_t needed = (uint64_t(size) + clusterBytes - 1) / clusterBytes;
    // The clusters of the file being replaced count as available: a file of three clusters can be
    // rewritten at that length on a full disk.
    uint64_t available = freeClusters() + (replacing ? chainLength(entry.cluster) : 0);
    uint32_t slot = entry.offset;
    bool extend = false;
    if (!replacing && !freeSlot(directory, slot, extend)) {
        if (!extend) return Result::DiskFull;
        // The directory itself needs one more cluster for the new entry.
        ++needed;
    }
    // Everything is known to fit before the first byte changes, so a full
    // disk leaves the image as it was: no partial file, no lost cluster.
    if (needed > available) return Result::DiskFull;

    if (replacing) {
        // Freed before the allocation below, which relies on these clusters and may hand the same
        // ones out again. The source data must therefore not lie inside this image.
        freeChain(entry.cluster);
    } else if (extend) {
        slot = extendDirectory(directory);
    } else {
        takeSlot(bytes_, slots(directory), slot);
    }
    uint32_t first = allocate(uint32_t(size ? (size + clusterBytes - 1) / clusterBytes : 0));
    uint32_t c = first;
    for (std::size_t done = 0; done < size; done += clusterBytes, c = fatEntry(c)) {
        uint8_t* to = bytes_.data() + clusterOffset(c);
        std::size_t take = std::min<std::size_t>(clusterBytes, size - done);
        std::memcpy(to, data + done, take);
        // The rest of the last cluster is cleared, so nothing of an earlier file remains behind
        // the end.
        std::memset(to + take, 0, clusterBytes - take);
    }
    // A replaced file keeps its slot, its stored name and its other attributes; a new one starts
    // from a cleared slot, because writeEntry does not touch every byte.
    if (!replacing) {
        std::memset(bytes_.data() + slot, 0, ENTRY);
        entry = Entry{};
        std::memcpy(entry.name, raw, 11);
    }
    entry.attributes = uint8_t(entry.attributes | ATTR_ARCHIVE);
    entry.time = time;
    entry.date = date;
    entry.cluster = uint16_t(first);
    entry.size = uint32_t(size);
    writeEntry(slot, entry);
    return Result::Ok;
}

Result Image::removeFile(uint16_t directory, const char* name) {
    Entry entry;
    if (!find(directory, name, entry) || entry.isDirectory()) return Result::NotFound;
    if (entry.attributes & ATTR_READONLY) return Result::Denied;
    // The chain is found through the entry read above, and both FAT copies lose it before the slot
    // is given up.
    freeChain(entry.cluster);
    markDeleted(directory, entry.offset);
    return Result::Ok;
}

Result Image::rename(uint16_t fromDirectory, const char* from, uint16_t toDirectory, const char* to) {
    Entry entry, other;
    char raw[11];
    if (!find(fromDirectory, from, entry) || entry.name[0] == '.') return Result::NotFound;
    if (!rawName(to, raw)) return Result::BadName;
    // Finding the entry itself is no conflict: a name stored in lower case can be renamed to the
    // same name in capitals.
    if (findSlot(toDirectory, raw, other) && other.offset != entry.offset) return Result::Exists;
    if (fromDirectory == toDirectory) {
        // Nothing to change, so a long name in front of the entry is kept.
        if (std::memcmp(entry.name, raw, 11) == 0) return Result::Ok;
        // In place: the entry keeps its position; a long name of another
        // system would now name something else, so it goes.
        markDeleted(fromDirectory, entry.offset);
        std::memcpy(entry.name, raw, 11);
        // markDeleted has put the deleted mark in the first name byte; writing the entry back with
        // its new name makes the slot live again.
        writeEntry(entry.offset, entry);
        return Result::Ok;
    }
    // A directory's ".." holds its parent's cluster, which a move would have to change; only files
    // go from one directory to another.
    if (entry.isDirectory()) return Result::Denied;
    uint32_t slot = 0;
    bool extend = false;
    if (!freeSlot(toDirectory, slot, extend) && (!extend || freeClusters() < 1)) return Result::DiskFull;
    if (extend) slot = extendDirectory(toDirectory);
    else takeSlot(bytes_, slots(toDirectory), slot);
    // The whole entry is copied, including the bytes that Entry does not hold, and then renamed.
    // The file's clusters stay where they are. The old slot is given up last, once the new one is
    // complete.
    std::memcpy(bytes_.data() + slot, bytes_.data() + entry.offset, ENTRY);
    std::memcpy(bytes_.data() + slot, raw, 11);
    markDeleted(fromDirectory, entry.offset);
    return Result::Ok;
}

Result Image::makeDirectory(uint16_t parent, const char* name, uint16_t time, uint16_t date) {
    char raw[11];
    Entry entry;
    if (!loaded()) return Result::NotFound;
    if (!rawName(name, raw)) return Result::BadName;
    if (findSlot(parent, raw, entry)) return Result::Exists;
    uint32_t slot = 0;
    bool extend = false;
    if (!freeSlot(parent, slot, extend) && !extend) return Result::DiskFull;
    // One cluster for the new directory and, when the parent must grow, one for the parent.
    // Checked before either is taken, so a failure changes nothing.
    if (freeClusters() < (extend ? 2u : 1u)) return Result::DiskFull;
    if (extend) slot = extendDirectory(parent);
    else takeSlot(bytes_, slots(parent), slot);

    uint32_t cluster = allocate(1);
    // With the cluster cleared, the slot after ".." is the end mark of the new directory.
    std::memset(bytes_.data() + clusterOffset(cluster), 0, layout_.clusterBytes());
    Entry dot;
    std::memcpy(dot.name, ".          ", 11);
    dot.attributes = ATTR_DIRECTORY;
    dot.time = time;
    dot.date = date;
    dot.cluster = uint16_t(cluster);
    writeEntry(clusterOffset(cluster), dot);
    std::memcpy(dot.name, "..         ", 11);
    // For a parent that is the root this is 0, the number FAT uses for the root in "..".
    dot.cluster = parent;
    writeEntry(clusterOffset(cluster) + uint32_t(ENTRY), dot);

    std::memset(bytes_.data() + slot, 0, ENTRY);
    entry = Entry{};
    std::memcpy(entry.name, raw, 11);
    entry.attributes = ATTR_DIRECTORY;
    entry.time = time;
    entry.date = date;
    entry.cluster = uint16_t(cluster);
    writeEntry(slot, entry);
    return Result::Ok;
}

Result Image::removeDirectory(uint16_t parent, const char* name) {
    Entry entry;
    if (!find(parent, name, entry) || !entry.isDirectory() || entry.name[0] == '.') return Result::NotFound;
    for (const Entry& inside : list(entry.cluster))
        if (inside.name[0] != '.') return Result::NotEmpty;
    freeChain(entry.cluster);
    markDeleted(parent, entry.offset);
    return Result::Ok;
}

// ---- checks ----

Problem Image::check() const {
    const uint32_t count = layout_.clusterCount;
    for (uint32_t c = 2; c < count + 2; ++c) {
        uint32_t next = fatEntry(c);
        // Allowed are 0 for free, 0xFF7 for bad, the end values and numbers of real clusters. With
        // 713 clusters, 1 and 715 to 0xFF6 are refused.
        if (next == 1 || (next >= count + 2 && next < 0xFF7)) return Problem::FatOutOfRange;
    }
    // Each chain reached from a directory is claimed by its entry: a
    // cluster met twice in one chain is a loop, one claimed by another
    // entry is shared.
    std::vector<uint32_t> owner(count + 2, 0);
    uint32_t claimant = 0;
    auto claim = [&](uint32_t first, uint64_t size, bool sized) -> Problem {
        // Each claim gets its own number from 1 up, which leaves 0 in owner for clusters not yet
        // reached.
        ++claimant;
        uint64_t clusters = 0;
        for (uint32_t c = first;;) {
            if (!validCluster(layout_, c)) return Problem::FatOutOfRange;
            if (owner[c] == claimant) return Problem::FatLoop;
            if (owner[c] != 0) return Problem::SharedCluster;
            owner[c] = claimant;
            ++clusters;
            uint32_t next = fatEntry(c);
            if (next >= FIRST_END) break;
            if (next == 0 || next == 0xFF7) return Problem::FatOutOfRange;  // into a free or bad cluster
            c = next;
        }
        // A chain longer than the size needs is accepted; one too short would make read fail.
        // Directories have no size of their own here and skip the test.
        if (sized && clusters * layout_.clusterBytes() < size) return Problem::ShortChain;
        return Problem::None;
    };
    // Directories wait in a list instead of being visited by recursion. Each must first claim its
    // clusters, and a cluster can be claimed once, so the walk ends even if directories point back
    // at each other.
    std::vector<uint16_t> pending{0};
    while (!pending.empty()) {
        uint16_t directory = pending.back();
        pending.pop_back();
        for (const Entry& e : list(directory)) {
            // Only a directory's own "." and ".." point back; any other name
            // that begins with a dot is listed, so its chain is checked.
            if (e.isLabel() || std::memcmp(e.name, ".          ", 11) == 0 || std::memcmp(e.name, "..         ", 11) == 0)
                continue;
            if (e.isDirectory()) {
                if (!validCluster(layout_, e.cluster)) return Problem::ClusterBeyondDisk;
                // Claimed before it is listed, so list follows a chain already known to end.
                if (Problem p = claim(e.cluster, 0, false); p != Problem::None) return p;
                pending.push_back(e.cluster);
            } else if (e.cluster == 0) {
                // An empty file has no cluster; one with a size but no cluster has lost its data.
                if (e.size > 0) return Problem::ShortChain;
            } else {
                if (!validCluster(layout_, e.cluster)) return Problem::ClusterBeyondDisk;
                if (Problem p = claim(e.cluster, e.size, true); p != Problem::None) return p;
            }
        }
    }
    return Problem::None;
}

Problem Image::load(std::vector<uint8_t> bytes) {
    // The old image goes first, so a failed load leaves this object empty, not holding the
    // previous disk.
    bytes_.clear();
    layout_ = Layout{};
    Layout layout;
    Problem problem = readLayout(bytes, layout);
    if (problem != Problem::None) return problem;
    // check reads through the members, so the bytes and layout must be in place before it runs;
    // they are taken out again if it finds a problem. The other operations can thus count on
    // chains that end and are not shared.
    bytes_ = std::move(bytes);
    layout_ = layout;
    problem = check();
    if (problem != Problem::None) {
        bytes_.clear();
        layout_ = Layout{};
    }
    return problem;
}

// ---- blank images ----

namespace {

// The extended parameter block's serial number and label, where the boot
// sector has one (signature 0x28: the serial alone, 0x29: both).
void setBootSectorVolume(uint8_t* boot, uint32_t serial, const char* raw) {
    if (boot[38] != 0x28 && boot[38] != 0x29) return;
    put32(boot + 39, serial);
    if (boot[38] == 0x29 && raw) std::memcpy(boot + 43, raw, 11);
}

}  // namespace

std::vector<uint8_t> blankImage(const Image* model, uint32_t serial, const std::string& label, uint16_t time,
                                uint16_t date) {
    char raw[11];
    std::memset(raw, ' ', sizeof raw);
    // A longer label is cut at 11 characters, and none of rawLabel's tests are made here.
    for (std::size_t i = 0; i < label.size() && i < sizeof raw; ++i) raw[i] = upper(label[i]);
    const char* newLabel = label.empty() ? nullptr : raw;
    // The label entry, at the head of the root.
    auto putLabel = [&](std::vector<uint8_t>& bytes, std::size_t root, const uint8_t* from) {
        uint8_t* p = bytes.data() + root;
        // A label taken from the model keeps its attributes and times; a new label replaces its
        // name alone. Without a label in the model, a fresh entry is built with the given time and
        // date.
        if (from) std::copy_n(from, ENTRY, p);
        if (!newLabel) return;
        if (!from) {
            std::memset(p, 0, ENTRY);
            p[11] = ATTR_VOLUME;
            put16(p + 22, time);
            put16(p + 24, date);
        }
        std::memcpy(p, newLabel, 11);
    };
    if (model && model->loaded()) {
        const Layout& l = model->layout();
        const std::vector<uint8_t>& from = model->bytes();
        std::vector<uint8_t> bytes(from.size(), 0);
        const std::size_t sector = l.bytesPerSector;
        // The reserved sectors, boot sector among them, come from the model, so the blank disk has
        // the same layout. The root and the data stay zero.
        std::copy(from.begin(), from.begin() + l.fatStart * sector, bytes.begin());
        // The two reserved entries at the head of each FAT: the media byte.
        for (uint32_t copy = 0; copy < l.fatCount; ++copy)
            std::copy_n(from.begin() + l.fatStart * sector, 3,
                        bytes.begin() + (l.fatStart + copy * l.sectorsPerFat) * sector);
        const uint8_t* modelLabel = nullptr;
        for (const Entry& e : model->list(0))
            if (e.isLabel() && (e.attributes & 0x3F) != ATTR_LONG_NAME) {
                modelLabel = from.data() + e.offset;
                break;
            }
        if (modelLabel || newLabel) putLabel(bytes, l.rootStart * sector, modelLabel);
        // The serial is replaced in any case, the label only when a new one is given, so otherwise
        // the boot sector keeps the model's.
        if (l.fromBootSector) setBootSectorVolume(bytes.data(), serial, newLabel);
        return bytes;
    }
    std::vector<uint8_t> bytes(SIZE_720K, 0);
    uint8_t* p = bytes.data();
    // The jump at the start skips 0x3C bytes after its own two and lands at byte 62, where the
    // boot code is placed below.
    const uint8_t head[] = {0xEB, 0x3C, 0x90, 'T', 'O', 'V', 'A', 'N', 'E', 'L', ' '};
    std::memcpy(p, head, sizeof head);
    put16(p + 11, SECTOR);
    p[13] = 2;          // sectors a cluster
    put16(p + 14, 1);   // reserved sectors
    p[16] = 2;          // FATs
    put16(p + 17, 112); // root entries
    put16(p + 19, 1440);
    p[21] = 0xF9;
    put16(p + 22, 3);   // sectors a FAT
    // Nine sectors on two sides of 80 tracks make the 1440 sectors above.
    put16(p + 24, 9);   // sectors a track
    put16(p + 26, 2);   // heads
    p[38] = 0x29;       // extended parameter block follows
    // Eleven characters of label and eight of file system type fill bytes 43 to 61, right up to
    // the boot code.
    std::memcpy(p + 43, "NO NAME    FAT12   ", 19);
    setBootSectorVolume(p, serial, newLabel);
    // Booting from it says so to the BIOS and stops.
    const uint8_t code[] = {0xCD, 0x18, 0xEB, 0xFE};
    std::memcpy(p + 62, code, sizeof code);
    p[510] = 0x55;
    p[511] = 0xAA;
    for (uint32_t copy = 0; copy < 2; ++copy) {
        // The FATs start at sectors 1 and 4; each opens with the media byte and 0xFF twice, which
        // knownLayout looks for too.
        uint8_t* fat = p + (1 + copy * 3) * SECTOR;
        fat[0] = 0xF9;
        fat[1] = 0xFF;
        fat[2] = 0xFF;
    }
    // The root begins after one reserved sector and two FATs of three: sector 7.
    if (newLabel) putLabel(bytes, 7 * SECTOR, nullptr);
    return bytes;
}

}  // namespace fat12
