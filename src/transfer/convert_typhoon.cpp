// Convert to Typhoon: stock waves made into the Typhoon's own (.C01, AIFF-C
// with DWVW) beside themselves in their group, under their base name and
// the lowest two digits free for it, with their comment.

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "screen/input.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"
#include "wave/wave_name.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

const char TITLE[] = "Convert to Typhoon";

// The part of a name before its first '.'.

// What came of one file: converted, no stock wave (said only when asked
// for alone), a stock wave passed over with a word why, or a failure that
// stops the command.
enum class Converted { DONE, NO_WAVE, REFUSED, STOP };

// One stock wave of a group made into a Typhoon wave beside it.
Converted convertOne(GroupNode* group, FileNode* file, bool alone, dos::ScratchFolder& scratch) {
    const char* name = file->name;
    if (const char* why = noWaveByName(name)) {
        if (alone) showFileMessage(name, why);
        return Converted::NO_WAVE;
    }
    const GroupArchive archive(library, group);
    if (!archive.locatedFromAnyDrive()) {
        showPathTooLong();
        return Converted::STOP;
    }
    Window progress(28, 17, 24, 3, TITLE, WF_FRAMED | WF_MODAL, 60);
    drawProgress(progress, "Reading", name);
    selectPointer(POINTER_BUSY);
    std::vector<uint8_t> bytes;
    const int16_t status = archive.takeOut(scratch, name, bytes);
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        showTransferFailed(status);
        return Converted::STOP;
    }
    std::vector<uint8_t> stock = std::move(bytes);
    bytes.clear();
    bool loopMoved = false;
    TyphoonEncodeResult limit = TYPHOON_ENCODED;
    switch (typhoonOfStock(stock, bytes, loopMoved, limit)) {
        case StockToTyphoon::DONE: break;
        case StockToTyphoon::NOT_A_WAVE:
            if (alone) showFileMessage(name, "NOT A TX16W WAVE");
            return Converted::NO_WAVE;
        case StockToTyphoon::REFUSED:
            showFileMessage(name, capitals(typhoonLimitText(limit)).c_str());
            return Converted::REFUSED;
    }
    stock = {};

    const std::vector<std::string> names = group->fileNames();
    char typhoonName[WAVE_NAME_SIZE];
    if (!typhoonNameFor(namePart(name), TYPHOON_COMPRESSED, names, typhoonName)) {
        showFileMessage(name, "NO FREE NUMBER FOR ITS NAME IN THE GROUP");
        return Converted::REFUSED;
    }
    char detail[24];
    std::snprintf(detail, sizeof detail, "as %s", typhoonName);
    drawProgressDetail(progress, detail);

    // The comment goes with it, the whole of its first line.
    std::string comment = file->comment.c_str();
    if (comment.size() >= FileNode::commentRoom()) {
        char why[160] = "";
        if (!archive.readWholeComment(name, comment, why, sizeof why)) comment = file->comment.c_str();
    }
    const int16_t sizeK = bytesToSizeK(int64_t(bytes.size()));
    selectPointer(POINTER_BUSY);
    int16_t added = archive.put(scratch, typhoonName, bytes);
    if (added == 0 && !comment.empty()) {
        added = archive.setComment(typhoonName, comment.c_str());
        // The wave is in, without its comment: the catalogue lists it.
        if (added != 0) recordAddedFile(library, group, typhoonName, sizeK);
    }
    selectPointer(POINTER_ARROW);
    if (added != 0) {
        showTransferFailed(added);
        return Converted::STOP;
    }
    if (!recordAddedFile(library, group, typhoonName, sizeK)) return Converted::STOP;
    for (LibraryNode* node = group->child; node; node = node->next)
        if (dos::sameName(node->name, typhoonName)) static_cast<FileNode*>(node)->comment.assign(file->comment);
    if (loopMoved) {
        const std::string text = std::string(name) +
                                 "\nLOOP FROM THE FIRST SAMPLE:\nNOW FROM THE SECOND,\nCONVERTED AS " + typhoonName;
        messageBox(40, 7, 0, text.c_str(), MB_OK);
    }
    return Converted::DONE;
}

}  // namespace

namespace transfer {

std::string capitals(const char* text) {
    std::string out = text;
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

StockToTyphoon typhoonOfStock(const std::vector<uint8_t>& stockBytes, std::vector<uint8_t>& typhoon, bool& loopMoved,
                              TyphoonEncodeResult& limit) {
    loopMoved = false;
    limit = TYPHOON_ENCODED;
    Tx16wWave stock;
    if (!decodeTx16w(stockBytes.data(), stockBytes.size(), stock)) return StockToTyphoon::NOT_A_WAVE;
    TyphoonWave wave;
    typhoonFromTx16w(stock, wave);
    stock = {};
    // The Typhoon takes no loop from the first sample: it starts at the
    // second, and the user hears of it.
    loopMoved = wave.looped && wave.loopStart == 0 && wave.loopEnd > 1;
    if (loopMoved) wave.loopStart = 1;
    limit = encodeTyphoonWave(wave, TYPHOON_COMPRESSED, typhoon);
    return limit == TYPHOON_ENCODED ? StockToTyphoon::DONE : StockToTyphoon::REFUSED;
}

}  // namespace transfer

void convertToTyphoonCommand(Window& window, uint16_t) {
    bool alone = false;
    const std::vector<ChosenFile> files = chosenFiles(window, alone);
    if (files.empty()) return;
    dos::ScratchFolder scratch;
    std::size_t noWave = 0;
    for (const ChosenFile& entry : files) {
        const Converted converted = convertOne(entry.group, entry.file, alone, scratch);
        if (converted == Converted::STOP) break;
        if (converted == Converted::NO_WAVE) ++noWave;
    }
    scratch.close();
    refreshFileList(window, directorySelection);
    redrawList(window, FILE_LIST);
    library.drawTotals(window);
    // Several files, none of them a stock wave: the command says so rather
    // than doing nothing where it is seen.
    if (!alone && noWave == files.size())
        titledMessageBox(TITLE, "No TX16W wave among the files", ICON_NONE, MB_OK);
}
