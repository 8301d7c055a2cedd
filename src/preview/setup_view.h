#pragma once
// The setup view: what a setup (NAME.S01 with NAME.V01 and NAME.U01) is and
// whether its group holds it whole. Its wave table (slot, name, and whether
// the group holds that wave under that number), its voices with their
// timbres' waves, key ranges and original pitches, and what is wrong with
// it. The same view, with what there is, for a .V01 or .U01 whose .S01 the
// group lacks.

#include <cstdint>
#include <string>
#include <vector>

#include "setup/setup.h"

class GroupNode;
class FileNode;

inline constexpr char SETUP_VIEW_TITLE[] = "Preview Setup";
inline constexpr uint8_t SETUP_VIEW_COLUMN = 1;
inline constexpr uint8_t SETUP_VIEW_ROW = 3;
inline constexpr uint8_t SETUP_VIEW_WIDTH = 78;
inline constexpr uint8_t SETUP_VIEW_HEIGHT = 33;

// The view's texts, one list line each.
struct SetupViewTexts {
    std::string heading;                // "Setup : KIT"
    std::string files[3];               // ".S01 : version 1", ".V01 : missing", ...
    std::vector<std::string> problems;  // what is wrong, or that nothing is
    std::vector<std::string> table;     // " 3  SNARE     ok"
    std::vector<std::string> voices;    // a voice, then a line for each of its timbres
};

// The texts for a setup read from its group; sizesK gives the catalogue's
// size of each of the group's files (by name, case aside), for whether the
// setup and its waves fit one 720K disk.
SetupViewTexts setupViewTexts(const GroupSetup& setup, const std::vector<std::string>& names,
                              const std::vector<int16_t>& sizesK);

// Runs the view over the texts until it is closed.
void setupViewWindow(const SetupViewTexts& texts);

// Enter on a setup's file: takes the setup's files out of the group, reads
// them and shows the view. The archiver failing says "TRANSFER FAILED".
void setupPreview(const GroupNode* group, const FileNode* file);
