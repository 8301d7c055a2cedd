// DOS services: drives mapped while the program runs, for directories of its
// own (the preview's scratch directory) that no drive table names.
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos {

bool mapDrive(int drive, const std::string& hostRoot) {
    detail::ensureInit();
    if (drive < 0 || drive >= DRIVE_COUNT) return detail::failDrive(drive);
    if (hostRoot.empty()) return detail::fail("no folder given");
    return detail::mapRoot(drive, hostRoot, 0);
}

void unmapDrive(int drive) {
    detail::ensureInit();
    if (drive < 0 || drive >= DRIVE_COUNT) return;
    // The current drive must always exist; the caller selects another first.
    if (drive == detail::current()) return;
    detail::drive(drive) = detail::Drive{};
}

}  // namespace dos
