// Building the catalogue from the disk: the directory walk and the reading
// of each group's archive listing.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/archiver_runner.h"
#include "library/library.h"
#include "platform/dos.h"

namespace {

constexpr int LINE_SIZE = int(LISTING_LINE_LENGTH) + 1;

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
            // One directory that cannot be entered hides nothing else.
            dos::clearError();
            if (dos::changeDirectory(entry.name)) {
                if (!scanDirectory(directory)) return false;
                dos::changeDirectory("..");
            } else {
                markUnreadable(directory, *dos::lastError() ? dos::lastError() : "cannot be entered");
            }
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

    // Every command names the archive by its whole path: one that does not
    // fit in a DOS path could be listed here but used nowhere else.
    char archive[dos::PATH_SIZE] = "";
    if (!archivePath(archive, group) || std::strlen(archive) + 4 >= sizeof archive) {
        markUnreadable(group, "path too long");
        return true;
    }

    const char* arguments[] = {group->name, "-vcb", nullptr};
    const int16_t status = runArchiver(false, "PKZIP.EXE", arguments);
    if (status != 0) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "PKZIP.EXE status %d", int(status));
        markUnreadable(group, *archiverMessage() ? archiverMessage() : reason);
        return true;
    }

    std::FILE* listing = dos::openFile(startDirectoryFile("stdout.fil"), "r");
    if (!listing) {
        markUnreadable(group, "stdout.fil cannot be read");
        return true;
    }
    const ListingResult result = readListing(listing, group);
    std::fclose(listing);
    if (result == LISTING_BROKEN) markUnreadable(group, "the archiver's listing breaks off");
    return result != LISTING_NO_MEMORY;
}

Library::ListingResult Library::readListing(std::FILE* listing, GroupNode* group) {
    char line[LINE_SIZE];
    // A listing that ends before its title, header or closing line is a
    // broken listing, never read past its end.
    do {
        if (!readListingLine(listing, line)) return LISTING_BROKEN;
    } while (std::strncmp(line, "Searching ZIP:", 14) != 0);
    if (const char* dash = std::strstr(line, " - ")) {
        if (!group->comment.assign(dash + 3)) return LISTING_NO_MEMORY;
    }

    const char* header;
    do {
        if (!readListingLine(listing, line)) return LISTING_BROKEN;
    } while (!(header = std::strstr(line, "Name")));
    const std::size_t nameColumn = std::size_t(header - line);
    if (!readListingLine(listing, line)) return LISTING_BROKEN;  // the rule line

    FileNode* previous = nullptr;
    for (;;) {
        if (!readListingLine(listing, line)) return LISTING_BROKEN;
        const std::size_t length = std::strlen(line);
        if (length > nameColumn && line[nameColumn] == '-') return LISTING_READ;
        // An entry line too short to hold a name is not a listing we know.
        if (length <= nameColumn) return LISTING_BROKEN;
        const long long bytes = std::strtoll(line, nullptr, 10);
        char name[NODE_NAME_SIZE];
        copyField(name, line + nameColumn, NODE_NAME_SIZE - 1);
        FileNode* file = new (std::nothrow) FileNode(name, bytesToSizeK(bytes));
        if (!file) return LISTING_NO_MEMORY;
        if (previous) {
            previous->next = file;
            file->prev = previous;
        } else {
            group->child = file;
        }
        previous = file;
        if (!readListingLine(listing, line)) return LISTING_BROKEN;
        // The comment whole, as long as the line gives it.
        if (std::strlen(line) >= 10 && !file->comment.assign(line + 9)) return LISTING_NO_MEMORY;
        ++fileCount;
        totalFileK += file->sizeK;
        showProgress();
    }
}
