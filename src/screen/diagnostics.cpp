#include "screen/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/memory_info.h"
#include "screen/video.h"

MemoryFailureReport onMemoryFailure = reportMemoryFailure;

namespace {

std::FILE* logFile = nullptr;
int allocationsUntilFailure = 0;

// The log is a DOS text file: every line end is CR LF.
void writeText(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') std::fputc('\r', logFile);
        std::fputc(*p, logFile);
    }
}

}  // namespace

void debugLog(const char* format, ...) {
    if (!logFile) {
        logFile = std::fopen("DEBUG.LOG", "w");
        // Nowhere to log to: the caller goes on regardless.
        if (!logFile) return;
    }
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length >= 0) {
        std::vector<char> text(std::size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        writeText(text.data());
    }
    va_end(again);
    writeText("\n");
    // Flushed at once: the next thing after a log line may be the end.
    std::fflush(logFile);
}

void reportMemoryFailure(const char* module, int32_t number) {
    restoreVideoMode();
    std::fputs("Memory Failed (see DEBUG.LOG)", stdout);
    std::fflush(stdout);
    debugLog("%s : %ld", module ? module : "(null)", long(number));
    const platform::MemoryInfo memory = platform::freeMemory();
    debugLog("near=%u far=%lu", memory.nearFree, memory.farFree);
    std::exit(99);
}

void failNextToolkitAllocation(int n) { allocationsUntilFailure = n > 0 ? n : 0; }

bool toolkitAllocationShouldFail() {
    if (allocationsUntilFailure == 0) return false;
    return --allocationsUntilFailure == 0;
}
