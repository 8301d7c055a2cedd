// The preview when no memory is left for the samples. A child process lowers
// its address-space limit and fills all but a little of the room below it,
// so that the wave's buffer (a quarter of a megabyte) cannot be had while the
// small allocations of a message box still can. The archiver it starts gets
// a fresh address space under the same limit, so it is not short of room.

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview/loaded_wave.h"
#include "preview_session.h"
#include "support/child_process.h"
#include "support/screen_reader.h"

// A failed allocation returns null here, as it does without the sanitizer,
// instead of ending the process with a report; and no allocation stacks are
// kept, whose store would itself need fresh memory under the tight limit.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:malloc_context_size=0"; }

namespace {

using namespace previewtest;

// The address space in use now, in bytes (0 when it cannot be read).
unsigned long long addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

TEST_F(PreviewSession, NoMemoryForTheSamplesIsReportedAndNothingIsLeft) {
    // 7.8 s at 33333 Hz: 260000 samples, nearly the most a header can hold.
    soxWave(root_ / "LIB" / "LONG.W01", "7.8");
    makeGroup("LONG", {"LONG.W01"}, {"Long one"});
    selectFile("LONG.W01");
    Window& main = mainWindow();

    support::ChildResult result = support::runInChild([&] {
        script().call([&] {
            std::printf("message:%d busy:%d\n", support::screenContains("OUT OF MEMORY") ? 1 : 0,
                        pointerBusy() ? 1 : 0);
        }).key(0x1C0D);
        // The limit leaves the archiver room to load; a reservation takes all
        // of it in this process but for what a message box needs.
        constexpr unsigned long long room = 256ull << 20;
        constexpr unsigned long long headroom = 200 * 1024;
        // No more of these fit under the limit (see below).
        constexpr std::size_t bufferAtLeast = 250000;
        std::vector<void*> taken;
        taken.reserve(room / bufferAtLeast + 1);
        unsigned long long inUse = addressSpaceInUse();
        struct rlimit space = {inUse + room, inUse + room};
        if (inUse == 0 || setrlimit(RLIMIT_AS, &space) != 0 ||
            mmap(nullptr, room - headroom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) ==
                MAP_FAILED) {
            std::printf("no limit\n");
            return;
        }
        // Room the heap already holds (the C library's heap keeps what was
        // freed before) would serve the buffer without asking for more: every
        // piece of it that could is taken here, until nothing of the size is
        // left. A sanitizer's heap has none; it maps each such block afresh.
        for (void* block; taken.size() < taken.capacity() && (block = std::malloc(bufferAtLeast));)
            taken.push_back(block);
        previewCommand(main, 0);
        std::printf("script done:%d left:%zu drives:%zu current:%d arrow:%d buffer:%d\n",
                    script().scriptDone() ? 1 : 0, scratchLeftovers().size(), otherDrives().size(),
                    dos::currentDrive(), pointerArrow() ? 1 : 0, sampleBuffer ? 1 : 0);
        std::fflush(stdout);
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "message:1 busy:1\nscript done:1 left:0 drives:0 current:2 arrow:1 buffer:0\n")
        << result.err;
}

}  // namespace
