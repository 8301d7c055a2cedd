#include "preview/preview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/text_panel.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/main_view.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "host/host.h"
#include "preview/pitch_player.h"
#include "preview/preview_internal.h"
#include "preview/setup_view.h"
#include "preview/loaded_wave.h"
#include "preview/object_view.h"
#include "preview/wave_view.h"
#include "screen/input.h"
#include "screen/text.h"
#include "setup/setup.h"
#include "windowing/cwindow.h"
#include "wave/aiff_file.h"
#include "wave/typhoon_wave.h"
#include "windowing/message_box.h"

namespace {

const char PREVIEW_TITLE[] = "Preview File";
const char PITCH_TITLE[] = "Pitch Play";
const char FIXED_LABELS[] = "            File :\n            Size :\n         Comment :\n";
const char PITCH_SCALE[] = "C-2         C-1         C0          C1          C2         C3";

const char TRANSFER_FAILED[] = "TRANSFER FAILED";
const char ERROR_OPENING_FILE[] = "ERROR OPENING FILE";
const char UNKNOWN_FILE_TYPE[] = "UNKNOWN FILE TYPE";
const char OUT_OF_MEMORY[] = "OUT OF MEMORY";

constexpr uint8_t CONTROL_OK = 3;
constexpr uint8_t CONTROL_PLAY = 4;
constexpr uint8_t CONTROL_VIEW = 5;
constexpr uint8_t PANEL_LABELS = 1;
constexpr uint8_t PANEL_VALUES = 2;
constexpr uint8_t LABEL_COLOUR = 0;
constexpr uint8_t TYPHOON_MORE_ROWS = 3;
constexpr uint8_t VALUE_COLOUR = 10;

void showMessage(const char* text) { messageBox(30, 6, 1, text, MB_OK); }

// Floor division: a pointer left of the window is in a column of its own.
int columnOf(int16_t pixelX, int16_t windowX) {
    int offset = int(pixelX) - int(windowX);
    return offset >= 0 ? offset / 8 : -((-offset + 7) / 8);
}

// A Typhoon wave (or any AIFF), read whole from its start: its values, as
// played (mono, 12 bits, up to its loop's end) at its own rate.
bool previewTyphoonWave(const FileNode* file, std::FILE* wave, GroupNode* group) {
    std::vector<uint8_t> bytes;
    TyphoonWave typhoon;
    Tx16wWave played;
    uint32_t rate = 0;
    TyphoonReadResult result;
    try {
        if (std::fseek(wave, 0, SEEK_SET) != 0 || !readOpenFile(wave, bytes)) {
            showMessage(ERROR_OPENING_FILE);
            return false;
        }
        result = readTyphoonWave(bytes.data(), bytes.size(), typhoon);
        bytes = {};
        if (result == TYPHOON_READ) playedWave(typhoon, played, rate);
    } catch (const std::bad_alloc&) {
        showMessage(OUT_OF_MEMORY);
        return false;
    }
    if (result != TYPHOON_READ) {
        showMessage(typhoonReadProblem(result));
        return false;
    }
    if (!loadDecodedWave(played, rate)) {
        showMessage(OUT_OF_MEMORY);
        return false;
    }
    played = {};
    const bool changed = previewWindow(file, wave, &typhoon, group);
    releaseWave();
    return changed;
}

}  // namespace

bool readOpenFile(std::FILE* file, std::vector<uint8_t>& bytes) {
    uint8_t chunk[16384];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return !std::ferror(file);
}

int16_t sizeKOf(const std::string& name, const std::vector<std::string>& names, const std::vector<int16_t>& sizesK) {
    for (std::size_t i = 0; i < names.size() && i < sizesK.size(); ++i)
        if (dos::sameName(names[i].c_str(), name.c_str())) return sizesK[i];
    return 0;
}

bool readGroupFiles(const GroupNode* group, const std::vector<std::string>& names,
                    std::vector<std::vector<uint8_t>>& contents, std::vector<bool>& had) {
    contents.assign(names.size(), {});
    had.assign(names.size(), false);
    // The files go to the preview's scratch folder, mapped as a drive and
    // made current, so that a file the user keeps in the start directory
    // under the same name is never overwritten or deleted; nothing runs
    // unless the switch took.
    const GroupArchive archive(library, group);
    dos::ScratchFolder scratch(dos::ScratchUse::Preview);
    if (!group || !archive.locatedFromAnyDrive() || !scratch.open() || !scratch.enter()) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        char extracted[16];
        // "Z:\NAME": named with its drive, so that no other directory's
        // file of that name is ever opened or deleted.
        if (!scratch.path(names[i].c_str(), extracted, sizeof extracted)) continue;
        if (archive.extract(names[i].c_str(), true) == 0) {
            if (std::FILE* file = dos::openFile(extracted, "rb")) {
                had[i] = readOpenFile(file, contents[i]);
                std::fclose(file);
            }
        }
        if (!had[i]) contents[i].clear();
        dos::deleteFile(extracted);
    }
    return true;
}

void previewCommand(Window* window, uint16_t code) {
    if (window) previewCommand(*window, code);
}

void previewCommand(Window& window, uint16_t) {
    // Previewing a whole group is not offered.
    if (window.focus == DIRECTORY_LIST) return;
    GroupNode* group = library.groupAt(directorySelection);
    if (!group) return;
    FileNode* file = library.fileAt(directorySelection, fileSelection);
    if (!file) return;
    // A setup's files are shown together, whichever of them was chosen.
    if (setupKind(file->name) != SETUP_NONE) {
        setupPreview(group, file);
        return;
    }
    // The Typhoon's voices, performances, setups and filter tables have a
    // view of their own.
    if (isTyphoonObjectKind(typhoonKindOfName(file->name))) {
        typhoonObjectPreview(group, file);
        return;
    }

    selectPointer(POINTER_BUSY);

    char extracted[16];
    // In the preview's scratch folder, as for a setup's files.
    dos::ScratchFolder scratch(dos::ScratchUse::Preview);
    // A path too long for its buffer would name another archive: the
    // transfer is refused rather than run on a cut path. The archiver runs
    // on the scratch drive, so the path is written out whole before the
    // switch.
    const GroupArchive archive(library, group);
    if (!archive.locatedFromAnyDrive() || !scratch.open() || !scratch.enter() ||
        !scratch.path(file->name, extracted, sizeof extracted)) {
        scratch.close();
        selectPointer(POINTER_ARROW);
        showMessage(TRANSFER_FAILED);
        return;
    }

    if (archive.extract(file->name, true) != 0) {
        // The archiver leaves nothing behind on failure; the directory is
        // ours, so the name is cleared all the same.
        dos::deleteFile(extracted);
        scratch.close();
        selectPointer(POINTER_ARROW);
        showMessage(TRANSFER_FAILED);
        return;
    }

    bool changed = false;
    std::FILE* wave = dos::openFile(extracted, "rb");
    if (!wave) {
        showMessage(ERROR_OPENING_FILE);
    } else {
        uint8_t magic[WAVE_MAGIC_SIZE] = {};
        uint8_t header[WAVE_HEADER_SIZE] = {};
        const std::size_t got = std::fread(magic, 1, sizeof magic, wave);
        if (looksLikeAiff(magic, got)) {
            changed = previewTyphoonWave(file, wave, group);
        } else if (got != sizeof magic || !hasWaveMagic(magic)) {
            showMessage(UNKNOWN_FILE_TYPE);
        } else {
            // A header cut short reads as zeros, as the rest of a short file
            // reads as silence.
            if (std::fread(header, 1, sizeof header, wave) < sizeof header) std::clearerr(wave);
            if (!loadWave(wave, header)) {
                showMessage(OUT_OF_MEMORY);
            } else {
                changed = previewWindow(file, wave, nullptr, group);
                releaseWave();
            }
        }
        std::fclose(wave);
    }
    dos::deleteFile(extracted);
    scratch.close();
    selectPointer(POINTER_ARROW);
    if (changed) {
        // The wave view kept an edited wave: the group's files and sizes
        // are new.
        refreshFileList(window, directorySelection);
        refreshList(window, DIRECTORY_LIST, true);
        refreshList(window, FILE_LIST, true);
        library.drawTotals(window);
    }
}

bool previewWindow(const FileNode* file, std::FILE* wave, const TyphoonWave* typhoon, GroupNode* group) {
    if (!file) return false;
    selectPointer(POINTER_ARROW);

    const char* waveLabels = nullptr;
    char waveValues[WAVE_INFO_SIZE];
    if (typhoon) typhoonInfoText(*typhoon, waveLabels, waveValues);
    else waveInfoText(waveLabels, waveValues);
    char sizeText[8];
    std::snprintf(sizeText, sizeof sizeText, "%ukb", unsigned(uint16_t(file->sizeK)));

    // A Typhoon wave has three values more (channels, root key, loop): its
    // window is as much taller, a row higher up.
    const uint8_t more = typhoon ? TYPHOON_MORE_ROWS : 0;
    Window window(15, uint8_t(16 - more / 3), 49, uint8_t(12 + more), PREVIEW_TITLE, WF_FRAMED | WF_MODAL, 60);
    window.addTextPanel(PANEL_LABELS, 1, 1, 20, uint8_t(7 + more));
    window.addTextPanel(PANEL_VALUES, 20, 1, 29, uint8_t(7 + more));
    const uint8_t buttonRow = uint8_t(10 + more);
    window.addButton(CONTROL_OK, 8, buttonRow, "  &OK  ");
    window.addButton(CONTROL_PLAY, 35, buttonRow, " &PLAY ");
    // Between the two, where the row has room.
    window.addButton(CONTROL_VIEW, 21, buttonRow, " &VIEW ");

    if (TextPanel* labels = window.panels[PANEL_LABELS]) {
        labels->write(FIXED_LABELS, LABEL_COLOUR);
        labels->write(waveLabels, LABEL_COLOUR);
    }
    if (TextPanel* values = window.panels[PANEL_VALUES]) {
        values->writeLine(file->name, VALUE_COLOUR);
        values->writeLine(sizeText, VALUE_COLOUR);
        // A comment longer than the panel shows what fits on its own row:
        // the values below stay on theirs.
        values->writeCut(file->comment, VALUE_COLOUR);
        values->write(waveValues, VALUE_COLOUR);
    }

    for (;;) {
        window.waitControl();
        if (window.source == CONTROL_PLAY) {
            pitchWindow();
        } else if (window.source == CONTROL_VIEW) {
            if (waveViewWindow(wave, group, file->name)) return true;
        } else {
            break;
        }
    }
    return false;
}

void pitchWindow() {
    char ticks[PITCH_COLUMNS + 1];
    for (int c = 0; c < PITCH_COLUMNS; ++c) ticks[c] = char(c % 12 == 0 ? 0x1F : 0xFA);
    ticks[PITCH_COLUMNS] = 0;

    const bool sounding = startPitchTimer();
    {
        Window window(9, 17, 61, 4, PITCH_TITLE, WF_FRAMED | WF_MODAL, 60);
        hidePointer();
        drawString(window.column, uint8_t(window.row + 1), ticks, 0);
        drawString(window.column, uint8_t(window.row + 2), PITCH_SCALE, 0);
        if (!sounding) {
            // Silent presses would look like a broken wave: the last row
            // says why nothing sounds, as much of it as the row holds.
            const std::string text = "Playing is off: " + platform::host().audioFailure();
            drawStringN(window.column, uint8_t(window.row + 3), text.c_str(), PITCH_COLUMNS, VALUE_COLOUR, 0);
        }
        showPointer();

        for (;;) {
            uint8_t event = window.waitEvent();
            if (event == EV_CONTROL && window.source == 0) break;
            if (event != EV_CLICK) continue;
            if (window.mouseX < window.x || window.mouseX >= window.x + window.width ||
                window.mouseY < window.y || window.mouseY >= window.y + window.height)
                continue;
            const int column = columnOf(window.mouseX, window.x);
            chosenPitchColumn = std::clamp(column, 0, PITCH_COLUMNS - 1);
            startNote(pitchStep(column));
            // Held on its column the note sounds on; the next poll of the
            // window takes a still-held button in a new column as a new press.
            for (;;) {
                int16_t mx = 0;
                int16_t my = 0;
                uint8_t buttons = readMouse(&mx, &my);
                if ((buttons & (MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE)) == 0) break;
                if (columnOf(mx, window.x) != column) break;
            }
            stopNote();
        }
        stopPitchTimer();
    }
}
