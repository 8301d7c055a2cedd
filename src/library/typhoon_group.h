#pragma once
// The Typhoon's files of a group, read for what refers to what: the
// preview of a voice, performance or setup shows whether the group holds
// what it names, and the export keeps an object on one disk with it.

#include <cstdint>
#include <string>
#include <vector>

#include "typhoon/typhoon_object.h"

class GroupArchive;
namespace dos {
class ScratchFolder;
}

// Every wave, voice, performance and setup among names (the group's files,
// in its order) taken out of the archive through the scratch folder, one
// archiver run for each kind of extension there is, and read as items
// (typhoon/typhoon_object.h), in the names' order; a file the archiver did
// not give is an item without an id and no bytes. contents, when given,
// gets each item's bytes. false unless every one of them was read.
bool readTyphoonGroup(const GroupArchive& archive, dos::ScratchFolder& scratch, const std::vector<std::string>& names,
                      std::vector<TyphoonItem>& items, std::vector<std::vector<uint8_t>>* contents = nullptr);
