// Time per archive of listing a library through `pkzip NAME -vcb` run as a
// child process with its output in "stdout.fil", as the catalogue run does
// it, beside the time of starting a program that does nothing.
// Usage: archiver_listing [archives] [files per archive]
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/dos.h"

namespace fs = std::filesystem;

namespace {

// Returns the mean wall time of one round in milliseconds. A round includes opening the output
// file and swapping the handles, so the floor and the listing carry the same overhead. A nonzero
// status ends the whole benchmark.
double runAll(int count, const char* program, bool listing) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        int out = dos::openHandle("C:\\STDOUT.FIL", dos::OPEN_READWRITE | dos::OPEN_CREATE);
        // Kept so that standard output can be put back after the run; otherwise the next round
        // would save the file in its place, and the results would not reach the caller's output.
        int saved = dos::duplicateHandle(dos::HANDLE_STDOUT);
        dos::forceDuplicate(out, dos::HANDLE_STDOUT);
        // Must match the names main gives its archives, G0.ZIP upwards, so a listing run can't
        // count past the archives made.
        std::string name = "G";
        name += std::to_string(i);
        const char* args[] = {name.c_str(), "-vcb", nullptr};
        int status = dos::runProgram(program, listing ? args : nullptr);
        dos::forceDuplicate(saved, dos::HANDLE_STDOUT);
        dos::closeHandle(saved);
        dos::closeHandle(out);
        if (status != 0) {
            std::fprintf(stderr, "%s failed with status %d\n", program, status);
            std::exit(1);
        }
    }
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / count;
}

}  // namespace

int main(int argc, char** argv) {
    int archives = argc > 1 ? std::atoi(argv[1]) : 500;
    int files = argc > 2 ? std::atoi(argv[2]) : 20;
    char pattern[] = "/tmp/archiver_listing_XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    fs::path base = fs::canonical(pattern);

    std::string data(20000, 0);
    // Varied bytes rather than one repeated value: index 1 gives 7919 >> 5 = 247, index 2 gives
    // 494, cut to 238.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char((i * 7919) >> 5);
    for (int g = 0; g < archives; ++g) {
        std::string name = "G";
        name += std::to_string(g);
        name += ".ZIP";
        zip_t* archive = zip_open((base / name).c_str(), ZIP_CREATE, nullptr);
        // The length is counted by hand, without the terminator, and must change with the text.
        zip_set_archive_comment(archive, "A group of kicks", 16);
        for (int f = 0; f < files; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "KICK%02d.W%02d", f, f % 64);
            zip_int64_t index = zip_file_add(archive, name, zip_source_buffer(archive, data.data(), data.size(), 0), 0);
            zip_file_set_comment(archive, zip_uint64_t(index), "Deep and round", 14, 0);
        }
        // libzip reads the source buffers only here, so data must outlive this call.
        zip_close(archive);
    }

    ::setenv(dos::ENV_DRIVES, ("C=" + base.string()).c_str(), 1);
    if (!dos::init()) return 1;
    if (dos::findProgram("PKZIP.EXE").empty() || dos::findProgram("TRUE.EXE").empty()) {
        std::fprintf(stderr, "pkzip or true not found\n");
        return 1;
    }
    // The result is dropped, so first-start costs stay out of the floor.
    runAll(10, "TRUE.EXE", false);  // warm up
    double floor = runAll(archives, "TRUE.EXE", false);
    double listing = runAll(archives, "PKZIP.EXE", true);
    std::printf("archives: %d of %d files\n", archives, files);
    std::printf("spawn of a program that does nothing: %.3f ms\n", floor);
    // A floor of 0.5 ms and a listing of 1.5 ms print as 3.00 x.
    std::printf("pkzip NAME -vcb, per archive:        %.3f ms (%.2f x the floor)\n", listing, listing / floor);
    ::chdir("/");
    fs::remove_all(base);
    return 0;
}
