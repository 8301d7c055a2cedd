// An archive's central directory as the archivers read it without libzip,
// written as the listing and read back as the catalogue reads listings.
//
// Checks: every archive whose directory reads gives a whole listing that
// reads back to its files: one file a file entry, each under a plain 8.3
// name, no two alike in any case, an entry already named so (and alone in
// its name) under its own name; each with its size in kilobytes and the
// first line of its comment, and the group with the first line of the
// archive comment, as far as the listing's lines hold them. Looking for an
// entry's local header never reads outside the archive. The archive comment
// changed as pkzip -z changes it, and a file's comment changed as pkzip -c
// changes it, are what the directory then reads, with the same entries;
// the archive emptied as pkzip -d empties it reads with no entries, its
// comment and the data before its first entry kept.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archiver/archive.h"
#include "archiver/zip_directory.h"
#include "fuzz_check.h"
#include "library/library.h"
#include "dos/dos.h"
#include "host/host_files.h"

namespace {

using fuzzcheck::upper;

bool isFileEntry(const std::string& name) { return !name.empty() && name.back() != '/'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("archive", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    REQUIRE(fd >= 0);
    REQUIRE(ftruncate(fd, 0) == 0);
    REQUIRE(pwrite(fd, data, size, 0) == ssize_t(size));

    archiver::Directory directory;
    platform::ReadFile input;
    REQUIRE(input.open(path));
    if (archiver::readDirectory(input, directory) != archiver::DirectoryStatus::Ok) return 0;
    REQUIRE(directory.endOffset + 22 <= size);
    REQUIRE(directory.leading >= directory.shift && directory.leading <= directory.endOffset);
    std::vector<const archiver::DirectoryEntry*> files;
    std::map<std::string, int> sameNames;
    for (const archiver::DirectoryEntry& entry : directory.entries) {
        (void)archiver::localHeaderAgrees(input, entry);
        if (!isFileEntry(entry.name)) continue;
        files.push_back(&entry);
        ++sameNames[upper(entry.name)];
    }

    const char* shown = "C:\\LIB\\FUZZ.ZIP";
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    archiver::writeListing(directory, shown, out);
    std::fclose(out);

    library.reset();
    GroupNode* group = new GroupNode("FUZZ", nullptr, 1);
    library.appendNode(nullptr, group);
    std::FILE* in = fmemopen(text, length, "r");
    REQUIRE(in);
    REQUIRE(library.readListing(in, group) == Library::LISTING_READ);
    std::fclose(in);
    std::free(text);

    const std::string title = std::string("Searching ZIP: ") + shown + " - ";
    std::string comment = archiver::firstLine(directory.comment.data(), directory.comment.size());
    comment.resize(std::min(comment.size(), LISTING_LINE_LENGTH - title.size()));
    REQUIRE(comment == group->comment.c_str());

    std::map<std::string, int> listedNames;
    std::size_t i = 0;
    for (LibraryNode* node = group->child; node; node = node->next, ++i) {
        REQUIRE(i < files.size());
        const archiver::DirectoryEntry& entry = *files[i];
        const FileNode* file = static_cast<const FileNode*>(node);
        const std::string name = file->name;
        REQUIRE(dos::isShortName(name.c_str(), true));
        REQUIRE(++listedNames[upper(name)] == 1);
        if (!entry.utf8Name && dos::isShortName(entry.name.c_str(), true) && entry.name[0] != '-' &&
            sameNames[upper(entry.name)] == 1)
            REQUIRE(name == entry.name);
        REQUIRE(file->sizeK == bytesToSizeK(int64_t(std::min<uint64_t>(entry.size, LLONG_MAX))));
        std::string fileComment = archiver::shownComment(entry);
        fileComment.resize(std::min(fileComment.size(), LISTING_LINE_LENGTH - 9));
        REQUIRE(fileComment == file->comment.c_str());
    }
    REQUIRE(i == files.size());
    library.reset();

    // The archive comment changed as pkzip -z changes it: the listing reads
    // the same entries and the new first line, the lines after it kept.
    static const std::string folder = [] {
        char pattern[] = "/dev/shm/fuzz_zip_XXXXXX";
        char fallback[] = "/tmp/fuzz_zip_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) made = mkdtemp(fallback);
        REQUIRE(made);
        static std::string kept = made;
        std::atexit([] { std::filesystem::remove_all(kept); });
        return kept;
    }();
    const std::string archive = folder + "/FUZZ.ZIP";
    {
        std::FILE* copy = std::fopen(archive.c_str(), "wb");
        REQUIRE(copy && std::fwrite(data, 1, size, copy) == size && std::fclose(copy) == 0);
    }
    auto reread = [&](archiver::Directory& after) {
        platform::ReadFile file;
        REQUIRE(file.open(archive));
        REQUIRE(archiver::readDirectory(file, after) == archiver::DirectoryStatus::Ok);
    };
    auto sameEntries = [&](const archiver::Directory& after, std::size_t changedComment) {
        REQUIRE(after.entries.size() == directory.entries.size());
        REQUIRE(after.leading == directory.leading);
        for (std::size_t e = 0; e < after.entries.size(); ++e) {
            REQUIRE(after.entries[e].name == directory.entries[e].name);
            REQUIRE(after.entries[e].size == directory.entries[e].size);
            REQUIRE(after.entries[e].localOffset == directory.entries[e].localOffset);
            if (e != changedComment) REQUIRE(after.entries[e].comment == directory.entries[e].comment);
        }
    };
    const std::string changed = archiver::replaceFirstLine(directory.comment, "Fuzzed kicks").substr(0, 65535);
    REQUIRE(archiver::writeArchiveComment(archive, &input, &directory, changed) == 0);
    archiver::Directory after;
    reread(after);
    REQUIRE(after.endOffset == directory.endOffset);
    REQUIRE(after.comment == changed);
    sameEntries(after, directory.entries.size());

    // (Bytes that look like an end record after the one taken, in its
    // comment or after it, may read as one once the bytes before them have
    // moved: there the same directory is not looked for.)
    const std::string following(reinterpret_cast<const char*>(data) + directory.endOffset + 4,
                               size - directory.endOffset - 4);
    if (!directory.entries.empty() && following.find("PK\5\6") == std::string::npos) {
        const std::size_t index = size % directory.entries.size();
        const archiver::DirectoryEntry& entry = directory.entries[index];
        const std::string comment =
            archiver::replaceFirstLine(entry.comment, archiver::storedComment(entry, "Fuzzed \x82 kick")).substr(0, 65535);
        if (archiver::writeFileComment(archive, input, directory, index, comment) == 0) {
            reread(after);
            REQUIRE(after.comment == directory.comment);
            REQUIRE(after.entries[index].comment == comment);
            sameEntries(after, index);
        }
    }

    REQUIRE(archiver::writeEmptyArchive(archive, input, directory) == 0);
    reread(after);
    REQUIRE(after.entries.empty());
    REQUIRE(after.comment == directory.comment.substr(0, 65535));
    REQUIRE(after.leading == directory.leading);
    return 0;
}
