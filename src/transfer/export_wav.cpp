// Export as WAV: waves (the TX16W's and the Typhoon's) taken out of their
// archives and written to another drive as 16-bit WAV files, with their
// loops in a sampler chunk, for audio editors.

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
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "wave/audio_file.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"
#include "wave/wave_name.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

// What one "Export as WAV" keeps from file to file.
struct WavRun {
    char drive = 0;
    bool overwriteAll = false;
    // The names written to the disk now in the drive: a second wave of the
    // same base name gets a name of its own rather than replacing the first.
    std::vector<std::string> written;
    dos::ScratchFolder scratch;
};

bool writtenBefore(const WavRun& run, const char* name) {
    for (const std::string& w : run.written)
        if (dos::sameName(w.c_str(), name)) return true;
    return false;
}

bool onDisk(char drive, const char* name, uint32_t* size = nullptr) {
    char pattern[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    if (!append(pattern, sizeof pattern, name)) return false;
    dos::FindData found;
    const bool exists = dos::findFirst(pattern, 0, found);
    if (exists && size) *size = found.size;
    dos::findClose(found);
    return exists;
}

// NAME.WAV, or, when this export already wrote that, the base name cut to
// six characters and a number: KICK.W01 and KICK.W02 become KICK.WAV and
// KICK01.WAV.
void targetName(const WavRun& run, const char* waveName, char* out) {
    wavNameFor(waveName, out);
    if (!writtenBefore(run, out)) return;
    const std::string base = waveBaseName(waveName).substr(0, 6);
    for (int n = 1; n < 100; ++n) {
        std::snprintf(out, WAVE_NAME_SIZE, "%s%02d.WAV", base.c_str(), n);
        if (!writtenBefore(run, out) && !onDisk(run.drive, out)) return;
    }
}

uint64_t inClusters(uint64_t bytes, uint32_t cluster) {
    return cluster ? (bytes + cluster - 1) / cluster * cluster : bytes;
}

enum class Written { DONE, DISK_FULL, TOO_LARGE, FAILED };

// Writes the bytes as target on the disk in the drive. A file that is
// replaced goes only once the new one is whole, unless the disk has room for
// the new one only in its place.
Written writeOnto(char drive, const char* target, bool replacing, const std::vector<uint8_t>& bytes) {
    const int number = drive - 'A';
    const uint32_t cluster = dos::clusterSize(number);
    const uint64_t needed = inClusters(bytes.size(), cluster);
    const uint64_t capacity = dos::driveCapacity(number);
    if (capacity && needed > capacity) return Written::TOO_LARGE;
    uint32_t oldSize = 0;
    if (replacing) onDisk(drive, target, &oldSize);
    const uint64_t free = dos::freeBytes(number);
    char full[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    append(full, sizeof full, target);

    if (free >= needed) {
        char spare[4 + NAME_BUFFER_SIZE] = {};
        bool haveSpare = false;
        for (int i = 0; i < 100 && !haveSpare; ++i) {
            std::snprintf(spare, sizeof spare, "%c:TOVANEL.$%02d", drive, i);
            haveSpare = !dos::fileExists(spare);
        }
        if (!haveSpare) return Written::FAILED;
        if (!writeWhole(spare, bytes)) {
            dos::deleteFile(spare);
            return Written::FAILED;
        }
        if (replacing) dos::deleteFile(full);
        if (!dos::renameFile(spare, full)) {
            dos::deleteFile(spare);
            return Written::FAILED;
        }
        return Written::DONE;
    }
    if (replacing && free + inClusters(oldSize, cluster) >= needed) {
        dos::deleteFile(full);
        if (writeWhole(full, bytes)) return Written::DONE;
        dos::deleteFile(full);
        return Written::FAILED;
    }
    return diskIsEmpty(drive) ? Written::TOO_LARGE : Written::DISK_FULL;
}

enum class WavMade { MADE, NO_WAVE, DAMAGED, UNDECODABLE, REFUSED };

// The WAV file of a wave file's bytes: a TX16W wave as the sampler has it,
// a Typhoon wave (or any AIFF) with its channels, rate, loop and root key.
WavMade wavOf(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& wav) {
    Tx16wWave wave;
    if (decodeTx16w(bytes.data(), bytes.size(), wave)) return encodeWav(wave, wav) ? WavMade::MADE : WavMade::REFUSED;
    TyphoonWave typhoon;
    switch (readTyphoonWave(bytes.data(), bytes.size(), typhoon)) {
    case TYPHOON_READ: break;
    case TYPHOON_NOT_AIFF: return WavMade::NO_WAVE;
    case TYPHOON_DAMAGED: return WavMade::DAMAGED;
    case TYPHOON_UNDECODABLE: return WavMade::UNDECODABLE;
    }
    return encodeTyphoonWav(typhoon, wav) ? WavMade::MADE : WavMade::REFUSED;
}

// Takes one wave out of its archive and writes it to the disk as a WAV
// file. true when written or skipped (the user kept the file that is there;
// not a wave; too large for any disk); false when the export must stop.
bool exportWavFile(const char* archive, const char* name, bool alone, WavRun& run) {
    if (const char* why = noWaveByName(name)) {
        if (alone) messageBox(40, 6, 1, why, MB_OK);
        return true;
    }
    const GroupArchive source(archive);
    if (!source.locatedFromAnyDrive()) {
        showPathTooLong();
        return false;
    }
    Window progress(28, 17, 24, 3, "Export as WAV", WF_FRAMED | WF_MODAL, 60);
    drawProgress(progress, "Exporting", name);
    selectPointer(POINTER_BUSY);
    std::vector<uint8_t> bytes;
    const int16_t status = source.takeOut(run.scratch, name, bytes);
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        showTransferFailed(status);
        return false;
    }
    std::vector<uint8_t> wav;
    const WavMade made = wavOf(bytes, wav);
    bytes = {};
    if (made == WavMade::NO_WAVE) {
        // A group holds setups and voices beside its waves; only a file
        // asked for by itself is worth a word.
        if (alone) messageBox(30, 6, 1, "UNKNOWN FILE TYPE", MB_OK);
        return true;
    }
    if (made == WavMade::DAMAGED || made == WavMade::UNDECODABLE) {
        // A wave that cannot be read is said, whether or not it was the
        // only one asked for, and the export goes on.
        const std::string text = std::string(name) + "\n" +
                                 typhoonReadProblem(made == WavMade::DAMAGED ? TYPHOON_DAMAGED : TYPHOON_UNDECODABLE);
        messageBox(40, 6, 1, text.c_str(), MB_OK);
        return true;
    }
    if (made == WavMade::REFUSED) {
        showTransferFailed(-1);
        return false;
    }

    for (;;) {
        char target[WAVE_NAME_SIZE];
        targetName(run, name, target);
        drawProgress(progress, "Exporting", target);
        const bool exists = onDisk(run.drive, target);
        if (exists && !run.overwriteAll && !askOverwrite(target)) return true;
        selectPointer(POINTER_BUSY);
        const Written written = writeOnto(run.drive, target, exists, wav);
        selectPointer(POINTER_ARROW);
        switch (written) {
        case Written::DONE: run.written.emplace_back(target); return true;
        case Written::TOO_LARGE: showTooLarge(target); return true;
        case Written::FAILED: showTransferFailed(-1); return false;
        case Written::DISK_FULL: break;
        }
        if (!askNextDisk(run.drive)) return false;
        // Another disk: its own files decide.
        run.written.clear();
    }
}

}  // namespace

void exportWavCommand(Window& window, uint16_t) {
    bool alone = false;
    const std::vector<ChosenFile> files = chosenFiles(window, alone);
    if (files.empty()) return;

    WavRun run;
    run.drive = chooseDrive("Destination Drive");
    if (run.drive < 'A') return;
    if (!alone) run.overwriteAll = askOverwriteAll();
    const int remembered = dos::currentDrive();
    for (const ChosenFile& entry : files) {
        char archive[LIBRARY_PATH_SIZE] = "";
        if (!library.archivePath(archive, entry.group)) {
            showPathTooLong();
            break;
        }
        if (!exportWavFile(archive, entry.file->name, alone, run)) break;
    }
    dos::selectDrive(remembered);
}
