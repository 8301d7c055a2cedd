/*
 * Fills both figures from glibc's mallinfo2 and POSIX sysconf, afresh on each call.
 */
#include "host/memory_info.h"

#include <malloc.h>
#include <unistd.h>

namespace platform {

MemoryInfo freeMemory() {
    MemoryInfo info;
    const struct mallinfo2 heap = mallinfo2();
    info.nearFree = heap.fordblks > 0xFFFF ? 0xFFFFu : unsigned(heap.fordblks);
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure; farFree then keeps its default of 0.
    if (pages > 0 && pageSize > 0) info.farFree = (unsigned long)pages * (unsigned long)pageSize;
    return info;
}

}  // namespace platform
