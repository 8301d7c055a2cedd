// Export as SFZ: a setup's voices as instruments for software samplers. A
// folder named after the setup, on the chosen drive, gets every wave the
// setup's table names as a 16-bit WAV file with its loop, and a .sfz file
// for each voice that plays any of them, a region for each timbre. A setup
// goes out whole or not at all: everything is read, made and checked
// against the disk first, written under names of our own, and only then
// given its names.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "screen/input.h"
#include "setup/setup.h"
#include "transfer/sfz.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "wave/audio_file.h"
#include "wave/tx16w.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

constexpr const char* TITLE = "Export as SFZ";

struct OutFile {
    std::string name;  // in the setup's folder
    std::vector<uint8_t> bytes;
};

// One setup made ready to go out: its folder's name and files, and what
// was left out of it.
struct SfzUnit {
    std::string folder;
    std::vector<OutFile> files;
    std::vector<std::string> missing;  // waves the table names that the group lacks
    int voices = 0;
    int waves = 0;
};

// What one "Export as SFZ" keeps from setup to setup.
struct SfzRun {
    char drive = 0;
    bool longNames = true;  // a folder drive takes long names; an image takes 8.3 ones
    dos::ScratchFolder scratch;
};

bool taken(const std::vector<OutFile>& files, const std::string& name) {
    for (const OutFile& file : files)
        if (dos::sameName(file.name.c_str(), name.c_str())) return true;
    return false;
}

// stem.EXT, or, when that is taken, the stem cut to leave room for the
// number: "KICK.WAV", then "KICK03.WAV" for another KICK in slot 3.
std::string uniqueName(const std::vector<OutFile>& files, std::string stem, const char* extension, int number,
                       std::size_t room) {
    if (stem.size() > room) stem.resize(room);
    std::string name = stem + extension;
    if (!taken(files, name)) return name;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    if (stem.size() > room - 2) stem.resize(room - 2);
    return stem + digits + extension;
}

void say(const std::string& text) { titledMessageBox(TITLE, text.c_str(), ICON_EXCLAMATION, MB_OK); }

// What is wrong with a setup, the first lines of it, under its name.
void sayProblems(const std::string& base, const std::vector<std::string>& problems) {
    std::string text = base + " is not exported:";
    const std::size_t shown = problems.size() > 4 ? 3 : problems.size();
    for (std::size_t i = 0; i < shown; ++i) text += "\n" + problems[i];
    if (shown < problems.size()) text += "\nand " + std::to_string(problems.size() - shown) + " more";
    say(text);
}

// Names as lines of a message, several to a line, the first three lines of
// them and how many more.
std::string nameLines(const std::vector<std::string>& names) {
    constexpr std::size_t WIDTH = 56;
    std::string text, line;
    int lines = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string item = names[i] + (i + 1 < names.size() ? "," : "");
        if (!line.empty() && line.size() + 1 + item.size() > WIDTH) {
            if (++lines == 3) return text + "and " + std::to_string(names.size() - i) + " more";
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    return text + line;
}

enum class Made { READY, SKIPPED, FAILED };

// Reads the setup base of the group and makes its files. SKIPPED, said,
// for a setup that cannot go out; FAILED when the export must stop.
Made makeUnit(SfzRun& run, Window& progress, const GroupNode* group, const GroupArchive& archive, const std::string& base,
              SfzUnit& unit) {
    // The setup's files, read as the setup view and Export read them.
    std::vector<std::string> names;
    for (const LibraryNode* node = group->child; node; node = node->next) names.emplace_back(node->name);
    const SetupMembers members = setupMembers(base, names);
    std::vector<uint8_t> bytes[3];
    const std::vector<uint8_t>* contents[3] = {};
    const std::string* parts[3] = {&members.table, &members.voices, &members.performances};
    for (int i = 0; i < 3; ++i) {
        if (parts[i]->empty()) continue;
        drawProgress(progress, "Reading", parts[i]->c_str());
        // One that cannot be taken out is a fault of the setup, said below.
        if (archive.takeOut(run.scratch, parts[i]->c_str(), bytes[i]) == 0) contents[i] = &bytes[i];
    }
    GroupSetup setup;
    readGroupSetup(setup, base, names, contents);
    std::vector<std::string> problems = setupFaults(setup);
    if (problems.empty() && !setup.voicesRead())
        problems.push_back(setupFileName(base, SETUP_VOICES_FILE) + " is not in the group: no voices");
    if (!problems.empty()) {
        sayProblems(base, problems);
        return Made::SKIPPED;
    }
    const SetupFile& table = setup.tableFile;
    const VoiceFile& voices = setup.voicesFile;
    unit.missing = missingWaves(setup);

    const std::size_t stemRoom = 8;
    unit.folder = sfzNamePart(base, "SETUP").substr(0, stemRoom);
    // Every wave the table names, as a WAV file; the entries' samples and
    // loops for the regions.
    struct Loop {
        bool looped = false;
        uint32_t start = 0, end = 0;
    };
    std::string samples[SETUP_SLOTS];
    Loop loops[SETUP_SLOTS];
    for (int entry = 0; entry < SETUP_SLOTS; ++entry) {
        // The group's file of the entry: its own name and number, or its
        // name under another number.
        const std::string& waveName = setup.waves[std::size_t(entry)].file;
        if (waveName.empty()) continue;
        drawProgress(progress, "Reading", waveName.c_str());
        std::vector<uint8_t> waveBytes;
        const int16_t status = archive.takeOut(run.scratch, waveName.c_str(), waveBytes);
        if (status != 0) {
            showTransferFailed(status);
            return Made::FAILED;
        }
        Tx16wWave wave;
        std::vector<uint8_t> wav;
        if (!decodeTx16w(waveBytes.data(), waveBytes.size(), wave) || !encodeWav(wave, wav)) {
            unit.missing.push_back(waveName + " (not a wave)");
            continue;
        }
        // The loop runs from the end of the attack to the last sample.
        loops[entry].looped = wave.looped && wave.attackLength < wave.samples.size();
        loops[entry].start = wave.attackLength;
        loops[entry].end = uint32_t(wave.samples.size() - 1);
        samples[entry] = uniqueName(unit.files, sfzNamePart(table.name(entry), "WAVE"), ".WAV", entry + 1, stemRoom);
        unit.files.push_back({samples[entry], std::move(wav)});
        ++unit.waves;
    }

    for (const Voice& voice : voices.voices()) {
        SfzInstrument instrument;
        const std::string voiceName = setupPrintable(voice.name);
        instrument.title = base + ": voice " + std::to_string(voice.number + 1) + ", " + voiceName;
        for (const TimbreReference& reference : voice.references) {
            const int entry = voices.timbreWave(reference.timbre);
            if (entry >= SETUP_SLOTS || samples[entry].empty()) continue;
            SfzRegion region;
            region.sample = samples[entry];
            // A key the reading puts outside MIDI's range is held at its end.
            auto midi = [](uint8_t code, int outside) {
                const int note = keyCodeToMidi(code);
                return note < 0 ? outside : note;
            };
            region.lowKey = midi(reference.lowKey, 0);
            region.highKey = midi(reference.highKey, 127);
            region.rootKey = midi(voices.timbrePitch(reference.timbre), 60);
            region.looped = loops[entry].looped;
            if (region.looped) {
                region.loopStart = loops[entry].start;
                region.loopEnd = loops[entry].end;
            }
            instrument.regions.push_back(region);
        }
        if (instrument.regions.empty()) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%02d", voice.number + 1);
        const std::string part = sfzNamePart(voice.name, (std::string("VOICE") + number).c_str());
        const std::string name =
            run.longNames ? uniqueName(unit.files, unit.folder + "_" + part, ".sfz", voice.number + 1, 64)
                          : uniqueName(unit.files, part, ".SFZ", voice.number + 1, stemRoom);
        const std::string text = sfzText(instrument);
        unit.files.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
        ++unit.voices;
    }
    if (unit.voices == 0) {
        std::vector<std::string> why{"no voice plays a wave the group holds"};
        if (!unit.missing.empty()) why.push_back("not in the group:\n" + nameLines(unit.missing));
        sayProblems(base, why);
        return Made::SKIPPED;
    }
    return Made::READY;
}

uint64_t inClusters(uint64_t bytes, uint32_t cluster) {
    return cluster ? (bytes + cluster - 1) / cluster * cluster : bytes;
}

// "A:KIT" and "A:KIT\NAME".
std::string onDrive(char drive, const std::string& folder, const std::string& name = "") {
    return std::string(1, drive) + ":" + folder + (name.empty() ? "" : "\\" + name);
}

bool folderExists(char drive, const std::string& folder) {
    const std::string pattern = onDrive(drive, folder);
    dos::FindData found;
    const bool exists = dos::findFirst(pattern.c_str(), dos::ATTR_DIRECTORY, found) &&
                        (found.attributes & dos::ATTR_DIRECTORY);
    dos::findClose(found);
    return exists;
}

// The size of a file on the disk; exists false when there is none. Asked
// of the file itself, not of a directory search, which knows a long name on
// a folder drive only by its alias.
uint32_t sizeOnDisk(const std::string& path, bool& exists) {
    std::FILE* file = dos::openFile(path.c_str(), "rb");
    exists = file != nullptr;
    if (!file) return 0;
    long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    std::fclose(file);
    if (size < 0) exists = false;
    return size < 0 ? 0 : uint32_t(size);
}

enum class Fit { FITS, DISK_FULL, TOO_LARGE };

// The whole unit against the disk in the drive: its files in whole
// clusters, less those they replace, and a new folder's own clusters.
Fit fits(char drive, const SfzUnit& unit, bool folderThere) {
    const int number = drive - 'A';
    const uint32_t cluster = dos::clusterSize(number);
    uint64_t needed = 0, freed = 0;
    for (const OutFile& file : unit.files) {
        needed += inClusters(file.bytes.size(), cluster);
        bool exists = false;
        const uint32_t old = folderThere ? sizeOnDisk(onDrive(drive, unit.folder, file.name), exists) : 0;
        if (exists) freed += inClusters(old, cluster);
    }
    // A folder's entries: ".", "..", its files, and as many again while
    // they are written under names of our own.
    if (!folderThere) needed += inClusters((2 + 2 * unit.files.size()) * 32, cluster);
    const uint64_t capacity = dos::driveCapacity(number);
    if (capacity && needed > capacity) return Fit::TOO_LARGE;
    if (dos::freeBytes(number) + freed >= needed) return Fit::FITS;
    return diskIsEmpty(drive) ? Fit::TOO_LARGE : Fit::DISK_FULL;
}

// Writes the unit: every file under a name of our own first, then the old
// files of those names deleted and the new ones given their names. A write
// that fails takes away what this unit wrote.
bool writeUnit(Window& progress, char drive, const SfzUnit& unit, bool folderThere) {
    const std::string folder = onDrive(drive, unit.folder);
    if (!folderThere && !dos::makeDirectory(folder.c_str())) return false;
    std::vector<std::string> spares;
    auto undo = [&] {
        for (const std::string& spare : spares) dos::deleteFile(spare.c_str());
        if (!folderThere) dos::removeDirectory(folder.c_str());
        return false;
    };
    for (const OutFile& file : unit.files) {
        drawProgress(progress, "Writing", file.name.c_str());
        char spareName[24];
        std::string spare;
        bool exists = true;
        for (int i = int(spares.size()); exists && i < 100000; ++i) {
            std::snprintf(spareName, sizeof spareName, "TV%06d.$$$", i);
            spare = onDrive(drive, unit.folder, spareName);
            sizeOnDisk(spare, exists);
        }
        spares.push_back(spare);
        if (!writeWhole(spare.c_str(), file.bytes)) return undo();
    }
    for (std::size_t i = 0; i < unit.files.size(); ++i) {
        const std::string target = onDrive(drive, unit.folder, unit.files[i].name);
        bool exists = false;
        sizeOnDisk(target, exists);
        if (exists) dos::deleteFile(target.c_str());
        if (!dos::renameFile(spares[i].c_str(), target.c_str())) return undo();
        spares[i].clear();
    }
    return true;
}

// The files as the disk has them now, each of its size.
bool readBack(char drive, const SfzUnit& unit) {
    for (const OutFile& file : unit.files) {
        bool exists = false;
        const uint32_t size = sizeOnDisk(onDrive(drive, unit.folder, file.name), exists);
        if (!exists || size != file.bytes.size()) return false;
    }
    return true;
}

// One setup: true when it went out or was passed over (said); false when
// the export must stop.
bool exportSetup(SfzRun& run, const GroupNode* group, const GroupArchive& archive, const std::string& base) {
    SfzUnit unit;
    {
        Window progress(28, 17, 24, 3, TITLE, WF_FRAMED | WF_MODAL, 60);
        selectPointer(POINTER_BUSY);
        const Made made = makeUnit(run, progress, group, archive, base, unit);
        selectPointer(POINTER_ARROW);
        if (made != Made::READY) return made == Made::SKIPPED;
    }
    for (;;) {
        const bool folderThere = folderExists(run.drive, unit.folder);
        if (folderThere && !askOverwrite(unit.folder.c_str())) return true;
        const Fit fit = fits(run.drive, unit, folderThere);
        if (fit == Fit::TOO_LARGE) {
            showTooLarge(unit.folder.c_str());
            return true;
        }
        if (fit == Fit::DISK_FULL) {
            if (!askNextDisk(run.drive)) return false;
            continue;
        }
        bool written;
        {
            Window progress(28, 17, 24, 3, TITLE, WF_FRAMED | WF_MODAL, 60);
            selectPointer(POINTER_BUSY);
            written = writeUnit(progress, run.drive, unit, folderThere) && readBack(run.drive, unit);
            selectPointer(POINTER_ARROW);
        }
        if (!written) {
            showTransferFailed(-1);
            return false;
        }
        break;
    }
    char where[dos::PATH_SIZE];
    if (!dos::currentDirectory(run.drive - 'A', where, sizeof where)) std::snprintf(where, sizeof where, "%c:", run.drive);
    std::string folder = where;
    if (folder.back() != '\\') folder += '\\';
    folder += unit.folder;
    // A folder deep in the drive is shown by its end.
    constexpr std::size_t FOLDER_WIDTH = 30;
    if (folder.size() > FOLDER_WIDTH) folder = "..." + folder.substr(folder.size() - (FOLDER_WIDTH - 3));
    std::string text = base + ": " + std::to_string(unit.voices) + (unit.voices == 1 ? " voice, " : " voices, ") +
                       std::to_string(unit.waves) + (unit.waves == 1 ? " wave" : " waves") + " in " + folder;
    if (!unit.missing.empty()) text += "\nNot in the group, left out:\n" + nameLines(unit.missing);
    titledMessageBox(TITLE, text.c_str(), ICON_NONE, MB_OK);
    return true;
}

// The setups of the group: the base names of its .S01 files, and of a
// .V01 that has none (said when exported).
std::vector<std::string> setupsOf(const GroupNode* group) {
    std::vector<std::string> bases;
    for (const LibraryNode* node = group->child; node; node = node->next) {
        const SetupKind kind = setupKind(node->name);
        if (kind != SETUP_TABLE && kind != SETUP_VOICES_FILE) continue;
        const std::string base = setupBaseName(node->name);
        bool known = false;
        for (const std::string& b : bases) known = known || dos::sameName(b.c_str(), base.c_str());
        if (!known) bases.push_back(base);
    }
    return bases;
}

}  // namespace

void exportSfzCommand(Window& window, uint16_t) {
    GroupNode* group = library.groupAt(directorySelection);
    if (!group) return;
    std::vector<std::string> bases;
    if (window.focus == DIRECTORY_LIST) {
        bases = setupsOf(group);
        if (bases.empty()) {
            say(std::string("No setup in ") + group->name + " (NAME.S01 with NAME.V01)");
            return;
        }
    } else {
        const FileNode* file = library.fileAt(directorySelection, fileSelection);
        if (!file) return;
        if (setupKind(file->name) == SETUP_NONE) {
            say(std::string(file->name) + " is not a setup (NAME.S01 with NAME.V01)");
            return;
        }
        bases.push_back(setupBaseName(file->name));
    }
    const GroupArchive archive(library, group);
    if (!archive.locatedFromAnyDrive()) {
        showPathTooLong();
        return;
    }
    SfzRun run;
    run.drive = chooseDrive("Destination Drive");
    if (run.drive < 'A') return;
    run.longNames = dos::keepsLongNames(run.drive - 'A');
    for (const std::string& base : bases)
        if (!exportSetup(run, group, archive, base)) break;
}
