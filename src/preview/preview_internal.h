#pragma once
// What the preview's windows share among themselves.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class GroupNode;

// Takes the named files out of the group into the preview's scratch folder
// (its own, never a user's directory) and reads each whole; had tells which
// could be (a file the archiver could not give stays empty). false when no
// archiver could run at all (a path too long, no scratch folder).
bool readGroupFiles(const GroupNode* group, const std::vector<std::string>& names,
                    std::vector<std::vector<uint8_t>>& contents, std::vector<bool>& had);

// The rest of an open file, from where it stands, appended to bytes; false
// on a read error. May throw std::bad_alloc.
bool readOpenFile(std::FILE* file, std::vector<uint8_t>& bytes);

// The size in kilobytes the group lists for the file of that name (any
// case), from the group's names and sizes in one order; 0 when none.
int16_t sizeKOf(const std::string& name, const std::vector<std::string>& names, const std::vector<int16_t>& sizesK);

// Lines broken at blanks to fit width, each line after the first of a text
// indented: a long list of names stays whole in a view's list.
std::vector<std::string> wrapped(const std::vector<std::string>& texts, std::size_t width);
