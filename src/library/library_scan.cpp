// Building the catalogue from the disk: the directory walk and the reading
// of each group's archive listing.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/archiver_runner.h"
#include "library/library.h"
#include "platform/dos.h"

namespace {

constexpr int LINE_SIZE = 128;

// One listing line of at most 127 characters without its line end. A longer
// line is consumed whole and its excess dropped, so it is never taken as two.
bool readListingLine(std::FILE* f, char* line) {
    int length = 0;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (length < LINE_SIZE - 1) line[length++] = char(c);
    }
    if (!any) return false;
    if (length > 0 && line[length - 1] == '\r') --length;
    line[length] = '\0';
    return true;
}

void copyField(char* out, const char* text, std::size_t limit) {
    std::size_t n = std::strlen(text);
    if (n > limit) n = limit;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool isArchiveName(const char* name) {
    const char* dot = std::strchr(name, '.');
    return dot && dos::sameName(dot, ".ZIP");
}

}  // namespace

bool Library::scanDirectory(DirectoryNode* parent) {
    LibraryNode* last = parent;
    dos::FindData entry;
    bool more = dos::findFirst("*.*", dos::ATTR_DIRECTORY, entry);
    while (more) {
        if ((entry.attributes & dos::ATTR_DIRECTORY) && entry.name[0] != '.') {
            DirectoryNode* directory = new (std::nothrow) DirectoryNode(entry.name, parent);
            if (!directory) return false;
            attachNode(directory, parent, last);
            if (!dos::changeDirectory(entry.name)) return false;
            if (!scanDirectory(directory)) return false;
            dos::changeDirectory("..");
        } else if (!(entry.attributes & dos::ATTR_DIRECTORY) && isArchiveName(entry.name)) {
            char name[13];
            copyField(name, entry.name, 12);
            *std::strchr(name, '.') = '\0';
            GroupNode* group = new (std::nothrow) GroupNode(name, parent, bytesToSizeK(entry.size));
            if (!group) return false;
            attachNode(group, parent, last);
            if (!listArchive(group)) return false;
        }
        more = dos::findNext(entry);
    }
    return true;
}

bool Library::listArchive(GroupNode* group) {
    totalArchiveK += group->sizeK;

    const char* arguments[] = {group->name, "-vcb", nullptr};
    if (runArchiver(false, "PKZIP.EXE", arguments) != 0) return false;

    std::FILE* listing = dos::openFile(startDirectoryFile("stdout.fil"), "r");
    if (!listing) return false;
    const bool ok = readListing(listing, group);
    std::fclose(listing);
    return ok;
}

bool Library::readListing(std::FILE* listing, GroupNode* group) {
    char line[LINE_SIZE];
    // A listing that ends before its title, header or closing line is a failed
    // listing, never read past its end.
    do {
        if (!readListingLine(listing, line)) return false;
    } while (std::strncmp(line, "Searching ZIP:", 14) != 0);
    if (const char* dash = std::strstr(line, " - ")) copyField(group->comment, dash + 3, 28);

    const char* header;
    do {
        if (!readListingLine(listing, line)) return false;
    } while (!(header = std::strstr(line, "Name")));
    const std::size_t nameColumn = std::size_t(header - line);
    if (!readListingLine(listing, line)) return false;  // the rule line

    FileNode* previous = nullptr;
    for (;;) {
        if (!readListingLine(listing, line)) return false;
        const std::size_t length = std::strlen(line);
        if (length > nameColumn && line[nameColumn] == '-') return true;
        // An entry line too short to hold a name is not a listing we know.
        if (length <= nameColumn) return false;
        const long long bytes = std::strtoll(line, nullptr, 10);
        char name[NODE_NAME_SIZE];
        copyField(name, line + nameColumn, NODE_NAME_SIZE - 1);
        FileNode* file = new (std::nothrow) FileNode(name, bytesToSizeK(bytes));
        if (!file) return false;
        if (previous) {
            previous->next = file;
            file->prev = previous;
        } else {
            group->child = file;
        }
        previous = file;
        if (!readListingLine(listing, line)) return false;
        if (std::strlen(line) >= 10) copyField(file->comment, line + 9, NODE_COMMENT_SIZE - 1);
        ++fileCount;
        totalFileK += file->sizeK;
        showProgress();
    }
}
