// Disk image drives against folder drives, in one run: 14 one-second waves
// exported (through the real pkunzip, as Export does) onto a 720K folder
// drive and onto a 720K image drive, several rounds each, taking turns; and
// the directory of a full image (112 root entries) listed. The waves are
// exported twice over: numbered W01 to W14 as a sampler's group is, so each
// keeps its number, and all numbered W01, so that each but the first is
// renumbered (a rename on the disk after its extraction).
//
//   image_drive [rounds] [folder]
//
// The folder (default /tmp) holds the drives; on a tmpfs (/dev/shm) the
// figures leave out the disk's own waits.

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "library/program_state.h"
#include "dos/dos.h"
#include "dos/fat12.h"
#include "host/headless_host.h"
#include "screen/video.h"
#include "transfer/transfer.h"

namespace {

constexpr int WAVES = 14;
// One second of a TX16W wave at 33 kHz: 12-bit samples, 1.5 bytes each, and
// its 32-byte header.
constexpr std::size_t WAVE_BYTES = 33333 * 3 / 2 + 32;

using Clock = std::chrono::steady_clock;

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The wave names of a group: S01.W01 ... S14.W14, or S01.W01 ... S14.W01.
std::string waveName(int i, bool renumbered) {
    char name[32];
    std::snprintf(name, sizeof name, "S%02d.W%02d", i + 1, renumbered ? 1 : i + 1);
    return name;
}

void makeGroup(const std::string& path, bool renumbered) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) std::exit(1);
    std::mt19937 generator(7);
    static std::vector<std::string> data(WAVES);
    for (int i = 0; i < WAVES; ++i) {
        data[std::size_t(i)].resize(WAVE_BYTES);
        for (char& c : data[std::size_t(i)]) c = char(generator());
        zip_source_t* source = zip_source_buffer(archive, data[std::size_t(i)].data(), WAVE_BYTES, 0);
        if (zip_file_add(archive, waveName(i, renumbered).c_str(), source, ZIP_FL_OVERWRITE) < 0) std::exit(1);
    }
    if (zip_close(archive) != 0) std::exit(1);
}

// One export of the whole group onto a drive; seconds.
double exportAll(char drive, bool renumbered) {
    const auto start = Clock::now();
    ExportRun run;
    const char* archive = renumbered ? "C:\\LIB\\ALLW01" : "C:\\LIB\\SAMPLES";
    for (int i = 0; i < WAVES; ++i)
        if (!exportFile("Export", archive, waveName(i, renumbered).c_str(), true, drive, &run, 49)) std::exit(2);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string pattern = std::string(argc > 2 ? argv[2] : "/tmp") + "/tovanel-image-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const std::string root = pattern;
    mkdir((root + "/LIB").c_str(), 0755);
    mkdir((root + "/FLOPPY").c_str(), 0755);
    makeGroup(root + "/LIB/SAMPLES.ZIP", false);
    makeGroup(root + "/LIB/ALLW01.ZIP", true);
    const std::string image = root + "/DISK.IMG", blank = root + "/BLANK.IMG", full = root + "/FULL.IMG";
    if (!shell("mkfs.fat -C -n TX16W '" + blank + "' 720 >/dev/null")) return 1;

    // A full root directory: the label and 111 files.
    {
        FILE* in = std::fopen(blank.c_str(), "rb");
        std::vector<uint8_t> bytes(fat12::SIZE_720K);
        if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) return 1;
        std::fclose(in);
        fat12::Image disk;
        if (disk.load(bytes) != fat12::Problem::None) return 1;
        const std::vector<uint8_t> data(3000, 0x5a);
        for (int i = 0; i < 111; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.W%02d", i, 1 + i % 64);
            if (disk.writeFile(0, name, data.data(), data.size(), 0, 0x21) != fat12::Result::Ok) return 1;
        }
        FILE* out = std::fopen(full.c_str(), "wb");
        if (!out || std::fwrite(disk.bytes().data(), 1, disk.bytes().size(), out) != disk.bytes().size()) return 1;
        std::fclose(out);
    }

    if (chdir(root.c_str()) != 0) return 1;
    const std::string drives = "A=" + root + "/FLOPPY:720K;B=" + image + ";D=" + full;
    setenv(dos::ENV_DRIVES, drives.c_str(), 1);
    unsetenv(dos::ENV_STATE);
    shell("cp '" + blank + "' '" + image + "'");
    dos::init();
    recordStartDirectory();
    platform::HeadlessHost host;
    platform::setHost(&host);
    enterGraphicsMode();

    std::vector<double> folder[2], onImage[2];
    for (int round = 0; round < rounds; ++round) {
        for (int renumbered = 0; renumbered < 2; ++renumbered) {
            shell("rm -f '" + root + "'/FLOPPY/* && cp '" + blank + "' '" + image + "'");
            folder[renumbered].push_back(exportAll('A', renumbered));
            onImage[renumbered].push_back(exportAll('B', renumbered));
            std::vector<uint8_t> check;
            if (dos::readWholeFile("B:\\S14.W14", check) != 0 || check.size() != WAVE_BYTES) {
                std::fprintf(stderr, "the image does not hold the last wave\n");
                return 1;
            }
        }
    }

    // Listing the full directory, as the file dialog does.
    const int listings = 2000;
    int names = 0;
    const auto start = Clock::now();
    for (int i = 0; i < listings; ++i) {
        dos::FindData found;
        for (bool more = dos::findFirst("D:\\*.*", 0, found); more; more = dos::findNext(found)) ++names;
    }
    const double listing = std::chrono::duration<double>(Clock::now() - start).count() / listings;

    std::printf("export of %d one-second waves (%zu bytes each), median of %d rounds\n", WAVES, WAVE_BYTES,
                rounds);
    for (int renumbered = 0; renumbered < 2; ++renumbered) {
        const double f = median(folder[renumbered]), m = median(onImage[renumbered]);
        std::printf("  %s: folder drive %.1f ms, image drive %.1f ms: %.2fx\n",
                    renumbered ? "W01 each, renumbered" : "W01 to W14, kept   ", f * 1000, m * 1000, m / f);
    }
    std::printf("listing a full image's root (%d names): %.3f ms\n", names / listings, listing * 1000);

    platform::setHost(nullptr);
    shell("rm -rf '" + root + "'");
    return 0;
}
