// Export for the Typhoon: its voices, performances and setups each onto one
// disk with what they refer to, stock waves made into Typhoon waves on
// their way to a Typhoon drive, and the Typhoon's names ("_" for a blank).

#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/typhoon_group.h"
#include "screen/input.h"
#include "setup/setup.h"
#include "transfer/export_unit.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "typhoon/typhoon_object.h"
#include "wave/wave_name.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace transfer {
namespace {

// Works on its own copy and swaps one character for one, so the length stays the same: "MY VOICE"
// becomes "MY_VOICE".
std::string underscored(std::string name) {
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

}  // namespace

// Only a Typhoon drive changes a name, and even there waves and setup files keep theirs. The drive
// is a capital letter, turned into a number from 0, so 'A' asks about drive 0.
std::string diskNameFor(char drive, const char* name) {
    if (!dos::isTyphoonDrive(drive - 'A') || isWaveName(name) || setupKind(name) != SETUP_NONE) return name;
    return underscored(name);
}

// False means the whole export must stop; true also covers nothing to do and units passed over as
// too large. The names in handled are both read and added to, so an object that already went as
// part of another's unit is not sent twice.
bool exportTyphoonObjects(const char* title, const char* archive, const GroupNode* group,
                          const std::vector<std::string>& chosen, bool overwriteAll, char drive, ExportRun& run,
                          std::vector<std::string>& handled) {
    std::vector<std::string> objects;
    for (const std::string& name : chosen) {
        if (refersToOthers(typhoonKindOfName(name.c_str()))) objects.push_back(name);
    }
    // Checked before the archive is located, so a choice without such objects brings no message
    // about paths and no reading.
    if (objects.empty() || !group) return true;
    const std::vector<std::string> names = group->fileNames();
    const GroupArchive source(archive);
    if (!source.locatedFromAnyDrive()) {
        showPathTooLong();
        return false;
    }
    // The group's Typhoon files, for what refers to what.
    dos::ScratchFolder scratch;
    std::vector<TyphoonItem> items;
    std::vector<std::vector<uint8_t>> contents;
    selectPointer(POINTER_BUSY);
    // Items and contents run in parallel: an index into one is used for the other below.
    const bool read = readTyphoonGroup(source, scratch, names, items, &contents);
    selectPointer(POINTER_ARROW);
    if (!read) {
        showTransferFailed(-1);
        return false;
    }
    for (const std::string& object : objects) {
        // One that went with another object's files has gone already.
        if (listedName(handled, object)) continue;
        std::size_t at = 0;
        while (at < items.size() && !dos::sameName(items[at].file.c_str(), object.c_str())) ++at;
        // An object the reading gave no item for is passed over, and its name is not added to
        // handled.
        if (at == items.size()) continue;
        std::vector<UnitFile> unit;
        for (std::size_t i : typhoonUnit(at, items)) {
            UnitFile f;
            f.source = items[i].file;
            f.target = diskNameFor(drive, f.source.c_str());
            // Copied rather than moved, because a later object may refer to the same file and need
            // its bytes again.
            f.bytes = contents[i];
            // What it refers to is written first, in the group's order, as
            // a setup's waves are; the object itself last.
            f.entry = unit.empty() ? -1 : int(unit.size());
            unit.push_back(std::move(f));
            // Noted before the unit is put, so the files of a unit that proves too large count as
            // handled too.
            handled.push_back(items[i].file);
        }
        Window progress(28, 17, 24, 3, title, WF_FRAMED | WF_MODAL, 60);
        drawProgress(progress, "Exporting", unit.front().target.c_str());
        // The targets are fixed above whatever disk is in, so the placing step has nothing left to
        // choose.
        const UnitPut put =
            putUnit(progress, unit.front().target, drive, unit, overwriteAll, run, true, [] { return UnitPlace::PLACED; });
        if (put == UnitPut::STOP) return false;
        if (put == UnitPut::TOO_LARGE) {
            uint64_t bytes = 0;
            for (const UnitFile& f : unit) bytes += f.bytes.size();
            // The object itself is last in the unit, hence the one taken off the count. The size
            // is rounded down: 1500000 bytes show as 1464k.
            const std::string text = "TOO LARGE FOR THE DISK : " + object + "\nwith the " + std::to_string(unit.size() - 1) +
                                     " files it refers to, " + std::to_string(bytes / 1024) + "k";
            messageBox(48, 6, 0, text.c_str(), MB_OK);
        }
    }
    return true;
}

// AS_IT_IS tells the caller that nothing was written and the stock file itself is still to go.
// DONE needs nothing more, even when the wave was too large.
ConvertedExport exportConverted(const char* title, const char* archive, const char* name, bool overwriteAll,
                                char drive, ExportRun& run) {
    const GroupArchive source(archive);
    if (!source.locatedFromAnyDrive()) {
        showPathTooLong();
        return ConvertedExport::STOP;
    }
    dos::ScratchFolder scratch;
    std::vector<uint8_t> stock;
    selectPointer(POINTER_BUSY);
    const int16_t status = source.takeOut(scratch, name, stock);
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        showTransferFailed(status);
        return ConvertedExport::STOP;
    }
    std::vector<UnitFile> unit(1);
    // This reference, which the placing step below also uses, holds only while the vector keeps
    // its single element; adding another could move it.
    UnitFile& wave = unit.front();
    wave.source = name;
    bool loopMoved = false;
    TyphoonEncodeResult limit = TYPHOON_ENCODED;
    const StockToTyphoon made = typhoonOfStock(stock, wave.bytes, loopMoved, limit);
    if (made == StockToTyphoon::NOT_A_WAVE) return ConvertedExport::AS_IT_IS;
    if (made == StockToTyphoon::REFUSED) {
        const std::string text = capitals(typhoonLimitText(limit)) + "\nNO TYPHOON WAVE: IT GOES AS IT IS";
        showFileMessage(name, text.c_str());
        return ConvertedExport::AS_IT_IS;
    }
    const std::string base = underscored(namePart(name));
    // Its name on the disk in the drive: a Typhoon wave of its name there
    // that is this very wave, else the lowest two digits free for it.
    const auto place = [&] {
        // Listed inside the call, so the name is chosen against the disk in the drive at that
        // moment and not one seen earlier.
        const std::vector<std::string> there = diskFiles(drive);
        for (const std::string& file : there) {
            std::vector<uint8_t> bytes;
            TyphoonFormat format;
            // The name tests come first, so only a compressed wave of the same stem is read whole.
            // Equal bytes mean its name is taken again, and a repeated export doesn't use up
            // another number.
            if (isTyphoonWaveName(file.c_str(), &format) && format == TYPHOON_COMPRESSED &&
                dos::sameName(namePart(file).c_str(), base.c_str()) && readWhole(onDrive(drive, file).c_str(), bytes) &&
                bytes == wave.bytes) {
                wave.target = file;
                return UnitPlace::PLACED;
            }
        }
        char target[WAVE_NAME_SIZE];
        if (!typhoonNameFor(base, TYPHOON_COMPRESSED, there, target)) return UnitPlace::NO_ROOM;
        wave.target = target;
        return UnitPlace::PLACED;
    };
    Window progress(28, 17, 24, 3, title, WF_FRAMED | WF_MODAL, 60);
    drawProgress(progress, "Exporting", name);
    const UnitPut put = putUnit(progress, name, drive, unit, overwriteAll, run, true, place);
    if (put == UnitPut::STOP) return ConvertedExport::STOP;
    if (put == UnitPut::TOO_LARGE) {
        showTooLarge(name);
        return ConvertedExport::DONE;
    }
    // Told after the unit is put, since the target has no name until the placing step has run.
    if (loopMoved) {
        const std::string text = std::string(name) + "\nLOOP FROM THE FIRST SAMPLE:\nNOW FROM THE SECOND,\nEXPORTED AS " +
                                 wave.target;
        messageBox(40, 7, 0, text.c_str(), MB_OK);
    }
    return ConvertedExport::DONE;
}

}  // namespace transfer
