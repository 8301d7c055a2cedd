// DOS services: the reason for the last failure, as a short text for the
// user, and the drive table entries that could not be mapped.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/drive_kind.h"

namespace dos {
namespace detail {
namespace {

// Fixed room: a reason is a few words (and perhaps a file's name), and
// setting one must not fail.
char reason[256] = "";

// Built on first use, as the drive table is: init may run before main.
struct Table {
    std::vector<DriveTableError> errors;
    std::string source = ENV_DRIVES;
    std::string unmapped[DRIVE_COUNT];  // why each letter whose entry could not be mapped has no drive
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

bool fail(const char* text) {
    std::snprintf(reason, sizeof reason, "%s", text);
    return false;
}

bool failDrive(int number) {
    if (number < 0 || number >= DRIVE_COUNT) return fail("no such drive");
    return fail(unmappedReason(number).c_str());
}

std::string unmappedReason(int number) {
    if (number >= 0 && number < DRIVE_COUNT && !table().unmapped[number].empty()) return table().unmapped[number];
    return std::string("drive ") + char('A' + number) + ": is not there";
}

bool failHost(int number, int error, bool writing) {
    // A drive whose folder went away says so, not that one file is missing.
    if (error == ENOENT && validDrive(number) && !isDirectory(kind(number).root()))
        return failDrive(number);
    return fail(errorReason(error, writing));
}

void clearTableErrors() {
    table() = Table{};
}

void setTableSource(const std::string& source) { table().source = source; }

void addTableRemark(const std::string& entry, const char* text) {
    table().errors.push_back({entry, text, table().source, true});
}

void addTableError(const std::string& entry, const char* text, int number, const std::string& what) {
    table().errors.push_back({entry, text, table().source, false});
    if (number >= 0 && number < DRIVE_COUNT)
        table().unmapped[number] =
            std::string("drive ") + char('A' + number) + ": " + (what.empty() ? "" : what + ": ") + text;
}

}  // namespace detail

const char* lastError() { return detail::reason; }

const char* errorReason(int error, bool writing) {
    switch (error) {
    case ENOENT: return "no such file or directory";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case EROFS: return "read-only";
    case EACCES:
    case EPERM: return writing ? "read-only" : "access denied";
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EEXIST: return "already exists";
    case ENOTEMPTY: return "directory not empty";
    case ENAMETOOLONG: return "path too long";
    case EMFILE:
    case ENFILE: return "too many open files";
    default: return std::strerror(error);
    }
}

void clearError() { detail::reason[0] = 0; }

const std::vector<DriveTableError>& driveTableErrors() {
    detail::ensureInit();
    return detail::table().errors;
}

}  // namespace dos
