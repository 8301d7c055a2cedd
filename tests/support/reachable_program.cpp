/*
 * Finds or makes a path from which other users can start a program. The constructor tries
 * reachableByAll on the program itself, then on a copy in a new folder, and sets either path_ or
 * reason_. folder_ is set once the folder exists, so the destructor removes it even when copying
 * failed.
 */
#include "support/reachable_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace support {

bool reachableByAll(const std::string& path) {
    std::error_code error;
    // Made absolute so that the walk over the parents ends at the root.
    const fs::path program = fs::absolute(path, error);
    if (error) return false;
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXOTH)) return false;
    // For /a/b/prog this checks /a/b, /a and then /, the root included.
    for (fs::path folder = program.parent_path();; folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (folder == folder.root_path()) return true;
    }
}

ReachableProgram::ReachableProgram(const std::string& program) {
    if (reachableByAll(program)) {
        path_ = program;
        return;
    }
    // /tmp, not TMPDIR: a TMPDIR of one's own may be closed to others too.
    char pattern[] = "/tmp/tovanel-program-XXXXXX";
    if (!::mkdtemp(pattern)) {
        reason_ = std::string("no folder for a copy of ") + program + " in /tmp: " + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    const fs::path copy = fs::path(folder_) / fs::path(program).filename();
    std::error_code error;
    fs::copy_file(program, copy, error);
    // mkdtemp makes the folder with mode 0700, so it must be opened to others.
    if (!error) fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec,
                                error);
    if (!error) fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec,
                                error);
    // Checked again from the root down, as /tmp itself may be closed to others.
    if (error || !reachableByAll(copy)) {
        reason_ = program + " is out of reach of other users and cannot be copied where they reach it (" +
                  (error ? error.message() : folder_ + " is not open to all") + ")";
        return;
    }
    path_ = copy;
}

ReachableProgram::~ReachableProgram() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

}  // namespace support
