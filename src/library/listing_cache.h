#pragma once
// The listing cache: archive listings kept from the last catalogue run of a
// library, so that an archive unchanged since (the same device and inode,
// size, modification and change times to the nanosecond) is not listed
// again. One file for each library, in the user's cache folder
// ($XDG_CACHE_HOME/tovanel, else ~/.cache/tovanel), named after the
// library's real path (links resolved), which the file holds as well: a run
// reads only its own library's file. The folder is kept within
// LISTING_CACHE_BYTES and LISTING_CACHE_LIBRARIES: the libraries used least
// lately give way. The listing of an archive that changed in any of those is
// never taken; a file that cannot be read whole, or was written for another
// pkzip or library, is not used at all.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host_files.h"

inline constexpr uint64_t LISTING_CACHE_BYTES = 256ull << 20;
inline constexpr std::size_t LISTING_CACHE_LIBRARIES = 16;

class ListingCache {
public:
    struct Key {
        std::string path;  // host path of the archive, then its DOS name
        platform::FileStamp stamp;
        bool operator==(const Key&) const = default;
    };

    // The cache of the library in the host folder given (the catalogue
    // run's current directory), kept within the bounds given; not usable
    // when there is no cache folder, no pkzip to tell its listings by, or no
    // host folder.
    explicit ListingCache(const std::string& libraryFolder, uint64_t boundBytes = LISTING_CACHE_BYTES,
                          std::size_t boundLibraries = LISTING_CACHE_LIBRARIES);
    ListingCache(const ListingCache&) = delete;
    ListingCache& operator=(const ListingCache&) = delete;

    bool usable() const { return !file_.empty(); }

    // The key of an archive in the current directory as it is now; false
    // when it has none (no host file: an image drive's). Its host path is
    // the real one, links followed, as the DOS services resolve it.
    static bool keyOf(const char* dosName, Key& key);

    // The listing kept for key, which is kept again for the next run; the
    // text stays valid as long as the cache.
    bool find(const Key& key, std::string_view& text);

    // Keeps a listing just made. Not for an archive changed less than
    // settleMs ago: the file system's clock moves in steps, and a second
    // change within the same step would leave the times as they were.
    void keep(const Key& key, const char* text, std::size_t length, unsigned settleMs);

    // Writes what this run kept, whole or not at all, unless the file holds
    // just that already; then keeps the folder within its bounds.
    void save();

    // The file of a library's listings (for the tests).
    static std::string fileFor(const std::string& libraryFolder);

private:
    // A listing and its key's fields; path and text point into the old
    // file's mapping or into owned_.
    struct Entry {
        std::string_view path;
        platform::FileStamp stamp;
        std::string_view text;
    };

    void load();
    void bound() const;

    uint64_t boundBytes_;
    std::size_t boundLibraries_;
    std::string folder_;
    std::string file_;
    std::string header_;
    // The old file, mapped; its entries point into it.
    platform::MappedFile mapped_;
    std::vector<Entry> old_;
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<Entry> fresh_;
    std::deque<std::string> owned_;  // paths and texts of listings made in this run (never moved)
    bool broken_ = false;
    bool loaded_ = false;     // the file was read whole
    bool reordered_ = false;  // fresh_ is not the file's entries in its order
    std::size_t nextOld_ = 0;
};
