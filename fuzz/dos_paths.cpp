// DOS path resolution on a folder drive that holds links leading in and
// out of it, and a drive whose folder is itself reached through a link.
// The input is up to three lines: a directory to change to, a path to
// resolve, a pattern to search.
//
// Checks: whatever the path, what it resolves to (an entry that exists, or
// the one a new name would make) lies inside the folder of the drive it
// names, links followed; the current directory stays a directory inside
// its drive; the names the search and entryName give are 8.3 names, in
// code page 437 for a host name in UTF-8 (or "." and "..").
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "dos/dos.h"

namespace fs = std::filesystem;

namespace {

std::string roots[dos::DRIVE_COUNT];

void makeDrives() {
    char pattern[] = "/tmp/fuzz_dos_paths_XXXXXX";
    REQUIRE(mkdtemp(pattern));
    const fs::path base = fs::canonical(pattern);
    const fs::path c = base / "c", outside = base / "outside", d = base / "d";
    fs::create_directories(c / "LIB" / "DRUMS");
    fs::create_directories(outside / "DEEPER");
    fs::create_directories(d / "Waves of the sea");
    std::ofstream(c / "LIB" / "DRUMS" / "KICK.W01") << "kick";
    std::ofstream(c / "LIB" / "kick.w01") << "lower";
    std::ofstream(c / "LIB" / "Long sample name.wave") << "long";
    std::ofstream(c / "LIB" / "CAF\xC3\x89.W01") << "cafe";  // shown in code page 437: CAF\x90.W01
    std::ofstream(c / ".hidden") << "hidden";
    std::ofstream(outside / "SECRET.TXT") << "secret";
    fs::create_directory_symlink("LIB", c / "IN");
    fs::create_directory_symlink(".", c / "SELF");
    fs::create_directory_symlink("..", c / "UP");
    fs::create_directory_symlink(outside, c / "OUT");
    fs::create_directory_symlink("../..", c / "LIB" / "ESCAPE");
    fs::create_directory_symlink("../../outside", c / "LIB" / "DRUMS" / "AWAY");
    fs::create_symlink(outside / "SECRET.TXT", c / "SECRET.LNK");
    fs::create_symlink("nowhere", c / "BROKEN");
    fs::create_directory_symlink(d, base / "dlink");
    const std::string drives = "C=" + c.string() + ";D=" + (base / "dlink").string();
    setenv(dos::ENV_DRIVES, drives.c_str(), 1);
    unsetenv(dos::ENV_STATE);
    REQUIRE(dos::init());
    // The drives go when the run ends.
    static fs::path made = base;
    std::atexit([] {
        std::error_code error;
        fs::remove_all(made, error);
    });
    roots[2] = c.string();
    roots[3] = d.string();
}

bool inside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Where a host path really is: its links followed, a missing last part kept.
std::string whereItIs(const std::string& host) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(host, error))) {
        fs::path real = fs::canonical(host, error);
        if (!error) return real.string();
    }
    fs::path path(host);
    fs::path parent = fs::canonical(path.parent_path(), error);
    REQUIRE(!error);
    return (parent / path.filename()).string();
}

int driveOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return (path[0] & ~0x20) - 'A';
    return dos::currentDrive();
}

bool plainName(const char* name) {
    return dos::isShortName(name, true) || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool ready = (makeDrives(), true);
    (void)ready;
    std::vector<std::string> lines;
    const char* text = reinterpret_cast<const char*>(data);
    for (std::size_t at = 0; at < size && lines.size() < 3;) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        std::size_t length = end ? std::size_t(end - (text + at)) : size - at;
        std::string line(text + at, length);
        line.resize(std::strlen(line.c_str()));
        lines.push_back(line);
        at += length + 1;
    }
    lines.resize(3);

    dos::selectDrive(2);
    REQUIRE(dos::changeDirectory("C:\\") && dos::changeDirectory("D:\\"));
    if (!lines[0].empty() && lines[0][0] == '@') dos::selectDrive(3);

    if (dos::changeDirectory(lines[0].c_str())) {
        const int drive = driveOf(lines[0]);
        char current[dos::PATH_SIZE];
        REQUIRE(dos::currentDirectory(drive, current, sizeof current));
        std::string host;
        REQUIRE(dos::resolve(current, host));
        REQUIRE(fs::is_directory(host));
        REQUIRE(inside(whereItIs(host), roots[drive]));
    }

    std::string host;
    if (dos::resolve(lines[1].c_str(), host)) {
        const int drive = driveOf(lines[1]);
        REQUIRE(drive >= 0 && drive < dos::DRIVE_COUNT && !roots[drive].empty());
        REQUIRE(inside(whereItIs(host), roots[drive]));
    }
    std::string name;
    if (dos::entryName(lines[1].c_str(), name)) REQUIRE(plainName(name.c_str()));

    dos::FindData found;
    int count = 0;
    for (bool more = dos::findFirst(lines[2].c_str(), dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, found);
         more && count < 64; more = dos::findNext(found), ++count)
        REQUIRE(plainName(found.name));
    dos::findClose(found);
    return 0;
}
