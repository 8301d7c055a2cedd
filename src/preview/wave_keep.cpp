// Keep: the wave view's edited wave into the wave's group, through the
// group's archive, replacing the file or as a new wave beside it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "library/archiver_runner.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "preview/loop_dialogs.h"
#include "screen/input.h"
#include "wave/wave_name.h"
#include "windowing/message_box.h"

namespace {

const char KEEP_TITLE[] = "Keep Loop";

void tell(const std::string& text, uint8_t icon = ICON_NONE) {
    titledMessageBox(KEEP_TITLE, text.c_str(), icon, MB_OK);
}

// The name a new wave takes in the group: the file's own base name and the
// lowest wave number no file of the group uses. false when all are taken.
bool newWaveName(const GroupNode* group, const std::string& name, std::string& out) {
    std::vector<std::string> names;
    for (const LibraryNode* node = group->child; node; node = node->next) names.emplace_back(node->name);
    char made[WAVE_NAME_SIZE];
    if (!waveNameFor(name.c_str(), names, made)) return false;
    const std::string base = name.substr(0, name.find('.'));
    const char* number = std::strrchr(made, '.');
    out = (!base.empty() && base.size() <= 8 ? base : std::string(static_cast<const char*>(made), number)) + number;
    return true;
}

const FileNode* fileNamed(const GroupNode* group, const std::string& name) {
    for (const LibraryNode* node = group->child; node; node = node->next)
        if (dos::sameName(node->name, name.c_str())) return static_cast<const FileNode*>(node);
    return nullptr;
}

std::string statusText(int16_t status) {
    if (status < 0) return "the archiver did not run";
    return "the archiver's status " + std::to_string(status) + (*archiverMessage() ? std::string(": ") + archiverMessage() : "");
}

}  // namespace

bool keepEditedWave(const LoopEditor& edit, const WaveViewSource& source) {
    if (!edit.edited()) {
        tell("Nothing to keep: the loop is as the file has it");
        return false;
    }
    if (!source.group || source.name.empty()) {
        tell("This wave is in no group: there is nowhere to keep it", ICON_EXCLAMATION);
        return false;
    }
    std::vector<uint8_t> bytes;
    const WaveEncodeResult encoded = encodeEditedWave(edit.kept(), source.header.data(), source.header.size(), bytes);
    if (encoded == WAVE_BAD_RATE) {
        tell("Rate code " + std::to_string(edit.original().rateCode) +
                 " is none the sampler has (1, 2, 3): the wave cannot be written",
             ICON_EXCLAMATION);
        return false;
    }
    if (encoded != WAVE_ENCODED) {
        tell("The edited wave cannot be written", ICON_EXCLAMATION);
        return false;
    }

    GroupNode* group = source.group;
    std::string added;
    const bool free = newWaveName(group, source.name, added);
    const std::string question = free ? source.name + ": replace it in its group with the edited wave, or add it as " +
                                            added + " ?"
                                      : source.name + ": replace it in its group with the edited wave ? (No wave number is free for a new one.)";
    const std::string addLabel = "&Add " + added;
    const uint8_t answer = free ? choiceBox(KEEP_TITLE, question.c_str(), ICON_NONE, "&Replace", addLabel.c_str(),
                                            "&Cancel", nullptr)
                                : choiceBox(KEEP_TITLE, question.c_str(), ICON_NONE, "&Replace", "&Cancel", nullptr,
                                            nullptr);
    const bool replace = answer == 1;
    if (!replace && !(free && answer == 2)) return false;
    const std::string name = replace ? source.name : added;

    const GroupArchive archive(library, group);
    dos::ScratchFolder scratch;
    selectPointer(POINTER_BUSY);
    int16_t status = archive.put(scratch, name.c_str(), bytes);
    // A new wave says what the one it was made from says.
    const FileNode* from = fileNamed(group, source.name);
    const std::string comment = from ? from->comment.c_str() : "";
    bool commented = true;
    if (status == 0 && !replace && !comment.empty()) commented = archive.setComment(name.c_str(), comment.c_str()) == 0;
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        tell(name + " was not kept: " + statusText(status), ICON_EXCLAMATION);
        return false;
    }
    recordAddedFile(library, group, name.c_str(), bytesToSizeK(int64_t(bytes.size())));
    if (!replace && commented && !comment.empty())
        if (FileNode* file = const_cast<FileNode*>(fileNamed(group, name))) file->comment.assign(comment.c_str());
    const Tx16wWave kept = edit.kept();
    char figures[96];
    std::snprintf(figures, sizeof figures, "attack %lu, loop %lu samples",
                  static_cast<unsigned long>(kept.attackLength),
                  static_cast<unsigned long>(kept.samples.size() - kept.attackLength));
    tell((replace ? name + " replaced in its group: " : "Added to the group as " + name + ": ") + figures +
         (commented ? "" : " (its comment could not be copied)"));
    return true;
}
