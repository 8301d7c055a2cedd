#pragma once
// Scratch folders: folders of the program's own for the files that pass
// through on their way (a wave the archiver extracts before it is shown,
// read or converted; a wave made from an audio file before the archiver
// adds it; the listings of a catalogue run), so that nothing of the user's
// is ever written or deleted there.

#include <cstddef>
#include <string>

#include "host/host_files.h"

namespace dos {

// What a scratch folder is for; its name in the temporary folder ($TMPDIR,
// else /tmp) says it: tovanel-transfer-XXXXXX, tovanel-preview-XXXXXX,
// tovanel-listings-XXXXXX.
enum class ScratchUse { Transfer, Preview, Listings };

// A scratch folder, marked as its run's for as long as the object lives
// (platform::OwnedFolder), so that a later start can remove one whose run
// died (removeAbandonedScratch); gone with what it holds, and with its
// drive letter, when the object goes or the program exits. Made on first
// use; may be mapped as the highest drive letter no drive uses, where the
// archivers reach it by DOS path.
class ScratchFolder {
public:
    explicit ScratchFolder(ScratchUse use = ScratchUse::Transfer) : use_(use) {}
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes the folder, the first time; false when it cannot be made.
    bool create();
    // Its host path ("" before create).
    const std::string& hostPath() const { return root_; }

    // Makes the folder and maps it as a drive, the first time; false when
    // it cannot.
    bool open();
    // "Z:\NAME" for a file in the folder once open.
    bool path(const char* name, char* out, std::size_t size) const;
    // The folder as the current drive, where the archiver extracts; false
    // unless the switch took. leave makes the drive current before it
    // current again.
    bool enter();
    void leave();
    // Leaves the folder, frees its letter and removes it with what it holds,
    // before the object goes.
    void close();

private:
    ScratchUse use_;
    platform::OwnedFolder owned_;
    std::string root_;
    int drive_ = -1;
    int previous_ = -1;
};

// Removes the scratch folders whose runs died (killed on the way), with what
// they held; those whose runs go on, and folders of those names the program
// did not make, stay. Returns how many went. The program calls it at start.
int removeAbandonedScratch();

}  // namespace dos
