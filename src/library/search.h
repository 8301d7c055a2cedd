#pragma once
// Finding a text in the catalogue: the names and comments of every directory,
// group and file, case-insensitive, where a part of a word matches. The
// catalogue is searched in the order the lists show it: a directory or group,
// then a group's files, then what follows it in the directory list.

#include <cstddef>
#include <cstdint>
#include <vector>

class Library;
class LibraryNode;
class GroupNode;

// One node that holds the text, with the lines that show it.
struct SearchHit {
    LibraryNode* node = nullptr;  // the directory, group or file
    GroupNode* group = nullptr;   // the file's group, or the group itself; none for a directory
    int16_t line = 0;             // directory-list line of the directory or group
    int16_t fileLine = 0;         // file-list line of a file (from 1); 0 for the others
};

// The text to look for, folded once for every comparison.
class SearchText {
public:
    // At most 63 characters are looked for; an empty text matches nothing.
    explicit SearchText(const char* text);
    bool empty() const { return length_ == 0; }
    // True when text (null-terminated) holds the search text, letters of
    // either case alike (ASCII and the accented letters of code page 437).
    bool foundIn(const char* text) const;

private:
    static constexpr std::size_t SIZE = 64;
    char folded_[SIZE] = {};
    std::size_t length_ = 0;
};

// Every hit in the lists' order, at most limit of them. Nodes on lines
// beyond the directory list's count are not shown anywhere and not searched.
std::vector<SearchHit> findAll(const Library& library, const SearchText& text, std::size_t limit);

// The first hit after the position (line, fileLine; fileLine 0 for the
// directory or group line itself), going round to the start of the catalogue
// when none follows it; false when the catalogue holds the text nowhere.
bool findNext(const Library& library, const SearchText& text, int line, int fileLine,
              SearchHit& hit);
