#pragma once
// The view of a Typhoon object (a voice .O##, performance .P##, setup .X##
// or filter table .T##): its kind and its own name as its FORM gives them,
// its id, the chunks its FORM holds, what it refers to (name, id, the
// disk's label when known, and which file of the group that is), and what
// is wrong or could not be read. The object stays a file as it is: the
// view reads it and changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "typhoon/typhoon_object.h"

class GroupNode;
class FileNode;

inline constexpr char OBJECT_VIEW_TITLE[] = "Preview Typhoon Object";
inline constexpr uint8_t OBJECT_VIEW_COLUMN = 6;
inline constexpr uint8_t OBJECT_VIEW_ROW = 5;
inline constexpr uint8_t OBJECT_VIEW_WIDTH = 68;
inline constexpr uint8_t OBJECT_VIEW_HEIGHT = 27;

// The view's texts.
struct ObjectViewTexts {
    std::string heading;                  // "Voice : PAD 1"
    std::vector<std::string> facts;       // the file, its size and comment, the id, the FORM's chunks
    std::vector<std::string> problems;    // what is wrong, or that nothing is
    std::vector<std::string> references;  // "STRINGS   11223344  PADS_1    STRINGS.C01"
};

// What the view shows of a file (its name, catalogue size and comment, its
// bytes) among the Typhoon items of its group (library/typhoon_group.h;
// groupRead false when they could not be read); names and sizesK are the
// group's files with their catalogue sizes, for how much goes with it.
ObjectViewTexts objectViewTexts(const std::string& file, int16_t sizeK, const std::string& comment,
                                const std::vector<uint8_t>& bytes, const std::vector<TyphoonItem>& items, bool groupRead,
                                const std::vector<std::string>& names, const std::vector<int16_t>& sizesK);

// Runs the view over the texts until it is closed.
void objectViewWindow(const ObjectViewTexts& texts);

// Enter on a Typhoon object's file: takes it and the group's other Typhoon
// files out, reads them and shows the view. The archiver failing on the
// file itself says "TRANSFER FAILED".
void typhoonObjectPreview(const GroupNode* group, const FileNode* file);
