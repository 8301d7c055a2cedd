// Export of a setup as a unit: NAME.S01 with NAME.V01, NAME.U01 and the
// waves its table names, onto one disk, so that on the disk every used
// table entry k names a wave that is there with the number k + 1 and every
// timbre plays its wave's entry.
//
// A wave goes to its slot's number when the disk has that number free (or
// holds the same wave there); otherwise the setup's waves that cannot have
// their numbers take free ones, and the table entries move with them, the
// timbres following. The whole unit is checked against the disk before
// anything is written (numbers, directory entries, clusters), written as a
// whole or not at all, and read back through the DOS services afterwards.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "library/group_archive.h"
#include "library/library.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "screen/input.h"
#include "setup/setup.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

constexpr std::size_t MESSAGE_LINES = 6;

// One file of the unit.
struct UnitFile {
    std::string source;  // as the group has it
    std::string target;  // on the disk
    std::vector<uint8_t> bytes;
    int entry = -1;      // the table entry (before any move) of a wave; -1 for the setup's files
    std::string found;   // the disk's file of the target's name, which gives way; "" when none
    uint32_t foundSize = 0;
    bool keep = false;   // the user keeps the file that is there
};

bool sameName(const std::string& a, const std::string& b) { return dos::sameName(a.c_str(), b.c_str()); }

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (sameName(n, name)) return true;
    return false;
}

bool listedNumber(const std::vector<int>& numbers, int number) {
    for (int n : numbers)
        if (n == number) return true;
    return false;
}

std::string onDrive(char drive, const std::string& name) { return std::string(1, drive) + ":" + name; }

std::string numbered(const std::string& name, int number) {
    char extension[8];
    std::snprintf(extension, sizeof extension, ".W%02d", number % 100);
    return name + extension;
}

// The message of a setup that does not go, or goes with something said:
// a head line and as many lines of what as the box shows.
void say(const std::string& head, const std::vector<std::string>& lines) {
    std::string text = head;
    for (std::size_t i = 0; i < lines.size() && i < MESSAGE_LINES; ++i) text += "\n" + lines[i];
    if (lines.size() > MESSAGE_LINES) text += "\nand " + std::to_string(lines.size() - MESSAGE_LINES) + " more";
    messageBox(48, 6, 0, text.c_str(), MB_OK);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// The ordinary files in the drive's current directory, where the unit goes.
std::vector<std::string> diskFiles(char drive) {
    std::vector<std::string> names;
    const char pattern[] = {drive, ':', '*', '.', '*', 0};
    dos::FindData found;
    for (bool more = dos::findFirst(pattern, 0, found); more; more = dos::findNext(found)) names.emplace_back(found.name);
    return names;
}

// Takes the named files of the archive into memory through the scratch
// folder; the archiver's status (0 when all came out).
int16_t extractAll(dos::ScratchFolder& scratch, const GroupArchive& source, std::vector<UnitFile*> files) {
    if (!scratch.open() || !scratch.enter()) {
        scratch.leave();
        return -1;
    }
    int16_t status = 0;
    for (UnitFile* file : files) {
        char path[32];
        if (!scratch.path(file->source.c_str(), path, sizeof path)) {
            status = -1;
            break;
        }
        status = source.extract(file->source.c_str());
        const bool read = status == 0 && readWhole(path, file->bytes);
        dos::deleteFile(path);
        if (status == 0 && !read) status = -1;
        if (status != 0) break;
    }
    scratch.leave();
    return status;
}

// Where the waves of the table's used entries go on the disk in the drive:
// number[k] for entry k, 0 when no number is left for it. A number is the
// entry's own when the disk holds no wave with it, or only the entry's own
// wave (not one this export wrote); else the number of a wave of the
// entry's name that the disk holds alone there; else the lowest free one.
// Numbers held for another setup's missing waves count as taken.
bool placeWaves(const SetupFile& table, const std::vector<std::string>& disk, const ExportRun& run,
                std::array<int, SETUP_SLOTS>& number) {
    std::vector<std::string> at[WAVE_NUMBERS + 1];
    for (const std::string& name : disk) {
        const int n = waveFileNumber(name);
        if (n >= 1 && n <= WAVE_NUMBERS) at[n].push_back(name);
    }
    bool claimed[WAVE_NUMBERS + 1] = {};
    auto taken = [&](int n) { return claimed[n] || listedNumber(run.reserved, n); };
    auto holdsOnly = [&](int n, const std::string& wave) {
        for (const std::string& f : at[n])
            if (!sameName(f, wave) || listed(run.written, f)) return false;
        return true;
    };
    number.fill(0);
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (!table.used(k) || taken(k + 1) || !holdsOnly(k + 1, table.waveFileName(k))) continue;
        number[std::size_t(k)] = k + 1;
        claimed[k + 1] = true;
    }
    bool all = true;
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (!table.used(k) || number[std::size_t(k)]) continue;
        for (const std::string& f : disk) {
            const int m = waveFileNumber(f);
            if (m < 1 || m > WAVE_NUMBERS || taken(m) || !sameName(setupBaseName(f.c_str()), table.name(k)) ||
                !holdsOnly(m, f))
                continue;
            number[std::size_t(k)] = m;
            break;
        }
        for (int n = 1; !number[std::size_t(k)] && n <= WAVE_NUMBERS; ++n)
            if (at[n].empty() && !taken(n)) number[std::size_t(k)] = n;
        if (!number[std::size_t(k)]) {
            all = false;
            continue;
        }
        claimed[number[std::size_t(k)]] = true;
    }
    return all;
}

uint64_t clusters(uint64_t bytes, uint32_t cluster) { return cluster ? (bytes + cluster - 1) / cluster : bytes; }

enum class Fit { FITS, FULL, TOO_LARGE };

// Whether the unit fits the disk as it is, the files that give way counted
// as free; and when not, whether an empty disk of the drive would take it.
Fit fitOnDisk(char drive, const std::vector<UnitFile>& files, bool numbered) {
    const int d = drive - 'A';
    const uint32_t cluster = dos::clusterSize(d);
    uint64_t need = 0, freed = 0;
    uint32_t entries = 0;
    for (const UnitFile& f : files) {
        need += clusters(f.bytes.size(), cluster);
        if (!f.found.empty()) freed += clusters(f.foundSize, cluster);
        else ++entries;
    }
    const uint64_t free = dos::freeBytes(d) / cluster;
    if (numbered && need <= free + freed && entries <= dos::freeEntries(d)) return Fit::FITS;
    const uint64_t capacity = dos::driveCapacity(d);
    if ((capacity && need * cluster > capacity) || diskIsEmpty(drive)) return Fit::TOO_LARGE;
    return Fit::FULL;
}

// A whole file written; 0, ENOSPC for a full disk, or another error.
int writeOnDisk(const std::string& path, const std::vector<uint8_t>& bytes) {
    return dos::writeWholeFile(path.c_str(), bytes.data(), bytes.size());
}

enum class Written { DONE, FULL, FAILED };

// Writes the unit's files, waves first and the setup's own files last; on
// any failure what was written goes again and what gave way is put back, so
// the disk is as it was.
Written writeUnit(Window& progress, char drive, std::vector<UnitFile>& files) {
    // What gives way is kept until the unit is whole.
    std::vector<std::vector<uint8_t>> saved(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].keep && !files[i].found.empty() && !readWhole(onDrive(drive, files[i].found).c_str(), saved[i]))
            return Written::FAILED;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].entry >= 0) order.push_back(i);
    for (std::size_t i = files.size(); i-- > 0;)
        if (files[i].entry < 0) order.push_back(i);
    std::vector<std::size_t> done;
    int error = 0;
    std::size_t failedAt = 0;
    for (std::size_t i : order) {
        UnitFile& f = files[i];
        if (f.keep) continue;
        failedAt = i;
        drawProgress(progress, "Exporting", f.target.c_str());
        // A file that gives way under the very name is written over;
        // under another spelling it goes first.
        const std::string path = onDrive(drive, f.found.empty() ? f.target : f.found);
        error = writeOnDisk(path, f.bytes);
        if (error) break;
        done.push_back(i);
    }
    if (!error) return Written::DONE;
    for (std::size_t i : done) {
        const UnitFile& f = files[i];
        if (f.found.empty()) dos::deleteFile(onDrive(drive, f.target).c_str());
        else writeOnDisk(onDrive(drive, f.found), saved[i]);
    }
    // A half-written file of a folder drive goes too.
    const UnitFile& failed = files[failedAt];
    if (failed.found.empty()) dos::deleteFile(onDrive(drive, failed.target).c_str());
    else writeOnDisk(onDrive(drive, failed.found), saved[failedAt]);
    return error == ENOSPC ? Written::FULL : Written::FAILED;
}

// The disk read back as a user's next look at it would: the setup's table
// and voices from their files, every used entry's wave there under its
// number, every timbre a voice plays on an entry whose wave is there.
// Waves known to be missing are not said again.
std::vector<std::string> checkOnDisk(char drive, const std::string& tableName, const std::string& voicesName,
                                     const std::vector<std::string>& knownMissing) {
    std::vector<std::string> problems;
    std::vector<uint8_t> bytes;
    SetupFile table;
    if (!readWhole(onDrive(drive, tableName).c_str(), bytes)) {
        problems.push_back(tableName + " cannot be read back: " + dos::lastError());
        return problems;
    }
    if (SetupProblem p = table.read(bytes.data(), bytes.size()); p != SETUP_READ) {
        problems.push_back(tableName + " reads back as: " + setupProblemText(p));
        return problems;
    }
    bool there[SETUP_SLOTS] = {};
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (!table.used(k)) continue;
        const std::string wave = table.waveFileName(k);
        there[k] = dos::fileExists(onDrive(drive, wave).c_str());
        if (!there[k] && !listed(knownMissing, wave))
            problems.push_back("slot " + std::to_string(k + 1) + ": no " + setupPrintable(wave) + " on the disk");
    }
    if (voicesName.empty()) return problems;
    VoiceFile voices;
    if (!readWhole(onDrive(drive, voicesName).c_str(), bytes) || voices.read(bytes.data(), bytes.size()) != SETUP_READ) {
        problems.push_back(voicesName + " cannot be read back");
        return problems;
    }
    for (const Voice& voice : voices.voices())
        for (const TimbreReference& ref : voice.references) {
            const uint8_t wave = voices.timbreWave(ref.timbre);
            if (wave < SETUP_SLOTS && table.used(wave) && (there[wave] || listed(knownMissing, table.waveFileName(wave))))
                continue;
            problems.push_back("voice " + std::to_string(voice.number + 1) + ": timbre " + std::to_string(ref.timbre + 1) +
                               " plays slot " + std::to_string(wave + 1) + ", which has no wave");
        }
    return problems;
}

}  // namespace

SetupExport exportSetup(const char* title, const char* archive, const GroupNode* group, const std::string& base,
                        bool overwriteAll, char drive, ExportRun& run, std::vector<std::string>* handled) {
    std::vector<std::string> names;
    for (const LibraryNode* node = group ? group->child : nullptr; node; node = node->next) names.emplace_back(node->name);
    const SetupMembers members = setupMembers(base, names);
    std::vector<UnitFile> files;
    for (const std::string* name : {&members.table, &members.voices, &members.performances}) {
        if (handled && !name->empty()) handled->push_back(*name);
        UnitFile f;
        f.source = f.target = *name;
        files.push_back(f);
    }
    const GroupArchive source(archive);
    if (!source.locatedFromAnyDrive()) {
        showPathTooLong();
        return SetupExport::STOP;
    }
    dos::ScratchFolder scratch;
    std::vector<UnitFile*> present;
    for (UnitFile& f : files)
        if (!f.source.empty()) present.push_back(&f);
    selectPointer(POINTER_BUSY);
    int16_t status = extractAll(scratch, source, present);
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        showTransferFailed(status);
        return SetupExport::STOP;
    }
    GroupSetup setup;
    const std::vector<uint8_t>* contents[3];
    for (int i = 0; i < 3; ++i) contents[i] = files[std::size_t(i)].source.empty() ? nullptr : &files[std::size_t(i)].bytes;
    readGroupSetup(setup, base, names, contents);
    const std::string shown = setupPrintable(members.table.empty() ? !members.voices.empty() ? members.voices
                                                                                           : members.performances
                                                                   : members.table);
    // Waves a setup names are its own, whatever becomes of it: none of them
    // goes out alone and apart from it.
    if (setup.tableRead() && handled)
        for (const EntryWave& wave : setup.waves)
            if (!wave.file.empty()) handled->push_back(wave.file);
    const std::vector<std::string> faults = setupFaults(setup);
    if (!faults.empty()) {
        say("SETUP NOT EXPORTED : " + shown, faults);
        return SetupExport::PASSED_OVER;
    }
    const std::vector<std::string> missing = missingWaves(setup);
    if (!missing.empty()) say(shown + " GOES WITHOUT WAVES NOT IN ITS GROUP :", {joined(missing)});

    // The files that go: the setup's own, then its waves.
    std::vector<UnitFile> unit;
    for (UnitFile& f : files)
        if (!f.source.empty()) unit.push_back(std::move(f));
    const std::size_t setupFiles = unit.size();
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        const EntryWave& wave = setup.waves[std::size_t(k)];
        if (wave.file.empty()) continue;
        UnitFile f;
        f.source = wave.file;
        f.entry = k;
        unit.push_back(f);
    }
    std::vector<UnitFile*> waves;
    for (std::size_t i = setupFiles; i < unit.size(); ++i) waves.push_back(&unit[i]);
    selectPointer(POINTER_BUSY);
    status = extractAll(scratch, source, waves);
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        showTransferFailed(status);
        return SetupExport::STOP;
    }

    Window progress(28, 17, 24, 3, title, WF_FRAMED | WF_MODAL, 60);
    drawProgress(progress, "Exporting", shown.c_str());
    for (;;) {
        selectPointer(POINTER_BUSY);
        std::array<int, SETUP_SLOTS> number{};
        const bool placed = placeWaves(setup.tableFile, diskFiles(drive), run, number);
        std::vector<EntryMove> moves;
        for (int k = 0; placed && k < SETUP_SLOTS; ++k)
            if (setup.tableFile.used(k) && number[std::size_t(k)] != k + 1)
                moves.push_back({k, number[std::size_t(k)] - 1});
        // The setup as it goes onto this disk.
        SetupFile table = setup.tableFile;
        VoiceFile voices = setup.voicesFile;
        if (placed && !moveEntries(table, setup.voicesRead() ? &voices : nullptr, moves)) {
            selectPointer(POINTER_ARROW);
            showTransferFailed(-1);
            return SetupExport::STOP;
        }
        bool clash = false;
        for (UnitFile& f : unit) {
            f.keep = false;
            f.found.clear();
            f.foundSize = 0;
            if (f.entry >= 0) {
                const int n = number[std::size_t(f.entry)];
                f.target = placed ? numbered(table.name(n - 1), n) : f.source;
            } else if (f.source == members.table) {
                f.bytes = table.bytes();
            } else if (f.source == members.voices && setup.voicesRead()) {
                f.bytes = voices.bytes();
            }
            char found[NAME_BUFFER_SIZE + 2];
            if (!findExisting(drive, f.target.c_str(), false, found)) continue;
            // A setup of this name that this export wrote here already
            // stays whole: this one needs a disk of its own.
            if (listed(run.written, found + 2)) clash = true;
            f.found = found + 2;
            dos::FindData data;
            if (dos::findFirst(found, 0, data)) f.foundSize = data.size;
            dos::findClose(data);
        }
        const Fit fit = clash ? Fit::FULL : fitOnDisk(drive, unit, placed);
        selectPointer(POINTER_ARROW);
        if (fit == Fit::TOO_LARGE) {
            uint64_t bytes = 0;
            for (const UnitFile& f : unit) bytes += f.bytes.size();
            say("SETUP TOO LARGE FOR THE DISK : " + shown,
                {"with its " + std::to_string(unit.size() - setupFiles) + " waves, " + std::to_string(bytes / 1024) + "k"});
            return SetupExport::PASSED_OVER;
        }
        Written written = Written::FULL;
        if (fit == Fit::FITS) {
            for (UnitFile& f : unit)
                if (!f.found.empty() && !overwriteAll) f.keep = !askOverwrite(f.found.c_str());
            selectPointer(POINTER_BUSY);
            written = writeUnit(progress, drive, unit);
            selectPointer(POINTER_ARROW);
        }
        if (written == Written::FAILED) {
            showTransferFailed(-1);
            return SetupExport::STOP;
        }
        if (written == Written::DONE) {
            std::vector<std::string> knownMissing;
            for (int k = 0; k < SETUP_SLOTS; ++k) {
                if (setup.waves[std::size_t(k)].place != WAVE_MISSING) continue;
                knownMissing.push_back(table.waveFileName(number[std::size_t(k)] - 1));
                // Its number stays free of other waves, for when it comes.
                if (!dos::fileExists(onDrive(drive, knownMissing.back()).c_str())) run.reserved.push_back(number[std::size_t(k)]);
            }
            for (const UnitFile& f : unit)
                if (!f.keep) run.written.push_back(f.found.empty() ? f.target : f.found);
            selectPointer(POINTER_BUSY);
            const std::vector<std::string> problems =
                checkOnDisk(drive, members.table, members.voices, knownMissing);
            selectPointer(POINTER_ARROW);
            if (!problems.empty()) say("SETUP CHECK FAILED ON THE DISK : " + shown, problems);
            return SetupExport::DONE;
        }
        if (!askNextDisk(drive)) return SetupExport::STOP;
        // Another disk: its own numbers and files decide.
        run.written.clear();
        run.reserved.clear();
        drawProgress(progress, "Exporting", shown.c_str());
    }
}
