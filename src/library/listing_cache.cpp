#include "library/listing_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

#include "library/library.h"
#include "dos/dos.h"

namespace {

constexpr const char* FILE_PREFIX = "listings-";
// The one file of the versions before, which held the last run's library.
constexpr const char* OLD_FILE = "listings";
// A file being written by a run (its temporary name) is left alone this long.
constexpr int64_t WRITING_SECONDS = 600;

std::string cacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/tovanel";
    if (home && home[0] == '/') return std::string(home) + "/.cache/tovanel";
    return "";
}

std::string realFolder(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return folder;
    std::string path = real;
    std::free(real);
    return path;
}

// FNV-1a: a library's path as 16 hexadecimal digits for its file's name;
// the file names the path whole as well, so two paths alike here do not mix.
std::string nameOf(const std::string& path) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : path) hash = (hash ^ c) * 0x100000001b3ull;
    char name[32];
    std::snprintf(name, sizeof name, "%s%016llx", FILE_PREFIX, static_cast<unsigned long long>(hash));
    return name;
}

// Reads the number at the front of text, then one separator (a blank, or
// the line end after the last); false when there is none.
template <typename T>
bool take(std::string_view& text, T& value, char separator) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + text.size() || *end != separator) return false;
    text.remove_prefix(std::size_t(end - text.data()) + 1);
    return true;
}

}  // namespace

std::string ListingCache::fileFor(const std::string& libraryFolder) {
    const std::string folder = cacheFolder();
    return folder.empty() ? "" : folder + "/" + nameOf(realFolder(libraryFolder));
}

ListingCache::ListingCache(const std::string& libraryFolder, uint64_t boundBytes, std::size_t boundLibraries)
    : boundBytes_(boundBytes), boundLibraries_(boundLibraries) {
    folder_ = cacheFolder();
    if (folder_.empty() || libraryFolder.empty()) return;
    const std::string program = dos::findProgram("PKZIP.EXE");
    struct stat st {};
    if (program.empty() || ::stat(program.c_str(), &st) != 0) return;
    const std::string library = realFolder(libraryFolder);
    char version[64];
    std::snprintf(version, sizeof version, " %llu %lld %lld\n", (unsigned long long)st.st_size,
                  (long long)st.st_mtim.tv_sec, (long long)st.st_mtim.tv_nsec);
    header_ = "tovanel listings 2 " + program + version + "library " + std::to_string(library.size()) + " " +
              library + "\n";
    file_ = folder_ + "/" + nameOf(library);
    load();
}

ListingCache::~ListingCache() {
    if (mapped_) ::munmap(const_cast<char*>(mapped_), mappedSize_);
}

bool ListingCache::keyOf(const char* dosName, Key& key) {
    char name[NODE_NAME_SIZE + 4];
    std::snprintf(name, sizeof name, "%s.ZIP", dosName);
    std::string host;
    struct stat st {};
    if (dos::onImage(name) || !dos::resolve(name, host) || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    key.path = host + '\0' + dosName;
    key.device = uint64_t(st.st_dev);
    key.inode = uint64_t(st.st_ino);
    key.size = uint64_t(st.st_size);
    key.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    key.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

void ListingCache::load() {
    const int handle = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return;
    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        uint64_t(st.st_size) > boundBytes_) {
        ::close(handle);
        return;
    }
    // Mapped, not read: only the pages of the listings this run takes in
    // are read from the disk, and none is copied.
    void* map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, handle, 0);
    ::close(handle);
    if (map == MAP_FAILED) return;
    mapped_ = static_cast<const char*>(map);
    mappedSize_ = std::size_t(st.st_size);
    std::string_view all(mapped_, mappedSize_);
    if (all.substr(0, header_.size()) != header_) return;
    all.remove_prefix(header_.size());
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, std::size_t> index;
    try {
        while (!all.empty()) {
            Entry e;
            std::size_t pathLength = 0, textLength = 0;
            if (!take(all, pathLength, ' ') || !take(all, e.device, ' ') || !take(all, e.inode, ' ') ||
                !take(all, e.size, ' ') || !take(all, e.modified, ' ') || !take(all, e.changed, ' ') ||
                !take(all, textLength, '\n'))
                return;
            if (pathLength > all.size() || textLength > all.size() - pathLength) return;
            e.path = all.substr(0, pathLength);
            e.text = all.substr(pathLength, textLength);
            all.remove_prefix(pathLength + textLength);
            index.emplace(e.path, entries.size());
            entries.push_back(e);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    old_.swap(entries);
    index_.swap(index);
    loaded_ = true;
    // Used now: the libraries used least lately are the first to go.
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, file_.c_str(), times, 0);
}

bool ListingCache::find(const Key& key, std::string_view& text) {
    const auto found = index_.find(key.path);
    if (found == index_.end()) return false;
    const Entry& entry = old_[found->second];
    if (entry.device != key.device || entry.inode != key.inode || entry.size != key.size ||
        entry.modified != key.modified || entry.changed != key.changed)
        return false;
    // Taken in the order of the file, each one, the file stays as it is.
    if (found->second != nextOld_) reordered_ = true;
    nextOld_ = found->second + 1;
    try {
        fresh_.push_back(entry);
    } catch (const std::bad_alloc&) {
        broken_ = true;
        return false;
    }
    index_.erase(found);
    text = entry.text;
    return true;
}

void ListingCache::keep(const Key& key, const char* text, std::size_t length, unsigned settleMs) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    const int64_t settle = int64_t(settleMs) * 1000000;
    if (nowNs - key.changed < settle || nowNs - key.modified < settle) return;
    try {
        owned_.push_back(key.path);
        const std::string& path = owned_.back();
        owned_.emplace_back(text, length);
        fresh_.push_back({path, key.device, key.inode, key.size, key.modified, key.changed, owned_.back()});
    } catch (const std::bad_alloc&) {
        broken_ = true;
    }
    reordered_ = true;
}

void ListingCache::save() {
    if (file_.empty() || broken_) return;
    // What the file holds already: it is not written again.
    if (loaded_ && !reordered_ && fresh_.size() == old_.size()) return;
    std::vector<std::string> lines;
    uint64_t total = header_.size();
    try {
        lines.reserve(fresh_.size());
        for (const Entry& e : fresh_) {
            char line[160];
            std::snprintf(line, sizeof line, "%zu %llu %llu %llu %lld %lld %zu\n", e.path.size(),
                          (unsigned long long)e.device, (unsigned long long)e.inode, (unsigned long long)e.size,
                          (long long)e.modified, (long long)e.changed, e.text.size());
            lines.emplace_back(line);
            total += lines.back().size() + e.path.size() + e.text.size();
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    // A library too large for the whole cache is listed at every run.
    if (total > boundBytes_) {
        ::unlink(file_.c_str());
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    std::string temporary = file_ + ".XXXXXX";
    const int handle = ::mkstemp(temporary.data());
    if (handle < 0) return;
    std::FILE* out = ::fdopen(handle, "wb");
    if (!out) {
        ::close(handle);
        ::unlink(temporary.c_str());
        return;
    }
    bool ok = std::fputs(header_.c_str(), out) >= 0;
    for (std::size_t i = 0; ok && i < fresh_.size(); ++i) {
        const Entry& e = fresh_[i];
        ok = std::fputs(lines[i].c_str(), out) >= 0 &&
             std::fwrite(e.path.data(), 1, e.path.size(), out) == e.path.size() &&
             std::fwrite(e.text.data(), 1, e.text.size(), out) == e.text.size();
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    bound();
}

// The libraries' files, the one just written first and then the one used
// most lately, are kept while they fit the bounds; the rest go, and so does
// the one file of the versions before.
void ListingCache::bound() const {
    struct File {
        std::string path;
        uint64_t bytes;
        int64_t used;
    };
    std::vector<File> files;
    DIR* folder = ::opendir(folder_.c_str());
    if (!folder) return;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const std::string path = folder_ + "/" + name;
        if (name == OLD_FILE) {
            ::unlink(path.c_str());
            continue;
        }
        if (name.compare(0, std::strlen(FILE_PREFIX), FILE_PREFIX) != 0) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Another run's file on its way: its own.
        if (name.find('.') != std::string::npos && now.tv_sec - st.st_mtim.tv_sec < WRITING_SECONDS) continue;
        const int64_t read = int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
        const int64_t written = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const int64_t used = path == file_ ? INT64_MAX : std::max(read, written);
        files.push_back({path, uint64_t(st.st_size), used});
    }
    ::closedir(folder);
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.used > b.used; });
    uint64_t total = 0;
    std::size_t kept = 0;
    for (const File& f : files) {
        if (kept < boundLibraries_ && total + f.bytes <= boundBytes_) {
            total += f.bytes;
            ++kept;
        } else {
            ::unlink(f.path.c_str());
        }
    }
}
