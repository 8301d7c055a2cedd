// DOS services: many programs at once, each on a slot of two files (its
// standard output and error) in a scratch folder.
#include "dos/dos_pool.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos {

namespace {

// What a slot's program wrote, read in large blocks into text. The program
// writes from the file's start through a handle that shares our offset, so
// the offset is where its text ends; the file may hold an earlier, longer
// text after that, since a slot's files are used again without emptying
// them (which costs more than the listing's own writing). false when it
// cannot be read or no memory is left for it (noMemory then says which).
bool readWritten(int handle, std::vector<char>& text, std::size_t& length, bool& noMemory) {
    length = 0;
    noMemory = false;
    const off_t end = ::lseek(handle, 0, SEEK_CUR);
    if (end < 0) return false;
    for (;;) {
        if (length == std::size_t(end)) return true;
        if (text.size() - length < 65536) {
            try {
                text.resize(text.size() < 65536 ? 131072 : text.size() * 2);
            } catch (const std::bad_alloc&) {
                noMemory = true;
                return false;
            }
        }
        const std::size_t wanted = std::min(text.size() - length, std::size_t(end) - length);
        const ssize_t n = ::pread(handle, text.data() + length, wanted, off_t(length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // shorter than written: cut by someone else
        length += std::size_t(n);
    }
}

}  // namespace

struct ProgramPool::Job {
    int slot = 0;
    int output = -1;
    int error = -1;
    // Started by a worker when prepared, else here at once.
    std::unique_ptr<PreparedProgram> launch;
    // Set when the program has ended (by the worker, under the lock).
    bool ended = false;
    int child = -1;
    int status = -1;
    int startError = 0;
};

ProgramPool::ProgramPool(int children) {
    if (children < 1) children = 1;
    if (!folder_.create()) return;
    for (int i = 0; i < children; ++i) {
        Slot slot;
        const std::string stem = folder_.hostPath() + "/list" + std::to_string(i);
        slot.output = ::open((stem + ".out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        slot.error = ::open((stem + ".err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (slot.output < 0 || slot.error < 0) {
            closeSlot(slot);
            break;
        }
        slots_.push_back(slot);
        free_.push_back(int(slots_.size()) - 1);
    }
    // Starting a program takes the starter until the child runs its own:
    // started from a thread for each slot, the starts go on side by side
    // instead of one after the other. One slot's programs are started here,
    // without handing over to a thread and back. The threads wait for the
    // first start: a catalogue run that takes every listing from its cache
    // starts none.
    threaded_ = slots_.size() > 1 && canStartFromThreads();
}

ProgramPool::~ProgramPool() {
    // A run that stopped early still waits for its programs.
    while (!running_.empty()) {
        waitFor(*running_.front());
        running_.pop_front();
    }
    stopWorkers();
    for (Slot& slot : slots_) closeSlot(slot);
}

int ProgramPool::cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    long cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (cores < 1) cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    return cores < 1 ? 1 : cores > 64 ? 64 : int(cores);
}

ProgramPool::Start ProgramPool::start(const char* program, const char* const* args) {
    if (free_.empty()) {
        detail::fail("no room for another program");
        return NOT_STARTED;
    }
    if (threaded_) {
        threaded_ = false;
        startWorkers();
    }
    const int slot = free_.back();
    std::unique_ptr<Job> job;
    try {
        job = std::make_unique<Job>();
        if (!workers_.empty()) job->launch = std::make_unique<PreparedProgram>();
    } catch (const std::bad_alloc&) {
        return NO_MEMORY;
    }
    job->slot = slot;
    job->output = slots_[std::size_t(slot)].output;
    job->error = slots_[std::size_t(slot)].error;
    bool started;
    if (job->launch) {
        started = prepareProgram(program, args, *job->launch);
    } else {
        job->child = startProgram(program, args, job->output, job->error);
        started = job->child >= 0;
    }
    if (!started) return NOT_STARTED;
    free_.pop_back();
    Job* queued = job.get();
    try {
        running_.push_back(std::move(job));
    } catch (const std::bad_alloc&) {
        if (!queued->launch) waitProgram(queued->child);
        free_.push_back(slot);
        return NO_MEMORY;
    }
    if (queued->launch) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(queued);
        }
        work_.notify_one();
    }
    return STARTED;
}

bool ProgramPool::finish(Ended& ended) {
    if (running_.empty()) return false;
    const std::unique_ptr<Job> owned = std::move(running_.front());
    running_.pop_front();
    Job& job = *owned;
    ended = Ended{};
    ended.status = waitFor(job);
    Slot& slot = slots_[std::size_t(job.slot)];
    if (job.launch && job.child < 0) {
        ended.startFailed = true;
        ended.startError = job.startError;
    } else if (ended.status >= 0) {
        std::size_t length = 0;
        ended.read = readWritten(ended.status == 0 ? slot.output : slot.error, text_, length, ended.noMemory);
        if (ended.read) ended.text = std::string_view(text_.data(), length);
    }
    // Back to the start for the slot's next program; a file whose offset
    // cannot be set is not used again, since where its next text ends
    // would not be known.
    bool rewound = true;
    for (int handle : {slot.output, slot.error}) rewound = rewound && ::lseek(handle, 0, SEEK_SET) == 0;
    if (rewound) free_.push_back(job.slot);
    else closeSlot(slot);
    return true;
}

// A worker: starts the queued programs one by one and waits for each.
void ProgramPool::work() {
    for (;;) {
        Job* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = queue_.front();
            queue_.pop_front();
        }
        int error = 0;
        const int child = startPrepared(*job->launch, job->output, job->error, error);
        const int status = child > 0 ? waitPrepared(child) : -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->child = child;
            job->status = status;
            job->startError = error;
            job->ended = true;
        }
        ended_.notify_all();
    }
}

void ProgramPool::startWorkers() {
    try {
        for (std::size_t i = 0; i < slots_.size(); ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::exception&) {
        stopWorkers();
    }
}

void ProgramPool::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    workers_.clear();
}

// The program's exit status once it has ended (-1: it could not start).
int ProgramPool::waitFor(Job& job) {
    if (!job.launch) return waitProgram(job.child);
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [&job] { return job.ended; });
    return job.status;
}

void ProgramPool::closeSlot(Slot& slot) {
    if (slot.output >= 0) ::close(slot.output);
    if (slot.error >= 0) ::close(slot.error);
    slot.output = slot.error = -1;
}

}  // namespace dos
