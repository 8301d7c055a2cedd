#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "controls/ccfield.h"
#include "library/archiver_runner.h"
#include "library/library.h"
#include "dos/dos.h"
#include "host/host.h"
#include "host/host_files.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace transfer {

void drawProgress(Window& window, const char* verb, const char* name) {
    hidePointer();
    fillRect(int16_t(window.x + 8), int16_t(window.y + 12), int16_t(window.width - 8), 12, 11);
    drawString(uint8_t(window.column + 1), uint8_t(window.row + 1), verb, 0);
    drawString(uint8_t(window.column + 11), uint8_t(window.row + 1), name, 0);
    showPointer();
}

const char* failureReason(int16_t status) {
    const char* reason = takeArchiverMessage(status);
    return *reason ? reason : dos::lastError();
}

void showTransferFailed(int16_t status) {
    // Why, in one line under the status.
    const char* reason = failureReason(status);
    char text[192];
    std::snprintf(text, sizeof text, "TRANSFER FAILED : %u%s%s", unsigned(uint16_t(status)),
                  *reason ? "\n" : "", reason);
    messageBox(30, 6, 1, text, MB_OK);
}

void showPathTooLong() { messageBox(30, 6, 1, "TRANSFER FAILED : path too long", MB_OK); }

bool askOverwriteAll() {
    return messageBox(34, 5, 0, "Overwrite Existing Files ?", MB_YESNO) == 1;
}

bool askOverwrite(const char* name) {
    const std::string question = std::string(name) + " File Exists. Overwrite ?";
    return messageBox(45, 5, 0, question.c_str(), MB_YESNO) == 1;
}

void showTooLarge(const char* name) {
    const std::string text = std::string("FILE TOO LARGE FOR THE DISK : ") + name;
    messageBox(48, 5, 0, text.c_str(), MB_OK);
}

bool diskIsEmpty(char drive) {
    const char pattern[] = {drive, ':', '\\', '*', '.', '*', 0};
    dos::FindData found;
    const bool any = dos::findFirst(pattern, dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, found);
    dos::findClose(found);
    return !any;
}

void updateArchiveSize(Library& lib, GroupNode* group) {
    char zip[dos::PATH_SIZE] = "";
    if (!lib.archivePath(zip, group) || !append(zip, sizeof zip, ".ZIP")) return;
    dos::FindData found;
    if (dos::findFirst(zip, 0, found)) lib.setArchiveSize(group, bytesToSizeK(found.size));
    dos::findClose(found);
}

bool fileExists(const char* dosPath) {
    dos::FindData found;
    const bool exists = dos::findFirst(dosPath, 0, found);
    dos::findClose(found);
    return exists;
}

bool append(char* buffer, std::size_t size, const char* text) {
    std::size_t length = std::strlen(buffer);
    std::size_t extra = std::strlen(text);
    if (length + extra + 1 > size) return false;
    std::memcpy(buffer + length, text, extra + 1);
    return true;
}

bool readWhole(const char* dosPath, std::vector<uint8_t>& bytes) {
    std::FILE* file = dos::openFile(dosPath, "rb");
    if (!file) return false;
    bytes.clear();
    uint8_t chunk[16384];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeWhole(const char* dosPath, const std::vector<uint8_t>& bytes) {
    std::FILE* file = dos::openFile(dosPath, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

namespace {

constexpr const char* SCRATCH_PREFIX = "tovanel-transfer-";

std::string scratchBase() {
    std::error_code error;
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base || !std::filesystem::is_directory(base, error)) base = "/tmp";
    return base;
}

}  // namespace

ScratchFolder::~ScratchFolder() {
    leave();
    if (drive_ >= 0) dos::unmapDrive(drive_);
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

bool ScratchFolder::open() {
    if (drive_ >= 0) return true;
    // Marked as this run's while it lives: what a run killed on the way
    // leaves, the next start removes.
    if (!owned_.create(scratchBase(), SCRATCH_PREFIX)) return false;
    root_ = owned_.path();
    int letter = dos::DRIVE_COUNT - 1;
    while (letter >= 0 && dos::driveExists(letter)) --letter;
    if (letter < 0 || !dos::mapDrive(letter, root_)) return false;
    drive_ = letter;
    return true;
}

bool ScratchFolder::path(const char* name, char* out, std::size_t size) const {
    const int n = std::snprintf(out, size, "%c:\\%s", 'A' + drive_, name);
    return drive_ >= 0 && n > 0 && std::size_t(n) < size;
}

bool ScratchFolder::enter() {
    if (drive_ < 0) return false;
    previous_ = dos::currentDrive();
    dos::selectDrive(drive_);
    return dos::currentDrive() == drive_;
}

void ScratchFolder::leave() {
    if (previous_ >= 0) dos::selectDrive(previous_);
    previous_ = -1;
}

int16_t ScratchFolder::takeOut(const char* archive, const char* name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    char extracted[16];
    if (!open() || !path(name, extracted, sizeof extracted)) return -1;
    int16_t status = -1;
    if (enter()) {
        const char* arguments[] = {archive, "-e", name, nullptr};
        status = runArchiver(false, "PKUNZIP.EXE", arguments);
    }
    leave();
    if (status == 0 && !readWhole(extracted, bytes)) status = -1;
    dos::deleteFile(extracted);
    return status;
}

}  // namespace transfer

int removeAbandonedScratch() {
    return platform::removeAbandonedFolders(transfer::scratchBase(), transfer::SCRATCH_PREFIX);
}
