#pragma once
// The file listing of a drive or directory: ordinary files matching a DOS
// wildcard pattern, in the order the directory search gives them.

#include <cstdint>

inline constexpr uint16_t FILE_LIST_SIZE = 255;

// table: FILE_LIST_SIZE entries owned by the caller. The names are allocated
// here (new[]) and freed by the next call on the same table, or by the
// caller with freeFileNames.
void listFiles(const char* pattern, char** table, uint16_t* count);
void freeFileNames(char** table);
