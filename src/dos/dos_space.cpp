// DOS services: free space and cluster sizes of whatever kind of drive a
// number names.
#include <algorithm>
#include <climits>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/drive_kind.h"

namespace dos {

uint32_t clusterSize(int number) {
    detail::ensureInit();
    // 4096 for a drive that is not there, as for one without a capacity.
    return detail::validDrive(number) ? detail::kind(number).clusterSize() : 4096;
}

uint32_t freeEntries(int number) {
    detail::ensureInit();
    return detail::validDrive(number) ? detail::kind(number).freeEntries() : 0;
}

uint64_t freeBytes(int number) {
    detail::ensureInit();
    if (!detail::validDrive(number)) {
        detail::failDrive(number);
        return 0;
    }
    return detail::kind(number).freeBytes();
}

bool freeSpace(int number, uint32_t& clusters, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector) {
    detail::ensureInit();
    if (!detail::validDrive(number)) return detail::failDrive(number);
    uint32_t cluster = clusterSize(number);
    bytesPerSector = 512;
    sectorsPerCluster = cluster / 512;
    // Callers multiply the three in 32 bits, as under DOS: keep the product
    // within a signed 32-bit number rather than let it wrap.
    uint64_t count = freeBytes(number) / cluster;
    clusters = uint32_t(std::min<uint64_t>(count, uint64_t(INT32_MAX) / cluster));
    return true;
}

}  // namespace dos
