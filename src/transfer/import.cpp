// The drive dialog, the file dialog and the import of files into a group;
// audio files among them are made into waves on the way.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/ccfield.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "setup/setup.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "typhoon/typhoon_object.h"
#include "wave/aiff_file.h"
#include "wave/audio_file.h"
#include "wave/convert.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"
#include "wave/wave_name.h"
#include "windowing/cwindow.h"
#include "windowing/filebox.h"
#include "windowing/message_box.h"

using namespace transfer;

// Turns files on a chosen drive into entries of a group's archive and of the library's catalogue.
// importCommand drives the whole path: it takes a drive, then a set of flagged names, probes the
// flagged files for audio, asks for conversion settings if there are any, and then imports the
// files one by one. Plain files go to the archiver as they are, while audio files are decoded,
// encoded and written to a scratch folder first. Both routes change the archive before the
// catalogue, so a failed archiver run leaves no entry behind. The import helpers show archiver and
// conversion failures themselves, and their result says whether the loop may go on to the next
// file.
int16_t driveChoice = 1;

int listDrives(char names[MAX_DRIVES][3]) {
    // The probing below really changes the current drive, so the old one is kept here and selected
    // again after the loop.
    const int remembered = dos::currentDrive();
    int found = 0;
    for (int drive = 0; drive < dos::DRIVE_COUNT && found < MAX_DRIVES; ++drive) {
        dos::selectDrive(drive);
        // Selecting a drive that does not exist leaves another one current, so only a match
        // counts. With A: and C: present, drive 1 fails the test and the list becomes "A:", "C:"
        // without a gap.
        if (dos::currentDrive() == drive) {
            names[found][0] = char('A' + drive);
            names[found][1] = ':';
            names[found][2] = 0;
            ++found;
        }
    }
    dos::selectDrive(remembered);
    return found;
}

char chooseDrive(const char* title) {
    char names[MAX_DRIVES][3];
    char* choices[MAX_DRIVES];
    int16_t count = int16_t(listDrives(names));
    if (count == 0) return NO_DRIVE;
    for (int i = 0; i < count; ++i) choices[i] = names[i];
    // A drive that has gone since the last choice: start from the first.
    if (driveChoice < 1 || driveChoice > count) driveChoice = 1;
    // The field works on a copy, so that a cancelled dialog leaves the
    // remembered choice as it was.
    int16_t selection = driveChoice;
    {
        Window window(24, 14, 30, 6, title, WF_FRAMED | WF_MODAL, 60);
        window.addChoiceField(1, 17, 1, "Source Drive : ", 10, &selection, choices, &count, 0);
        window.addButton(2, 4, 4, "  &Ok  ");
        window.addButton(3, 20, 4, "&Cancel");
        for (;;) {
            window.waitControl();
            if (window.source == 1) continue;
            if (window.source != 2) selection = 0;
            break;
        }
    }
    if (selection < 1 || selection > count) return NO_DRIVE;
    driveChoice = selection;
    return names[selection - 1][0];
}

namespace {

// The list shows copies of the names, so a chosen name can carry its mark
// (a diamond in place of its dot, or after a name that has none) while the
// names themselves stay as listed.
class ChoiceList {
public:
    // names and flags are borrowed and must outlive the list. count may not exceed FILE_LIST_SIZE,
    // the fixed size of pointers_. A null name is shown as an empty line.
    ChoiceList(char** names, uint16_t count, uint8_t* flags)
        : names_(names), flags_(flags), lines_(count), count_(int16_t(count)) {
        for (uint16_t i = 0; i < count; ++i) {
            lines_[i] = names[i] ? names[i] : "";
            pointers_[i] = lines_[i].data();
        }
    }

    char** items() { return pointers_; }
    int16_t* count() { return &count_; }

    // Takes a position from 1, as the list field counts, and updates the shown line and the
    // caller's flag together so that they cannot disagree. Positions outside the list are ignored,
    // which covers an empty list, where the current position is still 1.
    void mark(int16_t entry, bool chosen) {
        if (entry < 1 || entry > count_) return;
        std::string& line = lines_[std::size_t(entry - 1)];
        // The dot may already have been overwritten by the mark, so either character is accepted.
        // For "KICK.WAV" this gives 4 both before and after marking, and marking twice does no
        // harm.
        std::size_t at = line.find_first_of(std::string(".\x04", 2));
        const char* name = names_[entry - 1] ? names_[entry - 1] : "";
        // The test uses the untouched name, not the line, because a marked line has lost its dot.
        // A name without a dot is rebuilt from the original instead, so repeated marking cannot
        // append a second mark.
        if (std::strchr(name, '.')) line[at] = chosen ? TAG_MARK : '.';
        else line = chosen ? std::string(name) + TAG_MARK : std::string(name);
        // Assigning a longer text can move the string's storage, so the pointer the list field
        // reads is fetched again.
        pointers_[entry - 1] = line.data();
        flags_[entry - 1] = chosen ? 1 : 0;
    }

private:
    char** names_;
    uint8_t* flags_;
    std::vector<std::string> lines_;
    // Points into the strings of lines_. A copy of this object would still point into the
    // original's strings, so the list is used in place and not copied.
    char* pointers_[FILE_LIST_SIZE] = {};
    int16_t count_;
};

}  // namespace

namespace {

// Why a drive whose list came out empty could not be read: its image or
// folder, or what the search was refused for; "" for a drive that simply
// holds no files.
std::string unreadable(char drive) {
    std::string reason = dos::driveProblem(drive - 'A');
    if (reason.empty() && *dos::lastError() && std::strcmp(dos::lastError(), "no matching files") != 0)
        reason = dos::lastError();
    return reason;
}

}  // namespace

bool chooseFiles(const char* title, char drive, uint8_t* flags, char** names, uint16_t* count) {
    std::memset(flags, 0, FILE_LIST_SIZE);
    const char pattern[] = {drive, ':', '*', '.', '*', 0};
    selectPointer(POINTER_BUSY);
    dos::clearError();
    listFiles(pattern, names, count);
    const std::string reason = *count == 0 ? unreadable(drive) : std::string();
    selectPointer(POINTER_ARROW);
    // An empty list would hide why: the reason is said instead, as a failed
    // export says it, and nothing is imported.
    if (!reason.empty()) {
        const std::string text = std::string("CANNOT READ DRIVE ") + drive + ":\n" + reason;
        messageBox(40, 6, 0, text.c_str(), MB_OK);
        return false;
    }

    ChoiceList list(names, *count, flags);
    int16_t current = 1;
    bool cancelled = false;
    {
        Window window(24, 14, 29, 13, title, WF_FRAMED | WF_MODAL, 60);
        window.addListField(1, 2, 2, "Drive A:", 13, 10, list.items(), list.count(), &current);
        window.addButton(2, 20, 2, " C&opy ");
        window.addButton(3, 20, 5, "&Cancel");
        auto* field = static_cast<ListField*>(window.controlAt(1));
        for (bool done = false; !done;) {
            const uint8_t event = window.waitEvent();
            if (event == EV_CONTROL) {
                pauseAfterControl();
                if (window.source == 1) {
                    if (window.mouseButtons & MOUSE_DOUBLE) {
                        list.mark(current, true);
                        done = true;
                    }
                } else {
                    done = true;
                    cancelled = window.source != 2;
                }
            } else if (event == EV_KEY && *list.count() > 0) {
                const uint16_t key = window.lastKey;
                if (key == 'T' || key == 't' || key == 'U' || key == 'u') {
                    list.mark(current, key == 'T' || key == 't');
                    field->refresh(true);
                }
            }
        }
    }
    if (cancelled) {
        std::memset(flags, 0, FILE_LIST_SIZE);
        return false;
    }
    bool any = false;
    for (uint16_t i = 0; i < *count; ++i) any = any || flags[i];
    // Copy with nothing chosen takes the current name, when there is one.
    if (!any && current >= 1 && current <= int16_t(*count)) flags[current - 1] = 1;
    return true;
}

namespace {

// The size a file will have in the group, known before it goes in.
int16_t sizeKOf(const char* dosPath) {
    // Stays at 1 when the file cannot be found, so the import still has a size to record.
    int16_t sizeK = 1;
    dos::FindData found;
    if (dos::findFirst(dosPath, 0, found)) sizeK = bytesToSizeK(found.size);
    dos::findClose(found);
    return sizeK;
}

const char* rateText(const ConvertOptions& options) {
    if (options.typhoon)
        return options.typhoonRate == 50000   ? "50 kHz"
               : options.typhoonRate == 25000 ? "25 kHz"
               : options.typhoonRate == 16666 ? "16 kHz"
                                              : "33 kHz";
    return options.rateCode == WAVE_RATE_50K ? "50 kHz" : options.rateCode == WAVE_RATE_16K ? "16 kHz" : "33 kHz";
}

// What a conversion that did not come about tells the user; the limits
// are the TX16W's or, for a Typhoon wave, the Typhoon's.
void showConvertFailure(const char* name, ConvertResult result, uint32_t length, bool typhoon) {
    const char* sampler = typhoon ? "TYPHOON" : "TX16W";
    char text[96];
    switch (result) {
    case CONVERT_TOO_LONG:
        std::snprintf(text, sizeof text, "TOO LONG FOR THE %s\n%lu SAMPLES, AT MOST %lu", sampler,
                      static_cast<unsigned long>(length),
                      static_cast<unsigned long>(typhoon ? TYPHOON_MAX_FRAMES : WAVE_MAX_SAMPLES));
        break;
    case CONVERT_LOOP_TOO_SHORT:
        if (typhoon)
            std::snprintf(text, sizeof text, "LOOP TOO SHORT FOR THE TYPHOON\nNOTHING LEFT AFTER ITS FIRST SAMPLE");
        else
            std::snprintf(text, sizeof text, "LOOP TOO SHORT FOR THE TX16W\nAT LEAST %lu SAMPLES",
                          static_cast<unsigned long>(WAVE_MIN_LOOP));
        break;
    case CONVERT_LOOP_TOO_FAR:
        std::snprintf(text, sizeof text, "LOOP OUT OF THE TX16W'S REACH\nSTART, LENGTH AT MOST %lu",
                      static_cast<unsigned long>(WAVE_MAX_LENGTH));
        break;
    case CONVERT_EMPTY: std::snprintf(text, sizeof text, "NO SAMPLES IN THE FILE"); break;
    case CONVERT_LOOP_NO_MARKERS:
        std::snprintf(text, sizeof text, "ITS LOOP RUNS BETWEEN MARKERS\nTHE FILE DOES NOT HAVE");
        break;
    case CONVERT_LOOP_REVERSED: std::snprintf(text, sizeof text, "ITS LOOP ENDS BEFORE IT STARTS"); break;
    case CONVERT_LOOP_OUTSIDE: std::snprintf(text, sizeof text, "ITS LOOP STARTS PAST THE END\nOF THE FILE"); break;
    default: std::snprintf(text, sizeof text, "CANNOT BE DECODED"); break;
    }
    showFileMessage(name, text);
}

// What a conversion changed of a file that went in, said with the wave's
// name: the part of a file cut short that was there, a loop end moved.
void showConvertReport(const char* name, const ConvertReport& report, const char* waveName) {
    if (!report.cutShort && !report.loopEndMoved && !report.loopStartMoved) return;
    std::string text = name;
    char line[64];
    if (report.cutShort) {
        std::snprintf(line, sizeof line, "\nONLY %llu OF THE %llu\nFRAMES IT CLAIMS ARE THERE,",
                      static_cast<unsigned long long>(report.framesTaken),
                      static_cast<unsigned long long>(report.framesClaimed));
        text += line;
    }
    if (report.loopEndMoved) text += "\nLOOP END PAST THE END: MOVED TO IT,";
    if (report.loopStartMoved) text += "\nLOOP FROM THE FIRST SAMPLE:\nNOW FROM THE SECOND,";
    std::snprintf(line, sizeof line, "\nIMPORTED AS %s", waveName);
    text += line;
    const int lines = 2 + (report.cutShort ? 2 : 0) + (report.loopEndMoved ? 1 : 0) + (report.loopStartMoved ? 2 : 0);
    messageBox(40, uint8_t(3 + lines), 0, text.c_str(), MB_OK);
}

// The names to import: the chosen ones in their order, each chosen setup
// (.S01) followed by its voices and performances and by every wave its
// table names, as the table names it (name and number), from the same
// directory. The waves the disk lacks are said, once for each setup.
std::vector<std::string> withSetups(char drive, const std::vector<std::string>& chosen) {
    std::vector<std::string> order;
    auto add = [&](const std::string& name) {
        if (!listedName(order, name)) order.push_back(name);
    };
    for (const std::string& name : chosen) {
        add(name);
        if (setupKind(name.c_str()) != SETUP_TABLE) continue;
        char path[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
        std::vector<uint8_t> bytes;
        SetupFile table;
        const SetupProblem problem = append(path, sizeof path, name.c_str()) && readWhole(path, bytes)
                                         ? table.read(bytes.data(), bytes.size())
                                         : SETUP_NOT_LM8953;
        if (problem != SETUP_READ) {
            showFileMessage(name.c_str(), (std::string(setupProblemText(problem)) + ": it comes alone").c_str());
            continue;
        }
        char found[NAME_BUFFER_SIZE + 2];
        const std::string base = setupBaseName(name.c_str());
        for (SetupKind kind : {SETUP_VOICES_FILE, SETUP_PERFORMANCES})
            if (findExisting(drive, setupFileName(base, kind).c_str(), false, found)) add(found + 2);
        std::string lacking;
        for (int k = 0; k < SETUP_SLOTS; ++k) {
            if (!table.used(k)) continue;
            const std::string wave = table.waveFileName(k);
            if (dos::isShortName(wave.c_str()) && findExisting(drive, wave.c_str(), false, found)) add(found + 2);
            else lacking += (lacking.empty() ? "" : ", ") + setupPrintable(wave);
        }
        if (!lacking.empty()) {
            const std::string text = setupPrintable(name) + " : THE DISK LACKS\n" + lacking;
            messageBox(40, 6, 0, text.c_str(), MB_OK);
        }
    }
    return order;
}

// The names to import: each chosen Typhoon voice, performance or setup
// followed by the files of the same directory it refers to (by id, else by
// name, and through their own references), so that it comes in whole as it
// goes out whole. What the disk lacks is said, once for each object.
std::vector<std::string> withTyphoonUnits(char drive, const std::vector<std::string>& order,
                                          const std::vector<std::string>& onDisk) {
    auto isObject = [](const std::string& name) { return refersToOthers(typhoonKindOfName(name.c_str())); };
    bool any = false;
    for (const std::string& name : order) any = any || isObject(name);
    if (!any) return order;
    // The directory's Typhoon files, as far as what refers to what goes.
    std::vector<TyphoonItem> items;
    selectPointer(POINTER_BUSY);
    for (const std::string& name : onDisk) {
        if (!inTyphoonReferences(typhoonKindOfName(name.c_str()))) continue;
        char path[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
        std::vector<uint8_t> bytes;
        if (append(path, sizeof path, name.c_str()) && readWhole(path, bytes)) items.push_back(typhoonItem(name, bytes));
    }
    selectPointer(POINTER_ARROW);
    std::vector<std::string> result;
    auto add = [&](const std::string& name) {
        if (!listedName(result, name)) result.push_back(name);
    };
    for (const std::string& name : order) {
        add(name);
        if (!isObject(name)) continue;
        std::size_t at = 0;
        while (at < items.size() && !dos::sameName(items[at].file.c_str(), name.c_str())) ++at;
        if (at == items.size()) continue;
        std::string lacking;
        for (std::size_t i : typhoonUnit(at, items)) {
            add(items[i].file);
            for (const TyphoonReference& reference : items[i].references) {
                bool byName = false;
                if (resolveTyphoonReference(reference, items[i].kind, items, byName) < 0)
                    lacking += (lacking.empty() ? "" : ", ") + printableName(reference.name);
            }
        }
        if (!lacking.empty()) {
            const std::string text = name + " : THE DISK LACKS\n" + lacking;
            messageBox(40, 6, 0, text.c_str(), MB_OK);
        }
    }
    return result;
}

}  // namespace

bool importFile(Library& lib, GroupNode* group, char drive, const char* name) {
    char source[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    const GroupArchive archive(lib, group);
    // A name or path that does not fit would name another file.
    if (!group || !append(source, sizeof source, name) || !archive.located()) {
        showPathTooLong();
        return false;
    }
    const int16_t sizeK = sizeKOf(source);
    int16_t status;
    {
        Window window(28, 17, 24, 3, "Import Files", WF_FRAMED | WF_MODAL, 60);
        drawProgress(window, "Importing", name);
        status = addToArchive(archive, source);
    }
    if (status != 0) {
        showTransferFailed(status);
        return false;
    }
    return recordAddedFile(lib, group, name, sizeK);
}

bool isAudioFile(char drive, const char* name) {
    char path[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    if (!append(path, sizeof path, name)) return false;
    std::FILE* file = dos::openFile(path, "rb");
    if (!file) return false;
    uint8_t magic[12] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    bool audio = false;
    // A Typhoon wave (an AIFF named NAME.C## or NAME.A##) comes in as it
    // is, as a TX16W wave does.
    const bool typhoon = isTyphoonWaveName(name) && looksLikeAiff(magic, got);
    if (!typhoon && (got < 7 || !hasWaveMagic(magic))) {
        AudioFile probe;
        audio = probe.open(file) != AUDIO_NOT_AUDIO;
    }
    std::fclose(file);
    return audio;
}

bool askConversion(ConvertOptions& options) {
    constexpr uint8_t SLOT_OK = 1, SLOT_CANCEL = 2, SLOT_33K = 3, SLOT_50K = 4, SLOT_25K = 5, SLOT_16K = 6,
                      SLOT_DITHER = 7, SLOT_TYPHOON = 8;
    // The rate group's values: the stock codes, and one of the Typhoon's own.
    constexpr int16_t RATE_25K = 4;
    int16_t rate = WAVE_RATE_33K;
    int16_t dither = 1;
    int16_t typhoon = 0;
    bool confirmed = false;
    {
        Window window(22, 12, 36, 12, "Convert Audio Files", WF_FRAMED | WF_MODAL, 60);
        const uint8_t c = window.column, r = window.row;
        hidePointer();
        drawString(uint8_t(c + 2), uint8_t(r + 1), "Sample Rate :", 0);
        drawString(uint8_t(c + 4), uint8_t(r + 8), "stereo kept at 33 kHz", 0);
        showPointer();
        window.addButton(SLOT_OK, 6, 10, "  &Ok  ");
        window.addButton(SLOT_CANCEL, 22, 10, "&Cancel");
        // One radio group for the rate, check boxes for the dither and for
        // a Typhoon wave (.C01) instead of a TX16W one.
        const struct {
            uint8_t slot, column, row;
            const char* label;
            int16_t* variable;
            int16_t value;
            uint8_t role;
            uint16_t style;
        } choices[] = {
            {SLOT_33K, 4, 2, "33 kHz (33333 Hz)", &rate, WAVE_RATE_33K, 1, 1},
            {SLOT_50K, 4, 3, "50 kHz (50000 Hz)", &rate, WAVE_RATE_50K, 2, 1},
            {SLOT_25K, 4, 4, "25 kHz (25000 Hz, Typhoon)", &rate, RATE_25K, 2, 1},
            {SLOT_16K, 4, 5, "16 kHz (16667 Hz)", &rate, WAVE_RATE_16K, 2, 1},
            {SLOT_DITHER, 2, 6, "Dither", &dither, 1, 0, 0},
            {SLOT_TYPHOON, 2, 7, "Typhoon wave (.C01),", &typhoon, 1, 0, 0},
        };
        for (const auto& o : choices)
            window.addControl(o.slot,
                              toolkitNew<OptionButton>(uint8_t(c + o.column), uint8_t(r + o.row), o.label,
                                                       o.variable, o.value, o.role, o.style),
                              0);
        auto option = [&](uint8_t slot) { return static_cast<OptionButton*>(window.controlAt(slot)); };
        for (;;) {
            window.waitControl();
            // 25 kHz is the Typhoon's alone: choosing it makes a Typhoon
            // wave, and a TX16W wave goes back to 33 kHz.
            if (window.source == SLOT_25K && !typhoon) option(SLOT_TYPHOON)->select();
            if (window.source == SLOT_TYPHOON && !typhoon && rate == RATE_25K) option(SLOT_33K)->select();
            if (window.source >= SLOT_33K) continue;
            confirmed = window.source == SLOT_OK;
            break;
        }
    }
    if (!confirmed) return false;
    options.typhoon = typhoon != 0;
    options.rateCode = rate == RATE_25K ? WAVE_RATE_33K : uint8_t(rate);
    options.typhoonRate = rate == RATE_25K                ? 25000
                          : rate == WAVE_RATE_50K         ? 50000
                          : rate == WAVE_RATE_16K         ? 16666
                                                          : TYPHOON_STEREO_RATE;
    options.dither = dither != 0;
    return true;
}

namespace {

// The wave file an audio file makes, as the options ask: a TX16W wave, or
// a Typhoon wave (.C01).
ConvertResult makeWave(std::FILE* file, const ConvertOptions& options, std::vector<uint8_t>& bytes,
                       uint32_t& length, ConvertReport& report) {
    if (options.typhoon) {
        TyphoonWave wave;
        ConvertResult result = convertAudioToTyphoon(file, options, wave, length, &report);
        // The conversion makes only waves the Typhoon takes.
        if (result == CONVERT_DONE && encodeTyphoonWave(wave, TYPHOON_COMPRESSED, bytes) != TYPHOON_ENCODED)
            result = CONVERT_UNDECODABLE;
        return result;
    }
    Tx16wWave wave;
    ConvertResult result = convertAudio(file, options, wave, length, &report);
    if (result != CONVERT_DONE) return result;
    switch (encodeTx16w(wave, bytes)) {
    case WAVE_ENCODED: return CONVERT_DONE;
    case WAVE_TOO_LONG: return CONVERT_TOO_LONG;
    case WAVE_LOOP_TOO_SHORT: return CONVERT_LOOP_TOO_SHORT;
    case WAVE_LOOP_TOO_FAR: return CONVERT_LOOP_TOO_FAR;
    default: return CONVERT_UNDECODABLE;
    }
}

}  // namespace

bool importAudioFile(Library& lib, GroupNode* group, char drive, const char* name,
                     const ConvertOptions& options) {
    char source[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    const GroupArchive archive(lib, group);
    if (!group || !append(source, sizeof source, name) || !archive.located()) {
        showPathTooLong();
        return false;
    }
    std::vector<std::string> names;
    for (LibraryNode* file = group->child; file; file = file->next) names.emplace_back(file->name);
    // The wave is named after the file's own name: on a folder drive a
    // long one ("Warm Pad 44k.wav") is listed under its DOS alias.
    std::string ownName;
    if (!dos::ownName(source, ownName)) ownName = name;
    char waveName[WAVE_NAME_SIZE];
    const bool named = options.typhoon
                           ? typhoonNameFor(samplerBaseName(ownName.c_str()), TYPHOON_COMPRESSED, names, waveName)
                           : waveNameFor(ownName.c_str(), names, waveName);
    if (!named) {
        showFileMessage(name, options.typhoon ? "NO FREE NUMBER FOR ITS NAME IN THE GROUP"
                                              : "NO FREE WAVE NUMBER IN THE GROUP");
        return true;
    }

    int16_t status = 0;
    ConvertResult result;
    uint32_t length = 0;
    ConvertReport report;
    int16_t sizeK = 1;
    {
        Window window(28, 17, 24, 3, "Import Files", WF_FRAMED | WF_MODAL, 60);
        drawProgress(window, "Importing", name);
        char detail[24];
        std::snprintf(detail, sizeof detail, "Converting to %s", rateText(options));
        drawProgressDetail(window, detail);
        selectPointer(POINTER_BUSY);
        std::vector<uint8_t> bytes;
        std::FILE* file = dos::openFile(source, "rb");
        result = file ? makeWave(file, options, bytes, length, report) : CONVERT_UNDECODABLE;
        if (file) std::fclose(file);
        selectPointer(POINTER_ARROW);
        if (result == CONVERT_DONE) {
            std::snprintf(detail, sizeof detail, "as %s", waveName);
            drawProgressDetail(window, detail);
            // The wave waits in a folder of our own for the archiver: the
            // source drive (a floppy, perhaps the user's only copy) is only
            // read.
            dos::ScratchFolder scratch;
            sizeK = bytesToSizeK(int64_t(bytes.size()));
            selectPointer(POINTER_BUSY);
            status = archive.put(scratch, waveName, bytes);
            selectPointer(POINTER_ARROW);
        }
    }
    if (result != CONVERT_DONE) {
        showConvertFailure(name, result, length, options.typhoon);
        return true;
    }
    if (status != 0) {
        showTransferFailed(status);
        return false;
    }
    const bool recorded = recordAddedFile(lib, group, waveName, sizeK);
    showConvertReport(name, report, waveName);
    return recorded;
}

void importCommand(Window& window, uint16_t) {
    if (window.focus != FILE_LIST) return;
    GroupNode* group = library.groupAt(directorySelection);
    if (!group) return;
    const char drive = chooseDrive("Source Drive");
    if (drive < 'A') return;
    char* names[FILE_LIST_SIZE] = {};
    uint8_t flags[FILE_LIST_SIZE] = {};
    uint16_t count = 0;
    if (chooseFiles("Import Files", drive, flags, names, &count)) {
        std::vector<std::string> chosen;
        for (uint16_t i = 0; i < count; ++i)
            if (flags[i]) chosen.emplace_back(names[i]);
        // A setup comes whole: its other files and its waves with it; so
        // does a Typhoon voice, performance or setup, with what it refers
        // to.
        const std::vector<std::string> onDisk(names, names + count);
        const std::vector<std::string> order = withTyphoonUnits(drive, withSetups(drive, chosen), onDisk);
        // Audio files among them are converted, all with the rate and
        // dither asked once, before anything goes in: Cancel there imports
        // nothing.
        std::vector<bool> audio(order.size(), false);
        bool anyAudio = false;
        selectPointer(POINTER_BUSY);
        for (std::size_t i = 0; i < order.size(); ++i)
            if (isAudioFile(drive, order[i].c_str())) audio[i] = anyAudio = true;
        selectPointer(POINTER_ARROW);
        ConvertOptions options;
        if (!anyAudio || askConversion(options)) {
            for (std::size_t i = 0; i < order.size(); ++i) {
                const char* name = order[i].c_str();
                const bool imported = audio[i] ? importAudioFile(library, group, drive, name, options)
                                               : importFile(library, group, drive, name);
                if (!imported) break;
            }
        }
    }
    freeFileNames(names);
    refreshFileList(window, directorySelection);
    redrawList(window, FILE_LIST);
    library.drawTotals(window);
}
