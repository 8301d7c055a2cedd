// DOS services: standard handles and running programs.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"

extern char** environ;

namespace dos {
namespace {

bool executable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "PKZIP.EXE" (or "C:\\UTIL\\PKZIP.EXE") -> "pkzip".
std::string hostProgramName(const char* program) {
    std::string name = program ? program : "";
    std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

std::string ownDirectory() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    buffer[n] = 0;
    std::string path = buffer;
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// An executable of that name along PATH. DOS looked in the current directory
// first. Not here: the current directory is a library folder, which must not
// be able to plant a program that the scan then runs. Relative PATH entries
// (and empty ones, which mean "."), for the same reason, do not count either.
std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string entries = path ? path : "";
    std::size_t start = 0;
    while (start <= entries.size()) {
        std::size_t colon = entries.find(':', start);
        std::string directory = entries.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!directory.empty() && directory[0] == '/') {
            std::string candidate = directory + (directory.back() == '/' ? "" : "/") + name;
            if (executable(candidate)) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return std::string();
}

}  // namespace

int duplicateHandle(int handle) {
    // Close-on-exec, so a kept duplicate of standard output never keeps a
    // pipe open in a child.
    int copy = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) detail::failHost(-1, errno, false);
    return copy;
}

bool forceDuplicate(int from, int to) {
    // What the C library still buffers belongs to the old file.
    if (to == HANDLE_STDOUT) std::fflush(stdout);
    if (to == HANDLE_STDERR) std::fflush(stderr);
    int result;
    do {
        result = ::dup2(from, to);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return detail::failHost(-1, errno, false);
    if (to == HANDLE_STDIN) {
        // The C library's view of standard input starts afresh on the new file.
        std::clearerr(stdin);
    }
    return true;
}

void closeHandle(int handle) {
    if (handle >= 0) ::close(handle);
}

std::string findProgram(const char* program) {
    std::string name = hostProgramName(program);
    if (name.empty()) return std::string();
    // Our own programs: beside the executable (the build tree), then in the
    // private folder of an installation, lib/tovanel beside its bin/. The
    // kernel's name for the executable has every link resolved, so a link to
    // the program from elsewhere finds them all the same.
    std::string own = ownDirectory();
    if (!own.empty()) {
        std::string base = own == "/" ? "" : own;
        for (const std::string& candidate : {base + "/" + name, base + "/../lib/tovanel/" + name})
            if (executable(candidate)) return candidate;
    }
    return findOnPath(name);
}

int runProgram(const char* program, const char* const* args) {
    detail::ensureInit();
    std::string path;
    std::vector<std::string> arguments;
    if (hostProgramName(program) == "command") {
        const char* shell = std::getenv("SHELL");
        std::string userShell = (shell && *shell) ? shell : "/bin/sh";
        if (::isatty(HANDLE_STDIN)) {
            path = userShell;
            arguments.push_back(path);
        } else {
            // Started from a desktop launcher there is no terminal to talk
            // in: the shell gets a terminal window of its own. Debian's
            // x-terminal-emulator names the desktop's choice; every terminal
            // it may name takes -T and -e, as xterm does.
            path = findOnPath("x-terminal-emulator");
            if (path.empty()) path = findOnPath("xterm");
            if (path.empty()) {
                detail::fail("no terminal to run the shell in");
                return RUN_NO_TERMINAL;
            }
            arguments = {path, "-T", "Tovanel DOS Shell", "-e", userShell};
        }
    } else {
        path = findProgram(program);
        if (path.empty()) {
            detail::fail("program not found");
            return -1;
        }
        arguments.push_back(hostProgramName(program));
        for (const char* const* a = args; a && *a; ++a) arguments.emplace_back(*a);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child sees the same drives, directories and current drive.
    std::string drivesVariable = std::string(ENV_DRIVES) + "=" + detail::encodeDrives();
    std::string stateVariable = std::string(ENV_STATE) + "=" + detail::encodeState();
    std::vector<char*> envp;
    std::size_t drivesLength = std::strlen(ENV_DRIVES), stateLength = std::strlen(ENV_STATE);
    for (char** e = environ; e && *e; ++e) {
        if ((std::strncmp(*e, ENV_DRIVES, drivesLength) == 0 && (*e)[drivesLength] == '=') ||
            (std::strncmp(*e, ENV_STATE, stateLength) == 0 && (*e)[stateLength] == '='))
            continue;
        envp.push_back(*e);
    }
    envp.push_back(drivesVariable.data());
    envp.push_back(stateVariable.data());
    envp.push_back(nullptr);

    // The working directory follows the current DOS directory already; make
    // sure once more, since the child must start there.
    if (::chdir(detail::hostDirectory(detail::current()).c_str()) != 0) {
        detail::failHost(detail::current(), errno, false);
        return -1;
    }
    std::fflush(nullptr);

    pid_t pid;
    if (int error = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data())) {
        detail::failHost(-1, error, false);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            detail::failHost(-1, errno, false);
            return -1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return std::min(128 + WTERMSIG(status), 255);
    return 255;
}

}  // namespace dos
