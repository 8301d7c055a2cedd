#pragma once
// The one diagnostic channel, DEBUG.LOG, and the fatal memory-failure report.

#include <cstddef>
#include <cstdint>
#include <new>

// printf-style; opens DEBUG.LOG in the current directory on first use and
// writes the text and a line end.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Restores the text mode, prints "Memory Failed (see DEBUG.LOG)" without a line
// end, logs module and place and the free memory, ends with status 99.
[[noreturn]] void reportMemoryFailure(const char* module, int32_t number);

using MemoryFailureReport = void (*)(const char* module, int32_t number);
// Every site calls the report through this pointer.
extern MemoryFailureReport onMemoryFailure;

// Toolkit allocations go through these: new (std::nothrow) unless a test asked
// the next one to fail. failNextToolkitAllocation(n) makes the n-th next
// toolkit allocation fail (1 = the very next).
void failNextToolkitAllocation(int n = 1);
bool toolkitAllocationShouldFail();

template <typename T, typename... Args>
T* toolkitNew(Args&&... args) {
    if (toolkitAllocationShouldFail()) return nullptr;
    return new (std::nothrow) T(static_cast<Args&&>(args)...);
}

// A toolkit text buffer of n characters, through the same rule.
inline char* toolkitNewChars(std::size_t n) {
    if (toolkitAllocationShouldFail()) return nullptr;
    return new (std::nothrow) char[n];
}
