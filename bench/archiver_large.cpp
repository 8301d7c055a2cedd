// The archivers on archives too large for the unit tests: 70,000 entries
// (half of them with long names that need aliases) and a ZIP64 entry of
// more than 4 GiB. Every run is a child process; its time and largest
// resident size are printed, and the run fails when a listing or an
// extraction holds more memory than a bound, gives another status than the
// one documented, or writes anything but a plain 8.3 name into its drive.
//
//   archiver_large [entries] [large entry in MB] [memory bound in MB]
//
// Defaults: 70000 entries, 4300 MB (past the 32-bit sizes), 64 MB. The large
// entry is extracted for real only where twice its size is free. A peak
// counts what this process held when the child started, so this process
// stays small (a few MB): what needs memory here runs in children.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    long peakKilobytes = 0;
    std::string out, err;
};

fs::path base;
std::string pkzipPath, pkunzipPath;
long boundKilobytes = 64 * 1024;
int failures = 0;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of a program in a directory, standard input from a text, with the
// drives given.
// Standard output goes to output when one is given (a large listing, which
// this process then never holds: see inChild), else into Run::out.
Run run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
        const std::string& drives, const std::string& input = "", const fs::path& output = {}) {
    const fs::path in = base / "run.in", out = output.empty() ? base / "run.out" : output, err = base / "run.err";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment{"TOVANEL_DRIVES=" + drives};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TOVANEL_", 8) != 0) environment.push_back(*e);
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    Run result;
    const fs::path here = fs::current_path();
    fs::current_path(cwd);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKilobytes = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (output.empty()) result.out = readAll(out);
    result.err = readAll(err);
    return result;
}

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("  FAILED: %s\n", what.c_str());
    ++failures;
}

// Prints a run's figures and checks its status, its message (one line,
// naming what it is about, when it fails) and its memory.
void report(const char* what, const Run& r, int status, const std::string& message = "") {
    std::printf("%-46s status %3d  %8.2f s  %7ld KB peak\n", what, r.status, r.seconds, r.peakKilobytes);
    check(r.status == status, std::string(what) + ": status " + std::to_string(r.status) + ", expected " +
                                  std::to_string(status) + " (" + r.err + ")");
    check(r.peakKilobytes <= boundKilobytes, std::string(what) + ": more memory than the bound");
    if (status != 0) {
        check(std::count(r.err.begin(), r.err.end(), '\n') == 1 && r.err.find(message) != std::string::npos,
              std::string(what) + ": message \"" + r.err + "\"");
    }
}

// What a drive holds after an extraction: only the plain names expected.
void checkDrive(const fs::path& drive, const std::set<std::string>& expected, const char* what) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(drive)) {
        std::string name = entry.path().filename().string();
        found.insert(name);
        check(dos::isShortName(name.c_str()), std::string(what) + ": " + name + " is not an 8.3 name");
    }
    check(found == expected, std::string(what) + ": the drive holds other files");
}

std::string le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// An archive of one deflated entry of size zero bytes (as many as declared,
// unless declared says otherwise), its sizes in ZIP64 fields, written as it
// is packed. Returns false when the disk is too small for it.
bool writeZip64(const fs::path& path, const std::string& name, uint64_t size, uint64_t declared) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const std::string localExtra = le(1, 2) + le(16, 2) + le(0, 8) + le(0, 8);
    std::string local = "PK\x03\x04" + le(45, 2) + le(0, 2) + le(8, 2) + le(0x6A2B, 2) + le(0x5A6B, 2) + le(0, 4) +
                        le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) + le(name.size(), 2) + le(localExtra.size(), 2) +
                        name + localExtra;
    std::fwrite(local.data(), 1, local.size(), out);

    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(1 << 20, 0), packed(1 << 20);
    uint32_t crc = uint32_t(::crc32(0, nullptr, 0));
    uint64_t left = size, packedSize = 0;
    bool ok = true;
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH && ok;) {
        std::size_t chunk = std::size_t(std::min<uint64_t>(zeros.size(), left));
        left -= chunk;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        crc = uint32_t(::crc32(crc, zeros.data(), uInt(chunk)));
        stream.next_in = zeros.data();
        stream.avail_in = uInt(chunk);
        do {
            stream.next_out = packed.data();
            stream.avail_out = uInt(packed.size());
            deflate(&stream, flush);
            std::size_t n = packed.size() - stream.avail_out;
            ok = ok && std::fwrite(packed.data(), 1, n, out) == n;
            packedSize += n;
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    // The sizes known, the local header gets them.
    const uint64_t centralAt = local.size() + packedSize;
    const std::string sizes = le(declared, 8) + le(packedSize, 8);
    std::fseek(out, 14, SEEK_SET);
    std::fwrite(le(crc, 4).data(), 1, 4, out);
    std::fseek(out, long(30 + name.size() + 4), SEEK_SET);
    std::fwrite(sizes.data(), 1, sizes.size(), out);
    std::fseek(out, 0, SEEK_END);

    const std::string extra = le(1, 2) + le(16, 2) + sizes;
    const std::string central = "PK\x01\x02" + le(3 << 8 | 45, 2) + le(45, 2) + le(0, 2) + le(8, 2) + le(0x6A2B, 2) +
                                le(0x5A6B, 2) + le(crc, 4) + le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) +
                                le(name.size(), 2) + le(extra.size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                                le(0100644u << 16, 4) + le(0, 4) + name + extra;
    const uint64_t end64At = centralAt + central.size();
    const std::string end64 = "PK\x06\x06" + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(1, 8) +
                              le(1, 8) + le(central.size(), 8) + le(centralAt, 8);
    const std::string locator = "PK\x06\x07" + le(0, 4) + le(end64At, 8) + le(1, 4);
    const std::string end = "PK\x05\x06" + le(0, 2) + le(0, 2) + le(0xFFFF, 2) + le(0xFFFF, 2) +
                            le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) + le(0, 2);
    for (const std::string* part : {&central, &end64, &locator, &end})
        ok = ok && std::fwrite(part->data(), 1, part->size(), out) == part->size();
    return std::fclose(out) == 0 && ok;
}

// Runs a part that needs much memory of its own (libzip holding 70,000
// entries) in a child, so that this process stays small: a child's peak
// size counts what its parent held when it was started.
bool inChild(const std::function<bool()>& part) {
    std::fflush(stdout);  // or the child writes what is buffered a second time
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(part() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint64_t freeBytes(const fs::path& path) {
    struct statvfs vfs {};
    return ::statvfs(path.c_str(), &vfs) == 0 ? uint64_t(vfs.f_bavail) * vfs.f_frsize : 0;
}

// The names a listing gives, in order.
std::vector<std::string> listedNames(const std::string& listing) {
    std::vector<std::string> names;
    std::stringstream in(listing);
    std::string line;
    std::size_t column = std::string::npos;
    while (std::getline(in, line) && (column = line.find("Name")) == std::string::npos) {
    }
    std::getline(in, line);  // the rule
    while (std::getline(in, line) && line.size() > column && line[column] != '-') {
        names.push_back(line.substr(column));
        std::getline(in, line);  // the comment line
    }
    return names;
}

void manyEntries(int count) {
    std::printf("%d entries, half of them with long names\n", count);
    const fs::path lib = base / "lib", drive = base / "a";
    fs::create_directories(lib);
    fs::create_directories(drive);
    const std::string drives = "C=" + lib.string() + ";A=" + drive.string();
    if (!inChild([&] {
        zip_t* archive = zip_open((lib / "MANY.ZIP").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        static const std::string data = "a short sample";
        for (int i = 0; i < count; ++i) {
            char name[64];
            if (i % 2)
                std::snprintf(name, sizeof name, "Long sample name %05d.wave", i);
            else
                std::snprintf(name, sizeof name, "S%06d.W%02d", i, 1 + i % 64);
            zip_file_add(archive, name, zip_source_buffer(archive, data.data(), data.size(), 0), 0);
        }
        return zip_close(archive) == 0;
    })) {
        std::fprintf(stderr, "cannot write the archive\n");
        std::exit(1);
    }
    const fs::path listed = base / "many.lst", picked = base / "picked";
    Run listing = run(pkzipPath, {"MANY", "-vcb"}, lib, drives, "", listed);
    report("pkzip -vcb", listing, 0);
    // The listing is read in a child, and the last two names come back.
    bool whole = inChild([&] {
        const int failed = failures;
        std::vector<std::string> names = listedNames(readAll(listed));
        check(names.size() == std::size_t(count), "the listing holds " + std::to_string(names.size()) + " names");
        std::set<std::string> unique;
        for (const std::string& name : names) {
            check(dos::isShortName(name.c_str()), name + " is listed, not an 8.3 name");
            std::string upper = name;
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            unique.insert(upper);
        }
        check(unique.size() == names.size(), "two listed names are the same");
        if (names.size() >= 2) std::ofstream(picked) << names.back() << "\n" << names[names.size() - 2] << "\n";
        std::fflush(stdout);
        return failures == failed && names.size() >= 2;
    });
    check(whole, "the listing of 70,000 entries");
    if (!whole) return;
    std::string last, plain;
    std::ifstream(picked) >> last >> plain;
    Run alias = run(pkunzipPath, {"C:\\MANY", "-e", last}, drive, drives);
    report(("pkunzip -e " + last + " (the last alias)").c_str(), alias, 0);
    Run stored = run(pkunzipPath, {"C:\\MANY", "-e", plain}, drive, drives);
    report(("pkunzip -e " + plain).c_str(), stored, 0);
    checkDrive(drive, {last, plain}, "70,000 entries");
    check(readAll(drive / last) == "a short sample", last + " holds what was packed");
    Run comment = run(pkzipPath, {"MANY", "-c", last}, lib, drives, "The last one\n");
    report("pkzip -c (libzip rewrites the archive)", comment, 0);
    Run archiveComment = run(pkzipPath, {"MANY", "-z"}, lib, drives, "Many samples\n");
    report("pkzip -z", archiveComment, 0);
    Run removed = run(pkzipPath, {"MANY", "-d", plain}, lib, drives);
    report("pkzip -d", removed, 0);
    check(std::system(("unzip -tqq '" + (lib / "MANY.ZIP").string() + "'").c_str()) == 0,
          "Info-ZIP finds the archive whole");
    run(pkzipPath, {"MANY", "-vcb"}, lib, drives, "", listed);
    check(inChild([&] { return listedNames(readAll(listed)).size() == std::size_t(count - 1); }),
          "one entry fewer after -d");
    fs::remove_all(lib);
    fs::remove_all(drive);
}

void largeEntry(uint64_t megabytes) {
    const uint64_t size = megabytes << 20;
    std::printf("a ZIP64 entry of %llu bytes\n", (unsigned long long)size);
    const fs::path lib = base / "lib", floppy = base / "a", big = base / "d";
    for (const fs::path& p : {lib, floppy, big}) fs::create_directories(p);
    const std::string drives = "C=" + lib.string() + ";A=" + floppy.string() + ":1440K;D=" + big.string();
    auto made = std::chrono::steady_clock::now();
    if (!inChild([&] {
            return writeZip64(lib / "WIDE.ZIP", "ZEROS.W01", size, size) &&
                   writeZip64(lib / "LIAR.ZIP", "LIAR.W01", 3 << 20, 5000000000ULL);
        })) {
        std::printf("  no room for the archives, skipped\n");
        return;
    }
    std::printf("  made in %.1f s, %llu bytes packed\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(),
                (unsigned long long)fs::file_size(lib / "WIDE.ZIP"));
    check(std::system(("unzip -tqq '" + (lib / "WIDE.ZIP").string() + "'").c_str()) == 0,
          "Info-ZIP finds the ZIP64 archive whole");

    Run listing = run(pkzipPath, {"WIDE", "-vcb"}, lib, drives);
    report("pkzip -vcb", listing, 0);
    check(listing.out.find(std::to_string(size) + " DeflatN") != std::string::npos, "the listing shows its size");
    Run full = run(pkunzipPath, {"C:\\WIDE", "-e", "ZEROS.W01"}, floppy, drives);
    report("pkunzip -e onto a 1440K drive", full, 50, "ZEROS.W01: disk full");
    checkDrive(floppy, {}, "onto a 1440K drive");
    Run liar = run(pkunzipPath, {"C:\\LIAR", "-e", "LIAR.W01"}, big, drives);
    report("pkunzip -e of 3 MB that claim 5 GB", liar, 2, "LIAR.W01: error in the archive");
    checkDrive(big, {}, "of an entry that claims too much");
    if (freeBytes(big) / 2 < size) {
        std::printf("  less than twice %llu MB free: not extracted for real\n", (unsigned long long)megabytes);
    } else {
        Run whole = run(pkunzipPath, {"C:\\WIDE", "-e", "ZEROS.W01"}, big, drives);
        report("pkunzip -e onto a drive with room", whole, 0);
        std::printf("  %.0f MB/s\n", double(size) / (1 << 20) / whole.seconds);
        checkDrive(big, {"ZEROS.W01"}, "onto a drive with room");
        check(fs::exists(big / "ZEROS.W01") && fs::file_size(big / "ZEROS.W01") == size, "the whole size written");
    }
    for (const fs::path& p : {lib, floppy, big}) fs::remove_all(p);
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 70000;
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 4300;
    if (argc > 3) boundKilobytes = std::atol(argv[3]) * 1024;
    char pattern[] = "/tmp/archiver_large_XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    base = fs::canonical(pattern);
    ::setenv(dos::ENV_DRIVES, ("C=" + base.string()).c_str(), 1);
    if (!dos::init()) return 1;
    pkzipPath = dos::findProgram("PKZIP.EXE");
    pkunzipPath = dos::findProgram("PKUNZIP.EXE");
    if (pkzipPath.empty() || pkunzipPath.empty()) {
        std::fprintf(stderr, "pkzip or pkunzip not found\n");
        return 1;
    }
    std::printf("memory bound: %ld KB a run\n", boundKilobytes);
    if (megabytes > 0) largeEntry(uint64_t(megabytes));
    if (entries > 0) manyEntries(entries);
    fs::current_path("/");
    fs::remove_all(base);
    std::printf(failures ? "%d FAILED\n" : "all as documented\n", failures);
    return failures ? 1 : 0;
}
