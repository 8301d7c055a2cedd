// Units of files that go onto one disk whole: checked against the disk
// before anything is written, written whole or not at all (what was written
// goes again and what gave way comes back), put on the next disk when this
// one does not take them.

#include "transfer/export_unit.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "library/group_archive.h"
#include "screen/input.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"

namespace transfer {
namespace {

uint64_t clusters(uint64_t bytes, uint32_t cluster) { return cluster ? (bytes + cluster - 1) / cluster : bytes; }

enum class Fit { FITS, FULL, TOO_LARGE };

// Whether the unit fits the disk as it is, the files that give way counted
// as free and those that stay not written; and when not, whether an empty
// disk of the drive would take it.
Fit fitOnDisk(char drive, const std::vector<UnitFile>& files, bool placed) {
    const int d = drive - 'A';
    const uint32_t cluster = dos::clusterSize(d);
    uint64_t need = 0, freed = 0, all = 0;
    uint32_t entries = 0;
    for (const UnitFile& f : files) {
        all += clusters(f.bytes.size(), cluster);
        if (f.keep) continue;
        need += clusters(f.bytes.size(), cluster);
        if (!f.found.empty()) freed += clusters(f.foundSize, cluster);
        else ++entries;
    }
    const uint64_t free = dos::freeBytes(d) / cluster;
    if (placed && need <= free + freed && entries <= dos::freeEntries(d)) return Fit::FITS;
    const uint64_t capacity = dos::driveCapacity(d);
    if ((capacity && all * cluster > capacity) || diskIsEmpty(drive)) return Fit::TOO_LARGE;
    return Fit::FULL;
}

// A whole file written; 0, ENOSPC for a full disk, or another error.
int writeOnDisk(const std::string& path, const std::vector<uint8_t>& bytes) {
    return dos::writeWholeFile(path.c_str(), bytes.data(), bytes.size());
}

enum class Written { DONE, FULL, FAILED };

// Writes the unit's files, a setup's waves first and its own files last; on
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

}  // namespace

std::string onDrive(char drive, const std::string& name) { return std::string(1, drive) + ":" + name; }

std::vector<std::string> diskFiles(char drive) {
    std::vector<std::string> names;
    const char pattern[] = {drive, ':', '*', '.', '*', 0};
    dos::FindData found;
    for (bool more = dos::findFirst(pattern, 0, found); more; more = dos::findNext(found)) names.emplace_back(found.name);
    return names;
}

int16_t extractAll(dos::ScratchFolder& scratch, const GroupArchive& source, std::vector<UnitFile*> files) {
    for (UnitFile* file : files) {
        const int16_t status = source.takeOut(scratch, file->source.c_str(), file->bytes);
        if (status != 0) return status;
    }
    return 0;
}

UnitPut putUnit(Window& progress, const std::string& shown, char drive, std::vector<UnitFile>& unit,
                bool overwriteAll, ExportRun& run, bool keepSame, const std::function<UnitPlace()>& place) {
    for (;;) {
        // The Typhoon's system disk takes nothing: the next disk is asked
        // for, as for a full one.
        const bool systemDisk = dos::isTyphoonSystemDisk(drive - 'A');
        selectPointer(POINTER_BUSY);
        const UnitPlace placing = systemDisk ? UnitPlace::NO_ROOM : place();
        if (placing == UnitPlace::FAILED) {
            selectPointer(POINTER_ARROW);
            showTransferFailed(-1);
            return UnitPut::STOP;
        }
        const bool placed = placing == UnitPlace::PLACED;
        bool clash = false;
        for (UnitFile& f : unit) {
            f.keep = false;
            f.found.clear();
            f.foundSize = 0;
            char found[NAME_BUFFER_SIZE + 2];
            if (systemDisk || !findExisting(drive, f.target.c_str(), false, found)) continue;
            f.found = found + 2;
            dos::FindData data;
            if (dos::findFirst(found, 0, data)) f.foundSize = data.size;
            dos::findClose(data);
            std::vector<uint8_t> there;
            if (keepSame && f.foundSize == f.bytes.size() && readWhole(found, there) && there == f.bytes) {
                f.keep = true;
                continue;
            }
            // A file of this name that this export wrote here already
            // stays whole: this unit needs a disk of its own.
            if (listedName(run.written, f.found)) clash = true;
        }
        const Fit fit = systemDisk || clash ? Fit::FULL : fitOnDisk(drive, unit, placed);
        selectPointer(POINTER_ARROW);
        if (fit == Fit::TOO_LARGE) return UnitPut::TOO_LARGE;
        Written written = Written::FULL;
        if (fit == Fit::FITS) {
            for (UnitFile& f : unit)
                if (!f.keep && !f.found.empty() && !overwriteAll) f.keep = !askOverwrite(f.found.c_str());
            selectPointer(POINTER_BUSY);
            written = writeUnit(progress, drive, unit);
            selectPointer(POINTER_ARROW);
        }
        if (written == Written::FAILED) {
            showTransferFailed(-1);
            return UnitPut::STOP;
        }
        if (written == Written::DONE) {
            for (const UnitFile& f : unit)
                if (!f.keep) run.written.push_back(f.found.empty() ? f.target : f.found);
            return UnitPut::DONE;
        }
        if (!askNextDisk(drive, systemDisk)) return UnitPut::STOP;
        // Another disk: its own numbers and files decide.
        run.written.clear();
        run.reserved.clear();
        drawProgress(progress, "Exporting", shown.c_str());
    }
}

}  // namespace transfer
