#pragma once
// State shared by the DOS service files; not for use outside src/platform.
#include <cstdint>
#include <string>

namespace dos::detail {

struct Drive {
    bool exists = false;
    std::string root;        // real host path, no trailing '/' (except "/")
    std::string directory;   // current directory relative to root, '/' separated, "" at root
    std::string dosDirectory;  // the same as DOS shows it: "SAMPLES\\DRUMS"
    bool dosDirectoryKnown = true;  // worked out when first asked for
    uint64_t capacity = 0;   // bytes; 0 = none
};

Drive& drive(int number);
int current();
void ensureInit();
// Maps a drive onto a host directory (links resolved), replacing whatever it
// was, at its root; false when the path names no directory.
bool mapRoot(int number, const std::string& path, uint64_t capacity);
// Host directory of a drive's current directory.
std::string hostDirectory(int number);
// The environment text of the whole DOS state, for a child process.
std::string encodeState();
std::string encodeDrives();

}  // namespace dos::detail
