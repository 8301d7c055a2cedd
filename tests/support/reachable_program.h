#pragma once
// A program that a child which has given root up (runs as nobody) can
// start. The build tree may lie under a folder only its owner may enter (a
// clone in root's home folder, a folder made by mktemp -d): such a child
// cannot reach the programs built there, and its exec fails with 127.
//
//     support::ReachableProgram pkunzip(PKUNZIP_PATH);
//     if (pkunzip.path().empty()) GTEST_SKIP() << pkunzip.reason();
//     ... run pkunzip.path() as nobody ...
//
// Where everybody may reach the program (every folder on its way open to
// all), path() is the program itself; else it is a copy in a folder of its
// own under /tmp, open to all and removed with the object. Needs nothing
// but the C++ library, so any test can link it (test_reachable_program).

#include <string>

namespace support {

class ReachableProgram {
public:
    explicit ReachableProgram(const std::string& program);
    ~ReachableProgram();
    ReachableProgram(const ReachableProgram&) = delete;
    ReachableProgram& operator=(const ReachableProgram&) = delete;

    // The program to start; "" when no copy could be made.
    const std::string& path() const { return path_; }
    // Why there is none, for GTEST_SKIP.
    const std::string& reason() const { return reason_; }
    // Whether path() is a copy.
    bool copied() const { return !folder_.empty(); }

private:
    std::string path_;
    std::string reason_;
    std::string folder_;
};

// Whether a user who is neither the owner nor in the group of any folder on
// the way (nobody) may start the program at path: every folder above it
// searchable by all, the program itself executable by all.
bool reachableByAll(const std::string& path);

}  // namespace support
