// Building the catalogue from the disk: the directory walk and the reading
// of each group's archive listing.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/listing_cache.h"
#include "dos/dos.h"

namespace {

constexpr int LINE_SIZE = int(LISTING_LINE_LENGTH) + 1;

// The listing's lines, read from the whole text at once. A line has at most
// 127 characters without its line end; a longer line is taken whole and its
// excess dropped, so it is never taken as two.
class ListingLines {
public:
    ListingLines(const char* text, std::size_t length) : at_(text), end_(text + length) {}

    bool next(char* line) {
        if (at_ == end_) return false;
        const char* stop = static_cast<const char*>(std::memchr(at_, '\n', std::size_t(end_ - at_)));
        const char* lineEnd = stop ? stop : end_;
        std::size_t length = std::size_t(lineEnd - at_);
        if (length > std::size_t(LINE_SIZE - 1)) length = LINE_SIZE - 1;
        std::memcpy(line, at_, length);
        if (length > 0 && line[length - 1] == '\r') --length;
        line[length] = '\0';
        at_ = stop ? stop + 1 : end_;
        return true;
    }

private:
    const char* at_;
    const char* end_;
};

void copyField(char* out, const char* text, std::size_t limit) {
    std::size_t n = std::strlen(text);
    if (n > limit) n = limit;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool isArchiveName(const char* name) {
    const char* dot = std::strchr(name, '.');
    return dot && dos::sameName(dot, ".ZIP");
}

// What a slot's child wrote, read in large blocks into text. The child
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

// The first line with something on it, as the runner keeps it from an
// archiver's standard error.
void firstErrorLine(const char* text, std::size_t length, char* out, std::size_t size) {
    out[0] = '\0';
    const char* at = text;
    const char* end = text + length;
    while (at < end) {
        const char* stop = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
        const char* lineEnd = stop ? stop : end;
        std::size_t n = std::size_t(lineEnd - at);
        if (n > size - 1) n = size - 1;
        const char* cr = static_cast<const char*>(std::memchr(at, '\r', n));
        if (cr) n = std::size_t(cr - at);
        if (n > 0) {
            std::memcpy(out, at, n);
            out[n] = '\0';
            return;
        }
        at = stop ? stop + 1 : end;
    }
}

}  // namespace

// The listings of a catalogue run, several at once: one child for each core
// (or as many as asked), each writing its listing and its errors to files of
// its own in a scratch folder of the program's. The listings are read in the
// order the groups were met on the disk, whatever order the children end in,
// so the catalogue comes out the same as one listing at a time would make it.
class ListingPool {
public:
    ListingPool(Library& library, int children, ListingCache* cache) : library_(library), cache_(cache) {
        if (children < 1) children = 1;
        const char* base = std::getenv("TMPDIR");
        std::error_code error;
        if (!base || !*base || !std::filesystem::is_directory(base, error)) base = "/tmp";
        std::string pattern = std::string(base) + "/tovanel-listings-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        folder_ = pattern;
        // A program that ends during the run (closed at a memory failure,
        // say) leaves no folder behind either. The name is kept first, so
        // that it outlives the handler.
        openFolder() = folder_;
        static bool registered = false;
        if (!registered) registered = std::atexit(removeOpenFolder) == 0;
        for (int i = 0; i < children; ++i) {
            Slot slot;
            const std::string stem = folder_ + "/list" + std::to_string(i);
            slot.output = ::open((stem + ".out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            slot.error = ::open((stem + ".err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (slot.output < 0 || slot.error < 0) {
                closeSlot(slot);
                break;
            }
            slots_.push_back(slot);
            free_.push_back(int(slots_.size()) - 1);
        }
        // Starting a program takes the starter until the child runs its
        // own: started from a thread for each child, the starts go on side
        // by side instead of one after the other. One child at a time is
        // started here, without handing over to a thread and back. The
        // threads wait for the first listing the cache does not hold: a
        // library that is all in the cache starts none.
        threaded_ = slots_.size() > 1 && dos::canStartFromThreads();
    }

    ~ListingPool() {
        // A run that stopped early still waits for its children.
        while (!running_.empty()) {
            waitFor(*running_.front());
            running_.pop_front();
        }
        stopWorkers();
        for (Slot& slot : slots_) closeSlot(slot);
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
        openFolder().clear();
    }

    ListingPool(const ListingPool&) = delete;
    ListingPool& operator=(const ListingPool&) = delete;

    bool ready() const { return !slots_.empty(); }

    // Reads the listing of group's archive, in the current directory, from
    // the cache when it holds it, else starts the archiver once a child is
    // free. false when no memory was left for a listing read meanwhile.
    bool start(GroupNode* group) {
        ListingCache::Key key;
        const bool keyed = cache_ && cache_->usable() && ListingCache::keyOf(group->name, key);
        if (keyed) {
            std::string_view text;
            if (cache_->find(key, text)) {
                const Library::ListingResult result = library_.readListingText(text.data(), text.size(), group);
                if (result == Library::LISTING_BROKEN)
                    library_.markUnreadable(group, "the archiver's listing breaks off");
                library_.showProgressIfDue();
                return result != Library::LISTING_NO_MEMORY;
            }
        }
        while (free_.empty()) {
            // Every file given up: the rest goes through the start directory.
            if (running_.empty()) return library_.listArchiveHere(group);
            if (!finishOldest()) return false;
        }
        if (threaded_) {
            threaded_ = false;
            startWorkers();
        }
        const int slot = free_.back();
        const char* arguments[] = {group->name, "-vcb", nullptr};
        std::unique_ptr<Job> job;
        try {
            job = std::make_unique<Job>();
            if (!workers_.empty()) job->launch = std::make_unique<dos::PreparedProgram>();
        } catch (const std::bad_alloc&) {
            return false;
        }
        job->group = group;
        job->slot = slot;
        job->output = slots_[std::size_t(slot)].output;
        job->error = slots_[std::size_t(slot)].error;
        job->keyed = keyed;
        job->key = std::move(key);
        dos::clearError();
        bool started;
        if (job->launch) {
            started = dos::prepareProgram("PKZIP.EXE", arguments, *job->launch);
        } else {
            job->child = dos::startProgram("PKZIP.EXE", arguments, job->output, job->error);
            started = job->child >= 0;
        }
        if (!started) {
            char reason[96];
            if (*dos::lastError())
                std::snprintf(reason, sizeof reason, "PKZIP.EXE: %s", dos::lastError());
            else
                std::snprintf(reason, sizeof reason, "PKZIP.EXE cannot be started");
            library_.markUnreadable(group, reason);
            return true;
        }
        free_.pop_back();
        Job* queued = job.get();
        try {
            running_.push_back(std::move(job));
        } catch (const std::bad_alloc&) {
            if (!queued->launch) dos::waitProgram(queued->child);
            free_.push_back(slot);
            return false;
        }
        if (queued->launch) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(queued);
            }
            work_.notify_one();
        }
        return true;
    }

    // Reads every listing still to come; false when no memory was left.
    bool finish() {
        while (!running_.empty())
            if (!finishOldest()) return false;
        return true;
    }

private:
    struct Slot {
        int output = -1;
        int error = -1;
    };
    struct Job {
        GroupNode* group = nullptr;
        int slot = 0;
        int output = -1;
        int error = -1;
        bool keyed = false;
        ListingCache::Key key;
        // Started by a worker when prepared, else here at once.
        std::unique_ptr<dos::PreparedProgram> launch;
        // Set when the child has ended (by the worker, under the lock).
        bool ended = false;
        int child = -1;
        int status = -1;
        int startError = 0;
    };

    // A worker: starts the queued children one by one and waits for each.
    void work() {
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
            const int child = dos::startPrepared(*job->launch, job->output, job->error, error);
            const int status = child > 0 ? dos::waitPrepared(child) : -1;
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

    void startWorkers() {
        try {
            for (std::size_t i = 0; i < slots_.size(); ++i) workers_.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            stopWorkers();
        }
    }

    void stopWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& worker : workers_)
            if (worker.joinable()) worker.join();
        workers_.clear();
    }

    // The child's exit status once it has ended (-1: it could not start).
    int waitFor(Job& job) {
        if (!job.launch) return dos::waitProgram(job.child);
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [&job] { return job.ended; });
        return job.status;
    }

    // The scratch folder of the run going on, for removeOpenFolder.
    static std::string& openFolder() {
        static std::string folder;
        return folder;
    }
    static void removeOpenFolder() {
        std::error_code ignored;
        if (!openFolder().empty()) std::filesystem::remove_all(openFolder(), ignored);
    }

    static void closeSlot(Slot& slot) {
        if (slot.output >= 0) ::close(slot.output);
        if (slot.error >= 0) ::close(slot.error);
        slot.output = slot.error = -1;
    }

    bool finishOldest() {
        const std::unique_ptr<Job> owned = std::move(running_.front());
        running_.pop_front();
        Job& job = *owned;
        const int status = waitFor(job);
        Slot& slot = slots_[std::size_t(job.slot)];
        bool ok = true;
        std::size_t length = 0;
        bool noMemory = false;
        if (job.launch && job.child < 0) {
            // In the words of a start from the program itself (and of the
            // runner's), though it failed on a thread of its own.
            char reason[128];
            std::snprintf(reason, sizeof reason, "PKZIP.EXE: %s", dos::errorReason(job.startError));
            library_.markUnreadable(job.group, reason);
        } else if (status != 0) {
            char reason[128] = "";
            if (status > 0 && readWritten(slot.error, text_, length, noMemory))
                firstErrorLine(text_.data(), length, reason, sizeof reason);
            if (!reason[0]) std::snprintf(reason, sizeof reason, "PKZIP.EXE status %d", status);
            library_.markUnreadable(job.group, reason);
        } else if (!readWritten(slot.output, text_, length, noMemory)) {
            if (noMemory) ok = false;
            else library_.markUnreadable(job.group, "the listing cannot be read");
        } else {
            const Library::ListingResult result = library_.readListingText(text_.data(), length, job.group);
            if (result == Library::LISTING_BROKEN)
                library_.markUnreadable(job.group, "the archiver's listing breaks off");
            else if (result == Library::LISTING_READ && job.keyed)
                cache_->keep(job.key, text_.data(), length, library_.listingCacheSettle);
            ok = result != Library::LISTING_NO_MEMORY;
        }
        // Back to the start for the slot's next child; a file whose offset
        // cannot be set is not used again, since where its next text ends
        // would not be known.
        bool rewound = true;
        for (int handle : {slot.output, slot.error}) rewound = rewound && ::lseek(handle, 0, SEEK_SET) == 0;
        if (rewound) free_.push_back(job.slot);
        else closeSlot(slot);
        library_.showProgressIfDue();
        return ok;
    }

    Library& library_;
    ListingCache* cache_;
    std::string folder_;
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

int Library::listingChildCount() const {
    if (listingChildren > 0) return listingChildren;
    // The cores this process may run on (taskset, a container's share),
    // else all that are online.
    cpu_set_t set;
    CPU_ZERO(&set);
    long cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (cores < 1) cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    return cores < 1 ? 1 : cores > 64 ? 64 : int(cores);
}

bool Library::scanLibrary() {
    // The scan starts in the library's folder, whose cache it takes.
    std::string folder;
    if (listingCache && !dos::resolve(".", folder)) folder.clear();
    dos::clearError();
    ListingCache cache(folder, listingCacheBytes, listingCacheLibraries);
    ListingPool pool(*this, listingChildCount(), listingCache ? &cache : nullptr);
    // Without a scratch folder the listings go through the start directory,
    // one at a time.
    pool_ = pool.ready() ? &pool : nullptr;
    bool scanned = scanDirectory(nullptr);
    if (scanned && pool_) scanned = pool.finish();
    if (scanned && pool_ && listingCache) cache.save();
    pool_ = nullptr;
    return scanned;
}

bool Library::scanDirectory(DirectoryNode* parent) {
    LibraryNode* last = parent;
    dos::FindData entry;
    bool more = dos::findFirst("*.*", dos::ATTR_DIRECTORY, entry);
    while (more) {
        if ((entry.attributes & dos::ATTR_DIRECTORY) && entry.name[0] != '.') {
            DirectoryNode* directory = new (std::nothrow) DirectoryNode(entry.name, parent);
            if (!directory) return false;
            attachNode(directory, parent, last);
            // One directory that cannot be entered hides nothing else.
            dos::clearError();
            if (dos::changeDirectory(entry.name)) {
                if (!scanDirectory(directory)) return false;
                dos::changeDirectory("..");
            } else {
                markUnreadable(directory, *dos::lastError() ? dos::lastError() : "cannot be entered");
            }
        } else if (!(entry.attributes & dos::ATTR_DIRECTORY) && isArchiveName(entry.name)) {
            char name[13];
            copyField(name, entry.name, 12);
            *std::strchr(name, '.') = '\0';
            GroupNode* group = new (std::nothrow) GroupNode(name, parent, bytesToSizeK(entry.size));
            if (!group) return false;
            attachNode(group, parent, last);
            if (!listArchive(group)) return false;
        }
        more = dos::findNext(entry);
    }
    return true;
}

bool Library::listArchive(GroupNode* group) {
    totalArchiveK += group->sizeK;

    // Every command names the archive by its whole path: one that does not
    // fit in a DOS path could be listed here but used nowhere else.
    char archive[dos::PATH_SIZE] = "";
    if (!archivePath(archive, group) || std::strlen(archive) + 4 >= sizeof archive) {
        markUnreadable(group, "path too long");
        return true;
    }

    if (pool_) return pool_->start(group);
    return listArchiveHere(group);
}

bool Library::listArchiveHere(GroupNode* group) {
    const char* arguments[] = {group->name, "-vcb", nullptr};
    const int16_t status = runArchiver(false, "PKZIP.EXE", arguments);
    if (status != 0) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "PKZIP.EXE status %d", int(status));
        markUnreadable(group, *archiverMessage() ? archiverMessage() : reason);
        return true;
    }

    std::FILE* listing = dos::openFile(startDirectoryFile("stdout.fil"), "r");
    if (!listing) {
        markUnreadable(group, "stdout.fil cannot be read");
        return true;
    }
    const ListingResult result = readListing(listing, group);
    std::fclose(listing);
    if (result == LISTING_BROKEN) markUnreadable(group, "the archiver's listing breaks off");
    return result != LISTING_NO_MEMORY;
}

Library::ListingResult Library::readListing(std::FILE* listing, GroupNode* group) {
    std::vector<char> text;
    std::size_t length = 0;
    try {
        for (;;) {
            text.resize(length + 65536);
            const std::size_t n = std::fread(text.data() + length, 1, 65536, listing);
            length += n;
            if (n < 65536) break;
        }
    } catch (const std::bad_alloc&) {
        return LISTING_NO_MEMORY;
    }
    return readListingText(text.data(), length, group);
}

Library::ListingResult Library::readListingText(const char* text, std::size_t length, GroupNode* group) {
    treeChanged();
    ListingLines listing(text, length);
    char line[LINE_SIZE];
    // A listing that ends before its title, header or closing line is a
    // broken listing, never read past its end.
    do {
        if (!listing.next(line)) return LISTING_BROKEN;
    } while (std::strncmp(line, "Searching ZIP:", 14) != 0);
    if (const char* dash = std::strstr(line, " - ")) {
        if (!group->comment.assign(dash + 3)) return LISTING_NO_MEMORY;
    }

    const char* header;
    do {
        if (!listing.next(line)) return LISTING_BROKEN;
    } while (!(header = std::strstr(line, "Name")));
    const std::size_t nameColumn = std::size_t(header - line);
    if (!listing.next(line)) return LISTING_BROKEN;  // the rule line

    FileNode* previous = nullptr;
    for (;;) {
        if (!listing.next(line)) return LISTING_BROKEN;
        const std::size_t length = std::strlen(line);
        if (length > nameColumn && line[nameColumn] == '-') return LISTING_READ;
        // An entry line too short to hold a name is not a listing we know.
        if (length <= nameColumn) return LISTING_BROKEN;
        const long long bytes = std::strtoll(line, nullptr, 10);
        char name[NODE_NAME_SIZE];
        copyField(name, line + nameColumn, NODE_NAME_SIZE - 1);
        FileNode* file = new (std::nothrow) FileNode(name, bytesToSizeK(bytes));
        if (!file) return LISTING_NO_MEMORY;
        if (previous) {
            previous->next = file;
            file->prev = previous;
        } else {
            group->child = file;
        }
        previous = file;
        if (!listing.next(line)) return LISTING_BROKEN;
        // The comment whole, as long as the line gives it.
        if (std::strlen(line) >= 10 && !file->comment.assign(line + 9)) return LISTING_NO_MEMORY;
        ++fileCount;
        totalFileK += file->sizeK;
    }
}
