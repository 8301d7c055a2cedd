// "Export as WAV" on a real library: waves taken out by the real pkunzip,
// written to a folder that behaves like a floppy as 16-bit WAV files, checked
// with libsndfile, SoX and the bytes of their sampler chunks.

#include <sndfile.h>

#include "audio_fixtures.h"
#include "wav_reading.h"
#include "support/setup_bytes.h"
#include "support/typhoon_bytes.h"
#include "transfer/transfer.h"
#include "transfer/transfer_session.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace {

using namespace transfertest;
using audiotest::smplLoops;
using audiotest::readWav;
using audiotest::soxSamples;
using audiotest::stockWaveBytes;
using audiotest::WavSeen;

// A setup's table, built from its layout: its header is a wave's.
std::string setupTable() {
    const std::vector<uint8_t> bytes = setupbytes::s01(1, {{0, "STRINGS"}});
    return std::string(bytes.begin(), bytes.end());
}

// A Typhoon filter table: it too begins with a wave's magic.
std::string filterTable() {
    const std::vector<uint8_t> bytes = typhoonbytes::filterTable(4);
    return std::string(bytes.begin(), bytes.end());
}

// The wave a file holds, through our reader.
Tx16wWave waveOf(const std::string& bytes) {
    Tx16wWave wave;
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, so they do not compile
    // in a function that returns one. After a failed decode the caller still gets a wave.
    EXPECT_TRUE(decodeTx16w(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wave));
    return wave;
}

class ExportWav : public TransferSession {
protected:
    // answers() runs before the session starts and only queues keys and expectations, in the order
    // the dialogs will come, after the Enter for the drive. Whatever must happen while a dialog is
    // open has to go through script().call.
    bool exportAsWav(bool fileListFocused, const std::function<void()>& answers) {
        Window& window = mainWindow(fileListFocused);
        script().key(RAW_ENTER);  // the drive dialog: A:
        answers();
        return runSession([&] { exportWavCommand(window, 0x0305); });
    }
};

TEST_F(ExportWav, AGroupsWavesBecomeWavFilesWithTheirLoops) {
    const std::string loop = stockWaveBytes(WAVE_RATE_33K, true, 70000, 70000 + 65000, 1);
    const std::string once = stockWaveBytes(WAVE_RATE_50K, false, 0, 3001, 2);
    const std::string slow = stockWaveBytes(WAVE_RATE_16K, true, 0, 64, 3);
    makeGroup("PADS", {{"STRINGS.W01", loop}, {"SETUP.S01", "not a wave"}, {"HIT.W02", once}, {"LOW.W03", slow}});
    logLibrary();
    select("PADS");
    ASSERT_TRUE(exportAsWav(false, [&] { expectShown("Overwrite Existing Files ?").type("n"); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"HIT.WAV", "LOW.WAV", "STRINGS.WAV"}));

    const struct {
        const char* name;
        const std::string& bytes;
        int rate;
    } cases[] = {{"STRINGS.WAV", loop, 33333}, {"HIT.WAV", once, 50000}, {"LOW.WAV", slow, 16666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tx16wWave wave = waveOf(c.bytes);
        const fs::path path = floppy() / c.name;
        const WavSeen seen = readWav(path);
        EXPECT_EQ(seen.rate, c.rate);
        EXPECT_EQ(seen.channels, 1);
        EXPECT_EQ(seen.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_EQ(seen.samples.size(), wave.samples.size());
        for (std::size_t i = 0; i < wave.samples.size(); ++i)
            ASSERT_EQ(seen.samples[i], short(wave.samples[i] * 16)) << "sample " << i;
        // The loop as libsndfile gives it (end past the last sample) and as
        // the sampler chunk holds it (the last sample itself).
        EXPECT_EQ(seen.hasLoop, wave.looped);
        const std::vector<audiotest::Loop> loops = smplLoops(audiotest::readBytes(path));
        if (wave.looped) {
            EXPECT_EQ(seen.loopStart, wave.attackLength);
            EXPECT_EQ(seen.loopEnd, wave.samples.size());
            ASSERT_EQ(loops.size(), 1u);
            EXPECT_EQ(loops[0].start, wave.attackLength);
            EXPECT_EQ(loops[0].lastSample, wave.samples.size() - 1);
        } else {
            EXPECT_TRUE(loops.empty());
        }
        // SoX reads the same samples.
        if (audiotest::haveSox()) {
            std::vector<int16_t> sox;
            ASSERT_TRUE(soxSamples(path, sox));
            EXPECT_EQ(std::vector<short>(sox.begin(), sox.end()), seen.samples);
        }
    }
    EXPECT_EQ(dos::currentDrive(), 2);  // C: is current again
}

// The Typhoon's waves, ours and other tools', go out with their channels
// (stereo stays stereo), their own rate, their loop and their root key; a
// damaged one is said and the others go on.
TEST_F(ExportWav, TyphoonWavesKeepTheirChannelsRateLoopAndRootKey) {
    if (!run("sndfile-convert 2>&1 | grep -q -i usage") || !audiotest::haveSox())
        GTEST_SKIP() << "sndfile-convert and SoX are needed";
    TyphoonWave stereo;
    stereo.channels = 2;
    for (int i = 0; i < 5000; ++i) {
        stereo.samples.push_back(int16_t((i * 131 % 4096 - 2048) * 16));
        stereo.samples.push_back(int16_t((i * 97 % 4096 - 2048) * 16));
    }
    stereo.looped = true;
    stereo.loopStart = 1200;
    stereo.loopEnd = 5000;
    stereo.instrument.baseNote = 57;
    TyphoonWave slow;
    slow.rate = 25000;
    for (int i = 0; i < 3000; ++i) slow.samples.push_back(int16_t((i * 61 % 4096 - 2048) * 16));
    auto file = [](const TyphoonWave& wave, TyphoonFormat format) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(encodeTyphoonWave(wave, format, bytes), TYPHOON_ENCODED);
        return std::string(bytes.begin(), bytes.end());
    };
    const fs::path stage = root_ / "OTHERS";
    fs::create_directories(stage);
    ASSERT_TRUE(run("cd '" + stage.string() + "' && sox -n -r 44100 -c 1 -b 16 a.wav synth 0.2 sine 440 && "
                    "sndfile-convert -dwvw16 a.wav conv.aifc && sox -n -r 22050 -c 2 -b 16 -t aiff sox.aiff synth 0.2 "
                    "sine 440 sine 660"));
    const std::string conv = readText(stage / "conv.aifc"), sox = readText(stage / "sox.aiff");
    std::string damaged = file(slow, TYPHOON_COMPRESSED);
    damaged.replace(damaged.find("COMM"), 4, "XXXX");
    makeGroup("TYPHOON", {{"STEREO.C01", file(stereo, TYPHOON_COMPRESSED)}, {"SLOW.A01", file(slow, TYPHOON_PLAIN)},
                          {"BAD.C01", damaged}, {"CONV.C02", conv}, {"SOX.A02", sox}});
    logLibrary();
    select("TYPHOON");
    ASSERT_TRUE(exportAsWav(false, [&] {
        expectShown("Overwrite Existing Files ?").type("n");
        script().wait(100);
        expectShown("BAD.C01").call([] { EXPECT_TRUE(support::screenShows("DAMAGED WAVE")); }).key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"CONV.WAV", "SLOW.WAV", "SOX.WAV", "STEREO.WAV"}));

    const struct {
        const char* wav;
        const char* from;  // in OTHERS, when another tool wrote it
        const TyphoonWave* wave;
        int rate, channels, baseNote;
    } cases[] = {
        {"STEREO.WAV", nullptr, &stereo, 33333, 2, 57},
        {"SLOW.WAV", nullptr, &slow, 25000, 1, -1},
        // SoX reads no DWVW: the WAV libsndfile compressed (DWVW loses nothing).
        {"CONV.WAV", "a.wav", nullptr, 44100, 1, -1},
        {"SOX.WAV", "sox.aiff", nullptr, 22050, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wav);
        const fs::path path = floppy() / c.wav;
        const WavSeen seen = readWav(path);
        EXPECT_EQ(seen.rate, c.rate);
        EXPECT_EQ(seen.channels, c.channels);
        EXPECT_EQ(seen.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(seen.baseNote, c.baseNote);
        // Every sample: our wave's, or what SoX reads of the other tool's file.
        std::vector<int16_t> expected;
        if (c.wave) expected = c.wave->samples;
        else ASSERT_TRUE(audiotest::soxSamples(stage / c.from, expected, c.channels));
        EXPECT_EQ(std::vector<short>(expected.begin(), expected.end()), seen.samples);
        const std::vector<audiotest::Loop> loops = smplLoops(audiotest::readBytes(path));
        if (c.wave && c.wave->looped) {
            EXPECT_TRUE(seen.hasLoop);
            EXPECT_EQ(seen.loopStart, c.wave->loopStart);
            EXPECT_EQ(seen.loopEnd, c.wave->loopEnd);
            ASSERT_EQ(loops.size(), 1u);
            EXPECT_EQ(loops[0].lastSample, c.wave->loopEnd - 1);
        } else {
            EXPECT_FALSE(seen.hasLoop);
            EXPECT_TRUE(loops.empty());
        }
    }
}

TEST_F(ExportWav, TheCurrentFileTheTaggedOnesOrAnExistingFileAskedAbout) {
    makeGroup("PADS", {{"STRINGS.W01", stockWaveBytes(1, true, 100, 400, 1)},
                       {"HIT.W02", stockWaveBytes(1, false, 0, 300, 2)},
                       {"CHOIR.W03", stockWaveBytes(1, false, 0, 500, 3)},
                       {"SETUP.S01", setupTable()},
                       {"LOWPASS.T01", filterTable()}});
    logLibrary();

    // The current file alone, no question.
    select("PADS", "HIT.W02");
    ASSERT_TRUE(exportAsWav(true, [] {}));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"HIT.WAV"}));

    // A setup's file and a Typhoon filter table begin as a wave does but
    // are none: asked for by itself, each says so and writes nothing.
    for (const auto& [name, said] :
         {std::pair{"SETUP.S01", "A SETUP'S FILE, NOT A WAVE"}, std::pair{"LOWPASS.T01", "A FILTER TABLE, NOT A WAVE"}}) {
        SCOPED_TRACE(name);
        select("PADS", name);
        ASSERT_TRUE(exportAsWav(true, [&] { expectShown(said).key(RAW_ENTER); }));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(folderNames(floppy()), (Names{"HIT.WAV"}));
    }

    // Tagged files: only they, from the file list as from the directory list.
    select("PADS", "HIT.W02");
    library.tagFile(directorySelection, 1, true);  // STRINGS.W01
    library.tagFile(directorySelection, 3, true);  // CHOIR.W03
    ASSERT_TRUE(exportAsWav(true, [&] { expectShown("Overwrite Existing Files ?").type("n"); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"CHOIR.WAV", "HIT.WAV", "STRINGS.WAV"}));

    // An existing file: No keeps it, Yes replaces it.
    writeText(floppy() / "CHOIR.WAV", "mine");
    fs::remove(floppy() / "STRINGS.WAV");
    ASSERT_TRUE(exportAsWav(false, [&] {
        expectShown("Overwrite Existing Files ?").type("n");
        expectShown("CHOIR.WAV File Exists. Overwrite ?").type("n");
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(readText(floppy() / "CHOIR.WAV"), "mine");
    EXPECT_EQ(folderNames(floppy()), (Names{"CHOIR.WAV", "HIT.WAV", "STRINGS.WAV"}));
    select("PADS", "CHOIR.W03");
    library.tagFile(directorySelection, 1, false);
    library.tagFile(directorySelection, 3, false);
    ASSERT_TRUE(exportAsWav(true, [&] { expectShown("CHOIR.WAV File Exists. Overwrite ?").type("y"); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(readWav(floppy() / "CHOIR.WAV").samples.size(), 500u);
    EXPECT_EQ(folderNames(floppy()), (Names{"CHOIR.WAV", "HIT.WAV", "STRINGS.WAV"}));
}

TEST_F(ExportWav, WavesOfOneBaseNameKeepAFileEach) {
    makeGroup("KICKS", {{"KICK.W01", stockWaveBytes(1, false, 0, 200, 1)}, {"KICK.W02", stockWaveBytes(1, false, 0, 300, 2)}});
    logLibrary();
    select("KICKS");
    ASSERT_TRUE(exportAsWav(false, [&] { expectShown("Overwrite Existing Files ?").type("y"); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"KICK.WAV", "KICK01.WAV"}));
    EXPECT_EQ(readWav(floppy() / "KICK.WAV").samples.size(), 200u);
    EXPECT_EQ(readWav(floppy() / "KICK01.WAV").samples.size(), 300u);
}

TEST_F(ExportWav, AFullDiskAsksForTheNextAndLeavesNothingHalfWritten) {
    // 200000 samples: a WAV of 400 KB on a 720K floppy that has 400 KB used.
    makeGroup("LONG", {{"LONG.W01", stockWaveBytes(1, false, 0, 200000, 1)}});
    logLibrary();
    writeText(floppy() / "FILLER.BIN", std::string(400 * 1024, 'x'));
    select("LONG", "LONG.W01");
    ASSERT_TRUE(exportAsWav(true, [&] {
        expectShown("DISK FULL! Please Insert Next Disk").key(platform::altKeyCode('c'));
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"FILLER.BIN"}));

    ASSERT_TRUE(exportAsWav(true, [&] {
        script().call([&] {
            EXPECT_TRUE(support::screenShows("DISK FULL! Please Insert Next Disk"));
            fs::remove(floppy() / "FILLER.BIN");
        }).key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"LONG.WAV"}));
    EXPECT_EQ(readWav(floppy() / "LONG.WAV").samples.size(), 200000u);
}

TEST_F(ExportWav, AFullImageOfADiskSetGivesWayToTheNext) {
    // Drive A: a stick of images whose first one has 400 KB used.
    const fs::path stick = root_ / "STICK";
    fs::create_directory(stick);
    const fs::path first = stick / "DSKA0000.IMG";
    ASSERT_TRUE(run("mkfs.fat -C -n TX16W '" + first.string() + "' 720 >/dev/null"));
    writeText(root_ / "FILLER.BIN", std::string(400 * 1024, 'x'));
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ASSERT_TRUE(run("mcopy -i '" + first.string() + "' '" + (root_ / "FILLER.BIN").string() + "' ::FILLER.BIN"));
    const std::string drives = "A=" + (stick / "DSKA*.IMG").string();
    setenv(dos::ENV_DRIVES, drives.c_str(), 1);
    dos::init();
    makeGroup("LONG", {{"LONG.W01", stockWaveBytes(1, false, 0, 200000, 1)}});
    logLibrary();
    select("LONG", "LONG.W01");
    ASSERT_TRUE(exportAsWav(true, [&] { expectShown("DISK FULL! Please Insert Next Disk").key(RAW_ENTER); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(stick), (Names{"DSKA0000.IMG", "DSKA0001.IMG"}));
    std::string out;
    ASSERT_TRUE(run("mdir -b -i '" + (stick / "DSKA0001.IMG").string() + "' ::", &out));
    EXPECT_NE(out.find("LONG.WAV"), std::string::npos) << out;
    EXPECT_TRUE(run("fsck.fat -n '" + (stick / "DSKA0001.IMG").string() + "' >/dev/null"));
}

// Room is counted in whole clusters: on a full disk, a WAV replaces the
// one of its name when it needs no more clusters than that one takes, small
// as that one is in bytes; one that needs more asks for the next disk.
TEST_F(ExportWav, TheRoomOfAReplacedFileCountsInWholeClusters) {
    const fs::path image = root_ / "DISK.IMG";
    ASSERT_TRUE(run("mkfs.fat -C '" + image.string() + "' 720 >/dev/null"));
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    // KICK.WAV of 300 bytes takes one cluster of 1024; the filler the rest.
    writeText(root_ / "KICK.WAV", std::string(300, 'k'));
    writeText(root_ / "FILLER.BIN", std::string((713 - 1) * 1024, 'x'));
    for (const char* name : {"KICK.WAV", "FILLER.BIN"})
        ASSERT_TRUE(run("mcopy -i '" + image.string() + "' '" + (root_ / name).string() + "' ::" + name));
    setenv(dos::ENV_DRIVES, ("A=" + image.string()).c_str(), 1);
    dos::init();
    ASSERT_EQ(dos::freeBytes(0), 0u);
    // 300 samples make a WAV of less than 1024 bytes, 800 one of more.
    makeGroup("KICKS", {{"KICK.W01", stockWaveBytes(1, false, 0, 300, 1)}, {"KICK.W02", stockWaveBytes(1, false, 0, 800, 2)}});
    logLibrary();
    select("KICKS", "KICK.W01");
    ASSERT_TRUE(exportAsWav(true, [&] { expectShown("KICK.WAV File Exists. Overwrite ?").type("y"); }));
    EXPECT_TRUE(script().scriptDone());
    std::string out;
    ASSERT_TRUE(run("mtype -i '" + image.string() + "' ::KICK.WAV > '" + (root_ / "back.wav").string() + "'"));
    EXPECT_EQ(readWav(root_ / "back.wav").samples.size(), 300u);
    EXPECT_TRUE(run("fsck.fat -n '" + image.string() + "' >/dev/null", &out)) << out;

    select("KICKS", "KICK.W02");
    ASSERT_TRUE(exportAsWav(true, [&] {
        expectShown("KICK.WAV File Exists. Overwrite ?").type("y");
        expectShown("DISK FULL! Please Insert Next Disk").key(platform::altKeyCode('c'));
    }));
    EXPECT_TRUE(script().scriptDone());
    ASSERT_TRUE(run("mtype -i '" + image.string() + "' ::KICK.WAV > '" + (root_ / "back.wav").string() + "'"));
    EXPECT_EQ(readWav(root_ / "back.wav").samples.size(), 300u);  // the old one stays
}

}  // namespace
