#include "library/listing_cache.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    return error ? folder : real.string();
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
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
    platform::FileInfo info;
    if (program.empty() || !platform::fileInfo(program, info)) return;
    const std::string library = realFolder(libraryFolder);
    // Its modification time in seconds and nanoseconds.
    const int64_t ns = info.stamp.modifiedNs;
    const int64_t seconds = ns / 1000000000 - (ns % 1000000000 < 0);
    char version[64];
    std::snprintf(version, sizeof version, " %llu %lld %lld\n", (unsigned long long)info.stamp.size,
                  (long long)seconds, (long long)(ns - seconds * 1000000000));
    header_ = "tovanel listings 2 " + program + version + "library " + std::to_string(library.size()) + " " +
              library + "\n";
    file_ = folder_ + "/" + nameOf(library);
    load();
}

bool ListingCache::keyOf(const char* dosName, Key& key) {
    char name[NODE_NAME_SIZE + 4];
    std::snprintf(name, sizeof name, "%s.ZIP", dosName);
    // (The files of an image drive have no host path.)
    std::string host;
    platform::FileInfo info;
    if (!dos::resolve(name, host) || !platform::fileInfo(host, info) || !info.regular) return false;
    key.path = host + '\0' + dosName;
    key.stamp = info.stamp;
    return true;
}

void ListingCache::load() {
    // Mapped, not read: only the pages of the listings this run takes in
    // are read from the disk, and none is copied.
    if (!mapped_.open(file_, boundBytes_)) return;
    std::string_view all(mapped_.data(), mapped_.size());
    if (all.substr(0, header_.size()) != header_) return;
    all.remove_prefix(header_.size());
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, std::size_t> index;
    try {
        while (!all.empty()) {
            Entry e;
            std::size_t pathLength = 0, textLength = 0;
            if (!take(all, pathLength, ' ') || !take(all, e.stamp.device, ' ') || !take(all, e.stamp.inode, ' ') ||
                !take(all, e.stamp.size, ' ') || !take(all, e.stamp.modifiedNs, ' ') ||
                !take(all, e.stamp.changedNs, ' ') || !take(all, textLength, '\n'))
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
    platform::markRead(file_);
}

bool ListingCache::find(const Key& key, std::string_view& text) {
    const auto found = index_.find(key.path);
    if (found == index_.end()) return false;
    const Entry& entry = old_[found->second];
    if (entry.stamp != key.stamp) return false;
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
    const int64_t now = nowNs();
    const int64_t settle = int64_t(settleMs) * 1000000;
    if (now - key.stamp.changedNs < settle || now - key.stamp.modifiedNs < settle) return;
    try {
        owned_.push_back(key.path);
        const std::string& path = owned_.back();
        owned_.emplace_back(text, length);
        fresh_.push_back({path, key.stamp, owned_.back()});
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
                          (unsigned long long)e.stamp.device, (unsigned long long)e.stamp.inode,
                          (unsigned long long)e.stamp.size, (long long)e.stamp.modifiedNs,
                          (long long)e.stamp.changedNs, e.text.size());
            lines.emplace_back(line);
            total += lines.back().size() + e.path.size() + e.text.size();
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    // A library too large for the whole cache is listed at every run.
    std::error_code error;
    if (total > boundBytes_) {
        std::filesystem::remove(file_, error);
        return;
    }
    std::filesystem::create_directories(folder_, error);
    // Whole or not at all: written beside the file, then put in its place.
    platform::ReplacementFile out;
    if (!out.create(folder_, file_.substr(folder_.size() + 1) + ".")) return;
    std::string buffer;
    auto write = [&out, &buffer](std::string_view text) {
        // In blocks of 64 KiB, as a buffered file writes them.
        if (buffer.size() + text.size() > 65536) {
            if (!out.write(buffer.data(), buffer.size())) return false;
            buffer.clear();
            if (text.size() > 65536) return out.write(text.data(), text.size());
        }
        buffer.append(text);
        return true;
    };
    bool ok = true;
    try {
        ok = write(header_);
        for (std::size_t i = 0; ok && i < fresh_.size(); ++i)
            ok = write(lines[i]) && write(fresh_[i].path) && write(fresh_[i].text);
        ok = ok && out.write(buffer.data(), buffer.size());
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok || !out.close() || !out.replace(file_)) {
        out.discard();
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
    std::error_code error;
    const int64_t now = nowNs();
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::string path = folder_ + "/" + name;
        if (name == OLD_FILE) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            continue;
        }
        if (name.compare(0, std::strlen(FILE_PREFIX), FILE_PREFIX) != 0) continue;
        platform::FileInfo info;
        if (!platform::linkInfo(path, info) || !info.regular) continue;
        // Another run's file on its way: its own.
        if (name.find('.') != std::string::npos && now - info.stamp.modifiedNs < WRITING_SECONDS * 1000000000)
            continue;
        const int64_t used = path == file_ ? INT64_MAX : std::max(info.accessedNs, info.stamp.modifiedNs);
        files.push_back({path, info.size, used});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.used > b.used; });
    uint64_t total = 0;
    std::size_t kept = 0;
    for (const File& f : files) {
        if (kept < boundLibraries_ && total + f.bytes <= boundBytes_) {
            total += f.bytes;
            ++kept;
        } else {
            std::filesystem::remove(f.path, error);
        }
    }
}
