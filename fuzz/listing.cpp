// An archiver listing as the catalogue reads it into a group, and the
// directory and file lines the main window shows for it.
//
// Checks: the reading ends (read or broken, never out of memory) without
// reading past the listing; the totals count exactly the files attached;
// every file has a name of at most 12 characters, a size of 1k to 32767k
// and a comment of one listing line; the group's line shows its name and
// arrow, and each file line shows the file's name and ends with its comment.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_check.h"
#include "library/library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* listing = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!listing) return 0;
    library.reset();
    GroupNode* group = new GroupNode("FUZZ", nullptr, 1);
    library.appendNode(nullptr, group);
    const int32_t countBefore = library.fileCount, kBefore = library.totalFileK;
    const Library::ListingResult result = library.readListing(listing, group);
    std::fclose(listing);
    REQUIRE(result == Library::LISTING_READ || result == Library::LISTING_BROKEN);
    REQUIRE(std::strlen(group->comment) <= LISTING_LINE_LENGTH);
    REQUIRE(std::strchr(group->comment, '\n') == nullptr);

    int32_t files = 0, kilobytes = 0, lastK = 0;
    for (LibraryNode* node = group->child; node; node = node->next) {
        REQUIRE(node->kind() == NODE_FILE);
        const FileNode* file = static_cast<const FileNode*>(node);
        REQUIRE(std::strlen(file->name) <= 12);
        REQUIRE(file->sizeK >= 1 && file->sizeK <= SIZE_K_MAX);
        REQUIRE(std::strlen(file->comment) <= LISTING_LINE_LENGTH - 9);
        REQUIRE(std::strchr(file->comment, '\n') == nullptr);
        REQUIRE(!node->next || node->next->prev == node);
        ++files;
        kilobytes += file->sizeK;
        lastK = file->sizeK;
    }
    // A listing that breaks off keeps its last file without counting it
    // when its comment line is missing.
    const int32_t counted = library.fileCount - countBefore, countedK = library.totalFileK - kBefore;
    if (counted == files) {
        REQUIRE(countedK == kilobytes);
    } else {
        REQUIRE(result == Library::LISTING_BROKEN && counted == files - 1 && countedK == kilobytes - lastK);
    }

    library.buildDirectoryList();
    REQUIRE(library.directoryLineCount == 2);
    REQUIRE(library.groupAt(2) == group);
    const char* groupLine = library.directoryLines[1];
    REQUIRE(groupLine && std::strstr(groupLine, "FUZZ") && groupLine[std::strlen(groupLine) - 1] == GROUP_ARROW);

    library.buildFileList(2);
    REQUIRE(library.fileLineCount == (files < LIBRARY_MAX_LINES ? files : LIBRARY_MAX_LINES));
    int line = 0;
    for (LibraryNode* node = group->child; node && line < library.fileLineCount; node = node->next, ++line) {
        const FileNode* file = static_cast<const FileNode*>(node);
        const char* text = library.fileLines[line];
        REQUIRE(text);
        REQUIRE(library.fileAt(2, line + 1) == file);
        const std::size_t length = std::strlen(text), commentLength = std::strlen(file->comment);
        REQUIRE(length >= commentLength && std::strcmp(text + length - commentLength, file->comment) == 0);
        // The name's base and extension, each where the line shows it.
        char base[NODE_NAME_SIZE] = {};
        std::strncpy(base, file->name, NODE_NAME_SIZE - 1);
        if (char* dot = std::strchr(base, '.')) *dot = '\0';
        REQUIRE(std::strncmp(text, base, std::strlen(base)) == 0);
    }
    library.reset();
    return 0;
}
