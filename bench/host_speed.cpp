// The program on a real X display, measured from outside against a bare SDL
// program in the same run:
//
//   host_speed latency [trials]   a key to the screen: Down/Up and Ctrl-T/Ctrl-U
//                                 in the main window, from the key sent (XTest)
//                                 to the window's first damage (XDamage)
//   host_speed idle [seconds]     CPU share and wake-ups a second with the main
//                                 window open and nothing happening
//   host_speed memory [groups] [files]
//                                 resident memory with that library catalogued
//                                 (250 groups of 20: 5,000 files)
//   host_speed startup [runs]     from the program's exec to the first frame on
//                                 screen that shows the catalogue's totals, with
//                                 an empty listing cache and a filled one; the
//                                 bare program's exec to its first frame
//
// Options before the command: --program PATH (default: tovanel beside this
// bench). The library is generated in a scratch folder and removed after.
// Needs DISPLAY (an X server: your desktop, or Xvfb).

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ------------------------------------------------------------ the bare program

// A window of the given size that waits for events and, on a key, fills its
// surface with the other colour: the floor for a key reaching the screen.
int bareProgram(int width, int height) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare SDL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, 0);
    if (!window) return 1;
    bool light = false;
    auto paint = [&] {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (!s) return;
        SDL_FillRect(s, nullptr, light ? SDL_MapRGB(s->format, 200, 200, 200) : SDL_MapRGB(s->format, 0, 0, 90));
        SDL_UpdateWindowSurface(window);
    };
    paint();
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_KEYDOWN) {
            light = !light;
            paint();
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            paint();
        }
    }
    SDL_Quit();
    return 0;
}

// ------------------------------------------------------------------ a library

void makeArchive(const std::string& path, int group, int files) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) std::exit(1);
    static const std::string data(3000, '\x5a');
    for (int i = 1; i <= files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "S%03d%02d.W%02d", group % 1000, i, 1 + i % 64);
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        char comment[48];
        std::snprintf(comment, sizeof comment, "Sample %d of group %d", i, group);
        zip_file_set_comment(archive, zip_uint64_t(index), comment, zip_uint16_t(std::strlen(comment)), 0);
    }
    const char* comment = "Generated group - benchmark";
    zip_set_archive_comment(archive, comment, zip_uint16_t(std::strlen(comment)));
    if (zip_close(archive) != 0) std::exit(1);
}

// A scratch folder with voka.ini and a library of groups in ten directories.
std::string makeLibrary(int groups, int files) {
    char pattern[] = "/tmp/tovanel-host-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::exit(1);
    const std::string root = pattern;
    const std::string lib = root + "/LIB";
    mkdir(lib.c_str(), 0755);
    for (int g = 0; g < groups; ++g) {
        const std::string dir = lib + "/DIR" + std::to_string(g % 10);
        mkdir(dir.c_str(), 0755);
        makeArchive(dir + "/GROUP" + std::to_string(g) + ".ZIP", g, files);
    }
    std::ofstream(root + "/voka.ini") << "LibraryPath=C:\\LIB\n";
    return root;
}

// ------------------------------------------------------------------ processes

pid_t spawn(const std::vector<std::string>& args, const std::string& cwd, const std::string& home,
            const std::string& cache = "") {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (!home.empty()) {
        // The user's own settings and state stay out of it.
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_STATE_HOME");
        unsetenv("TOVANEL_DRIVES");
        unsetenv("TOVANEL_DOS_STATE");
        if (!cache.empty()) setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        sleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Usage {
    double cpuSeconds = 0;
    long long switches = 0;  // context switches of all threads
    long rssKiB = 0;
    long peakKiB = 0;
    int threads = 0;
};

Usage usageOf(pid_t pid) {
    Usage u;
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos) {
            std::istringstream rest(line.substr(close + 2));
            std::string field;
            // Fields 3.. : utime is the 14th field, stime the 15th.
            std::vector<std::string> f;
            while (rest >> field) f.push_back(field);
            if (f.size() > 13)
                u.cpuSeconds = double(std::atoll(f[11].c_str()) + std::atoll(f[12].c_str())) /
                               double(sysconf(_SC_CLK_TCK));
        }
    }
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    std::vector<std::string> tids;
    if (FILE* ls = popen(("ls " + task).c_str(), "r")) {
        char name[64];
        while (std::fscanf(ls, "%63s", name) == 1) tids.push_back(name);
        pclose(ls);
    }
    u.threads = int(tids.size());
    // The time on a CPU in nanoseconds, per thread (finer than clock ticks).
    double onCpu = 0;
    for (const std::string& tid : tids) {
        std::ifstream sched(task + "/" + tid + "/schedstat");
        double ns = 0;
        if (sched >> ns) onCpu += ns / 1e9;
    }
    if (onCpu > 0) u.cpuSeconds = onCpu;
    for (const std::string& tid : tids) {
        std::ifstream status(task + "/" + tid + "/status");
        std::string key;
        long long value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                status >> value;
                u.switches += value;
            }
        }
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") status >> u.rssKiB;
        if (key == "VmHWM:") status >> u.peakKiB;
    }
    return u;
}

// Waits until the process has used under 1 % of a core for half a second
// (started, catalogued and drawn), at most 60 s.
void waitUntilQuiet(pid_t pid) {
    const auto start = Clock::now();
    double last = usageOf(pid).cpuSeconds;
    while (since(start) < 60000) {
        sleepMs(500);
        const double cpu = usageOf(pid).cpuSeconds;
        if (cpu - last < 0.005) return;
        last = cpu;
    }
}

// --------------------------------------------------------------------- X side

struct X {
    Display* display = nullptr;
    int damageEvent = 0;
    int damageError = 0;
};

// A window that went away while measured is no reason to stop.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

bool openX(X& x) {
    XSetErrorHandler(ignoreXError);
    x.display = XOpenDisplay(nullptr);
    if (!x.display) {
        std::fprintf(stderr, "host_speed: no X display (set DISPLAY; Xvfb will do)\n");
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x.display, &event, &error, &major, &minor) ||
        !XDamageQueryExtension(x.display, &x.damageEvent, &x.damageError)) {
        std::fprintf(stderr, "host_speed: the X server lacks XTest or Damage\n");
        return false;
    }
    // The server takes Damage requests only from clients that said their version.
    XDamageQueryVersion(x.display, &major, &minor);
    return true;
}

pid_t windowPid(Display* d, Window w) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

Window findWindow(Display* d, Window under, pid_t pid) {
    XWindowAttributes a;
    if (windowPid(d, under) == pid && XGetWindowAttributes(d, under, &a) && a.map_state == IsViewable)
        return under;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = findWindow(d, children[i], pid);
        if (children) XFree(children);
    }
    return found;
}

Window waitForWindow(Display* d, pid_t pid) {
    for (int i = 0; i < 600; ++i) {
        if (Window w = findWindow(d, DefaultRootWindow(d), pid)) return w;
        sleepMs(50);
    }
    return 0;
}

void tapKey(Display* d, KeySym key, bool ctrl) {
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(d, key);
    if (ctrl) XTestFakeKeyEvent(d, control, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    if (ctrl) XTestFakeKeyEvent(d, control, False, 0);
    XFlush(d);
}

// Milliseconds from a key sent to the first damage of the window; -1 when
// nothing came within a second.
double keyToScreen(X& x, Window w, Damage damage, KeySym key, bool ctrl) {
    XSync(x.display, False);
    while (XPending(x.display)) {
        XEvent e;
        XNextEvent(x.display, &e);
    }
    XDamageSubtract(x.display, damage, None, None);
    XSync(x.display, False);
    const auto start = Clock::now();
    tapKey(x.display, key, ctrl);
    const int fd = ConnectionNumber(x.display);
    while (since(start) < 1000) {
        while (XPending(x.display)) {
            XEvent e;
            XNextEvent(x.display, &e);
            if (e.type == x.damageEvent + XDamageNotify &&
                reinterpret_cast<XDamageNotifyEvent&>(e).drawable == w)
                return since(start);
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 2000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
    return -1;
}

struct Figures {
    double median = 0;
    double p90 = 0;
    double worst = 0;
    int lost = 0;
};

Figures measureKeys(X& x, pid_t pid, int trials, KeySym a, KeySym b, bool ctrl) {
    Figures f;
    const Window w = waitForWindow(x.display, pid);
    if (!w) {
        f.lost = trials;
        return f;
    }
    waitUntilQuiet(pid);
    XRaiseWindow(x.display, w);
    XSetInputFocus(x.display, w, RevertToParent, CurrentTime);
    XSync(x.display, False);
    sleepMs(200);
    const Damage damage = XDamageCreate(x.display, w, XDamageReportNonEmpty);
    std::vector<double> times;
    for (int i = 0; i < trials; ++i) {
        const double ms = keyToScreen(x, w, damage, (i % 2) ? b : a, ctrl);
        if (ms < 0)
            ++f.lost;
        else
            times.push_back(ms);
        sleepMs(120);  // a quiet spell before each key
    }
    // The damage object goes with the window.
    (void)damage;
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        f.median = times[times.size() / 2];
        f.p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
        f.worst = times.back();
    }
    return f;
}

void printFigures(const char* what, const Figures& f) {
    std::printf("  %-34s median %6.2f ms  p90 %6.2f ms  worst %6.2f ms%s\n", what, f.median, f.p90, f.worst,
                f.lost ? "  (some keys never reached the screen)" : "");
}

std::string selfDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string s = path;
    return s.substr(0, s.rfind('/'));
}

struct Options {
    std::string program;
    std::string self;
};

// The program on a library, its pid; the window size it took.
pid_t startProgram(const Options& o, const std::string& root) {
    return spawn({o.program}, root, root);
}

void windowSize(X& x, pid_t pid, int& w, int& h) {
    w = 1280;
    h = 960;
    if (Window win = waitForWindow(x.display, pid)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x.display, win, &a)) {
            w = a.width;
            h = a.height;
        }
    }
}

int latency(const Options& o, int trials) {
    X x;
    if (!openX(x)) return 1;
    const std::string root = makeLibrary(250, 20);
    const pid_t program = startProgram(o, root);
    int w = 0, h = 0;
    windowSize(x, program, w, h);
    std::printf("key to screen, %d keys each, a quiet spell before each (window %dx%d):\n", trials, w, h);
    const Figures down = measureKeys(x, program, trials, XK_Down, XK_Up, false);
    const Figures tag = measureKeys(x, program, trials, XK_t, XK_u, true);
    stop(program);
    const pid_t bare = spawn({o.self, "--bare", std::to_string(w), std::to_string(h)}, "", "");
    const Figures floor = measureKeys(x, bare, trials, XK_a, XK_b, false);
    stop(bare);
    printFigures("Down/Up in the directory list", down);
    printFigures("Ctrl-T/Ctrl-U (tag all)", tag);
    printFigures("bare SDL program (floor)", floor);
    std::system(("rm -rf '" + root + "'").c_str());
    return 0;
}

void measureIdle(pid_t pid, double seconds, double& cpuPercent, double& wakeups, int& threads) {
    const Usage a = usageOf(pid);
    const auto start = Clock::now();
    sleepMs(int(seconds * 1000));
    const Usage b = usageOf(pid);
    const double wall = since(start) / 1000.0;
    cpuPercent = 100.0 * (b.cpuSeconds - a.cpuSeconds) / wall;
    wakeups = double(b.switches - a.switches) / wall;
    threads = b.threads;
}

int idle(const Options& o, double seconds) {
    X x;
    if (!openX(x)) return 1;
    const std::string root = makeLibrary(250, 20);
    const pid_t program = startProgram(o, root);
    int w = 0, h = 0;
    windowSize(x, program, w, h);
    waitUntilQuiet(program);
    double cpu = 0, wake = 0;
    int threads = 0;
    measureIdle(program, seconds, cpu, wake, threads);
    stop(program);
    const pid_t bare = spawn({o.self, "--bare", std::to_string(w), std::to_string(h)}, "", "");
    waitForWindow(x.display, bare);
    waitUntilQuiet(bare);
    double bareCpu = 0, bareWake = 0;
    int bareThreads = 0;
    measureIdle(bare, seconds, bareCpu, bareWake, bareThreads);
    stop(bare);
    std::printf("idle over %.0f s, main window open:\n", seconds);
    std::printf("  program            %.3f %% of a core, %.1f wake-ups a second, %d threads\n", cpu, wake,
                threads);
    std::printf("  bare SDL program   %.3f %% of a core, %.1f wake-ups a second, %d threads\n", bareCpu,
                bareWake, bareThreads);
    std::system(("rm -rf '" + root + "'").c_str());
    return 0;
}

int memory(const Options& o, int groups, int files) {
    X x;
    if (!openX(x)) return 1;
    const std::string root = makeLibrary(groups, files);
    const pid_t program = startProgram(o, root);
    int w = 0, h = 0;
    windowSize(x, program, w, h);
    waitUntilQuiet(program);
    const Usage u = usageOf(program);
    stop(program);
    const pid_t bare = spawn({o.self, "--bare", std::to_string(w), std::to_string(h)}, "", "");
    waitForWindow(x.display, bare);
    waitUntilQuiet(bare);
    const Usage b = usageOf(bare);
    stop(bare);
    std::printf("resident memory, %d groups of %d files catalogued (%d files):\n", groups, files,
                groups * files);
    std::printf("  program            %6.1f MB resident, peak %6.1f MB, %d threads\n", u.rssKiB / 1024.0,
                u.peakKiB / 1024.0, u.threads);
    std::printf("  bare SDL program   %6.1f MB resident, peak %6.1f MB, %d threads\n", b.rssKiB / 1024.0,
                b.peakKiB / 1024.0, b.threads);
    std::system(("rm -rf '" + root + "'").c_str());
    return 0;
}

// ------------------------------------------------------------------ start-up

// The totals at the left of the window's status line (the last row of cells
// but one: the last is the frame), as the server holds them now; empty when
// they cannot be read. The rest of the line (the free space) may change
// between runs.
std::string statusLine(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.height < 30 || a.width < 80) return {};
    const int rows = a.height / 30, columns = a.width / 80;
    XImage* image = XGetImage(d, w, 0, 28 * rows, unsigned(34 * columns), unsigned(rows), AllPlanes, ZPixmap);
    if (!image) return {};
    std::string pixels(image->data, std::size_t(image->bytes_per_line) * std::size_t(image->height));
    XDestroyImage(image);
    return pixels;
}

void dropEvents(Display* d) {
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
}

struct Start {
    pid_t pid = 0;
    double ms = -1;       // exec to the first frame showing the expected status line
    int frames = 0;       // damaged frames of the screen seen up to then
    std::vector<double> frameMs;  // when each came
    std::string picture;  // the status line read then
};

// Starts a program and watches the whole screen's damage (its window does
// not exist at the exec). After each damage the program's window, once
// mapped, has its status line read: the time is that of the damage after
// which it first reads as `expected` (or the end of that read, when another
// damage came meanwhile). With `expected` empty it waits instead
// until the program has been quiet for `settleMs` and takes the status line
// then as what the start ends with. The program is left running.
Start watchStart(X& x, Damage screen, const std::vector<std::string>& args, const std::string& home,
                 const std::string& cache, const std::string& expected, int settleMs = 0) {
    Display* d = x.display;
    dropEvents(d);
    XDamageSubtract(d, screen, None, None);
    XSync(d, False);
    Start s;
    const auto start = Clock::now();
    s.pid = spawn(args, home, home, cache);
    Window w = 0;
    double lastDamage = 0;
    const int fd = ConnectionNumber(d);
    while (since(start) < 30000) {
        bool damaged = false;
        double at = 0;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == x.damageEvent + XDamageNotify) {
                damaged = true;
                at = since(start);
            }
        }
        if (damaged) {
            ++s.frames;
            s.frameMs.push_back(at);
            lastDamage = at;
            XDamageSubtract(d, screen, None, None);
            if (!w) w = findWindow(d, DefaultRootWindow(d), s.pid);
            if (w && !expected.empty() && statusLine(d, w) == expected) {
                // A damage that came while the line was read may be the one
                // that drew it: the time is then the read's end.
                XEvent e;
                const bool later = XCheckTypedEvent(d, x.damageEvent + XDamageNotify, &e);
                s.ms = later ? since(start) : at;
                s.picture = expected;
                return s;
            }
        } else if (expected.empty() && w && lastDamage > 0 && since(start) - lastDamage > settleMs) {
            s.ms = lastDamage;
            s.picture = statusLine(d, w);
            return s;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 2000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
    return s;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int startup(const Options& o, int runs) {
    X x;
    if (!openX(x)) return 1;
    const std::string root = makeLibrary(250, 20);
    const std::string cache = root + "/cache";
    const std::string clearCache = "rm -rf '" + cache + "'";
    const Damage screen = XDamageCreate(x.display, DefaultRootWindow(x.display), XDamageReportNonEmpty);

    // What each start ends with: the program once catalogued and drawn, and
    // quiet for a second; the bare program once it has painted.
    std::system(clearCache.c_str());
    Start program = watchStart(x, screen, {o.program}, root, cache, "", 1000);
    int w = 0, h = 0;
    windowSize(x, program.pid, w, h);
    stop(program.pid);
    const std::vector<std::string> bareArgs = {o.self, "--bare", std::to_string(w), std::to_string(h)};
    Start bare = watchStart(x, screen, bareArgs, "", "", "", 1000);
    stop(bare.pid);
    if (program.picture.empty() || bare.picture.empty()) {
        std::fprintf(stderr, "host_speed: a window never showed (or could not be read)\n");
        std::system(("rm -rf '" + root + "'").c_str());
        return 1;
    }

    std::vector<double> cold, warm, floor;
    std::vector<int> coldFrames, warmFrames;
    Start lastCold, lastWarm;
    int lost = 0;
    for (int r = 0; r < runs; ++r) {
        const Start b = watchStart(x, screen, bareArgs, "", "", bare.picture);
        stop(b.pid);
        std::system(clearCache.c_str());
        const Start c = watchStart(x, screen, {o.program}, root, cache, program.picture);
        stop(c.pid);
        const Start m = watchStart(x, screen, {o.program}, root, cache, program.picture);
        stop(m.pid);
        if (b.ms < 0 || c.ms < 0 || m.ms < 0) {
            ++lost;
            continue;
        }
        floor.push_back(b.ms);
        cold.push_back(c.ms);
        warm.push_back(m.ms);
        coldFrames.push_back(c.frames);
        warmFrames.push_back(m.frames);
        lastCold = c;
        lastWarm = m;
    }
    std::system(("rm -rf '" + root + "'").c_str());

    auto range = [](const std::vector<double>& v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f-%.0f ms", *std::min_element(v.begin(), v.end()),
                      *std::max_element(v.begin(), v.end()));
        return std::string(text);
    };
    std::printf("start-up, exec to the first frame with the totals drawn, 250 groups of 20 files (window "
                "%dx%d), median of %zu runs:\n",
                w, h, cold.size());
    if (cold.empty()) {
        std::printf("  no run reached the screen\n");
        return 1;
    }
    std::printf("  program, empty listing cache   %6.1f ms  (%s, the totals in frame %d)\n", median(cold),
                range(cold).c_str(), coldFrames[coldFrames.size() / 2]);
    std::printf("  program, filled listing cache  %6.1f ms  (%s, the totals in frame %d)\n", median(warm),
                range(warm).c_str(), warmFrames[warmFrames.size() / 2]);
    std::printf("  bare SDL program, first frame  %6.1f ms  (%s)\n", median(floor), range(floor).c_str());
    if (lost) std::printf("  (%d runs never showed the picture within 30 s and are left out)\n", lost);
    // Where the time goes: the screen's damages in the last run of each.
    auto frames = [](const char* what, const Start& s) {
        std::printf("  %s, the last run's frames at", what);
        for (const double ms : s.frameMs) std::printf(" %.1f", ms);
        std::printf(" ms\n");
    };
    frames("empty cache", lastCold);
    frames("filled cache", lastWarm);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: host_speed [--program PATH] latency [trials] | idle [seconds] | "
                 "memory [groups] [files] | startup [runs]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--bare") == 0) return bareProgram(std::atoi(argv[2]), std::atoi(argv[3]));
    Options o;
    o.self = selfDir() + "/host_speed";
    o.program = selfDir() + "/tovanel";
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--program") == 0) {
        o.program = argv[i + 1];
        i += 2;
    }
    if (i >= argc) return usage();
    const std::string command = argv[i];
    const char* a = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* b = i + 2 < argc ? argv[i + 2] : nullptr;
    // The program runs in the library's folder: its path must not depend on ours.
    char* absolute = realpath(o.program.c_str(), nullptr);
    if (!absolute || access(absolute, X_OK) != 0) {
        std::fprintf(stderr, "host_speed: no program at %s\n", o.program.c_str());
        return 1;
    }
    o.program = absolute;
    std::free(absolute);
    if (command == "latency") return latency(o, a ? std::atoi(a) : 40);
    if (command == "idle") return idle(o, a ? std::atof(a) : 10.0);
    if (command == "memory") return memory(o, a ? std::atoi(a) : 250, b ? std::atoi(b) : 20);
    if (command == "startup") return startup(o, a ? std::max(1, std::atoi(a)) : 5);
    return usage();
}
