// DOS services: drives mapped while the program runs, for directories of its
// own (the preview's scratch directory) that no drive table names.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace dos {

bool mapDrive(int drive, const std::string& hostRoot) {
    detail::ensureInit();
    if (drive < 0 || drive >= DRIVE_COUNT || hostRoot.empty()) return false;
    char* real = ::realpath(hostRoot.c_str(), nullptr);
    if (!real) return false;
    std::string root = real;
    std::free(real);
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    detail::Drive& d = detail::drive(drive);
    d = detail::Drive{};
    d.exists = true;
    d.root = root;
    return true;
}

void unmapDrive(int drive) {
    detail::ensureInit();
    if (drive < 0 || drive >= DRIVE_COUNT) return;
    // The current drive must always exist; the caller selects another first.
    if (drive == detail::current()) return;
    detail::drive(drive) = detail::Drive{};
}

}  // namespace dos
