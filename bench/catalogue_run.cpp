// Log Library against the floor it cannot beat: starting a program that does
// nothing, spawned the same way as the archiver, in the same run.
//
//   catalogue_run [groups [files-per-group]]           (1000 groups of 20)
//       the spawn floor, one at a time and one per core at once, then a
//       whole catalogue run with one listing at a time and with one per core
//   catalogue_run startup [groups [files-per-group]]   (250 groups of 20)
//       the program from its start to the totals drawn, on the headless host
//   catalogue_run lists
//       a catalogue of 32,000 lines in memory: what moving the selection to
//       a group costs near the top and at line 32,000, and refreshing a
//       group of 30,000 files against one of 10
//   catalogue_run libraries [big-groups [small-groups]]   (32,000 of 2; 250 of 20)
//       two libraries that share the listing cache, each start a process of
//       its own: the small one from its cache alone, then after the big one
//       and again, the big one back after it; time and peak memory
//
// Each figure is the best of three runs; the library is made in /tmp.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "host/headless_host.h"
#include "screen/video.h"

namespace {

using Clock = std::chrono::steady_clock;

void makeArchive(const std::string& path, int group, int files) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) std::exit(1);
    static const std::string data(3000, '\x5a');
    for (int i = 1; i <= files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "S%03d%02d.W%02d", group % 1000, i % 100, 1 + i % 64);
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        char comment[48];
        std::snprintf(comment, sizeof comment, "Sample %d of group %d", i, group);
        zip_file_set_comment(archive, zip_uint64_t(index), comment, zip_uint16_t(std::strlen(comment)), 0);
    }
    const char* comment = "Generated group - benchmark";
    zip_set_archive_comment(archive, comment, zip_uint16_t(std::strlen(comment)));
    if (zip_close(archive) != 0) std::exit(1);
}

// A library of groups with DOS names in ten directories (more for a large
// library, at most 320 groups in each), as a library is laid out.
void fillLibrary(const std::string& lib, int groups, int files) {
    mkdir(lib.c_str(), 0755);
    const int directories = std::max(10, (groups + 319) / 320);
    for (int g = 0; g < groups; ++g) {
        char name[32];
        std::snprintf(name, sizeof name, "/DIR%03d", g % directories);
        const std::string dir = lib + name;
        mkdir(dir.c_str(), 0755);
        std::snprintf(name, sizeof name, "/G%05d.ZIP", g);
        makeArchive(dir + name, g, files);
    }
}

// A new folder that becomes the start directory (drive C:), with its own
// listing cache, not the user's.
std::string makeRoot() {
    char pattern[] = "/tmp/tovanel-catalogue-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::exit(1);
    const std::string root = pattern;
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    if (chdir(root.c_str()) != 0) std::exit(1);
    unsetenv(dos::ENV_DRIVES);
    unsetenv(dos::ENV_STATE);
    dos::init();
    return root;
}

// The start directory with a library LIB in it.
std::string makeLibrary(int groups, int files) {
    const std::string root = makeRoot();
    fillLibrary(root + "/LIB", groups, files);
    std::ofstream(root + "/voka.ini") << "LibraryPath=C:\\LIB\n";
    return root;
}

double bestOf3(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The floor: count starts of the program that does nothing, as the
// catalogue run starts the archiver: one at a time from the program itself,
// or from `atOnce` threads, each starting one and waiting for it.
void spawnFloor(int count, int atOnce) {
    const char* none[] = {nullptr};
    dos::PreparedProgram prepared;
    if (!dos::prepareProgram("SPAWN_FLOOR.EXE", none, prepared)) {
        std::fprintf(stderr, "spawn_floor cannot be started (build the spawn_floor target)\n");
        std::exit(1);
    }
    if (atOnce <= 1) {
        for (int i = 0; i < count; ++i) dos::waitProgram(dos::startProgram("SPAWN_FLOOR.EXE", none, -1, -1));
        return;
    }
    std::atomic<int> left{count};
    std::vector<std::thread> threads;
    for (int t = 0; t < atOnce; ++t)
        threads.emplace_back([&] {
            int error = 0;
            while (left.fetch_sub(1) > 0) dos::waitPrepared(dos::startPrepared(prepared, -1, -1, error));
        });
    for (std::thread& thread : threads) thread.join();
}

int catalogue(int groups, int files) {
    const std::string root = makeLibrary(groups, files);
    recordStartDirectory();
    platform::HeadlessHost host;
    platform::setHost(&host);
    enterGraphicsMode();
    const int cores = library.listingChildCount();

    const double floorOne = bestOf3([&] { spawnFloor(groups, 1); }) * 1000.0 / groups;
    const double floorAll = bestOf3([&] { spawnFloor(groups, cores); }) * 1000.0 / groups;
    // Every archive listed, as the first time.
    library.listingCache = false;
    library.listingChildren = 1;
    const double one = bestOf3([] { library.log("C:\\LIB"); }) * 1000.0 / groups;
    const bool oneWhole = library.fileCount == int32_t(groups) * files;
    library.listingChildren = 0;
    const double all = bestOf3([] { library.log("C:\\LIB"); }) * 1000.0 / groups;
    const bool allWhole = library.fileCount == int32_t(groups) * files;
    // The next time: the listings of the unchanged archives from the cache
    // (which the first of these runs fills).
    library.listingCache = true;
    library.listingCacheSettle = 0;
    library.log("C:\\LIB");
    const double cached = bestOf3([] { library.log("C:\\LIB"); }) * 1000.0 / groups;
    const bool cachedWhole = library.fileCount == int32_t(groups) * files;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Log Library: %d groups of %d files (%ld files listed, %d lines), %d cores\n", groups,
                files, long(library.fileCount), int(library.directoryLineCount), cores);
    std::printf("  spawn floor (static no-op), one at a time  %.3f ms per program\n", floorOne);
    std::printf("  spawn floor, from %2d threads at once       %.3f ms per program\n", cores, floorAll);
    std::printf("  one listing at a time   %.3f ms per group = %.2fx the floor (%.3f s in all)\n", one,
                one / floorOne, one * groups / 1000.0);
    std::printf("  %2d listings at once     %.3f ms per group = %.2fx the floor (%.3f s in all)\n", cores,
                all, all / floorOne, all * groups / 1000.0);
    std::printf("  from the listing cache  %.3f ms per group = %.2fx the floor (%.3f s in all)\n", cached,
                cached / floorOne, cached * groups / 1000.0);
    std::printf("  peak memory (max RSS) %ld KiB\n", long(usage.ru_maxrss));

    platform::setHost(nullptr);
    std::system(("rm -rf '" + root + "'").c_str());
    return oneWhole && allWhole && cachedWhole ? 0 : 1;
}

// The best of three starts of the program, with or without the cache.
double startOnce(bool cache, long& listed) {
    double best = 1e30;
    library.listingCache = cache;
    library.listingCacheSettle = 0;
    for (int i = 0; i < 3; ++i) {
        platform::HeadlessHost host;
        platform::setHost(&host);
        Clock::time_point start, drawn;
        // The main loop's first poll comes after the totals are drawn.
        host.call([&] { drawn = Clock::now(); }).key(platform::altKeyCode('X'));
        // The program from the beginning, as at a new start.
        releaseMenus();
        exitRequested = 0;
        directorySelection = 1;
        fileSelection = 1;
        start = Clock::now();
        tovanelMain();
        best = std::min(best, std::chrono::duration<double>(drawn - start).count());
        listed = long(library.fileCount);
        platform::setHost(nullptr);
    }
    return best;
}

int startup(int groups, int files) {
    const std::string root = makeLibrary(groups, files);
    long listed = 0;
    const double first = startOnce(false, listed);
    startOnce(true, listed);  // fills the cache
    const double cached = startOnce(true, listed);
    std::printf("Start-up to the totals drawn: %d groups of %d files (%ld files listed)\n", groups, files,
                listed);
    std::printf("  %.1f ms every archive listed, %.1f ms from the listing cache\n", first * 1000.0,
                cached * 1000.0);
    std::printf("  (headless host: no window system's start in it)\n");
    std::system(("rm -rf '" + root + "'").c_str());
    return listed == long(groups) * files ? 0 : 1;
}

// One start's catalogue run on a library (a DOS path of the start
// directory), as the program makes it at its start: in a process of its
// own, started afresh from this program. Its time from the run's start to
// the catalogue, the process's peak memory, and the files it catalogued.
struct Start {
    double ms = 0;
    long kib = 0;
    long files = 0;
};

Start startOn(const char* self, const char* path) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(self, self, "start", path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof text - 1 && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0;)
        got += std::size_t(n);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Start start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text, "%lf %ld", &start.ms, &start.files) != 2)
        std::exit(1);
    start.kib = usage.ru_maxrss;
    return start;
}

// The child of startOn.
int startChild(const char* path) {
    recordStartDirectory();
    platform::HeadlessHost host;
    platform::setHost(&host);
    enterGraphicsMode();
    library.listingCache = true;
    library.listingCacheSettle = 0;
    const auto begin = Clock::now();
    library.log(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    std::printf("%.3f %ld\n", ms, long(library.fileCount));
    std::fflush(stdout);
    platform::setHost(nullptr);
    return 0;
}

// Two libraries, one large and one small, started in turn with one listing
// cache between them, as a user who keeps both does; the small one's start
// from its cache before the large one was ever started is the baseline.
int libraries(int bigGroups, int bigFiles, int smallGroups, int smallFiles, const char* self) {
    const std::string root = makeRoot();
    fillLibrary(root + "/SMALL", smallGroups, smallFiles);
    startOn(self, "C:\\SMALL");  // fills its cache
    const Start alone = startOn(self, "C:\\SMALL");
    fillLibrary(root + "/BIG", bigGroups, bigFiles);
    const Start bigFirst = startOn(self, "C:\\BIG");
    const Start bigCached = startOn(self, "C:\\BIG");
    const Start smallAfter = startOn(self, "C:\\SMALL");
    const Start smallAgain = startOn(self, "C:\\SMALL");
    const Start bigBack = startOn(self, "C:\\BIG");
    std::printf("Two libraries, one listing cache: %d groups of %d files and %d groups of %d files\n", bigGroups,
                bigFiles, smallGroups, smallFiles);
    auto line = [&](const char* what, const Start& start) {
        std::printf("  %-46s %9.1f ms %7ld KiB  %.2fx the time, %.2fx the memory (%ld files)\n", what,
                    start.ms, start.kib, start.ms / alone.ms, double(start.kib) / double(alone.kib), start.files);
    };
    line("small, from its cache (the baseline)", alone);
    line("big, every archive listed", bigFirst);
    line("big, from its cache", bigCached);
    line("small, started after the big one", smallAfter);
    line("small, started again", smallAgain);
    line("big, started again after the small one", bigBack);
    std::system(("rm -rf '" + root + "'").c_str());
    const bool whole = alone.files == long(smallGroups) * smallFiles && smallAfter.files == alone.files &&
                       smallAgain.files == alone.files && bigFirst.files == long(bigGroups) * bigFiles &&
                       bigCached.files == bigFirst.files && bigBack.files == bigFirst.files;
    return whole ? 0 : 1;
}

// Microseconds per call of fn, over count calls.
double microseconds(int count, const std::function<void(int)>& fn) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) fn(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

int lists() {
    // Line 2: a group of 10 files; line 3: one of 30,000; then 100
    // directories of groups of 2 files down to line 32,000 and past it.
    Library& lib = library;
    lib.reset();
    auto group = [&](DirectoryNode* parent, const char* name, int files) {
        auto* g = new GroupNode(name, parent, 1);
        lib.addNode(parent, g);
        for (int f = 0; f < files; ++f) {
            char fileName[16];
            std::snprintf(fileName, sizeof fileName, "F%05d.W01", f % 100000);
            auto* file = new FileNode(fileName, 3);
            file->comment.assign("A comment of the usual length");
            lib.addFile(g, file);
        }
        return g;
    };
    group(nullptr, "SMALL", 10);
    group(nullptr, "HUGE", 30000);
    int lines = 3;
    for (int d = 0; lines < LIBRARY_MAX_LINES; ++d) {
        char name[16];
        std::snprintf(name, sizeof name, "DIR%03d", d);
        auto* directory = new DirectoryNode(name, nullptr);
        lib.addNode(nullptr, directory);
        ++lines;
        for (int g = 0; g < 330 && lines < LIBRARY_MAX_LINES; ++g, ++lines) {
            std::snprintf(name, sizeof name, "G%03d%03d", d, g);
            group(directory, name, 2);
        }
    }
    lib.buildDirectoryList();
    // Two neighbouring groups, in turn, as Down and Up move between them.
    auto move = [&](int first) {
        return microseconds(2000, [&](int i) {
            const int line = first + (i & 1);
            lib.buildFileList(line);
            if (!lib.groupAt(line) || !lib.fileAt(line, 1)) std::exit(1);
        });
    };
    // An unchanged group's list made again, as after a tag or a redraw.
    auto refresh = [&](int line) {
        lib.buildFileList(line);
        return microseconds(2000, [&](int) {
            lib.buildFileList(line);
            if (!lib.fileAt(line, lib.fileLineCount)) std::exit(1);
        });
    };
    const int last = lib.directoryLineCount;
    std::printf("Big lists: %d directory lines, a group of 30,000 files\n", int(lib.directoryLineCount));
    std::printf("  moving between two groups at lines %d/%d    %.2f us a move\n", last - 2, last - 1,
                move(last - 2));
    std::printf("  moving between two groups near the top (%d/%d) %.2f us a move\n", 4 + 1, 4 + 2, move(5));
    std::printf("  refreshing the group of 30,000 files      %.2f us\n", refresh(3));
    std::printf("  refreshing a group of 10 files            %.2f us\n", refresh(2));
    lib.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "lists") == 0) return lists();
    if (argc > 2 && std::strcmp(argv[1], "start") == 0) return startChild(argv[2]);
    if (argc > 1 && std::strcmp(argv[1], "libraries") == 0) {
        const int big = argc > 2 ? std::atoi(argv[2]) : 32000;
        const int small = argc > 3 ? std::atoi(argv[3]) : 250;
        return libraries(big, 2, small, 20, "/proc/self/exe");
    }
    if (argc > 1 && std::strcmp(argv[1], "startup") == 0) {
        const int groups = argc > 2 ? std::atoi(argv[2]) : 250;
        const int files = argc > 3 ? std::atoi(argv[3]) : 20;
        return startup(groups, files);
    }
    const int groups = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 20;
    return catalogue(groups, files);
}
