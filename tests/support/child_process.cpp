/*
 * Forks, collects the child's two output streams through pipes until both close or time runs out,
 * then turns the wait status into a ChildResult. The pipes are drained before waitpid, because a
 * child blocked on a full pipe would never end. If a pipe or the fork fails, the result keeps its
 * defaults: exited false, status -1.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

// Set after the fork in the child's own copy of memory, so the parent's stays false.
bool inChild = false;

}  // namespace

// LeakSanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off() { return inChild ? 1 : 0; }

namespace support {

bool inChildProcess() { return inChild; }

ChildResult runInChild(const std::function<void()>& fn, const std::string& directory, int timeoutMs) {
    ChildResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    // Buffered output would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        return result;
    }
    if (pid == 0) {
        inChild = true;
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        // A failed chdir shows up as exit status 127, and fn does not run.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        fn();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent, and
        // stdio flushing too, hence the flush above.
        _exit(0);
    }
    // While the parent held a write end open, its reads would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // An interrupted poll is retried, and the deadline check above bounds the retries.
        if (poll(fds, 2, int(left)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, std::size_t(n));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);

    int status = 0;
    // A killed child must be reaped too.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace support
