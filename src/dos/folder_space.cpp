// The folder drive: free space, in whole clusters on a drive with a
// capacity, at most what the host file system has free.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/folder_drive.h"

namespace dos::detail {
namespace {

uint64_t hostFree(const FolderDrive& drive) {
    struct statvfs vfs;
    if (::statvfs(drive.root().c_str(), &vfs) != 0) {
        drive.failHere(errno, false);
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

uint32_t FolderDrive::clusterSize() {
    if (capacity_ == 720 * 1024) return 1024;
    if (capacity_ == 1440 * 1024) return 512;
    return 4096;
}

uint64_t FolderDrive::freeBytes() {
    uint64_t free = hostFree(*this);
    if (capacity_) {
        uint64_t cluster = clusterSize();
        uint64_t used = usedClusters(root_, cluster, 0) * cluster;
        uint64_t left = used >= capacity_ ? 0 : (capacity_ - used) / cluster * cluster;
        free = std::min(free, left);
    }
    return free;
}

}  // namespace dos::detail
