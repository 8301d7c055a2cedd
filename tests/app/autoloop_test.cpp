// Auto Loop Tagged (Ctrl-A) through the whole program with the real
// archivers: the tagged waves without a loop get one where the score
// reaches the threshold asked, each replacing its file (its comment kept);
// the rest stay byte for byte; the report says what each got.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "support/files.h"
#include "support/typhoon_bytes.h"
#include "wave/tx16w.h"

namespace apptest {
namespace {

using support::screenShows;

class AutoLoopTagged : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        if (!support::run("sox --version") || !support::run("zip -v")) GTEST_SKIP() << "SoX and Info-ZIP's zip are needed";
        const std::string lib = path("LIB");
        shell("mkdir -p '" + lib + "'");
        // A looped wave written by our writer.
        Tx16wWave looped;
        looped.looped = true;
        looped.attackLength = 1000;
        for (int i = 0; i < 5000; ++i) looped.samples.push_back(int16_t(std::lround(1000 * std::sin(i / 10.0))));
        std::vector<uint8_t> bytes;
        ASSERT_EQ(encodeTx16w(looped, bytes), WAVE_ENCODED);
        std::ofstream(lib + "/LOOPED.W03", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        shell("cd '" + lib + "' && sox -n -r 33333 -c 1 -t txw SINE.W01 synth 1 sine 440 vol 0.8 2>/dev/null && "
              "sox -R -n -r 33333 -c 1 -t txw NOISE.W02 synth 1 whitenoise vol 0.5 2>/dev/null && "
              "sox -D -n -r 33333 -c 1 -t txw SILENT.W04 trim 0 0.2 2>/dev/null && printf 'notes' > README.TXT && "
              "sox -n -r 33333 -c 1 -t txw UNTAGGED.W05 synth 1 sine 220 2>/dev/null && "
              "zip -q -X -m WAVES.ZIP SINE.W01 NOISE.W02 LOOPED.W03 SILENT.W04 README.TXT UNTAGGED.W05 && "
              "printf 'Waves\\n' | zip -q -z WAVES.ZIP && printf 'Sine A4\\nNoise\\nLooped\\nSilence\\nNotes\\nLow sine\\n' | "
              "zip -q -c WAVES.ZIP SINE.W01 NOISE.W02 LOOPED.W03 SILENT.W04 README.TXT UNTAGGED.W05");
        configure("LIB");
        for (const char* name : {"NOISE.W02", "LOOPED.W03", "SILENT.W04", "README.TXT", "UNTAGGED.W05"})
            before_.push_back(member(name));
    }

    std::string member(const std::string& name) {
        return shell("unzip -p '" + path("LIB/WAVES.ZIP") + "' '" + name + "'");
    }
    Tx16wWave decoded(const std::string& name) {
        const std::string bytes = member(name);
        Tx16wWave wave;
        EXPECT_TRUE(decodeTx16w(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wave)) << name;
        return wave;
    }

    // The report's line for a file: what it got.
    static std::string got(const std::string& name) {
        int column = 0, row = 0;
        if (!support::findOnScreen(name + " ", &column, &row)) return "<not listed>";
        std::string text = support::screenText(column + 13, row, 36);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    std::vector<std::string> before_;
};

TEST_F(AutoLoopTagged, TheTaggedWavesWithoutALoopGetOneAboveTheThresholdAndTheReportSaysWhatEachGot) {
    // Every file tagged but the last.
    selectLine("WAVES");
    script().key(TAB);
    for (int i = 0; i < 5; ++i) script().type("t").key(DOWN);
    script().key(platform::ctrlKeyCode('A')).wait(50);
    check([] {
        EXPECT_TRUE(screenShows("Auto Loop Tagged"));
        EXPECT_TRUE(screenShows("5 tagged: those without a loop get one"));
        EXPECT_EQ(support::screenText(36, 16, 2), "30");
        EXPECT_EQ(support::screenText(36, 18, 2), "10");
        EXPECT_EQ(support::screenText(36, 20, 4), "0.90");
        EXPECT_TRUE(screenShows("% of each wave"));
    });
    script().key(ENTER).wait(500);
    check([this] {
        EXPECT_TRUE(screenShows("5 tagged: 1 looped, 1 under 0.90, 3 unchanged"));
        EXPECT_GT(std::stod(got("SINE.W01").substr(14)), 0.99) << got("SINE.W01");
        EXPECT_EQ(got("SINE.W01").rfind("looped: score ", 0), 0u) << got("SINE.W01");
        EXPECT_EQ(got("NOISE.W02").rfind("score 0.", 0), 0u) << got("NOISE.W02");
        EXPECT_NE(got("NOISE.W02").find(", under 0.90: unchanged"), std::string::npos) << got("NOISE.W02");
        EXPECT_EQ(got("LOOPED.W03"), "has a loop: unchanged");
        EXPECT_EQ(got("SILENT.W04"), "no loop found: unchanged");
        EXPECT_EQ(got("README.TXT"), "no TX16W wave: unchanged");
        EXPECT_EQ(got("UNTAGGED.W05"), "<not listed>");
    });
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("What It Got")); });

    // Again with a threshold that noise reaches; the choices were kept.
    script().key(platform::ctrlKeyCode('A')).wait(50);
    check([] { EXPECT_EQ(support::screenText(36, 20, 4), "0.90"); });
    script().key(TAB).key(TAB).key(END);
    for (int i = 0; i < 4; ++i) script().key(0x0E08);
    script().type("0.01").key(ENTER).wait(500);
    check([] {
        EXPECT_TRUE(screenShows("5 tagged: 1 looped, 0 under 0.01, 4 unchanged"));
        EXPECT_EQ(got("SINE.W01"), "has a loop: unchanged");
        EXPECT_EQ(got("NOISE.W02").rfind("looped: score 0.", 0), 0u) << got("NOISE.W02");
    });
    script().key(ESC);
    EXPECT_EQ(run(), 0);

    // The sine: looped in its last 30 %, a whole number of periods, its
    // comment kept.
    const Tx16wWave sine = decoded("SINE.W01");
    EXPECT_TRUE(sine.looped);
    EXPECT_GE(sine.attackLength, 33333u * 7 / 10 - 2);
    const double periods = (sine.samples.size() - sine.attackLength) / (33333.0 / 440.0);
    EXPECT_NEAR(periods, std::round(periods), 0.02) << periods;
    EXPECT_EQ(fileComment("LIB/WAVES.ZIP", "SINE.W01"), "Sine A4");
    // The noise looped on the second run, its comment kept too.
    EXPECT_TRUE(decoded("NOISE.W02").looped);
    EXPECT_EQ(fileComment("LIB/WAVES.ZIP", "NOISE.W02"), "Noise");
    // The rest byte for byte as they were.
    EXPECT_EQ(member("LOOPED.W03"), before_[1]);
    EXPECT_EQ(member("SILENT.W04"), before_[2]);
    EXPECT_EQ(member("README.TXT"), before_[3]);
    EXPECT_EQ(member("UNTAGGED.W05"), before_[4]);
    EXPECT_EQ(shell("unzip -Z1 '" + path("LIB/WAVES.ZIP") + "'"),
              "SINE.W01\nNOISE.W02\nLOOPED.W03\nSILENT.W04\nREADME.TXT\nUNTAGGED.W05\n");
}

// A Typhoon filter table begins with a wave's magic but is none: tagged, it
// is said to be no wave and stays byte for byte.
TEST_F(AutoLoopTagged, AFilterTableIsNoWave) {
    const std::vector<uint8_t> table = typhoonbytes::filterTable(5);
    std::ofstream(path("LIB/LOWPASS.T01"), std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), long(table.size()));
    shell("cd '" + path("LIB") + "' && zip -q -X -m FILTERS.ZIP LOWPASS.T01");
    selectLine("FILTERS");
    script().key(TAB).type("t").key(platform::ctrlKeyCode('A')).wait(50).key(ENTER).wait(500);
    check([] {
        EXPECT_TRUE(screenShows("1 tagged: 0 looped, 0 under 0.90, 1 unchanged"));
        EXPECT_EQ(got("LOWPASS.T01"), "no TX16W wave: unchanged");
    });
    script().key(ESC);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shell("unzip -p '" + path("LIB/FILTERS.ZIP") + "' LOWPASS.T01"), std::string(table.begin(), table.end()));
}

TEST_F(AutoLoopTagged, NothingTaggedSaysSoAndCancelChangesNothing) {
    const std::string before = shell("md5sum < '" + path("LIB/WAVES.ZIP") + "'");
    script().key(platform::ctrlKeyCode('A')).wait(50);
    check([] { EXPECT_TRUE(screenShows("No files are tagged")); });
    script().key(ENTER);
    selectLine("WAVES");
    script().key(TAB).type("t").key(platform::ctrlKeyCode('A')).wait(50).key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Auto Loop Tagged")); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shell("md5sum < '" + path("LIB/WAVES.ZIP") + "'"), before);
}

}  // namespace
}  // namespace apptest
