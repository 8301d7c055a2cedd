// Find Duplicates through the whole program: waves read through the real
// archiver, the sets listed, the copies tagged, Esc before the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "library/archiver_runner.h"
#include "transfer/transfer.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace apptest {
namespace {

using support::screenShows;

// A looped wave whose samples follow seed.
std::string waveBytes(int seed) {
    Tx16wWave wave;
    wave.looped = true;
    wave.attackLength = 100;
    for (int i = 0; i < 400; ++i) wave.samples.push_back(int16_t((i * seed) % 3000 - 1500));
    std::vector<uint8_t> file;
    encodeTx16w(wave, file);
    return std::string(file.begin(), file.end());
}

// The same sound with other envelope and version bytes and more padding.
std::string retouched(std::string bytes) {
    for (int i = 7; i <= 21; ++i) bytes[std::size_t(i)] = char(i * 3);
    return bytes + std::string(256, '\x55');
}

struct Member {
    std::string name;
    std::string bytes;
};

class DuplicatesTool : public AppSession {
protected:
    // A (seed 7) in KICKS, OLD\SET1 and ZCOPY; B (seed 11) in KICKS and
    // ZCOPY; C and a text file alone.
    void SetUp() override {
        AppSession::SetUp();
        zipGroup("LIB/DRUMS/KICKS.ZIP", {{"KICK01.W01", waveBytes(7)}, {"KICK02.W02", waveBytes(11)},
                                         {"README.TXT", "not a wave"}});
        zipGroup("LIB/OLD/SET1.ZIP", {{"BOOM.W01", retouched(waveBytes(7))}, {"SNAP.W02", waveBytes(13)}});
        zipGroup("LIB/ZCOPY.ZIP", {{"KICKB.W05", retouched(waveBytes(11))}, {"KICKA.W09", waveBytes(7)}});
        configure("LIB");
    }

    void zipGroup(const std::string& archive, const std::vector<Member>& members) {
        const std::string full = path(archive);
        const std::string dir = full.substr(0, full.rfind('/'));
        shell("mkdir -p '" + dir + "'");
        std::string names;
        for (const Member& m : members) {
            writeFile(dir + "/" + m.name, m.bytes);
            names += " '" + m.name + "'";
        }
        shell("cd '" + dir + "' && zip -q -X -m '" + full + "'" + names);
    }

    // The files under root, less the archivers' standard files in the start
    // directory, which the program keeps for every run.
    static std::string tree(const std::string& root) {
        return shell("cd '" + root + "' && find . | grep -v -x -e './stdout.fil' -e './stderr.fil' | sort");
    }

    void findDuplicates() { script().key(platform::ctrlKeyCode('F')).wait(50); }
};

TEST_F(DuplicatesTool, SetsAreListedAndTheCopiesTagged) {
    std::string before;
    script().call([&] { before = tree(root_); });
    findDuplicates();
    check([] {
        EXPECT_TRUE(screenShows("6 waves read, 2 sets, 3 copies"));
        EXPECT_TRUE(screenShows("1    DRUMS\\KICKS" + std::string(16, ' ') + "KICK01.W01   first"));
        EXPECT_TRUE(screenShows("     OLD\\SET1" + std::string(19, ' ') + "BOOM.W01     copy"));
        EXPECT_TRUE(screenShows("     ZCOPY" + std::string(22, ' ') + "KICKA.W09    copy"));
        EXPECT_TRUE(screenShows("2    DRUMS\\KICKS" + std::string(16, ' ') + "KICK02.W02   first"));
        EXPECT_TRUE(screenShows("     ZCOPY" + std::string(22, ' ') + "KICKB.W05    copy"));
        EXPECT_FALSE(support::screenContains("SNAP"));
    });
    // The archiver took every file out into a folder of the program's own:
    // nothing was left in the start directory or the library.
    script().call([&] { EXPECT_EQ(tree(root_), before); });
    script().key(platform::altKeyCode('t')).wait(50);
    check([] { EXPECT_TRUE(screenShows("3 copies tagged")); });
    script().key(ENTER);
    check([] {
        EXPECT_EQ(library.taggedCount, 3);
        const int kicks = lineOf("KICKS"), zcopy = lineOf("ZCOPY"), set1 = lineOf("SET1");
        EXPECT_FALSE(library.fileAt(kicks, 1)->tagged);
        EXPECT_FALSE(library.fileAt(kicks, 2)->tagged);
        EXPECT_TRUE(library.fileAt(set1, 1)->tagged);
        EXPECT_FALSE(library.fileAt(set1, 2)->tagged);
        EXPECT_TRUE(library.fileAt(zcopy, 1)->tagged);
        EXPECT_TRUE(library.fileAt(zcopy, 2)->tagged);
        EXPECT_TRUE(support::screenContains("3 Files Tagged"));
    });
    EXPECT_EQ(run(), 0);
}

// One run of the archiver for each group, however many waves it holds. A
// wave the archiver refuses is counted and named, and the others of its
// group are read all the same.
TEST_F(DuplicatesTool, EachGroupIsOneRunAndADamagedWaveLeavesTheOthersRead) {
    // Stored, so that a sample of BAD.W02 can be spoiled where it lies.
    const std::string bad = waveBytes(17);
    writeFile(path("LIB/GOOD.W01"), waveBytes(7));
    writeFile(path("LIB/BAD.W02"), bad);
    writeFile(path("LIB/SOLO.W03"), waveBytes(19));
    shell("cd '" + path("LIB") + "' && zip -q -0 -X -m ZZBAD.ZIP GOOD.W01 BAD.W02 SOLO.W03");
    std::string archive = shell("cat '" + path("LIB/ZZBAD.ZIP") + "'");
    const std::size_t at = archive.find(bad);
    ASSERT_NE(at, std::string::npos);
    archive[at + 200] = char(archive[at + 200] ^ 0x40);
    writeFile(path("LIB/ZZBAD.ZIP"), archive);

    long runsBefore = 0;
    script().call([&] { runsBefore = archiverRunCount(); });
    findDuplicates();
    check([&] {
        EXPECT_EQ(archiverRunCount() - runsBefore, 4);  // KICKS, SET1, ZCOPY, ZZBAD
        EXPECT_TRUE(screenShows("1 file could not be read"));
        EXPECT_TRUE(screenShows("pkunzip: BAD.W02: error in"));
        EXPECT_TRUE(screenShows("the archive (CRC error)"));
    });
    script().key(ENTER);
    check([] {
        EXPECT_TRUE(screenShows("8 waves read, 2 sets, 4 copies"));
        EXPECT_TRUE(screenShows("     ZZBAD" + std::string(22, ' ') + "GOOD.W01     copy"));
        EXPECT_FALSE(support::screenContains("SOLO"));
    });
    script().key(ESC);
    EXPECT_EQ(run(), 0);
}

// A wave imported under a name beginning with '-' is known by it until the
// library is logged again, while the archive lists it under an alias.
TEST_F(DuplicatesTool, AWaveImportedUnderANameTheArchiveAliasesIsRead) {
    mkdir(path("FLOPPY").c_str(), 0755);
    setenv(dos::ENV_DRIVES, ("A=" + path("FLOPPY")).c_str(), 1);
    dos::init();
    driveChoice = 1;
    writeFile(path("FLOPPY/-SNAP.W07"), waveBytes(13));
    selectLine("SET1");
    script().key(TAB).type("i").key(ENTER).key(ENTER);
    check([] { ASSERT_STREQ(library.fileAt(lineOf("SET1"), 3)->name, "-SNAP.W07"); });
    findDuplicates();
    check([] {
        EXPECT_FALSE(support::screenContains("could not be read"));
        EXPECT_TRUE(screenShows("7 waves read, 3 sets, 4 copies"));
        EXPECT_TRUE(screenShows("     OLD\\SET1" + std::string(19, ' ') + "-SNAP.W07    copy"));
    });
    script().key(ESC);
    EXPECT_EQ(run(), 0);
}

// Typhoon waves are compared by sound with every other wave: one made from
// a stock wave (KICK01's sound) is a copy of it, a stereo wave is a copy
// only of one with the same channels, not of one of the same mix.
TEST_F(DuplicatesTool, TyphoonWavesAreComparedWithEveryOtherWave) {
    auto typhoonFile = [](const TyphoonWave& wave, TyphoonFormat format) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(encodeTyphoonWave(wave, format, bytes), TYPHOON_ENCODED);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string stock = waveBytes(7);
    Tx16wWave decoded;
    ASSERT_TRUE(decodeTx16w(reinterpret_cast<const uint8_t*>(stock.data()), stock.size(), decoded));
    TyphoonWave mono;
    typhoonFromTx16w(decoded, mono);
    TyphoonWave stereo;
    stereo.channels = 2;
    for (int i = 0; i < 400; ++i) {
        stereo.samples.push_back(int16_t((i * 23 % 3000 - 1500) * 16));
        stereo.samples.push_back(int16_t((i * 29 % 3000 - 1500) * 16));
    }
    TyphoonWave swapped = stereo;
    for (std::size_t i = 0; i + 1 < swapped.samples.size(); i += 2) std::swap(swapped.samples[i], swapped.samples[i + 1]);
    zipGroup("LIB/TYPHOON.ZIP", {{"KICK01.C01", typhoonFile(mono, TYPHOON_COMPRESSED)},
                                 {"WIDE.C01", typhoonFile(stereo, TYPHOON_COMPRESSED)},
                                 {"WIDE.A01", typhoonFile(stereo, TYPHOON_PLAIN)},
                                 {"EDIW.C01", typhoonFile(swapped, TYPHOON_COMPRESSED)}});
    findDuplicates();
    check([] {
        EXPECT_TRUE(screenShows("10 waves read, 3 sets, 5 copies"));
        EXPECT_TRUE(screenShows("1    DRUMS\\KICKS" + std::string(16, ' ') + "KICK01.W01   first"));
        EXPECT_TRUE(screenShows("     TYPHOON" + std::string(20, ' ') + "KICK01.C01   copy"));
        EXPECT_TRUE(screenShows("3    TYPHOON" + std::string(20, ' ') + "WIDE.C01     first"));
        EXPECT_TRUE(screenShows("     TYPHOON" + std::string(20, ' ') + "WIDE.A01     copy"));
        EXPECT_FALSE(support::screenContains("EDIW"));
    });
    script().key(ESC);
    EXPECT_EQ(run(), 0);
}

TEST_F(DuplicatesTool, GoToShowsAMemberAndEscStopsTheReading) {
    findDuplicates();
    // The third line: ZCOPY's KICKA.W09.
    script().key(DOWN).key(DOWN).key(platform::altKeyCode('g'));
    check([] {
        EXPECT_EQ(directorySelection, lineOf("ZCOPY"));
        EXPECT_EQ(fileSelection, 2);
        EXPECT_EQ(library.taggedCount, 0);
    });
    // Esc waiting as the reading starts: no list, nothing tagged.
    script().key(platform::ctrlKeyCode('F')).key(ESC).wait(50);
    check([] {
        EXPECT_FALSE(support::screenContains("waves read"));
        EXPECT_FALSE(support::screenContains("Reading"));
        EXPECT_EQ(library.taggedCount, 0);
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
