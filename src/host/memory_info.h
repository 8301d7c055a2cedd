#pragma once
// Free memory figures for the memory-failure report. The old machine had a
// small near heap and a large far heap; here the first is what the allocator
// holds free in its arena (capped to 16 bits, as the near heap was), the second
// the physical memory the system has free.

namespace platform {

struct MemoryInfo {
    unsigned nearFree = 0;
    unsigned long farFree = 0;
};

MemoryInfo freeMemory();

}  // namespace platform
