/*
 * Turns questions about one group's ZIP and changes to it into single runs of the archiver
 * programs. Each method builds a null-terminated argument list and hands it to runArchiver;
 * answers come back through the exit status and, for comments and listings, through "stdout.fil",
 * which the next run empties, so it is read straight after its run. Extraction goes through a
 * scratch folder on another drive and therefore uses the fully written path, while the other
 * commands use the path as given. The free functions at the end bring the catalogue in line with
 * the archive on disk and parse a listing.
 */
#include "library/group_archive.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dos/dos_scratch.h"
#include "library/archiver_runner.h"
#include "library/library.h"

namespace {

constexpr const char* PKZIP = "PKZIP.EXE";
constexpr const char* PKUNZIP = "PKUNZIP.EXE";

// Writes the comment and a line end as the archiver's input. false when
// the file cannot be made or written whole.
bool writeCommentInput(const char* comment) {
    std::FILE* input = dos::openFile(startDirectoryFile("stdin.fil"), "w");
    if (!input) return false;
    // The output is buffered, so a full disk may show only when fclose flushes it: the comment
    // counts as written when the writes and the close all succeed.
    const bool written = std::fputs(comment, input) >= 0 && std::fputc('\n', input) != EOF;
    const bool closed = std::fclose(input) == 0;
    return written && closed;
}

void copyPath(char (&out)[dos::PATH_SIZE], const char* path) {
    // A path that does not fit leaves out untouched. The constructor passes path_, which starts as
    // "", so located() then answers false and no command runs.
    const std::size_t length = std::strlen(path);
    // A path cut to fit would name another archive: none is named.
    if (length < sizeof out) std::memcpy(out, path, length + 1);
}

}  // namespace

GroupArchive::GroupArchive(const Library& library, const GroupNode* group) {
    // When only the qualified form does not fit, path_ stays set: commands run from the current
    // directory still work, and extraction alone is refused.
    if (!library.archivePath(path_, group) || !qualifiedPath(path_, fullPath_, sizeof fullPath_))
        fullPath_[0] = '\0';
}

GroupArchive::GroupArchive(const char* path) {
    copyPath(path_, path);
    if (!located() || !qualifiedPath(path_, fullPath_, sizeof fullPath_)) fullPath_[0] = '\0';
}

int16_t GroupArchive::extract(const char* pattern, bool feedInput) const {
    if (!locatedFromAnyDrive()) return -1;
    const char* arguments[] = {fullPath_, "-e", pattern, nullptr};
    return runArchiver(feedInput, PKUNZIP, arguments);
}

int16_t GroupArchive::takeOut(dos::ScratchFolder& scratch, const char* name, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    char extracted[16];
    if (!scratch.open() || !scratch.path(name, extracted, sizeof extracted)) return -1;
    // A relative path would be looked up on the scratch drive once it is entered, hence fullPath_
    // in extract. leave() follows even a failed enter(), before the status is looked at, so that
    // no path out skips it.
    int16_t status = scratch.enter() ? extract(name) : int16_t(-1);
    scratch.leave();
    // A run that ended with 0 but whose file cannot be read back becomes -1, so 0 vouches for
    // bytes as well as for the archiver.
    if (status == 0 && dos::readWholeFile(extracted, bytes) != 0) status = -1;
    dos::deleteFile(extracted);
    return status;
}

int16_t GroupArchive::takeOutMatching(dos::ScratchFolder& scratch, const char* pattern,
                                      const std::vector<std::string>& names, std::vector<std::vector<uint8_t>>& bytes,
                                      std::vector<bool>& had) const {
    // Sized before the first return, so that a caller may index both by names even when the result
    // is -1.
    bytes.assign(names.size(), {});
    had.assign(names.size(), false);
    char all[16];
    if (!scratch.open() || !scratch.path(pattern, all, sizeof all)) return -1;
    const int16_t status = scratch.enter() ? extract(pattern) : int16_t(-1);
    scratch.leave();
    for (std::size_t i = 0; status == 0 && i < names.size(); ++i) {
        char extracted[16];
        // A name that was not extracted or cannot be read just leaves had[i] false; unlike in
        // takeOut, the status stays 0.
        had[i] = scratch.path(names[i].c_str(), extracted, sizeof extracted) &&
                 dos::readWholeFile(extracted, bytes[i]) == 0;
    }
    // Whatever came out goes again.
    std::vector<std::string> came;
    // The names are gathered before the first deletion, since deleting while a directory search is
    // under way can upset it. This runs after a failed extraction too, which may have left some
    // files behind.
    dos::FindData found;
    for (bool more = dos::findFirst(all, 0, found); more; more = dos::findNext(found)) came.emplace_back(found.name);
    for (const std::string& name : came) {
        char extracted[16];
        if (scratch.path(name.c_str(), extracted, sizeof extracted)) dos::deleteFile(extracted);
    }
    return status;
}

int16_t GroupArchive::add(const char* dosPath) const {
    if (!located()) return -1;
    const char* arguments[] = {path_, "-a", dosPath, nullptr};
    return runArchiver(false, PKZIP, arguments);
}

int16_t GroupArchive::put(dos::ScratchFolder& scratch, const char* name, const std::vector<uint8_t>& bytes) const {
    char made[16];
    // The checks run in this order so that nothing is written when the archive's path is unusable,
    // and the archiver is not started on an incomplete copy.
    if (!located() || !scratch.open() || !scratch.path(name, made, sizeof made) ||
        dos::writeWholeFile(made, bytes.data(), bytes.size()) != 0)
        return -1;
    const int16_t status = add(made);
    dos::deleteFile(made);
    return status;
}

int16_t GroupArchive::setComment(const char* file, const char* comment) const {
    if (!located()) return -1;
    if (!writeCommentInput(comment)) return ARCHIVE_NO_INPUT;
    const char* groupArguments[] = {path_, "-z", nullptr};
    const char* fileArguments[] = {path_, "-c", file, nullptr};
    return runArchiver(true, PKZIP, file ? fileArguments : groupArguments);
}

bool GroupArchive::readWholeComment(const char* file, std::string& line, char* failure, std::size_t size) const {
    if (!located()) {
        std::snprintf(failure, size, "path too long");
        return false;
    }
    const char* groupArguments[] = {path_, "-zv", nullptr};
    const char* fileArguments[] = {path_, "-cv", file, nullptr};
    const int16_t status = runArchiver(false, PKZIP, file ? fileArguments : groupArguments);
    if (status != 0) {
        // The status is printed unsigned: -1, a program that could not be started, reads "status
        // 65535", followed by the archiver's message if there is one.
        std::snprintf(failure, size, "status %u%s%s", unsigned(uint16_t(status)), *archiverMessage() ? ": " : "",
                      archiverMessage());
        return false;
    }
    std::FILE* output = dos::openFile(startDirectoryFile("stdout.fil"), "rb");
    if (!output) {
        std::snprintf(failure, size, "%s cannot be read", startDirectoryFile("stdout.fil"));
        return false;
    }
    line.clear();
    bool ended = false;
    // c is an int so that a byte 0xFF in the comment is not taken for EOF.
    for (int c; (c = std::fgetc(output)) != EOF;) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line += char(c);
    }
    std::fclose(output);
    // An answer without a newline, an empty one included, counts as broken off; line then holds
    // whatever came before the end.
    if (!ended) std::snprintf(failure, size, "the archiver's answer breaks off");
    return ended;
}

bool GroupArchive::findEntry(const char* file, ListedEntry& entry) const {
    if (!located()) return false;
    const char* arguments[] = {path_, "-vcb", nullptr};
    if (runArchiver(false, PKZIP, arguments) != 0) return false;
    std::FILE* listing = dos::openFile(startDirectoryFile("stdout.fil"), "r");
    if (!listing) return false;
    const bool listed = findListedEntry(listing, file, entry);
    std::fclose(listing);
    return listed;
}

int16_t GroupArchive::renameEntry(const char* from, const char* to, bool replace) const {
    if (!located()) return -1;
    const char* arguments[] = {path_, replace ? "-no" : "-n", from, to, nullptr};
    return runArchiver(false, PKZIP, arguments);
}

int16_t GroupArchive::remove(const char* file) const {
    if (!located()) return -1;
    const char* arguments[] = {path_, "-d", file, nullptr};
    return runArchiver(false, PKZIP, arguments);
}

void updateArchiveSize(Library& library, GroupNode* group) {
    char zip[dos::PATH_SIZE] = "";
    // The 4 is ".ZIP", and >= keeps a byte for the terminator: with a buffer of 80, a path of 75
    // characters passes and one of 76 does not.
    if (!library.archivePath(zip, group) || std::strlen(zip) + 4 >= sizeof zip) return;
    std::strcat(zip, ".ZIP");
    dos::FindData found;
    if (dos::findFirst(zip, 0, found)) library.setArchiveSize(group, bytesToSizeK(found.size));
    dos::findClose(found);
}

bool recordAddedFile(Library& library, GroupNode* group, const char* name, int16_t sizeK) {
    // Done first, so the archive's size is right even when no memory is left for the new entry.
    updateArchiveSize(library, group);
    // The archive replaced a file of the same name: the group keeps its one
    // entry for it rather than listing it twice.
    for (LibraryNode* node = group->child; node; node = node->next) {
        if (!dos::sameName(node->name, name)) continue;
        library.setFileSize(static_cast<FileNode*>(node), sizeK);
        return true;
    }
    FileNode* file = new (std::nothrow) FileNode(name, sizeK);
    if (!file) return false;
    library.addFile(group, file);
    return true;
}

bool findListedEntry(std::FILE* listing, const char* name, ListedEntry& entry) {
    char line[LISTING_LINE_LENGTH + 2];
    std::size_t nameColumn = 0;
    bool header = false;
    while (std::fgets(line, sizeof line, listing)) {
        line[std::strcspn(line, "\r\n")] = 0;
        if (!header) {
            // The heading line fixes where names begin: with "Name" at offset 58, every later line
            // is compared from line[58]. Lines before the heading are passed over.
            const char* at = std::strstr(line, "Name");
            if (at && std::strstr(line, "CRC-32")) {
                nameColumn = std::size_t(at - line);
                header = true;
            }
            continue;
        }
        // The length test comes first because it keeps line[nameColumn] inside the text; the dash
        // test drops the ruled line under the heading.
        if (std::strlen(line) <= nameColumn || line[nameColumn] == '-') continue;
        if (!dos::sameName(line + nameColumn, name)) continue;
        // Before the name: the length first, the CRC and the attributes last.
        std::vector<std::string> fields;
        for (std::size_t i = 0; i < nameColumn;) {
            while (i < nameColumn && line[i] == ' ') ++i;
            const std::size_t start = i;
            while (i < nameColumn && line[i] != ' ') ++i;
            if (i > start) fields.emplace_back(line + start, i - start);
        }
        // With three fields or more, the length at the front and the CRC next to last are
        // different fields, and size() - 2 cannot wrap below zero.
        if (fields.size() < 3) return false;
        char* end = nullptr;
        entry.size = std::strtoull(fields.front().c_str(), &end, 10);
        if (*end) return false;
        const std::string& crc = fields[fields.size() - 2];
        entry.crc = uint32_t(std::strtoul(crc.c_str(), &end, 16));
        // Fields "1234 ... 1a2b3c4d --w-" give size 1234 and CRC 0x1A2B3C4D. A CRC field of
        // another length, or with a character that is not hexadecimal, makes the entry unreadable.
        return crc.size() == 8 && !*end;
    }
    return false;
}
