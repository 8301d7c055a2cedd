// A loop made in the wave view through the whole program, with the real
// archivers, as a user makes it: the markers moved by keys and by the
// mouse, Find Loop's choice taken, the seam crossfaded, the wave kept
// (replacing its file, its comment kept, or added under the next free
// number), nothing changed on Esc; then the loop points out through Export
// as WAV (checked with SoX and libsndfile's sndfile-info) and in again
// through Import.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "preview/wave_view.h"
#include "support/files.h"
#include "transfer/transfer.h"
#include "wave/loop_edit.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace apptest {
namespace {

using support::screenShows;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string trimmed(std::string text) { return text.substr(0, text.find_last_not_of(' ') + 1); }
// The wave view's status line, and a figure's value.
std::string viewStatus() { return trimmed(support::screenText(3, 18, 74)); }
std::string viewFigure(int row) { return trimmed(support::screenText(58, row, 18)); }

struct Found {
    unsigned start = 0, end = 0;
};

class LoopKeep : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        if (!support::run("sox --version") || !support::run("zip -v") || !support::run("sndfile-info --version"))
            GTEST_SKIP() << "SoX, Info-ZIP's zip and libsndfile's sndfile-info are needed";
        // A sine of 440 Hz for a second that plays once (as SoX writes a
        // wave), and a second wave beside it.
        shell("mkdir -p '" + path("LIB") + "' '" + path("FLOPPY") + "'");
        shell("cd '" + path("LIB") + "' && sox -n -r 33333 -c 1 -t txw PAD.W01 synth 1 sine 440 vol 0.8 && "
              "sox -n -r 33333 -c 1 -t txw HIT.W02 synth 0.1 sine 880 && zip -q -X -m PADS.ZIP PAD.W01 HIT.W02 && "
              "printf 'Pads\\n' | zip -q -z PADS.ZIP && printf 'Warm pad, 440 Hz\\nA hit\\n' | zip -q -c PADS.ZIP "
              "PAD.W01 HIT.W02");
        configure("LIB");
        setenv(dos::ENV_DRIVES, ("A=" + path("FLOPPY")).c_str(), 1);
        dos::init();
        driveChoice = 1;
        original_ = member("PAD.W01");
        ASSERT_TRUE(decodeTx16w(original_.data(), original_.size(), wave_));
        ASSERT_FALSE(wave_.looped);
        ASSERT_GT(wave_.samples.size(), 33000u);
    }
    void TearDown() override {
        unsetenv(dos::ENV_DRIVES);
        AppSession::TearDown();
    }

    // A file of the group as Info-ZIP gives it.
    std::vector<uint8_t> member(const std::string& name) {
        return bytesOf(shell("unzip -p '" + path("LIB/PADS.ZIP") + "' '" + name + "'"));
    }

    // Into the wave view of the group's file on the given line.
    void openView(int fileLine, bool fromFileList = false) {
        if (fromFileList) script().key(0x0F00);
        selectLine("PADS");
        script().key(TAB);
        for (int i = 1; i < fileLine; ++i) script().key(DOWN);
        script().key(ENTER).wait(50).key(platform::altKeyCode('V')).wait(50);
        check([] { ASSERT_TRUE(screenShows("Wave View")); });
    }

    // The loop made by keys, the mouse, Find Loop and a crossfade, as the
    // status line said it: where Find Loop's choice lies.
    void makeLoop(Found& found) {
        // Left: the wave that played once loops over its last 65 samples.
        script().key(0x4BE0);
        check([this] {
            EXPECT_EQ(viewFigure(21), std::to_string(wave_.samples.size() - 65));
            EXPECT_EQ(viewFigure(22), "65");
        });
        // The start, in the whole wave's plot (590 pixels from x 25) next to
        // the end, dragged to the middle.
        const int16_t y = int16_t(12 * 5 + 70);
        const uint32_t count = uint32_t(wave_.samples.size());
        const int16_t start = int16_t(25 + sampleColumn(count - 65, 590, count)), middle = int16_t(25 + 295);
        script().moveTo(start, y).press().moveTo(int16_t(start - 100), y).moveTo(middle, y).release();
        check([] {
            const unsigned attack = unsigned(std::stoul(viewFigure(21)));
            EXPECT_GT(attack, 16000u);
            EXPECT_LT(attack, 17000u);
        });
        // Find Loop over the sustain part: the best taken (Enter: Use).
        script().key(platform::altKeyCode('F')).wait(100);
        check([] { EXPECT_TRUE(screenShows("No.   Score      Loop   Jump")); });
        script().key(ENTER).wait(50);
        check([&found] {
            const std::string status = viewStatus();
            ASSERT_EQ(status.rfind("Found: score ", 0), 0u) << status;
            ASSERT_EQ(std::sscanf(status.c_str() + status.find('(') + 1, "%u to %u", &found.start, &found.end), 2)
                << status;
        });
        // The crossfade the dialog offers: a tenth of the loop.
        script().key(platform::altKeyCode('C')).wait(50).key(ENTER).wait(50);
        check([] { EXPECT_EQ(viewStatus().rfind("Crossfaded ", 0), 0u) << viewStatus(); });
    }

    std::vector<uint8_t> original_;
    Tx16wWave wave_;
};

TEST_F(LoopKeep, KeysAndMouseMakeTheLoopKeepReplacesTheFileWithItsCommentAndEscChangesNothing) {
    // First a change left on Esc: the archive is as it was.
    const std::string before = shell("md5sum < '" + path("LIB/PADS.ZIP") + "'");
    openView(1);
    script().key(0x4BE0).key(0x4BE0).key(platform::altKeyCode('C')).wait(50).key(ENTER).wait(50);
    script().key(ESC).wait(50).key(ESC).wait(50);
    check([&] {
        EXPECT_FALSE(support::screenContains("Wave View"));
        EXPECT_FALSE(support::screenContains("Preview File"));
        EXPECT_EQ(shell("md5sum < '" + path("LIB/PADS.ZIP") + "'"), before);
    });

    Found found;
    openView(1, true);
    makeLoop(found);
    script().key(platform::altKeyCode('K')).wait(50);
    check([] {
        EXPECT_TRUE(screenShows("Keep Loop"));
        EXPECT_TRUE(screenShows("PAD.W01: replace it in its group"));
        EXPECT_TRUE(screenShows("Add PAD.W03"));
    });
    script().key(platform::altKeyCode('R')).wait(200);
    check([] { EXPECT_TRUE(screenShows("PAD.W01 replaced in its group")); });
    script().key(ENTER).wait(50);
    // The preview closed with the view: its wave is no longer the group's.
    check([] {
        EXPECT_FALSE(support::screenContains("Preview File"));
        EXPECT_TRUE(screenShows("PAD"));
    });
    EXPECT_EQ(run(), 0);

    // Info-ZIP: the one file replaced, both comments as they were.
    EXPECT_EQ(shell("unzip -Z1 '" + path("LIB/PADS.ZIP") + "'"), "PAD.W01\nHIT.W02\n");
    EXPECT_EQ(fileComment("LIB/PADS.ZIP", "PAD.W01"), "Warm pad, 440 Hz");
    EXPECT_EQ(fileComment("LIB/PADS.ZIP", "HIT.W02"), "A hit");
    EXPECT_EQ(archiveComment("LIB/PADS.ZIP"), "Pads");
    const std::vector<uint8_t> kept = member("PAD.W01");
    Tx16wWave loop;
    ASSERT_TRUE(decodeTx16w(kept.data(), kept.size(), loop));
    ASSERT_GT(found.end, found.start);
    EXPECT_TRUE(loop.looped);
    EXPECT_EQ(loop.attackLength, found.start);
    EXPECT_EQ(loop.samples.size(), found.end);
    EXPECT_EQ(loop.rateCode, WAVE_RATE_33K);
    // A whole number of the sine's periods of 75.76 samples.
    const double periods = (found.end - found.start) / (33333.0 / 440.0);
    EXPECT_NEAR(periods, std::round(periods), 0.02) << periods;
    // The samples are the wave's up to the crossfade, which blended the
    // loop's last tenth.
    const uint32_t fade = (found.end - found.start) / 10;
    for (uint32_t i = 0; i + fade < found.end; ++i) ASSERT_EQ(loop.samples[i], wave_.samples[i]) << i;
    // SoX reads the kept wave's samples as we wrote them (it reads the
    // file's padding after them as well).
    const std::string wave = path("kept.txw"), raw = path("kept.raw");
    std::ofstream(wave, std::ios::binary).write(reinterpret_cast<const char*>(kept.data()), long(kept.size()));
    ASSERT_TRUE(support::run("sox -t txw '" + wave + "' -t s16 -e signed-integer '" + raw + "'"));
    const std::string soxSamples = support::readText(raw);
    ASSERT_GE(soxSamples.size(), 2u * found.end);
    for (uint32_t i = 0; i < found.end; ++i) {
        const int16_t sample = int16_t(uint8_t(soxSamples[2 * i]) | uint8_t(soxSamples[2 * i + 1]) << 8);
        ASSERT_EQ(sample / 16, loop.samples[i]) << i;
    }
}

TEST_F(LoopKeep, AddedAsANewWaveUnderTheNextFreeNumberWithItsComment) {
    Found found;
    openView(1);
    makeLoop(found);
    script().key(platform::altKeyCode('K')).wait(50).key(platform::altKeyCode('A')).wait(200);
    check([] { EXPECT_TRUE(screenShows("Added to the group as PAD.W03")); });
    script().key(ENTER).wait(50);
    check([] { EXPECT_TRUE(screenShows("W03")); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shell("unzip -Z1 '" + path("LIB/PADS.ZIP") + "'"), "PAD.W01\nHIT.W02\nPAD.W03\n");
    EXPECT_EQ(member("PAD.W01"), original_);
    EXPECT_EQ(fileComment("LIB/PADS.ZIP", "PAD.W03"), "Warm pad, 440 Hz");
    const std::vector<uint8_t> added = member("PAD.W03");
    Tx16wWave loop;
    ASSERT_TRUE(decodeTx16w(added.data(), added.size(), loop));
    EXPECT_TRUE(loop.looped);
    EXPECT_EQ(loop.attackLength, found.start);
    EXPECT_EQ(loop.samples.size(), found.end);
}

// The loop out through Export as WAV (W) onto A:, where SoX and libsndfile
// read it, and in again through Import (I): the same points.
TEST_F(LoopKeep, TheLoopPointsSurviveExportAsWavAndImportAgain) {
    Found found;
    openView(1);
    makeLoop(found);
    script().key(platform::altKeyCode('K')).wait(50).key(platform::altKeyCode('R')).wait(200).key(ENTER).wait(50);
    // The view closed on the group's first file.
    script().type("w").wait(50).key(ENTER).wait(300);
    check([&] {
        ASSERT_TRUE(support::run("test -f '" + path("FLOPPY/PAD.WAV") + "'")) << support::screenDump();
        const std::string info = shell("sndfile-info '" + path("FLOPPY/PAD.WAV") + "'");
        // The smpl chunk's loop: its last sample is the one before the end.
        EXPECT_NE(info.find("Loop Count   : 1"), std::string::npos) << info;
        unsigned start = 0, last = 0;
        const std::size_t at = info.find("Start :");
        ASSERT_NE(at, std::string::npos) << info;
        ASSERT_EQ(std::sscanf(info.c_str() + at, "Start : %u End : %u", &start, &last), 2) << info;
        EXPECT_EQ(start, found.start);
        EXPECT_EQ(last, found.end - 1);
        EXPECT_EQ(trimmed(shell("soxi -s '" + path("FLOPPY/PAD.WAV") + "'")), std::to_string(found.end) + "\n");
        EXPECT_EQ(trimmed(shell("soxi -r '" + path("FLOPPY/PAD.WAV") + "'")), "33333\n");
    });
    // Import it into the group: a new wave under the next free number.
    script().type("i").wait(50).key(ENTER).wait(100).key(END).type("t").key(ENTER).wait(100);
    check([] { EXPECT_TRUE(screenShows("Convert Audio Files")) << support::screenDump(); });
    script().key(ENTER).wait(300);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shell("unzip -Z1 '" + path("LIB/PADS.ZIP") + "'"), "PAD.W01\nHIT.W02\nPAD.W03\n");
    const std::vector<uint8_t> kept = member("PAD.W01"), imported = member("PAD.W03");
    Tx16wWave a, b;
    ASSERT_TRUE(decodeTx16w(kept.data(), kept.size(), a));
    ASSERT_TRUE(decodeTx16w(imported.data(), imported.size(), b));
    EXPECT_TRUE(b.looped);
    EXPECT_EQ(b.attackLength, found.start);
    EXPECT_EQ(b.samples.size(), found.end);
    EXPECT_EQ(b.rateCode, a.rateCode);
    // At the same rate the samples come back within the dither of a step.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    int far = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) far += std::abs(a.samples[i] - b.samples[i]) > 1;
    EXPECT_EQ(far, 0);
}

// A Typhoon wave is kept in its own kind: stereo, its other frames as they
// were, the loop on both channels, the crossfade made on each.
TEST_F(LoopKeep, ATyphoonWaveIsKeptInItsOwnKindOnBothChannels) {
    TyphoonWave stereo;
    stereo.channels = 2;
    stereo.rate = 33333;
    stereo.looped = true;
    stereo.loopStart = 1000;
    stereo.loopEnd = 6000;
    for (uint32_t i = 0; i < 6000; ++i) {
        stereo.samples.push_back(int16_t(std::lround(1500 * std::sin(2 * M_PI * i / 100.0)) * 16));
        stereo.samples.push_back(int16_t(std::lround(900 * std::sin(2 * M_PI * i / 50.0)) * 16));
    }
    std::vector<uint8_t> file;
    ASSERT_EQ(encodeTyphoonWave(stereo, TYPHOON_COMPRESSED, file), TYPHOON_ENCODED);
    std::ofstream(path("LIB/STR.C01"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    shell("cd '" + path("LIB") + "' && zip -q -X -m PADS.ZIP STR.C01 && printf 'Strings, stereo\\n' | zip -q -c PADS.ZIP STR.C01");
    openView(3);
    // The start half a period of the left channel on; then the seam
    // crossfaded over 500 frames.
    for (int i = 0; i < 50; ++i) script().key(0x4DE0);
    script().key(platform::altKeyCode('C')).wait(50).key(0x4FE0);
    for (int i = 0; i < 3; ++i) script().key(0x0E08);
    script().type("500").key(ENTER).wait(50);
    check([] { EXPECT_EQ(viewStatus().rfind("Crossfaded 500 samples", 0), 0u) << viewStatus(); });
    script().key(platform::altKeyCode('K')).wait(50);
    check([] { EXPECT_TRUE(screenShows("Add STR.C02")); });
    script().key(platform::altKeyCode('R')).wait(200).key(ENTER).wait(50);
    EXPECT_EQ(run(), 0);

    EXPECT_EQ(fileComment("LIB/PADS.ZIP", "STR.C01"), "Strings, stereo");
    const std::vector<uint8_t> kept = member("STR.C01");
    TyphoonWave back;
    ASSERT_EQ(readTyphoonWave(kept.data(), kept.size(), back), TYPHOON_READ);
    EXPECT_EQ(back.format, TYPHOON_COMPRESSED);
    EXPECT_EQ(back.channels, 2);
    EXPECT_TRUE(back.looped);
    EXPECT_EQ(back.loopStart, 1050u);
    EXPECT_EQ(back.loopEnd, 6000u);
    ASSERT_EQ(back.frames(), 6000u);
    // Both channels as they were before the blend, each blended into what
    // precedes its own start: the seam of each joins.
    for (uint32_t i = 0; i < 5500 * 2; ++i) ASSERT_EQ(back.samples[i], stereo.samples[i]) << i;
    for (int c = 0; c < 2; ++c) {
        const int last = back.samples[5999 * 2 + c] / 16, before = back.samples[1049 * 2 + c] / 16;
        EXPECT_LE(std::abs(last - before), 2) << c;
    }
    // libsndfile reads it as the Typhoon's AIFF-C.
    const std::string aifc = path("kept.aifc");
    std::ofstream(aifc, std::ios::binary).write(reinterpret_cast<const char*>(kept.data()), long(kept.size()));
    const std::string info = shell("sndfile-info '" + aifc + "'");
    EXPECT_NE(info.find("Channels    : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Frames      : 6000"), std::string::npos) << info;
}

}  // namespace
}  // namespace apptest
