#include "archiver/zip_directory.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/host_files.h"

namespace archiver {
namespace {

constexpr uint64_t kEndSize = 22;
constexpr uint64_t kLocatorSize = 20;
constexpr uint64_t kEnd64Size = 56;
constexpr uint64_t kEntrySize = 46;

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

// The central directory that an end record at endOffset describes.
DirectoryStatus parse(const platform::ReadFile& file, const Tail& tail, uint64_t fileSize, uint64_t endOffset,
                      const unsigned char* end, Directory& directory) {
    if (get16(end + 4) != 0 || get16(end + 6) != 0) return DirectoryStatus::Damaged;  // several disks
    uint64_t count = get16(end + 10);
    uint64_t size = get32(end + 12);
    uint64_t offset = get32(end + 16);
    uint64_t limit = endOffset;  // the directory lies before its end record(s)
    if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
        std::vector<unsigned char> locator, end64;
        if (endOffset < kLocatorSize || !readAt(file, tail, endOffset - kLocatorSize, kLocatorSize, locator) ||
            std::memcmp(locator.data(), "PK\6\7", 4) != 0)
            return DirectoryStatus::Damaged;
        uint64_t end64Offset = get64(locator.data() + 8);
        if (end64Offset + kEnd64Size > endOffset - kLocatorSize ||
            !readAt(file, tail, end64Offset, kEnd64Size, end64) || std::memcmp(end64.data(), "PK\6\6", 4) != 0)
            return DirectoryStatus::Damaged;
        count = get64(end64.data() + 32);
        size = get64(end64.data() + 40);
        offset = get64(end64.data() + 48);
        limit = end64Offset;
    }
    if (offset > limit || size > limit - offset || size > fileSize || count > size / kEntrySize)
        return DirectoryStatus::Damaged;
    std::vector<unsigned char> data;
    if (!readAt(file, tail, offset, size, data)) return DirectoryStatus::Damaged;

    directory.entries.clear();
    directory.entries.reserve(std::size_t(count));
    uint64_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (size - at < kEntrySize) return DirectoryStatus::Damaged;
        const unsigned char* p = data.data() + at;
        if (std::memcmp(p, "PK\1\2", 4) != 0) return DirectoryStatus::Damaged;
        uint64_t nameLength = get16(p + 28), extraLength = get16(p + 30), commentLength = get16(p + 32);
        if (size - at - kEntrySize < nameLength + extraLength + commentLength) return DirectoryStatus::Damaged;
        DirectoryEntry entry;
        const char* name = reinterpret_cast<const char*>(p + kEntrySize);
        entry.name.assign(name, std::find(name, name + nameLength, '\0'));
        entry.comment.assign(name + nameLength + extraLength, commentLength);
        entry.flags = get16(p + 8);
        entry.method = get16(p + 10);
        entry.time = get16(p + 12);
        entry.date = get16(p + 14);
        entry.crc = get32(p + 16);
        entry.packed = get32(p + 20);
        entry.size = get32(p + 24);
        entry.localOffset = get32(p + 42);
        uint32_t attributes = get32(p + 38);
        entry.readOnly = (p[5] == 3) ? !((attributes >> 16) & 0200) : (attributes & 1) != 0;
        // Sizes and offsets too large for 32 bits stand in the ZIP64 extra
        // field, in this order, only for those that are 0xFFFFFFFF here.
        const unsigned char* extra = p + kEntrySize + nameLength;
        for (uint64_t e = 0; e + 4 <= extraLength;) {
            uint16_t id = get16(extra + e), length = get16(extra + e + 2);
            if (e + 4 + length > extraLength) break;
            if (id == 0x0001) {
                const unsigned char* field = extra + e + 4;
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
            }
            e += 4 + length;
        }
        directory.entries.push_back(std::move(entry));
        at += kEntrySize + nameLength + extraLength + commentLength;
    }
    directory.comment.assign(reinterpret_cast<const char*>(end + kEndSize), get16(end + 20));
    directory.endOffset = endOffset;
    return DirectoryStatus::Ok;
}

}  // namespace

DirectoryStatus readDirectory(const std::string& hostPath, Directory& directory) {
    platform::ReadFile file;
    if (!file.open(hostPath)) return DirectoryStatus::CannotOpen;
    platform::FileInfo info;
    if (!file.info(info)) return DirectoryStatus::CannotOpen;
    if (!info.regular) {
        // Opening succeeded, so errno says nothing yet; the message needs
        // the reason.
        errno = info.directory ? EISDIR : EINVAL;
        return DirectoryStatus::CannotOpen;
    }
    const uint64_t fileSize = info.size;
    if (fileSize < kEndSize) return DirectoryStatus::NotZip;
    // The last end record whose directory reads, first among those whose
    // comment reaches exactly to the end of the file: a comment may itself
    // hold the signature, and bytes after the comment are tolerated only
    // when nothing fits exactly. Most archives end in an end record with a
    // short comment after a directory of a few kilobytes: the last 8 KiB are
    // read first, and the whole reach of a comment (64 KiB) only when no end
    // record in them fits exactly. Both look at the end records from the
    // last one back, so they find the same one.
    const uint64_t fullSize = std::min<uint64_t>(fileSize, kEndSize + 0xFFFF);
    const uint64_t firstSize = std::min<uint64_t>(fullSize, 8192);
    std::unique_ptr<unsigned char[]> buffer;
    DirectoryStatus status = DirectoryStatus::NotZip;
    for (uint64_t tailSize : {firstSize, fullSize}) {
        const bool last = tailSize == fullSize;
        buffer.reset(new unsigned char[std::size_t(tailSize)]);  // filled by the read, not cleared first
        if (!readInto(file, fileSize - tailSize, tailSize, buffer.get())) return status;
        const Tail tail{buffer.get(), fileSize - tailSize, tailSize};
        status = DirectoryStatus::NotZip;
        for (int pass = 0; pass < (last ? 2 : 1) && status != DirectoryStatus::Ok; ++pass) {
            for (uint64_t at = tailSize - kEndSize + 1; at-- > 0;) {
                const unsigned char* end = tail.data + at;
                if (std::memcmp(end, "PK\5\6", 4) != 0) continue;
                uint64_t reach = at + kEndSize + get16(end + 20);
                if (pass == 0 ? reach != tailSize : reach >= tailSize) continue;
                DirectoryStatus tried = parse(file, tail, fileSize, tail.offset + at, end, directory);
                if (tried == DirectoryStatus::Ok || status == DirectoryStatus::NotZip) status = tried;
                if (status == DirectoryStatus::Ok) break;
            }
        }
        if (status == DirectoryStatus::Ok || last) break;
    }
    return status;
}

bool localHeaderAgrees(const std::string& hostPath, const DirectoryEntry& entry) {
    platform::ReadFile file;
    std::vector<unsigned char> local;
    if (!file.open(hostPath) || !readAt(file, entry.localOffset, 30, local) || std::memcmp(local.data(), "PK\3\4", 4) != 0)
        return false;
    if (get16(local.data() + 6) & 8) return true;  // in a data descriptor after the data
    uint32_t packed = get32(local.data() + 18), size = get32(local.data() + 22);
    return get32(local.data() + 14) == entry.crc && (packed == 0xFFFFFFFF || packed == entry.packed) &&
           (size == 0xFFFFFFFF || size == entry.size);
}

uint32_t crc32(uint32_t crc, const void* data, std::size_t length) {
    static const auto table = [] {
        std::array<uint32_t, 256> values{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit) value = value & 1 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            values[i] = value;
        }
        return values;
    }();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace archiver
