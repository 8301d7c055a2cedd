// DOS services: free space, in whole clusters on a drive with a capacity.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/image_drive.h"
#include "dos/dos_internal.h"

namespace dos {

using detail::Drive;
using detail::join;
using detail::listDirectory;
using detail::validDrive;

namespace {

uint64_t hostFree(int number, const std::string& root) {
    struct statvfs vfs;
    if (::statvfs(root.c_str(), &vfs) != 0) {
        detail::failHost(number, errno, false);
        return 0;
    }
    // A file system that tells no size at all (a floppy image mounted with
    // fusefat says 0 of 0) does not know its free space: no limit of the
    // host's, and a drive's capacity (A=/mnt/floppy:1440K) counts alone.
    if (vfs.f_blocks == 0) return UINT64_MAX;
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

uint64_t usedClusters(const std::string& directory, uint64_t cluster, int depth) {
    uint64_t used = 0;
    std::vector<std::string> names;
    if (depth > 64 || !listDirectory(directory, names)) return 0;
    for (const std::string& name : names) {
        std::string path = join(directory, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            used += usedClusters(path, cluster, depth + 1);
        else if (S_ISREG(st.st_mode))
            used += (uint64_t(st.st_size) + cluster - 1) / cluster;
    }
    return used;
}

}  // namespace

uint32_t clusterSize(int number) {
    if (detail::isImageDrive(number)) return detail::imageClusterSize(number);
    uint64_t capacity = driveCapacity(number);
    if (capacity == 720 * 1024) return 1024;
    if (capacity == 1440 * 1024) return 512;
    return 4096;
}

uint32_t freeEntries(int number) {
    detail::ensureInit();
    if (!validDrive(number)) return 0;
    return detail::isImageDrive(number) ? detail::imageFreeEntries(number) : UINT32_MAX;
}

uint64_t freeBytes(int number) {
    detail::ensureInit();
    if (!validDrive(number)) {
        detail::failDrive(number);
        return 0;
    }
    if (detail::isImageDrive(number)) return detail::imageFreeBytes(number);
    const Drive& d = detail::drive(number);
    uint64_t free = hostFree(number, d.root);
    if (d.capacity) {
        uint64_t cluster = clusterSize(number);
        uint64_t used = usedClusters(d.root, cluster, 0) * cluster;
        uint64_t left = used >= d.capacity ? 0 : (d.capacity - used) / cluster * cluster;
        free = std::min(free, left);
    }
    return free;
}

bool freeSpace(int number, uint32_t& clusters, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector) {
    detail::ensureInit();
    if (!validDrive(number)) return detail::failDrive(number);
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
