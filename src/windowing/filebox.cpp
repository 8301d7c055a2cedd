/*
 * Copies the names a directory search finds into a table of the caller's; freeFileNames runs first
 * and deletes every entry, so a new table must hold nulls before its first use.
 */
#include "windowing/filebox.h"

#include <cstring>
#include <new>

#include "dos/dos.h"
#include "screen/diagnostics.h"

void freeFileNames(char** table) {
    for (uint16_t i = 0; i < FILE_LIST_SIZE; ++i) {
        delete[] table[i];
        table[i] = nullptr;
    }
}

void listFiles(const char* pattern, char** table, uint16_t* count) {
    freeFileNames(table);
    uint16_t stored = 0;
    dos::FindData found;
    // Attribute 0: ordinary files only, no directories, hidden or system
    // files and no volume label.
    bool more = dos::findFirst(pattern, 0, found);
    while (more && stored < FILE_LIST_SIZE) {
        const std::size_t length = std::strlen(found.name);
        char* name = toolkitAllocationShouldFail() ? nullptr : new (std::nothrow) char[length + 1];
        if (!name) {
            onMemoryFailure("filebox", 150);
            break;
        }
        std::memcpy(name, found.name, length + 1);
        table[stored++] = name;
        more = dos::findNext(found);
    }
    // more is still true when the table is full or memory ran out: the search was left early and
    // has to be closed.
    if (more) dos::findClose(found);
    *count = stored;
}
