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
#include <array>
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
#include "transfer/export_unit.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

constexpr std::size_t MESSAGE_LINES = 6;


bool sameName(const std::string& a, const std::string& b) { return dos::sameName(a.c_str(), b.c_str()); }

bool listedNumber(const std::vector<int>& numbers, int number) {
    for (int n : numbers)
        if (n == number) return true;
    return false;
}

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
            if (!sameName(f, wave) || listedName(run.written, f)) return false;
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
        if (!there[k] && !listedName(knownMissing, wave))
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
            if (wave < SETUP_SLOTS && table.used(wave) && (there[wave] || listedName(knownMissing, table.waveFileName(wave))))
                continue;
            problems.push_back("voice " + std::to_string(voice.number + 1) + ": timbre " + std::to_string(ref.timbre + 1) +
                               " plays slot " + std::to_string(wave + 1) + ", which has no wave");
        }
    return problems;
}

}  // namespace

SetupExport exportSetup(const char* title, const char* archive, const GroupNode* group, const std::string& base,
                        bool overwriteAll, char drive, ExportRun& run, std::vector<std::string>* handled) {
    const std::vector<std::string> names = group ? group->fileNames() : std::vector<std::string>();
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
    std::array<int, SETUP_SLOTS> number{};
    SetupFile table = setup.tableFile;
    // The setup as it goes onto the disk in the drive: its waves' numbers
    // there, and its table and voices with the entries moved to them.
    const auto place = [&] {
        const bool placed = placeWaves(setup.tableFile, diskFiles(drive), run, number);
        std::vector<EntryMove> moves;
        for (int k = 0; placed && k < SETUP_SLOTS; ++k)
            if (setup.tableFile.used(k) && number[std::size_t(k)] != k + 1)
                moves.push_back({k, number[std::size_t(k)] - 1});
        table = setup.tableFile;
        VoiceFile voices = setup.voicesFile;
        if (placed && !moveEntries(table, setup.voicesRead() ? &voices : nullptr, moves)) return UnitPlace::FAILED;
        for (UnitFile& f : unit) {
            if (f.entry >= 0) {
                const int n = number[std::size_t(f.entry)];
                f.target = placed ? numbered(table.name(n - 1), n) : f.source;
            } else if (f.source == members.table) {
                f.bytes = table.bytes();
            } else if (f.source == members.voices && setup.voicesRead()) {
                f.bytes = voices.bytes();
            }
        }
        return placed ? UnitPlace::PLACED : UnitPlace::NO_ROOM;
    };
    const UnitPut put = putUnit(progress, shown, drive, unit, overwriteAll, run, false, place);
    if (put == UnitPut::STOP) return SetupExport::STOP;
    if (put == UnitPut::TOO_LARGE) {
        uint64_t bytes = 0;
        for (const UnitFile& f : unit) bytes += f.bytes.size();
        say("SETUP TOO LARGE FOR THE DISK : " + shown,
            {"with its " + std::to_string(unit.size() - setupFiles) + " waves, " + std::to_string(bytes / 1024) + "k"});
        return SetupExport::PASSED_OVER;
    }
    std::vector<std::string> knownMissing;
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (setup.waves[std::size_t(k)].place != WAVE_MISSING) continue;
        knownMissing.push_back(table.waveFileName(number[std::size_t(k)] - 1));
        // Its number stays free of other waves, for when it comes.
        if (!dos::fileExists(onDrive(drive, knownMissing.back()).c_str())) run.reserved.push_back(number[std::size_t(k)]);
    }
    selectPointer(POINTER_BUSY);
    const std::vector<std::string> problems = checkOnDisk(drive, members.table, members.voices, knownMissing);
    selectPointer(POINTER_ARROW);
    if (!problems.empty()) say("SETUP CHECK FAILED ON THE DISK : " + shown, problems);
    return SetupExport::DONE;
}
