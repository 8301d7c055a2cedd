// Audio files: converted to waves on import, waves written out as WAV files.

#include "transfer/audio_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/program_state.h"
#include "platform/dos.h"
#include "screen/diagnostics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "wave/audio_file.h"
#include "wave/tx16w.h"
#include "wave/wave_name.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

using namespace transfer;

namespace {

// A folder of our own, mapped as the highest drive letter no drive uses, for
// the files that pass through on their way: the wave made from an audio
// file before the archiver adds it, the wave the archiver extracts before it
// becomes a WAV file. Nothing of the user's is ever written or deleted
// there. Gone, with its letter, when this goes out of scope.
class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder() {
        // The order matters: the current drive is switched back before the letter is unmapped, and
        // the letter is unmapped before the folder behind it is deleted.
        leave();
        if (drive_ >= 0) dos::unmapDrive(drive_);
        // Errors of the removal go into this variable because the form without it can throw, and a
        // destructor must not.
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    // A copy would unmap the same letter and delete the same folder a second time, so copying is
    // ruled out.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // May be called for each file of a run: once a drive is mapped, later calls return true at
    // once. If the mapping fails after the folder was made, root_ is already set, so the
    // destructor still removes the folder.
    bool open() {
        if (drive_ >= 0) return true;
        std::error_code error;
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base || !std::filesystem::is_directory(base, error)) base = "/tmp";
        std::string pattern = std::string(base) + "/tovanel-audio-XXXXXX";
        // mkdtemp replaces the six X in place and creates the folder, so pattern holds the real
        // path only after this call.
        if (!mkdtemp(pattern.data())) return false;
        root_ = pattern;
        int letter = dos::DRIVE_COUNT - 1;
        while (letter >= 0 && dos::driveExists(letter)) --letter;
        if (letter < 0 || !dos::mapDrive(letter, root_)) return false;
        // Set only once the mapping has succeeded, so the destructor never unmaps a letter that
        // belongs to something else.
        drive_ = letter;
        return true;
    }

    // "Z:\NAME" for a file in the folder.
    bool path(const char* name, char* out, std::size_t size) const {
        // snprintf returns the length the whole text needs, so n >= size means it was cut. A full
        // 8.3 name gives 3 + 12 characters and the terminator, exactly the 16 bytes the callers
        // provide.
        const int n = std::snprintf(out, size, "%c:\\%s", 'A' + drive_, name);
        return drive_ >= 0 && n > 0 && std::size_t(n) < size;
    }

    // The folder as the current drive, where the archiver extracts.
    bool enter() {
        // Each enter needs its leave before the next one: a second enter in a row would record the
        // scratch drive itself as the drive to go back to.
        if (drive_ < 0) return false;
        previous_ = dos::currentDrive();
        dos::selectDrive(drive_);
        // The drive is read back to learn whether the switch took place. previous_ is set even
        // when it did not, so leave is right to call after a failure too.
        return dos::currentDrive() == drive_;
    }
    void leave() {
        if (previous_ >= 0) dos::selectDrive(previous_);
        previous_ = -1;
    }

private:
    std::string root_;
    // -1 stands for no letter mapped, and in previous_ for no drive to return to.
    int drive_ = -1;
    int previous_ = -1;
};

// Replaces the contents of bytes once the file is open; after a read error it holds the part read
// so far, so the result must be checked before use.
bool readWhole(const char* dosPath, std::vector<uint8_t>& bytes) {
    std::FILE* file = dos::openFile(dosPath, "rb");
    if (!file) return false;
    bytes.clear();
    uint8_t chunk[16384];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeWhole(const char* dosPath, const std::vector<uint8_t>& bytes) {
    std::FILE* file = dos::openFile(dosPath, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered bytes may reach the disk only here. A failed write can leave a
    // partial file, which the caller has to delete.
    return std::fclose(file) == 0 && written;
}

void showFileMessage(const char* name, const char* text) {
    const std::string message = std::string(name) + "\n" + text;
    messageBox(40, 6, 0, message.c_str(), MB_OK);
}

const char* rateText(uint8_t code) {
    return code == WAVE_RATE_50K ? "50 kHz" : code == WAVE_RATE_16K ? "16 kHz" : "33 kHz";
}

// What a conversion that did not come about tells the user.
void showConvertFailure(const char* name, ConvertResult result, uint32_t length) {
    // Only the too-long case uses length. The casts match %lu, since uint32_t need not be an
    // unsigned long.
    char text[96];
    switch (result) {
    case CONVERT_TOO_LONG:
        std::snprintf(text, sizeof text, "TOO LONG FOR THE TX16W\n%lu SAMPLES, AT MOST %lu",
                      static_cast<unsigned long>(length), static_cast<unsigned long>(WAVE_MAX_SAMPLES));
        break;
    case CONVERT_LOOP_TOO_SHORT:
        std::snprintf(text, sizeof text, "LOOP TOO SHORT FOR THE TX16W\nAT LEAST %lu SAMPLES",
                      static_cast<unsigned long>(WAVE_MIN_LOOP));
        break;
    case CONVERT_LOOP_TOO_FAR:
        std::snprintf(text, sizeof text, "LOOP OUT OF THE TX16W'S REACH\nSTART, LENGTH AT MOST %lu",
                      static_cast<unsigned long>(WAVE_MAX_LENGTH));
        break;
    case CONVERT_EMPTY: std::snprintf(text, sizeof text, "NO SAMPLES IN THE FILE"); break;
    default: std::snprintf(text, sizeof text, "CANNOT BE DECODED"); break;
    }
    showFileMessage(name, text);
}

// The line under the progress window's first: what is happening to the file.
void drawDetail(Window& window, const char* text) {
    hidePointer();
    // Clears the line first, so that a short text such as "as KICK.W01" leaves nothing of the
    // longer "Converting to 33 kHz". The 24 pixels are two rows of 12, the same line as row + 2
    // below.
    fillRect(int16_t(window.x + 8), int16_t(window.y + 24), int16_t(window.width - 8), 12, 11);
    drawString(uint8_t(window.column + 1), uint8_t(window.row + 2), text, 0);
    showPointer();
}

}  // namespace

bool isAudioFile(char drive, const char* name) {
    char path[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    if (!append(path, sizeof path, name)) return false;
    std::FILE* file = dos::openFile(path, "rb");
    if (!file) return false;
    uint8_t magic[7] = {};
    bool audio = false;
    // A file with the wave magic is settled as not audio without a probe. One shorter than seven
    // bytes skips the magic test and is probed like the rest.
    if (std::fread(magic, 1, sizeof magic, file) != sizeof magic || !hasWaveMagic(magic)) {
        // Declared in the inner block so that the probe is gone before the file it was given is
        // closed.
        AudioFile probe;
        audio = probe.open(file) != AUDIO_NOT_AUDIO;
    }
    std::fclose(file);
    return audio;
}

bool askConversion(ConvertOptions& options) {
    // The event loop relies on this numbering: slots from SLOT_33K upwards are settings that keep
    // the dialogue open, the ones below it end it.
    constexpr uint8_t SLOT_OK = 1, SLOT_CANCEL = 2, SLOT_33K = 3, SLOT_50K = 4, SLOT_16K = 5,
                      SLOT_DITHER = 6;
    // The option buttons work on these two through pointers, so they are declared outside the
    // block and outlive the window. Their starting values are the preselected settings.
    int16_t rate = WAVE_RATE_33K;
    int16_t dither = 1;
    bool confirmed = false;
    {
        Window window(24, 13, 32, 9, "Convert Audio Files", WF_FRAMED | WF_MODAL, 60);
        const uint8_t c = window.column, r = window.row;
        hidePointer();
        drawString(uint8_t(c + 2), uint8_t(r + 1), "TX16W Sample Rate :", 0);
        showPointer();
        window.addButton(SLOT_OK, 4, 7, "  &Ok  ");
        window.addButton(SLOT_CANCEL, 20, 7, "&Cancel");
        // One radio group for the rate, a check box for the dither.
        const struct {
            uint8_t slot, column, row;
            const char* label;
            int16_t* variable;
            int16_t value;
            uint8_t role;
            uint16_t style;
        } options[] = {
            {SLOT_33K, 4, 2, "33 kHz (33333 Hz)", &rate, WAVE_RATE_33K, 1, 1},
            {SLOT_50K, 4, 3, "50 kHz (50000 Hz)", &rate, WAVE_RATE_50K, 2, 1},
            {SLOT_16K, 4, 4, "16 kHz (16667 Hz)", &rate, WAVE_RATE_16K, 2, 1},
            {SLOT_DITHER, 2, 5, "Dither", &dither, 1, 0, 0},
        };
        // Within this block options means the table above, not the parameter. The three rate
        // buttons share one variable and differ in the value they stand for.
        for (const auto& o : options)
            window.addControl(o.slot,
                              toolkitNew<OptionButton>(uint8_t(c + o.column), uint8_t(r + o.row), o.label,
                                                       o.variable, o.value, o.role, o.style),
                              0);
        for (;;) {
            if (window.waitEvent() != EV_CONTROL) continue;
            pauseAfterControl();
            if (window.source >= SLOT_33K) continue;
            confirmed = window.source == SLOT_OK;
            break;
        }
    }
    // The caller's options are written only after OK; Cancel leaves them as they were.
    if (!confirmed) return false;
    options.rateCode = uint8_t(rate);
    options.dither = dither != 0;
    return true;
}

// A file that cannot be converted or named gets its message and still returns true. false is kept
// for a path that is too long, a failed archiver step or a lack of memory.
bool importAudioFile(Library& lib, GroupNode* group, char drive, const char* name,
                     const ConvertOptions& options) {
    char source[4 + NAME_BUFFER_SIZE] = {drive, ':', 0};
    char archive[LIBRARY_PATH_SIZE] = "";
    if (!group || !append(source, sizeof source, name) || !lib.archivePath(archive, group)) {
        showPathTooLong();
        return false;
    }
    // The names already in the group are gathered so that the new wave can be named around them.
    // This comes before the conversion, so a group without a free number costs no decoding.
    std::vector<std::string> names;
    for (LibraryNode* file = group->child; file; file = file->next) names.emplace_back(file->name);
    char waveName[WAVE_NAME_SIZE];
    if (!waveNameFor(name, names, waveName)) {
        showFileMessage(name, "NO FREE WAVE NUMBER IN THE GROUP");
        return true;
    }

    // Stays 0 when the archiver is not reached because the conversion failed; that is why result
    // is examined before status further down.
    int16_t status = 0;
    ConvertResult result;
    uint32_t length = 0;
    {
        // The block closes the progress window before any failure message appears.
        Window window(28, 17, 24, 3, "Import Files", WF_FRAMED | WF_MODAL, 60);
        drawProgress(window, "Importing", name);
        char detail[24];
        std::snprintf(detail, sizeof detail, "Converting to %s", rateText(options.rateCode));
        drawDetail(window, detail);
        selectPointer(POINTER_BUSY);
        Tx16wWave wave;
        std::vector<uint8_t> bytes;
        std::FILE* file = dos::openFile(source, "rb");
        result = file ? convertAudio(file, options, wave, length) : CONVERT_UNDECODABLE;
        if (file) std::fclose(file);
        if (result == CONVERT_DONE) {
            // The encoder has limits of its own. Its refusals are turned into conversion results,
            // so showConvertFailure words both kinds.
            switch (encodeTx16w(wave, bytes)) {
            case WAVE_ENCODED: break;
            case WAVE_TOO_LONG: result = CONVERT_TOO_LONG; break;
            case WAVE_LOOP_TOO_SHORT: result = CONVERT_LOOP_TOO_SHORT; break;
            case WAVE_LOOP_TOO_FAR: result = CONVERT_LOOP_TOO_FAR; break;
            default: result = CONVERT_UNDECODABLE; break;
            }
        }
        if (result == CONVERT_DONE) {
            std::snprintf(detail, sizeof detail, "as %s", waveName);
            drawDetail(window, detail);
            // Must live until the archiver has returned, since the archiver reads the wave from
            // this folder; the end of the block then removes both.
            ScratchFolder scratch;
            char made[16];
            // Each step needs the one before it, and the first to fail skips the rest. The -1
            // marks a failure before the archiver was run.
            if (!scratch.open() || !scratch.path(waveName, made, sizeof made) || !writeWhole(made, bytes)) {
                status = -1;
            } else {
                const char* arguments[] = {archive, "-a", made, nullptr};
                status = runArchiver(false, "PKZIP.EXE", arguments);
            }
        }
        selectPointer(POINTER_ARROW);
    }
    // Here the archive has not been touched and the trouble lies in this one file, hence true; a
    // failed archiver run below returns false.
    if (result != CONVERT_DONE) {
        showConvertFailure(name, result, length);
        return true;
    }
    if (status != 0) {
        showTransferFailed(status);
        return false;
    }
    // The real size is learnt at the next catalogue run.
    FileNode* file = new (std::nothrow) FileNode(waveName, 1);
    if (!file) return false;
    // The node and the count change together, and only after the archiver reported success, so the
    // list never shows a wave that was not added.
    lib.appendNode(group, file);
    ++lib.fileCount;
    return true;
}

// ------------------------------------------------------------ Export as WAV

namespace {

// Both pointers refer to nodes the library owns, so a list of these is good only while those nodes
// exist.
struct WavFile {
    GroupNode* group;
    const FileNode* file;
};

// What one "Export as WAV" keeps from file to file.
struct WavRun {
    char drive = 0;
    bool overwriteAll = false;
    // The names written to the disk now in the drive: a second wave of the
    // same base name gets a name of its own rather than replacing the first.
    std::vector<std::string> written;
    // Shared by the whole run, so the folder and its drive letter are made once, at the first
    // file.
    ScratchFolder scratch;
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
    // Attribute 0 asks for ordinary files only, so a directory of that name does not count. size
    // is written only when a file was found.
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
    // Six characters and two digits fill the eight a DOS base name may have. The numbered names
    // also avoid files already on the disk, whereas for the plain NAME.WAV the caller asks about
    // overwriting.
    for (int n = 1; n < 100; ++n) {
        std::snprintf(out, WAVE_NAME_SIZE, "%s%02d.WAV", base.c_str(), n);
        if (!writtenBefore(run, out) && !onDisk(run.drive, out)) return;
    }
}

uint64_t inClusters(uint64_t bytes, uint32_t cluster) {
    // Rounds up to whole clusters: 1025 bytes in clusters of 1024 give 2048 / 1024 = 2 clusters,
    // so 2048 bytes. A cluster size of 0 leaves the count as it is and avoids a division by zero.
    return cluster ? (bytes + cluster - 1) / cluster * cluster : bytes;
}

bool diskIsEmpty(char drive) {
    const char pattern[] = {drive, ':', '\\', '*', '.', '*', 0};
    dos::FindData found;
    // Directories, hidden and system files are asked for too, because they also take up room on
    // the disk.
    const bool any = dos::findFirst(pattern, dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, found);
    dos::findClose(found);
    return !any;
}

// The caller answers each differently: DISK_FULL asks for another disk, TOO_LARGE skips the file,
// FAILED ends the export.
enum class Written { DONE, DISK_FULL, TOO_LARGE, FAILED };

// Writes the bytes as target on the disk in the drive. A file that is
// replaced goes only once the new one is whole, unless the disk has room for
// the new one only in its place.
Written writeOnto(char drive, const char* target, bool replacing, const std::vector<uint8_t>& bytes) {
    const int number = drive - 'A';
    const uint32_t cluster = dos::clusterSize(number);
    const uint64_t needed = inClusters(bytes.size(), cluster);
    const uint64_t capacity = dos::driveCapacity(number);
    // A capacity of 0 counts as unknown and skips this test.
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
            // The spare lies on the target's own drive, so a rename is enough to put it in place.
            // The first unused name from TOVANEL.$00 to TOVANEL.$99 is taken.
            std::snprintf(spare, sizeof spare, "%c:TOVANEL.$%02d", drive, i);
            haveSpare = !fileExists(spare);
        }
        if (!haveSpare) return Written::FAILED;
        if (!writeWhole(spare, bytes)) {
            dos::deleteFile(spare);
            return Written::FAILED;
        }
        // The old file is deleted just before the rename to free its name; until then a failed
        // write has cost the user nothing.
        if (replacing) dos::deleteFile(full);
        if (!dos::renameFile(spare, full)) {
            dos::deleteFile(spare);
            return Written::FAILED;
        }
        return Written::DONE;
    }
    // Counts the clusters the old file will release. With clusters of 512, 1024 bytes free and an
    // old file of 3000 (3072 on disk), a new one of 4000 needs 4096 and just fits; with the bare
    // 3000 it would be refused.
    if (replacing && free + inClusters(oldSize, cluster) >= needed) {
        dos::deleteFile(full);
        if (writeWhole(full, bytes)) return Written::DONE;
        dos::deleteFile(full);
        return Written::FAILED;
    }
    // If even an empty disk lacks the room, changing disks would not help; otherwise another disk
    // may have it.
    return diskIsEmpty(drive) ? Written::TOO_LARGE : Written::DISK_FULL;
}

// Takes one wave out of its archive and writes it to the disk as a WAV
// file. true when written or skipped (the user kept the file that is there;
// not a wave; too large for any disk); false when the export must stop.
bool exportWavFile(const char* archive, const char* name, bool alone, WavRun& run) {
    char source[dos::PATH_SIZE];
    // The archiver runs with the scratch drive as the current one, so the archive's path is
    // completed beforehand, while it still means the right place.
    if (!qualifiedPath(archive, source, sizeof source)) {
        showPathTooLong();
        return false;
    }
    char extracted[16];
    if (!run.scratch.open() || !run.scratch.path(name, extracted, sizeof extracted)) {
        showTransferFailed(-1);
        return false;
    }
    Window progress(28, 17, 24, 3, "Export as WAV", WF_FRAMED | WF_MODAL, 60);
    drawProgress(progress, "Exporting", name);
    selectPointer(POINTER_BUSY);
    int16_t status = -1;
    if (run.scratch.enter()) {
        const char* arguments[] = {source, "-e", name, nullptr};
        status = runArchiver(false, "PKUNZIP.EXE", arguments);
    }
    // Called whether or not enter succeeded, so the former drive is current again before anything
    // else is done.
    run.scratch.leave();
    std::vector<uint8_t> bytes;
    const bool read = status == 0 && readWhole(extracted, bytes);
    // Deleted in every case, so that a wave of the same name from another group does not meet this
    // one in the shared folder.
    dos::deleteFile(extracted);
    selectPointer(POINTER_ARROW);
    if (status != 0) {
        showTransferFailed(status);
        return false;
    }
    Tx16wWave wave;
    if (!read || !decodeTx16w(bytes.data(), bytes.size(), wave)) {
        // A group holds setups and voices beside its waves; only a file
        // asked for by itself is worth a word.
        if (alone) messageBox(30, 6, 1, "UNKNOWN FILE TYPE", MB_OK);
        return true;
    }
    std::vector<uint8_t> wav;
    if (!encodeWav(wave, wav)) {
        showTransferFailed(-1);
        return false;
    }

    // The wave is decoded once and only the writing is repeated. Each pass picks the target again,
    // because a new disk brings other files and an empty list of written names.
    for (;;) {
        char target[WAVE_NAME_SIZE];
        targetName(run, name, target);
        drawProgress(progress, "Exporting", target);
        const bool exists = onDisk(run.drive, target);
        if (exists && !run.overwriteAll) {
            const std::string question = std::string(target) + " File Exists. Overwrite ?";
            // Declining skips just this file: true lets the export go on with the next one.
            if (messageBox(45, 5, 0, question.c_str(), MB_YESNO) != 1) return true;
        }
        selectPointer(POINTER_BUSY);
        const Written written = writeOnto(run.drive, target, exists, wav);
        selectPointer(POINTER_ARROW);
        switch (written) {
        case Written::DONE: run.written.emplace_back(target); return true;
        case Written::TOO_LARGE: {
            const std::string text = std::string("FILE TOO LARGE FOR THE DISK : ") + target;
            messageBox(48, 5, 0, text.c_str(), MB_OK);
            return true;
        }
        case Written::FAILED: showTransferFailed(-1); return false;
        case Written::DISK_FULL: break;
        }
        // Only a full disk leads here; every other outcome has returned. Cancel ends the whole
        // export.
        if (messageBox(42, 5, 0, "DISK FULL! Please Insert Next Disk", MB_OKCANCEL) != 1) return false;
        // Another disk: its own files decide.
        run.written.clear();
    }
}

bool anyTagged(const GroupNode* group) {
    for (const LibraryNode* node = group->child; node; node = node->next)
        if (static_cast<const FileNode*>(node)->tagged) return true;
    return false;
}

void addFiles(GroupNode* group, bool taggedOnly, std::vector<WavFile>& files) {
    for (LibraryNode* node = group->child; node; node = node->next) {
        auto* file = static_cast<FileNode*>(node);
        if (!taggedOnly || file->tagged) files.push_back({group, file});
    }
}

}  // namespace

void exportWavCommand(Window* window, uint16_t code) {
    if (window) exportWavCommand(*window, code);
}

void exportWavCommand(Window& window, uint16_t) {
    GroupNode* current = library.groupAt(directorySelection);
    if (!current) return;
    std::vector<WavFile> files;
    bool alone = false;
    // What is exported depends on the focus. In the directory list it is the tagged files of all
    // groups or, with none tagged, the whole current group. Elsewhere it is the current group's
    // tagged files or else the selected file.
    if (window.focus == DIRECTORY_LIST) {
        library.forEachGroup([&](GroupNode* group, int) {
            addFiles(group, true, files);
            return false;
        });
        if (files.empty()) addFiles(current, false, files);
    } else if (anyTagged(current)) {
        addFiles(current, true, files);
    } else {
        const FileNode* file = library.fileAt(directorySelection, fileSelection);
        if (!file) return;
        files.push_back({current, file});
        alone = true;
    }
    if (files.empty()) return;

    WavRun run;
    run.drive = chooseDrive("Destination Drive");
    if (run.drive < 'A') return;
    // A single file is not asked about here; exportWavFile asks once it finds that the target
    // exists.
    if (!alone) run.overwriteAll = messageBox(34, 5, 0, "Overwrite Existing Files ?", MB_YESNO) == 1;
    const int remembered = dos::currentDrive();
    for (const WavFile& entry : files) {
        char archive[LIBRARY_PATH_SIZE] = "";
        if (!library.archivePath(archive, entry.group)) {
            showPathTooLong();
            break;
        }
        if (!exportWavFile(archive, entry.file->name, alone, run)) break;
    }
    // Reached after a break as well, so an export that stops early also gives back the drive that
    // was current.
    dos::selectDrive(remembered);
}
