// DOS services: directories made and removed, files deleted, renamed,
// opened, and read and written whole, on whatever kind of drive a path
// names.
#include <cerrno>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/drive_kind.h"

namespace dos {

using detail::DriveKind;
using detail::kindOf;

// kindOf gives null, with the reason already set for lastError, when the path or its drive is no
// good, so the services here need only return their failure value. Otherwise rest points past the
// drive letter, and the drive's own kind does the work.
bool makeDirectory(const char* dosPath) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind && kind->makeDirectory(rest);
}

bool removeDirectory(const char* dosPath) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind && kind->removeDirectory(rest);
}

bool deleteFile(const char* dosPath) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind && kind->deleteFile(rest);
}

bool renameFile(const char* from, const char* to) {
    const char *fromRest, *toRest;
    DriveKind* source = kindOf(from, fromRest);
    if (!source) return false;
    DriveKind* target = kindOf(to, toRest);
    if (!target) return false;
    // Compared by address: both paths lead to the same drive object, which can then do the rename
    // itself.
    if (source == target) return source->renameFile(fromRest, toRest);
    // DOS renames within one drive only; a missing file or a name that is
    // taken is said first, as on one drive.
    std::string name;
    if (!source->entryName(fromRest, name)) return false;
    if (target->entryName(toRest, name)) return detail::fail("already exists");
    return detail::fail("not on the same drive");
}

std::FILE* openFile(const char* dosPath, const char* mode) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind ? kind->openFile(rest, mode) : nullptr;
}

int openHandle(const char* dosPath, int flags) {
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    return kind ? kind->openHandle(rest, flags) : -1;
}

// ---- whole files ----

WholeFileReader::WholeFileReader() = default;
WholeFileReader::~WholeFileReader() = default;

int WholeFileReader::open(const char* dosPath) { return open(dosPath, true); }

// The old file and its facts are dropped first, so a failed open leaves nothing of an earlier one
// to read. Returns 0 or an errno value; EIO stands for a path that leads to no drive.
int WholeFileReader::open(const char* dosPath, bool named) {
    reading_.reset();
    facts_ = FileFacts{};
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    if (!kind) return EIO;
    int error = 0;
    reading_ = kind->openWhole(rest, named, facts_, error);
    return reading_ ? 0 : error;
}

int64_t WholeFileReader::read(void* data, std::size_t length) {
    if (reading_) return reading_->read(data, length);
    errno = EBADF;
    return -1;
}

// Returns 0 or an errno value, with data left empty on failure. The reader is asked for the named
// facts only when the caller wants facts.
int readWholeFile(const char* dosPath, std::vector<uint8_t>& data, FileFacts* facts) {
    WholeFileReader reader;
    data.clear();
    if (int error = reader.open(dosPath, facts != nullptr); error != 0) return error;
    // The size is only a first guess. With 1000 bytes, the first read may fill all 1000, the
    // buffer then grows to 66536, the next read gives 0 and ends the loop, and the last resize
    // cuts it back to 1000. Short reads just go round again.
    data.resize(std::size_t(reader.facts().size));
    std::size_t have = 0;
    for (;;) {
        // A file that grew since it was opened is read to its end all the same.
        if (have == data.size()) data.resize(have + 65536);
        const int64_t n = reader.read(data.data() + have, data.size() - have);
        if (n < 0) {
            // Kept at once, since the calls below may change errno.
            const int error = errno;
            data.clear();
            detail::fail(errorReason(error));
            return error;
        }
        if (n == 0) break;
        have += std::size_t(n);
    }
    data.resize(have);
    if (facts) *facts = reader.facts();
    return 0;
}

WholeFileWriter::WholeFileWriter() = default;
WholeFileWriter::~WholeFileWriter() = default;

bool WholeFileWriter::prepare(const char* dosPath, uint64_t size, std::optional<int64_t> modified) {
    writing_.reset();
    error_ = 0;
    const char* rest;
    DriveKind* kind = kindOf(dosPath, rest);
    if (kind) writing_ = kind->prepareWhole(rest, size, modified);
    // Read straight after prepareWhole, before another call can overwrite errno.
    if (!writing_) error_ = kind ? errno : ENOENT;
    return writing_ != nullptr;
}

// A failed step records its errno before the writer is let go, as destroying it could change
// errno. With writing_ null, later calls return false and leave the first error in place.
bool WholeFileWriter::step(bool done) {
    if (!done) {
        error_ = errno;
        writing_.reset();
    }
    return done;
}

bool WholeFileWriter::start() { return writing_ && step(writing_->start()); }

bool WholeFileWriter::write(const void* data, std::size_t length) {
    return writing_ && step(writing_->write(data, length));
}

bool WholeFileWriter::finish() {
    if (!writing_ || !step(writing_->finish())) return false;
    // The file is complete; further writes are refused until prepare is called again.
    writing_.reset();
    return true;
}

int writeWholeFile(const char* dosPath, const uint8_t* data, std::size_t size, std::optional<int64_t> modified) {
    WholeFileWriter writer;
    // The order is fixed, and the first step to fail stops the rest.
    if (writer.prepare(dosPath, size, modified) && writer.start() && writer.write(data, size) && writer.finish())
        return 0;
    return writer.error();
}

}  // namespace dos
