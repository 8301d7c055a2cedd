// Times Find over a catalogue built in memory: 1,000 groups of 100 files
// each (100,000 files), in 20 directories, every file with a comment. A text
// held nowhere walks the whole catalogue; one held by a few files also
// builds their hits.
//
//   find_text [groups] [files-per-group]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "library/library.h"
#include "library/search.h"

namespace {

// Sorts its own copy and takes the middle value; runs must not be empty. An even count gives the
// upper of the two middle values.
double medianMs(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Runs the work 21 times, so the median is the eleventh value in order and a few slow passes do
// not move it.
template <typename Run>
double timeMs(Run run) {
    std::vector<double> runs;
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return medianMs(runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int groups = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 100;

    auto lib = std::make_unique<Library>();
    std::vector<DirectoryNode*> directories;
    for (int d = 0; d < 20; ++d) {
        char name[16];
        std::snprintf(name, sizeof name, "DIR%02d", d);
        auto* directory = new DirectoryNode(name, nullptr);
        lib->appendNode(nullptr, directory);
        directories.push_back(directory);
    }
    for (int g = 0; g < groups; ++g) {
        // Deals the groups out in turn: group 45 goes to directory 5.
        DirectoryNode* parent = directories[std::size_t(g % 20)];
        char name[16];
        std::snprintf(name, sizeof name, "GROUP%04d", g);
        auto* group = new GroupNode(name, parent, 300);
        group->comment.assign("Generated group of waves");
        lib->appendNode(parent, group);
        for (int f = 1; f <= files; ++f) {
            char fileName[16];
            // Group 1234, file 5 becomes S123405.W06. File 100 wraps to 00, which no other file of
            // a group of 100 has.
            std::snprintf(fileName, sizeof fileName, "S%04d%02d.W%02d", g % 10000, f % 100, 1 + f % 64);
            auto* file = new FileNode(fileName, 3);
            // With the default sizes the number tested runs from 1 to 100,000, so ten files match:
            // the last one of groups 99, 199 and so on to 999.
            char comment[64];
            // One file in ten thousand is a "marimba".
            std::snprintf(comment, sizeof comment, "%s %d of group %d",
                          (g * files + f) % 10000 == 0 ? "Marimba" : "Sample", f, g);
            file->comment.assign(comment);
            lib->appendNode(group, file);
        }
    }
    lib->buildDirectoryList();

    std::size_t hits = 0;
    // Each pass overwrites hits and also times the making of the SearchText. The count is saved
    // before the next search reuses the variable.
    const double nowhere = timeMs([&] { hits = findAll(*lib, SearchText("xylophone"), 32767).size(); });
    const std::size_t nowhereHits = hits;
    const double some = timeMs([&] { hits = findAll(*lib, SearchText("MARIMBA"), 32767).size(); });
    SearchHit hit;
    // Only the time matters here; the result and hit are not looked at.
    const double next = timeMs([&] { findNext(*lib, SearchText("xylophone"), 1, 0, hit); });

    std::printf("find: %d groups of %d files (%d files, %d directory lines)\n", groups, files,
                groups * files, int(lib->directoryLineCount));
    std::printf("  text held nowhere     %.2f ms (%zu hits)\n", nowhere, nowhereHits);
    std::printf("  text held by a few    %.2f ms (%zu hits)\n", some, hits);
    std::printf("  find next, no hit     %.2f ms\n", next);
    // Succeeds only if the capitals of MARIMBA still match the comments' "Marimba". It also takes
    // at least 10,000 files: 50 groups of 100 hold no such comment, and the run returns 1.
    return nowhereHits == 0 && hits > 0 ? 0 : 1;
}
