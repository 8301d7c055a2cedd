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
#include "wave/typhoon_wave.h"
#include "wave/wave_name.h"
#include "windowing/message_box.h"

namespace {

const char KEEP_TITLE[] = "Keep Loop";

void tell(const std::string& text, uint8_t icon = ICON_NONE) {
    titledMessageBox(KEEP_TITLE, text.c_str(), icon, MB_OK);
}

// The name a new wave takes in the group: the file's own base name and the
// lowest wave number no file of the group uses (a Typhoon wave: the lowest
// two digits no wave of that base name and kind uses). false when all are
// taken.
bool newWaveName(const GroupNode* group, const std::string& name, const WaveViewSource& source, std::string& out) {
    const std::vector<std::string> names = group->fileNames();
    const std::string base = namePart(name);
    char made[WAVE_NAME_SIZE];
    if (source.figures.typhoon) {
        if (!typhoonNameFor(base, source.typhoon.format, names, made)) return false;
        out = made;
        return true;
    }
    if (!waveNameFor(name.c_str(), names, made)) return false;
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

// The file's bytes of the edited wave in the kind it was read in: a stock
// wave with its header's own bytes, a Typhoon wave through the Typhoon's
// writer. false, said, when it cannot be written.
bool encodeKept(const LoopEditor& edit, const WaveViewSource& source, std::vector<uint8_t>& bytes) {
    if (source.figures.typhoon) {
        const TyphoonWave kept = keptTyphoonWave(source.typhoon, edit);
        const TyphoonEncodeResult encoded = encodeTyphoonWave(kept, kept.format, bytes);
        if (encoded == TYPHOON_ENCODED) return true;
        tell(std::string("The edited wave cannot be written for the Typhoon: ") + typhoonLimitText(encoded),
             ICON_EXCLAMATION);
        return false;
    }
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
    return true;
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
    if (!encodeKept(edit, source, bytes)) return false;

    GroupNode* group = source.group;
    std::string added;
    const bool free = newWaveName(group, source.name, source, added);
    const std::string question = free ? source.name + ": replace it in its group with the edited wave, or add it as " +
                                            added + " ?"
                                      : source.name + ": replace it in its group with the edited wave ? (No number is free for a new one.)";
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
    // A new wave says what the one it was made from says: its comment's
    // whole first line, as the archiver gives it.
    std::string comment;
    bool commented = true;
    if (status == 0 && !replace) {
        char failure[96];
        commented = archive.readWholeComment(source.name.c_str(), comment, failure, sizeof failure);
        if (commented && !comment.empty()) commented = archive.setComment(name.c_str(), comment.c_str()) == 0;
    }
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        tell(name + " was not kept: " + statusText(status), ICON_EXCLAMATION);
        return false;
    }
    recordAddedFile(library, group, name.c_str(), bytesToSizeK(int64_t(bytes.size())));
    if (!replace && commented && !comment.empty())
        if (FileNode* file = const_cast<FileNode*>(fileNamed(group, name))) file->comment.assign(comment.c_str());
    const LoopPoints kept = edit.points();
    char figures[96];
    std::snprintf(figures, sizeof figures, "attack %lu, loop %lu samples", static_cast<unsigned long>(kept.start),
                  static_cast<unsigned long>(kept.length()));
    tell((replace ? name + " replaced in its group: " : "Added to the group as " + name + ": ") + figures +
         (commented ? "" : " (its comment could not be copied)"));
    return true;
}

TyphoonWave keptTyphoonWave(const TyphoonWave& read, const LoopEditor& edit) {
    TyphoonWave kept = read;
    const std::size_t channels = kept.channels ? kept.channels : 1;
    const uint32_t frames = kept.frames();
    // The crossfades the view made on the mix, made again on each channel
    // in 12-bit steps; only the blended samples change.
    for (const LoopFade& fade : edit.fades()) {
        if (fade.points.end > frames) continue;
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<int16_t> channel(frames);
            for (uint32_t i = 0; i < frames; ++i) channel[i] = int16_t(kept.samples[i * channels + c] >> 4);
            uint32_t used = 0;
            const std::vector<int16_t> faded = crossfadeLoop(channel, fade.points, fade.length, 0, &used);
            for (uint32_t i = fade.points.end - used; i < fade.points.end; ++i)
                kept.samples[i * channels + c] = int16_t(faded[i] * 16);
        }
    }
    const LoopPoints points = edit.points();
    kept.looped = true;
    kept.loopStart = points.start;
    kept.loopEnd = points.end;
    endAtLoop(kept);
    return kept;
}

TyphoonEncodeResult keptTyphoonLimit(const TyphoonWave& read, LoopPoints points) {
    // The limits look at the frames' count, not at what they hold.
    TyphoonWave kept;
    kept.format = read.format;
    kept.channels = read.channels;
    kept.bits = read.bits;
    kept.rate = read.rate;
    kept.looped = true;
    kept.loopStart = points.start;
    kept.loopEnd = points.end;
    kept.samples.assign(std::size_t(points.end) * read.channels, 0);
    return checkTyphoonWave(kept, kept.format);
}
