// DOS services: scratch folders, and drives mapped while the program runs
// for folders of its own that no drive table names.
#include "dos/dos_scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos {

bool mapDrive(int drive, const std::string& hostRoot) {
    detail::ensureInit();
    if (drive < 0 || drive >= DRIVE_COUNT) return detail::failDrive(drive);
    if (hostRoot.empty()) return detail::fail("no folder given");
    if (!detail::mapRoot(drive, hostRoot, 0)) return false;
    detail::drive(drive).typhoon = false;
    return true;
}

void unmapDrive(int drive) {
    detail::ensureInit();
    if (drive < 0 || drive >= DRIVE_COUNT) return;
    // The current drive must always exist; the caller selects another first.
    if (drive == detail::current()) return;
    detail::drive(drive) = detail::Drive{};
}

namespace {

constexpr const char* PREFIXES[] = {"tovanel-transfer-", "tovanel-preview-", "tovanel-listings-"};

std::string temporaryFolder() {
    std::error_code error;
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base || !std::filesystem::is_directory(base, error)) base = "/tmp";
    return base;
}

// The scratch folders alive, for a program that ends while it has some
// (closed at a memory failure, say): exit runs no destructors of locals.
// Each is its maker's: a child forked from the program that exits does not
// remove its parent's.
struct Live {
    std::string path;
    pid_t owner;
};

std::vector<Live>& live() {
    static std::vector<Live> folders;
    return folders;
}

void removeLiveFolders() {
    for (const Live& folder : live()) {
        std::error_code ignored;
        if (folder.owner == ::getpid()) std::filesystem::remove_all(folder.path, ignored);
    }
}

void forget(const std::string& path) {
    std::vector<Live>& folders = live();
    for (auto at = folders.begin(); at != folders.end(); ++at)
        if (at->path == path) {
            folders.erase(at);
            return;
        }
}

}  // namespace

ScratchFolder::~ScratchFolder() { close(); }

bool ScratchFolder::create() {
    if (!root_.empty()) return true;
    std::vector<Live>& folders = live();
    // Registered after the list is made, so that it runs while the list is there.
    static const bool registered = std::atexit(removeLiveFolders) == 0;
    (void)registered;
    try {
        folders.reserve(folders.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Marked as this run's while it lives: what a run killed on the way
    // leaves, the next start removes.
    if (!owned_.create(temporaryFolder(), PREFIXES[int(use_)])) return false;
    root_ = owned_.path();
    folders.push_back({root_, ::getpid()});
    return true;
}

bool ScratchFolder::open() {
    if (drive_ >= 0) return true;
    if (!create()) return false;
    int letter = DRIVE_COUNT - 1;
    while (letter >= 0 && driveExists(letter)) --letter;
    if (letter < 0 || !mapDrive(letter, root_)) return false;
    drive_ = letter;
    return true;
}

bool ScratchFolder::path(const char* name, char* out, std::size_t size) const {
    const int n = std::snprintf(out, size, "%c:\\%s", 'A' + drive_, name);
    return drive_ >= 0 && n > 0 && std::size_t(n) < size;
}

bool ScratchFolder::enter() {
    if (drive_ < 0) return false;
    previous_ = currentDrive();
    selectDrive(drive_);
    return currentDrive() == drive_;
}

void ScratchFolder::leave() {
    if (previous_ >= 0) selectDrive(previous_);
    previous_ = -1;
}

void ScratchFolder::close() {
    leave();
    if (drive_ >= 0) unmapDrive(drive_);
    drive_ = -1;
    if (root_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    forget(root_);
    owned_.release();
    root_.clear();
}

int removeAbandonedScratch() {
    const std::string base = temporaryFolder();
    int removed = 0;
    for (const char* prefix : PREFIXES) removed += platform::removeAbandonedFolders(base, prefix);
    return removed;
}

}  // namespace dos
