// Times a whole catalogue run on a generated library of 500 groups of 20
// files each, listed through the real pkzip, and reports the peak memory.
//
//   catalogue_run [groups] [files-per-group]

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/library.h"
#include "library/program_state.h"
#include "platform/dos.h"
#include "platform/headless_host.h"
#include "screen/video.h"

namespace {

void makeArchive(const std::string& path, int group, int files) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) std::exit(1);
    static const std::string data(3000, '\x5a');
    for (int i = 1; i <= files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "S%03d%02d.W%02d", group % 1000, i, 1 + i % 64);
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

}  // namespace

int main(int argc, char** argv) {
    const int groups = argc > 1 ? std::atoi(argv[1]) : 500;
    const int files = argc > 2 ? std::atoi(argv[2]) : 20;

    char pattern[] = "/tmp/tovanel-catalogue-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const std::string lib = root + "/LIB";
    mkdir(lib.c_str(), 0755);
    // Ten directories of groups, as a library is laid out.
    for (int g = 0; g < groups; ++g) {
        const std::string dir = lib + "/DIR" + std::to_string(g % 10);
        mkdir(dir.c_str(), 0755);
        makeArchive(dir + "/GROUP" + std::to_string(g) + ".ZIP", g, files);
    }

    if (chdir(root.c_str()) != 0) return 1;
    unsetenv(dos::ENV_DRIVES);
    unsetenv(dos::ENV_STATE);
    dos::init();
    recordStartDirectory();
    platform::HeadlessHost host;
    platform::setHost(&host);
    enterGraphicsMode();

    const auto start = std::chrono::steady_clock::now();
    library.log("C:\\LIB");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("catalogue run: %d groups of %d files (%ld files listed, %d lines)\n", groups, files,
                long(library.fileCount), int(library.directoryLineCount));
    std::printf("  total %.3f s, %.3f ms per group\n", seconds, seconds * 1000.0 / groups);
    std::printf("  peak memory (max RSS) %ld KiB\n", long(usage.ru_maxrss));

    platform::setHost(nullptr);
    std::system(("rm -rf '" + root + "'").c_str());
    return library.fileCount == groups * files ? 0 : 1;
}
