// DOS services: the reason for the last failure, as a short text for the
// user, and the drive table entries that could not be mapped.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace dos {
namespace detail {
namespace {

// Fixed room: a reason is a few words, and setting one must not fail.
char reason[64] = "";
std::vector<DriveTableError> tableErrors;
std::string tableSource = ENV_DRIVES;

}  // namespace

bool fail(const char* text) {
    std::snprintf(reason, sizeof reason, "%s", text);
    return false;
}

bool failDrive(int number) {
    if (number < 0 || number >= DRIVE_COUNT) return fail("no such drive");
    std::snprintf(reason, sizeof reason, "drive %c: is not there", 'A' + number);
    return false;
}

bool failHost(int number, int error, bool writing) {
    switch (error) {
    case ENOENT:
        // A drive whose folder went away says so, not that one file is missing.
        if (number >= 0 && number < DRIVE_COUNT && drive(number).exists && !isDirectory(drive(number).root))
            return failDrive(number);
        return fail("no such file or directory");
    case ENOTDIR: return fail("not a directory");
    case EISDIR: return fail("is a directory");
    case EROFS: return fail("read-only");
    case EACCES:
    case EPERM: return fail(writing ? "read-only" : "access denied");
    case ENOSPC:
    case EDQUOT: return fail("disk full");
    case EEXIST: return fail("already exists");
    case ENOTEMPTY: return fail("directory not empty");
    case ENAMETOOLONG: return fail("path too long");
    case EMFILE:
    case ENFILE: return fail("too many open files");
    default: return fail(std::strerror(error));
    }
}

void clearTableErrors() {
    tableErrors.clear();
    tableSource = ENV_DRIVES;
}

void setTableSource(const std::string& source) { tableSource = source; }

void addTableError(const std::string& entry, const char* text) { tableErrors.push_back({entry, text, tableSource}); }

}  // namespace detail

const char* lastError() { return detail::reason; }

void clearError() { detail::reason[0] = 0; }

const std::vector<DriveTableError>& driveTableErrors() {
    detail::ensureInit();
    return detail::tableErrors;
}

}  // namespace dos
