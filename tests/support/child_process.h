#pragma once
// Runs a function in a forked child process and reports how it ended, for
// behaviour that ends the process (the memory-failure report, quitting).
//
// The child inherits the whole test process (globals, host, current
// directory). It reports only through its exit status and output: assertions
// made inside it do not reach the parent. When the function returns, the child
// exits with status 0. Leak checking is off in the child, since a process that
// ends through exit() leaves its objects behind by design.

#include <functional>
#include <string>

namespace support {

struct ChildResult {
    bool exited = false;    // ended through exit(); status holds its status
    int status = -1;
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;  // killed after the time limit
    std::string out;        // everything written to standard output
    std::string err;        // and to standard error
};

// true in a child started by runInChild.
bool inChildProcess();

// directory: where the child runs ("" keeps the current one); timeoutMs: the
// child is killed after that long.
ChildResult runInChild(const std::function<void()>& fn, const std::string& directory = "",
                       int timeoutMs = 30000);

}  // namespace support
