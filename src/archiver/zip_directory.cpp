#include "archiver/zip_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/host_files.h"

namespace archiver {
namespace {

constexpr uint64_t kEndSize = 22;
constexpr uint64_t kLocatorSize = 20;
constexpr uint64_t kEnd64Size = 56;
constexpr uint64_t kEntrySize = 46;
constexpr uint16_t kUtf8Flag = 1 << 11;

uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const unsigned char* p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }
uint64_t get64(const unsigned char* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

bool readInto(const platform::ReadFile& file, uint64_t offset, uint64_t length, unsigned char* out) {
    uint64_t done = 0;
    while (done < length) {
        int64_t n = file.readAt(out + done, std::size_t(length - done), offset + done);
        if (n <= 0) return false;
        done += uint64_t(n);
    }
    return true;
}

bool readAt(const platform::ReadFile& file, uint64_t offset, uint64_t length, std::vector<unsigned char>& out) {
    out.resize(length);
    return readInto(file, offset, length, out.data());
}

// The end of the archive as read, from offset on. A small archive's
// directory and end records all lie in it, and are then read only once.
struct Tail {
    const unsigned char* data = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};

bool readAt(const platform::ReadFile& file, const Tail& tail, uint64_t offset, uint64_t length,
            std::vector<unsigned char>& out) {
    if (offset >= tail.offset && length <= tail.size && offset - tail.offset <= tail.size - length) {
        const unsigned char* from = tail.data + (offset - tail.offset);
        out.assign(from, from + length);
        return true;
    }
    return readAt(file, offset, length, out);
}

// Whether length bytes at offset begin with a signature.
bool signatureAt(const platform::ReadFile& file, const Tail& tail, uint64_t offset, const char* signature) {
    std::vector<unsigned char> bytes;
    return readAt(file, tail, offset, 4, bytes) && std::memcmp(bytes.data(), signature, 4) == 0;
}

// UTF-8 as libzip takes it: lead bytes followed by their continuation bytes.
bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k)
            if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string count(uint64_t n, const char* one, const char* more) { return std::to_string(n) + " " + (n == 1 ? one : more); }

DirectoryStatus damaged(Directory& directory, std::string why) {
    directory.problem = std::move(why);
    return DirectoryStatus::Damaged;
}

// One central header at p, with left bytes from there to the directory's
// end: its length, or 0 when no whole header stands there.
uint64_t readEntry(const unsigned char* p, uint64_t left, DirectoryEntry& entry) {
    if (left < kEntrySize || std::memcmp(p, "PK\1\2", 4) != 0) return 0;
    const uint16_t nameLength = get16(p + 28), extraLength = get16(p + 30), commentLength = get16(p + 32);
    if (left - kEntrySize < uint64_t(nameLength) + extraLength + commentLength) return 0;
    entry = DirectoryEntry{};
    entry.nameLength = nameLength;
    entry.extraLength = extraLength;
    entry.commentLength = commentLength;
    const char* name = reinterpret_cast<const char*>(p + kEntrySize);
    entry.name.assign(name, nameLength);
    std::replace(entry.name.begin(), entry.name.end(), '\0', ' ');
    entry.comment.assign(name + nameLength + extraLength, commentLength);
    entry.flags = get16(p + 8);
    entry.utf8Name = entry.utf8Comment = (entry.flags & kUtf8Flag) != 0;
    entry.method = get16(p + 10);
    entry.time = get16(p + 12);
    entry.date = get16(p + 14);
    entry.crc = get32(p + 16);
    entry.packed = get32(p + 20);
    entry.size = get32(p + 24);
    entry.localOffset = get32(p + 42);
    uint32_t attributes = get32(p + 38);
    entry.readOnly = (p[5] == 3) ? !((attributes >> 16) & 0200) : (attributes & 1) != 0;
    const unsigned char* extra = p + kEntrySize + nameLength;
    for (uint64_t e = 0; e + 4 <= extraLength;) {
        uint16_t id = get16(extra + e), length = get16(extra + e + 2);
        if (e + 4 + length > extraLength) break;
        const unsigned char* field = extra + e + 4;
        if (id == 0x0001) {
            // Sizes and offsets too large for 32 bits, in this order, only
            // for those that are 0xFFFFFFFF in the header.
            uint16_t left = length;
            if (entry.size == 0xFFFFFFFF && left >= 8) {
                entry.size = get64(field);
                field += 8;
                left = uint16_t(left - 8);
            }
            if (entry.packed == 0xFFFFFFFF && left >= 8) {
                entry.packed = get64(field);
                field += 8;
                left = uint16_t(left - 8);
            }
            if (entry.localOffset == 0xFFFFFFFF && left >= 8) entry.localOffset = get64(field);
        } else if (id == 0x7075 && length >= 5 && field[0] == 1 &&
                   get32(field + 1) == crc32(0, entry.name.data(), entry.name.size())) {
            // Info-ZIP's Unicode path: the name in UTF-8, for as long as the
            // stored name is the one it was made for.
            std::string utf8(reinterpret_cast<const char*>(field + 5), length - 5u);
            if (isUtf8(utf8)) {
                entry.name = utf8;
                entry.utf8Name = true;
            }
        }
        e += 4 + length;
    }
    return kEntrySize + nameLength + extraLength + commentLength;
}

// The central directory that an end record at endOffset describes (its
// comment left to the caller). Data in front of the archive is looked for
// only behind a record that ends the file: one with bytes after it that
// reads only so would be a guess.
DirectoryStatus parse(const platform::ReadFile& file, const Tail& tail, uint64_t fileSize, uint64_t endOffset,
                      const unsigned char* end, bool endsTheFile, Directory& directory) {
    const uint16_t disk = get16(end + 4), centralDisk = get16(end + 6);
    uint64_t entryCount = get16(end + 10);
    uint64_t size = get32(end + 12);
    uint64_t offset = get32(end + 16);
    directory.centralSizeInEnd = size != 0xFFFFFFFF;
    uint64_t limit = endOffset;  // the directory lies before its end record(s)
    // A record that leaves a value to the ZIP64 end record says so with all
    // bits set; some writers set all its fields so, the disk numbers too.
    const bool deferred = entryCount == 0xFFFF || get16(end + 8) == 0xFFFF || size == 0xFFFFFFFF ||
                          offset == 0xFFFFFFFF || disk == 0xFFFF || centralDisk == 0xFFFF;
    uint64_t end64Shift = 0;
    if (deferred && endOffset >= kLocatorSize && signatureAt(file, tail, endOffset - kLocatorSize, "PK\6\7")) {
        std::vector<unsigned char> locator, end64;
        const uint64_t locatorOffset = endOffset - kLocatorSize;
        if (!readAt(file, tail, locatorOffset, kLocatorSize, locator)) return damaged(directory, "its ZIP64 end record cannot be read");
        if (get32(locator.data() + 4) != 0 || get32(locator.data() + 16) > 1) return damaged(directory, "it spans several disks");
        const uint64_t stated = get64(locator.data() + 8);
        // Where the locator says, or else right before it: data put in
        // front of the archive moves the record and not what it says.
        uint64_t at = stated;
        if (stated > locatorOffset || locatorOffset - stated < kEnd64Size || !signatureAt(file, tail, stated, "PK\6\6")) {
            if (!endsTheFile || locatorOffset < kEnd64Size || !signatureAt(file, tail, locatorOffset - kEnd64Size, "PK\6\6") ||
                locatorOffset - kEnd64Size < stated)
                return damaged(directory, "its ZIP64 end record is not where its locator says");
            at = locatorOffset - kEnd64Size;
            end64Shift = at - stated;
        }
        if (!readAt(file, tail, at, kEnd64Size, end64)) return damaged(directory, "its ZIP64 end record cannot be read");
        if (get32(end64.data() + 16) != 0 || get32(end64.data() + 20) != 0) return damaged(directory, "it spans several disks");
        entryCount = get64(end64.data() + 32);
        size = get64(end64.data() + 40);
        offset = get64(end64.data() + 48);
        limit = at;
        directory.zip64 = true;
        directory.end64Offset = at;
        directory.locatorOffset = locatorOffset;
        directory.end64Stated = stated;
    } else if (disk != 0 || centralDisk != 0) {
        return damaged(directory, "it spans several disks");
    }
    if (offset > limit || size > limit - offset || size > fileSize) return damaged(directory, "its central directory is damaged");
    // The directory where its end record says; or, when data was put in
    // front of the archive, right before the end record, every offset it
    // states short by the same count of bytes.
    uint64_t shift = 0;
    if (endsTheFile && entryCount > 0 && !signatureAt(file, tail, offset, "PK\1\2") && limit - size > offset &&
        signatureAt(file, tail, limit - size, "PK\1\2"))
        shift = limit - size - offset;
    if (directory.zip64 && end64Shift != shift) return damaged(directory, "its central directory is damaged");
    std::vector<unsigned char> data;
    if (!readAt(file, tail, offset + shift, size, data)) return damaged(directory, "its central directory is damaged");

    directory.entries.clear();
    directory.entries.reserve(std::size_t(std::min<uint64_t>(entryCount, size / kEntrySize)));
    uint64_t at = 0;
    for (uint64_t i = 0; i < entryCount; ++i) {
        DirectoryEntry entry;
        const uint64_t length = readEntry(data.data() + at, size - at, entry);
        if (length == 0) {
            if (at == size)
                return damaged(directory, "its end record counts " + count(entryCount, "entry", "entries") +
                                              ", its central directory holds " + std::to_string(i));
            return damaged(directory, "its central directory is damaged");
        }
        // libzip refuses the whole archive for one such name or comment.
        if (entry.flags & kUtf8Flag) {
            if (!isUtf8(entry.name))
                return damaged(directory, "the name of entry " + std::to_string(i + 1) + " is marked as UTF-8 and is not");
            if (!isUtf8(entry.comment))
                return damaged(directory, "the comment of entry " + std::to_string(i + 1) + " is marked as UTF-8 and is not");
        }
        entry.centralOffset = offset + shift + at;
        entry.localOffset += shift;
        directory.entries.push_back(std::move(entry));
        at += length;
    }
    if (at != size) {
        // More entries than the end record counts would be hidden entries.
        uint64_t more = 0;
        DirectoryEntry entry;
        for (uint64_t length; (length = readEntry(data.data() + at, size - at, entry)) != 0; at += length) ++more;
        if (more > 0)
            return damaged(directory, "its end record counts " + count(entryCount, "entry", "entries") +
                                          ", its central directory holds " + std::to_string(entryCount + more));
        return damaged(directory, "its central directory is damaged");
    }
    directory.fileSize = fileSize;
    directory.endOffset = endOffset;
    directory.centralOffset = offset + shift;
    directory.centralSize = size;
    directory.shift = shift;
    // Without entries there is nothing to place the offsets by: all that
    // stands before the records is data the archive carries.
    directory.leading = directory.entries.empty() ? limit : directory.centralOffset;
    for (const DirectoryEntry& entry : directory.entries) directory.leading = std::min(directory.leading, entry.localOffset);
    return DirectoryStatus::Ok;
}

}  // namespace

DirectoryStatus readDirectory(const platform::ReadFile& file, Directory& directory) {
    directory = Directory{};
    platform::FileInfo info;
    if (!file.info(info)) return DirectoryStatus::CannotOpen;
    if (!info.regular) {
        // Opening succeeded, so errno says nothing yet; the message needs
        // the reason.
        errno = info.directory ? EISDIR : EINVAL;
        return DirectoryStatus::CannotOpen;
    }
    const uint64_t fileSize = info.size;
    directory.problem = "not a ZIP file";
    if (fileSize < kEndSize) return DirectoryStatus::NotZip;
    // The last end record whose directory reads, first among those whose
    // comment reaches exactly to the end of the file: a comment may itself
    // hold the signature, and bytes after the comment are tolerated only
    // when nothing fits exactly. Most archives end in an end record with a
    // short comment after a directory of a few kilobytes: the last 8 KiB are
    // read first, and the whole reach of a comment (64 KiB) only when no end
    // record in them fits exactly. Both look at the end records from the
    // last one back, so they find the same one. Only when none of them
    // reads is a record whose comment would run past the end looked at: it
    // is then named as what is wrong.
    const uint64_t fullSize = std::min<uint64_t>(fileSize, kEndSize + 0xFFFF);
    const uint64_t firstSize = std::min<uint64_t>(fullSize, 8192);
    std::unique_ptr<unsigned char[]> buffer;
    DirectoryStatus status = DirectoryStatus::NotZip;
    Directory found;
    for (uint64_t tailSize : {firstSize, fullSize}) {
        const bool last = tailSize == fullSize;
        buffer.reset(new unsigned char[std::size_t(tailSize)]);  // filled by the read, not cleared first
        if (!readInto(file, fileSize - tailSize, tailSize, buffer.get())) {
            directory.problem = "it cannot be read";
            return DirectoryStatus::Damaged;
        }
        const Tail tail{buffer.get(), fileSize - tailSize, tailSize};
        status = DirectoryStatus::NotZip;
        found = Directory{};
        found.problem = "not a ZIP file";
        for (int pass = 0; pass < (last ? 3 : 1) && status != DirectoryStatus::Ok; ++pass) {
            if (pass == 2 && status != DirectoryStatus::NotZip) break;
            for (uint64_t at = tailSize - kEndSize + 1; at-- > 0;) {
                const unsigned char* end = tail.data + at;
                if (std::memcmp(end, "PK\5\6", 4) != 0) continue;
                const uint64_t commentLength = get16(end + 20);
                const uint64_t reach = at + kEndSize + commentLength;
                if (pass == 0 ? reach != tailSize : pass == 1 ? reach >= tailSize : reach <= tailSize) continue;
                Directory tried;
                DirectoryStatus result = parse(file, tail, fileSize, tail.offset + at, end, reach == tailSize, tried);
                if (pass == 2) {
                    if (result != DirectoryStatus::Ok) continue;
                    found.problem = "its comment runs past the end of the file: " +
                                    count(commentLength, "byte", "bytes") + " said, " +
                                    std::to_string(tailSize - at - kEndSize) + " there";
                    status = DirectoryStatus::Damaged;
                    break;
                }
                if (result == DirectoryStatus::Ok) {
                    tried.comment.assign(reinterpret_cast<const char*>(end + kEndSize), commentLength);
                    found = std::move(tried);
                    status = result;
                    break;
                }
                if (status == DirectoryStatus::NotZip) {
                    status = result;
                    found.problem = tried.problem;
                }
            }
        }
        if (status == DirectoryStatus::Ok || last) break;
    }
    directory = std::move(found);
    return status;
}

DirectoryStatus readDirectory(const std::string& hostPath, Directory& directory) {
    platform::ReadFile file;
    if (!file.open(hostPath)) {
        directory = Directory{};
        return DirectoryStatus::CannotOpen;
    }
    return readDirectory(file, directory);
}

bool localHeaderAgrees(const platform::ReadFile& file, const DirectoryEntry& entry) {
    std::vector<unsigned char> local;
    if (!readAt(file, entry.localOffset, 30, local) || std::memcmp(local.data(), "PK\3\4", 4) != 0) return false;
    if (get16(local.data() + 6) & 8) return true;  // in a data descriptor after the data
    uint32_t packed = get32(local.data() + 18), size = get32(local.data() + 22);
    return get32(local.data() + 14) == entry.crc && (packed == 0xFFFFFFFF || packed == entry.packed) &&
           (size == 0xFFFFFFFF || size == entry.size);
}

}  // namespace archiver
