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

#include "dos/dos.h"
#include "dos/dos_internal.h"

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

namespace {

// Where each program was found: a catalogue run starts one per group, and
// the search costs a readlink and a stat and access per candidate. Only
// found programs are kept; one that cannot be started from there any more is
// looked for afresh.
struct FoundProgram {
    std::string name;
    std::string path;
};
std::vector<FoundProgram> foundPrograms;

const std::string* knownProgram(const std::string& name) {
    for (const FoundProgram& found : foundPrograms)
        if (found.name == name) return &found.path;
    return nullptr;
}

void forgetProgram(const std::string& name) {
    foundPrograms.erase(std::remove_if(foundPrograms.begin(), foundPrograms.end(),
                                       [&name](const FoundProgram& found) { return found.name == name; }),
                        foundPrograms.end());
}

std::string searchProgram(const std::string& name) {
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

}  // namespace

std::string findProgram(const char* program) {
    const std::string name = hostProgramName(program);
    if (name.empty()) return std::string();
    if (const std::string* known = knownProgram(name)) return *known;
    std::string path = searchProgram(name);
    if (!path.empty()) foundPrograms.push_back({name, path});
    return path;
}

namespace {

// The lists a child is started with: argv pointing into arguments, and the
// environment with the variables that hand it the DOS state.
void childLists(PreparedProgram& program) {
    program.argv.clear();
    for (std::string& a : program.arguments) program.argv.push_back(a.data());
    program.argv.push_back(nullptr);
    // The child sees the same drives, directories and current drive.
    program.drivesVariable = std::string(ENV_DRIVES) + "=" + detail::encodeDrives();
    program.stateVariable = std::string(ENV_STATE) + "=" + detail::encodeState();
    program.envp.clear();
    const std::size_t drivesLength = std::strlen(ENV_DRIVES), stateLength = std::strlen(ENV_STATE);
    for (char** e = environ; e && *e; ++e) {
        if ((std::strncmp(*e, ENV_DRIVES, drivesLength) == 0 && (*e)[drivesLength] == '=') ||
            (std::strncmp(*e, ENV_STATE, stateLength) == 0 && (*e)[stateLength] == '='))
            continue;
        program.envp.push_back(*e);
    }
    program.envp.push_back(program.drivesVariable.data());
    program.envp.push_back(program.stateVariable.data());
    program.envp.push_back(nullptr);
}

// What a child is started with here and now (the current DOS directory is
// the process's own): the executable, its arguments, the environment that
// hands it the DOS state, and the DOS name it was found by, if any.
struct Launch : PreparedProgram {
    std::string hostName;
};

// Starts the child in the current DOS directory; its process id, or -1.
pid_t spawn(Launch& launch, const posix_spawn_file_actions_t* actions) {
    // The working directory follows the current DOS directory already; make
    // sure once more, since the child must start there.
    if (::chdir(detail::hostDirectory(detail::current()).c_str()) != 0) {
        detail::failHost(detail::current(), errno, false);
        return -1;
    }
    std::fflush(nullptr);
    pid_t pid;
    int error = ::posix_spawn(&pid, launch.path.c_str(), actions, nullptr, launch.argv.data(),
                              launch.envp.data());
    if (error && !launch.hostName.empty() && knownProgram(launch.hostName)) {
        // Gone from where it was found: looked for once more.
        forgetProgram(launch.hostName);
        std::string again = findProgram(launch.hostName.c_str());
        if (!again.empty()) {
            launch.path = again;
            error = ::posix_spawn(&pid, launch.path.c_str(), actions, nullptr, launch.argv.data(),
                                  launch.envp.data());
        }
    }
    if (error) {
        detail::failHost(-1, error, false);
        return -1;
    }
    return pid;
}

// A child's end as DOS would have its exit code: a signal as a shell says
// it (128 + its number).
int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return std::min(128 + WTERMSIG(status), 255);
    return 255;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            detail::failHost(-1, errno, false);
            return -1;
        }
    }
    return exitStatus(status);
}

}  // namespace

int startProgram(const char* program, const char* const* args, int outputHandle, int errorHandle) {
    detail::ensureInit();
    Launch launch;
    launch.hostName = hostProgramName(program);
    if (launch.hostName == "command") {
        detail::fail("the shell is run with runProgram");
        return -1;
    }
    launch.path = findProgram(program);
    if (launch.path.empty()) {
        detail::fail("program not found");
        return -1;
    }
    launch.arguments.push_back(launch.hostName);
    for (const char* const* a = args; a && *a; ++a) launch.arguments.emplace_back(*a);
    childLists(launch);
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions)) {
        detail::failHost(-1, error, false);
        return -1;
    }
    bool ready = true;
    if (outputHandle >= 0)
        ready = posix_spawn_file_actions_adddup2(&actions, outputHandle, HANDLE_STDOUT) == 0;
    if (ready && errorHandle >= 0)
        ready = posix_spawn_file_actions_adddup2(&actions, errorHandle, HANDLE_STDERR) == 0;
    pid_t pid = -1;
    if (ready) pid = spawn(launch, &actions);
    else detail::fail("no memory left");
    posix_spawn_file_actions_destroy(&actions);
    return pid > 0 ? int(pid) : -1;
}

int waitProgram(int child) {
    if (child <= 0) return -1;
    return waitFor(pid_t(child));
}

bool prepareProgram(const char* program, const char* const* args, PreparedProgram& prepared) {
    detail::ensureInit();
    const std::string hostName = hostProgramName(program);
    if (hostName == "command") return detail::fail("the shell is run with runProgram");
    prepared.path = findProgram(program);
    if (prepared.path.empty()) return detail::fail("program not found");
    prepared.directory = detail::hostDirectory(detail::current());
    if (prepared.directory.empty()) return detail::fail("the current directory has no folder");
    prepared.arguments.clear();
    prepared.arguments.push_back(hostName);
    for (const char* const* a = args; a && *a; ++a) prepared.arguments.emplace_back(*a);
    childLists(prepared);
    return true;
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define TOVANEL_SPAWN_CHDIR 1
#endif

bool canStartFromThreads() {
#ifdef TOVANEL_SPAWN_CHDIR
    return true;
#else
    return false;
#endif
}

int startPrepared(const PreparedProgram& prepared, int outputHandle, int errorHandle, int& error) {
    posix_spawn_file_actions_t actions;
    if ((error = posix_spawn_file_actions_init(&actions)) != 0) return -1;
    if (outputHandle >= 0) error = posix_spawn_file_actions_adddup2(&actions, outputHandle, HANDLE_STDOUT);
    if (!error && errorHandle >= 0)
        error = posix_spawn_file_actions_adddup2(&actions, errorHandle, HANDLE_STDERR);
#ifdef TOVANEL_SPAWN_CHDIR
    if (!error) error = posix_spawn_file_actions_addchdir_np(&actions, prepared.directory.c_str());
#else
    if (!error && ::chdir(prepared.directory.c_str()) != 0) error = errno;
#endif
    pid_t pid = -1;
    if (!error)
        error = ::posix_spawn(&pid, prepared.path.c_str(), &actions, nullptr, prepared.argv.data(),
                              prepared.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error ? -1 : int(pid);
}

int waitPrepared(int child) {
    if (child <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_t(child), &status, 0) < 0)
        if (errno != EINTR) return -1;
    return exitStatus(status);
}

int runProgram(const char* program, const char* const* args) {
    detail::ensureInit();
    Launch launch;
    std::string& path = launch.path;
    std::vector<std::string>& arguments = launch.arguments;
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
        launch.hostName = hostProgramName(program);
        arguments.push_back(launch.hostName);
        for (const char* const* a = args; a && *a; ++a) arguments.emplace_back(*a);
    }
    childLists(launch);
    const pid_t pid = spawn(launch, nullptr);
    return pid > 0 ? waitFor(pid) : -1;
}

}  // namespace dos
