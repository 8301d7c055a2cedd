#pragma once
// Many programs at once: the archiver started for one archive after another
// (a catalogue run lists every group's archive), as many running side by
// side as there are cores, each writing its standard output and error to
// files of its own in a scratch folder. The programs end in any order; they
// are finished in the order they were started, so that whatever is made of
// their output comes out as one program at a time would make it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/dos_scratch.h"

namespace dos {

class ProgramPool {
public:
    // Room for up to children programs at once (at least one).
    explicit ProgramPool(int children);
    // Waits for the programs still running.
    ~ProgramPool();
    ProgramPool(const ProgramPool&) = delete;
    ProgramPool& operator=(const ProgramPool&) = delete;

    // false when there is no room at all (no scratch folder, no file in it).
    bool ready() const { return !slots_.empty(); }
    // Whether a program may be started now.
    bool hasRoom() const { return !free_.empty(); }
    // Whether a program started has yet to be finished.
    bool running() const { return !running_.empty(); }

    // The cores this process may run on (taskset, a container's share),
    // else all that are online; 1 to 64.
    static int cores();

    enum Start { STARTED, NOT_STARTED, NO_MEMORY };
    // Starts a program as startProgram does (in the current DOS directory,
    // never the shell), once hasRoom. NOT_STARTED: lastError says why.
    // Started from a thread of its own when the C library can, so that
    // the starts go on side by side: the first start starts the threads.
    Start start(const char* program, const char* const* args);

    struct Ended {
        int status = -1;           // exit status; -1 when it could not be waited for
        bool startFailed = false;  // it could not be started on its thread ...
        int startError = 0;        // ... for this errno (see errorReason)
        // What it wrote, valid until the next finish: its standard output
        // when its status is 0, its standard error when it is above 0.
        std::string_view text;
        bool read = false;      // text was read whole
        bool noMemory = false;  // no memory was left to read it
    };
    // Waits for the program started first of those still running and takes
    // what it wrote; false when none runs.
    bool finish(Ended& ended);

private:
    struct Slot {
        int output = -1;
        int error = -1;
    };
    struct Job;

    void work();
    void startWorkers();
    void stopWorkers();
    int waitFor(Job& job);
    static void closeSlot(Slot& slot);

    ScratchFolder folder_{ScratchUse::Listings};
    std::vector<Slot> slots_;
    std::vector<int> free_;
    std::deque<std::unique_ptr<Job>> running_;
    std::vector<std::thread> workers_;
    bool threaded_ = false;  // workers wanted, not started yet
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable ended_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::vector<char> text_;
};

}  // namespace dos
