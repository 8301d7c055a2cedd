// Times Find Duplicates' reading of a generated library: 250 groups of 20
// waves each (5,000 waves of 0.3 s at 33 kHz, one in ten a copy of another
// with other envelope bytes), each group's waves taken out in one run of the
// real pkunzip.
//
//   duplicates_run [groups] [waves-per-group]

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/tools.h"
#include "library/duplicates.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "host/headless_host.h"
#include "screen/video.h"
#include "wave/tx16w.h"

namespace {

// Builds one encoded wave from a seed. The samples depend on the seed alone, so two calls with the
// same seed and different envelope values give files that differ at most in byte 16.
std::vector<uint8_t> waveFor(int seed, uint8_t envelope) {
    Tx16wWave wave;
    wave.looped = true;
    wave.attackLength = 4000;
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (int i = 0; i < 10000; ++i) {
        state = state * 1103515245u + 12345u;
        // The top 12 bits of the state give 0 to 4095, and taking off 2048 centres them on zero,
        // from -2048 to 2047.
        wave.samples.push_back(int16_t(int(state >> 20) - 2048));
    }
    std::vector<uint8_t> file;
    encodeTx16w(wave, file);
    file[16] = envelope;
    return file;
}

// The zip sources point into the vectors in keep without copying them, and libzip reads them only
// in zip_close, so keep must hold them until then. Growing keep moves the inner vectors but leaves
// their bytes in place.
void makeArchive(const std::string& path, int group, int waves, std::vector<std::vector<uint8_t>>& keep) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) std::exit(1);
    for (int i = 1; i <= waves; ++i) {
        // Numbers waves from 1 across the whole library: with 20 waves a group, group 1 starts at
        // 21. Wave 20 is built from seed 19 and so repeats wave 19.
        const int n = group * waves + i;
        // Every tenth wave sounds as the one before it.
        keep.push_back(n % 10 == 0 ? waveFor(n - 1, 0x33) : waveFor(n, 0));
        char name[32];
        // Group 3, wave 7 becomes S00307.W08.
        std::snprintf(name, sizeof name, "S%03d%02d.W%02d", group % 1000, i, 1 + i % 64);
        zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
        zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    }
    if (zip_close(archive) != 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const int groups = argc > 1 ? std::atoi(argv[1]) : 250;
    const int waves = argc > 2 ? std::atoi(argv[2]) : 20;

    char pattern[] = "/tmp/tovanel-duplicates-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const std::string lib = root + "/LIB";
    mkdir(lib.c_str(), 0755);
    for (int g = 0; g < groups; ++g) {
        const std::string dir = lib + "/DIR" + std::to_string(g % 10);
        // From the eleventh group on the directory already exists and this call fails harmlessly.
        mkdir(dir.c_str(), 0755);
        std::vector<std::vector<uint8_t>> keep;
        makeArchive(dir + "/GROUP" + std::to_string(g) + ".ZIP", g, waves, keep);
    }

    if (chdir(root.c_str()) != 0) return 1;
    unsetenv(dos::ENV_DRIVES);
    unsetenv(dos::ENV_STATE);
    dos::init();
    recordStartDirectory();
    platform::HeadlessHost host;
    // The reading looks for Esc before every file: no key comes here.
    host.setGraceIdles(~0u);
    platform::setHost(&host);
    enterGraphicsMode();
    library.log("C:\\LIB");

    DuplicateFinder finder;
    long unread = 0;
    // The time covers both reading the waves and sorting them into sets.
    const auto start = std::chrono::steady_clock::now();
    const Reading reading = readWaves(finder, unread);
    const auto sets = finder.sets();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("find duplicates: %d groups of %d waves (%zu read, %ld unread)\n", groups, waves,
                finder.waveCount(), unread);
    std::printf("  %zu sets found in %.2f s, %.2f ms per wave\n", sets.size(), seconds,
                seconds * 1000.0 / double(groups * waves));

    // The host is a local of main, so it is unhooked before it is destroyed.
    platform::setHost(nullptr);
    std::system(("rm -rf '" + root + "'").c_str());
    // Success needs every wave read and one set for each tenth wave: 250 groups of 20 must give
    // 5,000 waves and 500 sets.
    return reading == Reading::DONE && finder.waveCount() == std::size_t(groups * waves) &&
                   sets.size() == std::size_t(groups * waves / 10)
               ? 0
               : 1;
}
