// Building the catalogue from the disk: the directory walk and the reading
// of each group's archive listing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/listing_cache.h"
#include "dos/dos.h"
#include "dos/dos_pool.h"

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

// The listings of a catalogue run, several at once: one archiver for each
// core (or as many as asked) on the DOS services' pool. The listings are
// read in the order the groups were met on the disk, whatever order the
// archivers end in, so the catalogue comes out the same as one listing at a
// time would make it.
class ListingPool {
public:
    ListingPool(Library& library, int children, ListingCache* cache)
        : library_(library), cache_(cache), programs_(children) {}

    ListingPool(const ListingPool&) = delete;
    ListingPool& operator=(const ListingPool&) = delete;

    bool ready() const { return programs_.ready(); }

    // Reads the listing of group's archive, in the current directory, from
    // the cache when it holds it, else starts the archiver once there is
    // room for it. false when no memory was left for a listing read
    // meanwhile.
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
        while (!programs_.hasRoom()) {
            // Every slot given up: the rest goes through the start directory.
            if (!programs_.running()) return library_.listArchiveHere(group);
            if (!finishOldest()) return false;
        }
        try {
            pending_.push_back({group, keyed, std::move(key)});
        } catch (const std::bad_alloc&) {
            return false;
        }
        const char* arguments[] = {group->name, "-vcb", nullptr};
        dos::clearError();
        const dos::ProgramPool::Start started = programs_.start("PKZIP.EXE", arguments);
        if (started == dos::ProgramPool::STARTED) return true;
        pending_.pop_back();
        if (started == dos::ProgramPool::NO_MEMORY) return false;
        char reason[96];
        if (*dos::lastError())
            std::snprintf(reason, sizeof reason, "PKZIP.EXE: %s", dos::lastError());
        else
            std::snprintf(reason, sizeof reason, "PKZIP.EXE cannot be started");
        library_.markUnreadable(group, reason);
        return true;
    }

    // Reads every listing still to come; false when no memory was left.
    bool finish() {
        while (programs_.running())
            if (!finishOldest()) return false;
        return true;
    }

private:
    struct Pending {
        GroupNode* group;
        bool keyed;
        ListingCache::Key key;
    };

    bool finishOldest() {
        dos::ProgramPool::Ended ended;
        programs_.finish(ended);
        const Pending job = std::move(pending_.front());
        pending_.pop_front();
        bool ok = true;
        if (ended.startFailed) {
            // In the words of a start from the program itself (and of the
            // runner's), though it failed on a thread of its own.
            char reason[128];
            std::snprintf(reason, sizeof reason, "PKZIP.EXE: %s", dos::errorReason(ended.startError));
            library_.markUnreadable(job.group, reason);
        } else if (ended.status != 0) {
            char reason[128] = "";
            if (ended.status > 0 && ended.read)
                firstErrorLine(ended.text.data(), ended.text.size(), reason, sizeof reason);
            if (!reason[0]) std::snprintf(reason, sizeof reason, "PKZIP.EXE status %d", ended.status);
            library_.markUnreadable(job.group, reason);
        } else if (!ended.read) {
            if (ended.noMemory) ok = false;
            else library_.markUnreadable(job.group, "the listing cannot be read");
        } else {
            const Library::ListingResult result =
                library_.readListingText(ended.text.data(), ended.text.size(), job.group);
            if (result == Library::LISTING_BROKEN)
                library_.markUnreadable(job.group, "the archiver's listing breaks off");
            else if (result == Library::LISTING_READ && job.keyed)
                cache_->keep(job.key, ended.text.data(), ended.text.size(), library_.listingCacheSettle);
            ok = result != Library::LISTING_NO_MEMORY;
        }
        library_.showProgressIfDue();
        return ok;
    }

    Library& library_;
    ListingCache* cache_;
    dos::ProgramPool programs_;
    std::deque<Pending> pending_;  // the groups of the programs running, in their order
};

int Library::listingChildCount() const {
    return listingChildren > 0 ? listingChildren : dos::ProgramPool::cores();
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
