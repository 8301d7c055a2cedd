// "Export as SFZ" on a real library: setups built byte by byte, taken out by
// the real pkunzip, written as a folder of WAV files and .sfz files; the
// .sfz files read by the tests' own reader, the WAV files by soxi and the
// bytes of their sampler chunks, a disk image by mtools and fsck.fat.

#include <map>

#include "sfz_reader.h"
#include "setup/setup.h"
#include "support/setup_bytes.h"
#include "transfer/transfer.h"
#include "transfer/transfer_session.h"
#include "wave/audio_fixtures.h"
#include "wave/tx16w.h"

namespace {

using namespace transfertest;

std::string text(const setupbytes::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Tx16wWave makeWave(uint8_t rate, bool looped, uint32_t attack, std::size_t count, int seed) {
    Tx16wWave wave;
    wave.rateCode = rate;
    wave.looped = looped;
    wave.attackLength = attack;
    wave.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) wave.samples[i] = int16_t(int((i * 37 + std::size_t(seed) * 11) % 4096) - 2048);
    return wave;
}

std::string waveBytes(const Tx16wWave& wave) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(encodeTx16w(wave, bytes), WAVE_ENCODED);
    return std::string(bytes.begin(), bytes.end());
}

// The KIT of the issue: A in slot 1, B in slot 3, C in slot 7 of SET's
// table; the voice PIANO plays A over the low keys and B over the high
// ones, DRUMS 1 plays C. A and C are looped, B plays once.
struct Kit {
    std::map<std::string, Tx16wWave> waves{{"A.W01", makeWave(WAVE_RATE_33K, true, 300, 1200, 1)},
                                           {"B.W03", makeWave(WAVE_RATE_50K, false, 0, 900, 2)},
                                           {"C.W07", makeWave(WAVE_RATE_16K, true, 0, 640, 3)}};
    setupbytes::Bytes s01 = setupbytes::s01(1, {{0, "A"}, {2, "B"}, {6, "C"}});
    setupbytes::Bytes v01 = setupbytes::v01(1,
                                            {{"PIANO", {{0, 0x20, 0x3B, 0}, {1, 0x40, 0x7F, 0}}},
                                             {"DRUMS 1", {{5, 0x00, 0x9F, 0}}}},
                                            {{0, 0, 0x30}, {1, 2, 0x50}, {5, 6, 0x24}});
    Files files(int version = 1) const {
        Files out;
        for (const auto& [name, wave] : waves) out.emplace_back(name, waveBytes(wave));
        if (version == 1) {
            out.emplace_back("SET.S01", text(s01));
            out.emplace_back("SET.V01", text(v01));
        }
        return out;
    }
};

// A region as the test expects it, from the voice's reference and its
// timbre's pitch.
struct Expected {
    std::string wave;  // the wave file it plays
    uint8_t low, high, pitch;
};

class ExportSfz : public TransferSession {
protected:
    void SetUp() override {
        TransferSession::SetUp();
        if (IsSkipped()) return;
        if (!run("sox --version")) GTEST_SKIP() << "SoX and its soxi are needed";
    }
    bool exportSfz(bool fileListFocused, const std::function<void()>& answers) {
        Window& window = mainWindow(fileListFocused);
        script().key(RAW_ENTER);  // the drive dialog: A:
        answers();
        return runSession([&] { exportSfzCommand(window, 0x0307); });
    }

    // Every .sfz file of the folder read; each region's sample a 16-bit WAV
    // beside it (soxi), with the wave's rate, length and loop; the regions
    // of each voice those expected, in order.
    void checkFolder(const fs::path& folder, const std::map<std::string, std::vector<Expected>>& voices,
                     const std::map<std::string, Tx16wWave>& waves) {
        for (const auto& [sfzName, expected] : voices) {
            SCOPED_TRACE(sfzName);
            const sfztest::Parsed parsed = sfztest::parseSfz(readText(folder / sfzName));
            EXPECT_TRUE(parsed.problems.empty()) << parsed.problems.front();
            ASSERT_EQ(parsed.regions.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const sfztest::Opcodes& region = parsed.regions[i];
                const Expected& want = expected[i];
                const Tx16wWave& wave = waves.at(want.wave);
                EXPECT_EQ(region.at("lokey"), std::to_string(keyCodeToMidi(want.low)));
                EXPECT_EQ(region.at("hikey"), std::to_string(keyCodeToMidi(want.high)));
                EXPECT_EQ(region.at("pitch_keycenter"), std::to_string(keyCodeToMidi(want.pitch)));
                const fs::path sample = folder / region.at("sample");
                ASSERT_TRUE(fs::is_regular_file(sample)) << sample;
                std::string bits, count, rate;
                EXPECT_TRUE(run("soxi -b '" + sample.string() + "'", &bits));
                EXPECT_TRUE(run("soxi -s '" + sample.string() + "'", &count));
                EXPECT_TRUE(run("soxi -r '" + sample.string() + "'", &rate));
                EXPECT_EQ(bits, "16\n");
                EXPECT_EQ(count, std::to_string(wave.samples.size()) + "\n");
                const std::map<uint8_t, std::string> rates{{WAVE_RATE_33K, "33333"}, {WAVE_RATE_50K, "50000"},
                                                           {WAVE_RATE_16K, "16666"}};
                EXPECT_EQ(rate, rates.at(wave.rateCode) + "\n");
                const std::vector<audiotest::Loop> loops = audiotest::smplLoops(audiotest::readBytes(sample));
                if (wave.looped) {
                    EXPECT_EQ(region.at("loop_mode"), "loop_continuous");
                    EXPECT_EQ(region.at("loop_start"), std::to_string(wave.attackLength));
                    EXPECT_EQ(region.at("loop_end"), std::to_string(wave.samples.size() - 1));
                    ASSERT_EQ(loops.size(), 1u);
                    EXPECT_EQ(loops[0].start, wave.attackLength);
                    EXPECT_EQ(loops[0].lastSample, wave.samples.size() - 1);
                } else {
                    EXPECT_EQ(region.at("loop_mode"), "one_shot");
                    EXPECT_EQ(region.count("loop_start"), 0u);
                    EXPECT_TRUE(loops.empty());
                }
            }
        }
    }
};

TEST_F(ExportSfz, EveryVoiceBecomesAnInstrumentOfTheSetupsWaves) {
    const Kit kit;
    makeGroup("KIT", kit.files());
    logLibrary();
    select("KIT", "SET.S01");
    ASSERT_TRUE(exportSfz(true, [&] { expectShown("SET: 2 voices, 3 waves in A:\\SET").key(RAW_ENTER); }));
    EXPECT_EQ(folderNames(floppy() / "SET"),
              (Names{"A.WAV", "B.WAV", "C.WAV", "SET_DRUMS_1.sfz", "SET_PIANO.sfz"}));
    EXPECT_EQ(folderNames(floppy()), Names{});
    checkFolder(floppy() / "SET",
                {{"SET_PIANO.sfz", {{"A.W01", 0x20, 0x3B, 0x30}, {"B.W03", 0x40, 0x7F, 0x50}}},
                 {"SET_DRUMS_1.sfz", {{"C.W07", 0x00, 0x9F, 0x24}}}},
                kit.waves);
    // Again: the folder is there, and asked about.
    writeText(floppy() / "SET" / "A.WAV", "old");
    writeText(floppy() / "SET" / "NOTES.TXT", "mine");
    ASSERT_TRUE(exportSfz(true, [&] { expectShown("SET File Exists. Overwrite ?").key(platform::altKeyCode('n')); }));
    EXPECT_EQ(readText(floppy() / "SET" / "A.WAV"), "old");
    ASSERT_TRUE(exportSfz(true, [&] {
        expectShown("SET File Exists. Overwrite ?").key(platform::altKeyCode('y')).wait(50);
        expectShown("SET: 2 voices, 3 waves in A:\\SET").key(RAW_ENTER);
    }));
    EXPECT_EQ(folderNames(floppy() / "SET"),
              (Names{"A.WAV", "B.WAV", "C.WAV", "NOTES.TXT", "SET_DRUMS_1.sfz", "SET_PIANO.sfz"}));
    EXPECT_NE(readText(floppy() / "SET" / "A.WAV"), "old");
}

// C is not in the group; B is, under another number than its slot's, and
// is taken for it as the setup view takes it.
TEST_F(ExportSfz, AMissingWaveIsSaidOnceAndTheRestGoesOut) {
    Kit kit;
    Files files = kit.files();
    files.erase(std::remove_if(files.begin(), files.end(), [](const auto& f) { return f.first == "C.W07"; }),
                files.end());
    for (auto& file : files)
        if (file.first == "B.W03") file.first = "B.W05";
    makeGroup("KIT", files);
    logLibrary();
    select("KIT", "SET.V01");  // the voices name the setup as well
    ASSERT_TRUE(exportSfz(true, [&] {
        expectShown("SET: 1 voice, 2 waves in A:\\SET");
        expectShown("Not in the group, left out:");
        expectShown("C.W07").key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy() / "SET"), (Names{"A.WAV", "B.WAV", "SET_PIANO.sfz"}));
    checkFolder(floppy() / "SET", {{"SET_PIANO.sfz", {{"A.W01", 0x20, 0x3B, 0x30}, {"B.W03", 0x40, 0x7F, 0x50}}}},
                kit.waves);
}

TEST_F(ExportSfz, BadSetupsAreSaidAndNothingOfThemIsWritten) {
    const Kit kit;
    Files files = kit.files();
    setupbytes::Bytes cut = kit.s01;
    cut.resize(cut.size() - 1);
    files.emplace_back("BAD.S01", text(cut));
    files.emplace_back("BAD.V01", text(kit.v01));
    files.emplace_back("LONE.V01", text(kit.v01));
    // Two table entries name one wave.
    files.emplace_back("TWICE.S01", text(setupbytes::s01(1, {{0, "A"}, {4, "A"}})));
    files.emplace_back("TWICE.V01", text(kit.v01));
    makeGroup("KIT", files);
    logLibrary();
    select("KIT");
    ASSERT_TRUE(exportSfz(false, [&] {
        expectShown("SET: 2 voices, 3 waves in A:\\SET").key(RAW_ENTER).wait(50);
        expectShown("BAD is not exported:");
        expectShown("BAD.S01: wrong size").key(RAW_ENTER).wait(50);
        expectShown("LONE is not exported:");
        expectShown("no LONE.S01 in the group for LONE.V01").key(RAW_ENTER).wait(50);
        expectShown("TWICE is not exported:").key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    Names folders;
    for (const auto& entry : fs::directory_iterator(floppy())) folders.push_back(entry.path().filename().string());
    EXPECT_EQ(folders, Names{"SET"});
}

TEST_F(ExportSfz, AFullDiskAsksForTheNextAndTheSetupNeverSplits) {
    const Kit kit;
    makeGroup("KIT", kit.files());
    logLibrary();
    select("KIT", "SET.S01");
    // The floppy has room for less than the whole setup.
    writeText(floppy() / "FILLER.BIN", std::string(728 * 1024, 'f'));
    ASSERT_TRUE(exportSfz(true, [&] {
        expectShown("DISK FULL! Please Insert Next Disk").key(RAW_ESC);
    }));
    EXPECT_EQ(folderNames(floppy()), Names{"FILLER.BIN"});
    EXPECT_FALSE(fs::exists(floppy() / "SET"));
    // Ok once another disk is in: the whole setup goes onto it.
    ASSERT_TRUE(exportSfz(true, [&] {
        expectShown("DISK FULL! Please Insert Next Disk");
        script().call([&] { fs::remove(floppy() / "FILLER.BIN"); }).key(RAW_ENTER).wait(50);
        expectShown("SET: 2 voices, 3 waves in A:\\SET").key(RAW_ENTER);
    }));
    EXPECT_EQ(folderNames(floppy() / "SET").size(), 5u);
}

TEST_F(ExportSfz, ADiskImageGetsShortNamesThatMtoolsAndFsckRead) {
    if (!run("mdir --version") || !run("fsck.fat --help")) GTEST_SKIP() << "mtools and dosfstools are needed";
    const Kit kit;
    makeGroup("KIT", kit.files());
    logLibrary();
    const fs::path image = root_ / "DISK.IMG";
    ASSERT_TRUE(run("mkfs.fat -C -n TX16W '" + image.string() + "' 720 >/dev/null"));
    const std::string drives = "A=" + floppy().string() + ":720K;B=" + image.string();
    setenv(dos::ENV_DRIVES, drives.c_str(), 1);
    dos::init();
    driveChoice = 2;
    select("KIT", "SET.S01");
    ASSERT_TRUE(exportSfz(true, [&] { expectShown("SET: 2 voices, 3 waves in B:\\SET").key(RAW_ENTER); }));
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    std::string listing;
    ASSERT_TRUE(run("mdir -b -i '" + image.string() + "' ::/SET", &listing));
    EXPECT_EQ(listing, "::/SET/A.WAV\n::/SET/B.WAV\n::/SET/C.WAV\n::/SET/PIANO.SFZ\n::/SET/DRUMS_1.SFZ\n");
    EXPECT_TRUE(run("fsck.fat -n '" + image.string() + "'"));
    const fs::path out = root_ / "OUT";
    fs::create_directory(out);
    ASSERT_TRUE(run("mcopy -n -i '" + image.string() + "' '::/SET/*' '" + out.string() + "'"));
    checkFolder(out,
                {{"PIANO.SFZ", {{"A.W01", 0x20, 0x3B, 0x30}, {"B.W03", 0x40, 0x7F, 0x50}}},
                 {"DRUMS_1.SFZ", {{"C.W07", 0x00, 0x9F, 0x24}}}},
                kit.waves);
}

}  // namespace

namespace {

// The messages with the longest texts they take: a folder deep in the
// drive, a voice of ten letters, 63 waves missing; every line whole on the
// screen (the pictures kept in the artifacts folder, to be looked at).
TEST_F(ExportSfz, TheLongestMessagesStayWholeOnTheScreen) {
    std::vector<std::pair<int, std::string>> entries;
    for (int k = 0; k < 64; ++k) {
        entries.emplace_back(k, (k < 9 ? "LONGNM0" : "LONGNM") + std::to_string(k + 1));
    }
    const setupbytes::Bytes s01 = setupbytes::s01(2, entries);
    const setupbytes::Bytes v01 = setupbytes::v01(2, {{"ABCDEFGHIJ", {{0, 0x20, 0x7F, 0}}}}, {{0, 0, 0x30}});
    makeGroup("KIT", {{"LONGNM01.W01", waveBytes(makeWave(WAVE_RATE_33K, false, 0, 200, 1))},
                      {"ABCDEFGH.S01", text(s01)},
                      {"ABCDEFGH.V01", text(v01)}});
    logLibrary();
    const fs::path deep = floppy() / "ABCDEFGH.IJK" / "BCDEFGHI.JKL" / "CDEFGHIJ.KLM";
    fs::create_directories(deep);
    ASSERT_TRUE(dos::changeDirectory("A:\\ABCDEFGH.IJK\\BCDEFGHI.JKL\\CDEFGHIJ.KLM"));
    select("KIT", "ABCDEFGH.S01");
    ASSERT_TRUE(exportSfz(true, [&] {
        expectShown("ABCDEFGH: 1 voice, 1 wave in ...I.JKL\\CDEFGHIJ.KLM\\ABCDEFGH");
        expectShown("Not in the group, left out:");
        expectShown("LONGNM02.W02, LONGNM03.W03, LONGNM04.W04, LONGNM05.W05,");
        expectShown("and 51 more");
        script().call([&] { host().savePng(support::artifactsDir() + "/sfz-summary.png"); }).key(RAW_ENTER);
    }));
    EXPECT_EQ(folderNames(deep / "ABCDEFGH"), (Names{"ABCDEFGH_ABCDEFGHIJ.sfz", "LONGNM01.WAV"}));
}

}  // namespace
