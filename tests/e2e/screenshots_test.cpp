// The windows on the demo library as the README shows them: the main window,
// a menu open, the preview, the import dialog, the wave view and a loop
// being made in it, the setup view, the Typhoon wave's preview and view, a
// Typhoon voice's view and the Typhoon stick in Change Disk, Find's hits,
// Find Duplicates' sets, Move's destination tree, Change Disk and the
// conversion dialog of an audio import. Each is checked for what it must
// show; with TOVANEL_SCREENSHOTS naming a folder, each is also written there
// as a PNG (scripts/screenshots).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "library/settings_file.h"
#include "transfer/transfer.h"

namespace apptest {
namespace {

using support::screenShows;

class Screenshots : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        const std::string out = shell(TOVANEL_MAKE_DEMO " '" + root_ + "' 2>&1");
        ASSERT_NE(out.find("demo library in"), std::string::npos) << out;
        // The demo's floppy and its stick of disk images, as drive lines
        // of voka.ini.
        shell("printf 'A=FLOPPY:720K\\nB=STICK/DSKA*.IMG\\n' >> '" + path("voka.ini") + "'");
        std::vector<dos::DriveLine> driveLines;
        readConfiguration(&driveLines);
        ASSERT_TRUE(dos::init(driveLines));
        ASSERT_TRUE(dos::driveExists(0));
        ASSERT_TRUE(dos::isDiskSet(1));
    }

    // Checks the screen, then keeps it as NAME.png when asked to.
    void shot(const std::string& name, std::vector<std::string> texts) {
        check([this, name, texts] {
            for (const std::string& text : texts) EXPECT_TRUE(screenShows(text)) << name << ": " << text;
            const char* folder = std::getenv("TOVANEL_SCREENSHOTS");
            if (folder && *folder) {
                const std::string file = std::string(folder) + "/" + name + ".png";
                EXPECT_TRUE(host().savePng(file, false)) << file;
            }
        });
    }

    // From the directory list: the group's file on the given line (1-based)
    // current in the file list.
    void selectFile(const std::string& group, int fileLine) {
        selectLine(group);
        script().key(TAB);
        for (int i = 1; i < fileLine; ++i) script().key(DOWN);
    }
};

TEST_F(Screenshots, MainWindowMenuPreviewAndImport) {
    selectFile("KICKS", 2);
    shot("main-window", {"Directory", "KICKS", "Deep 808 style kick", "Punchy rock kick", "Total "});

    script().key(platform::altKeyCode('I'));
    shot("menu", {"Import File(s)", "Export Group/File", "Export as WAV", "Change Disk", "Export as SFZ",
                  "Convert to Typhoon"});
    script().key(ESC);

    script().key(ENTER);
    shot("preview", {"Preview File", "KICK02.W02", "VIEW", "PLAY"});
    script().key(ESC);

    script().type("i").key(ENTER);
    shot("import", {"Import Files", "Drive A:", "BELL.W01", "CLAP.W02"});
    script().key(ESC);
    check([] { EXPECT_FALSE(support::screenContains("Import Files")); });
    EXPECT_EQ(run(), 0);
}

// The demo's Typhoon wave, a stereo pad looped over whole periods: its
// preview and its wave view.
TEST_F(Screenshots, TyphoonWavePreviewAndView) {
    selectFile("TYPHOON", 1);
    check([] { EXPECT_TRUE(screenShows("WIDEPAD  C01")); EXPECT_TRUE(screenShows("Typhoon wave: Wide saw pad")); });
    script().key(ENTER).wait(50);
    shot("typhoon-wave", {"Preview File", "WIDEPAD.C01", "Typhoon (DWVW)", "33333 Hz", "749 ms", "Stereo",
                          "A2 (MIDI 57)", "10000 to 25000"});
    script().key(platform::altKeyCode('V')).wait(50);
    shot("typhoon-view", {"Wave View", "Whole Wave: 25000 samples", "Attack : 10000", "Loop Length : 15000",
                          "33333 Hz, stereo", "For the Typhoon : all well"});
    script().key(ESC).wait(50).key(ESC);
    EXPECT_EQ(run(), 0);
}

// The demo's Typhoon voice: the file list's kind and own name, then its
// view, what it refers to found in its group by id or not there (a wave of
// another disk); and the demo's Typhoon stick in Change Disk, its first
// image the system disk's stand-in, its second labelled PADS_1.
TEST_F(Screenshots, TyphoonVoiceAndStick) {
    shell("printf 'E=TYSTICK/DSKA*.IMG\\n' >> '" + path("voka.ini") + "'");
    std::vector<dos::DriveLine> driveLines;
    readConfiguration(&driveLines);
    ASSERT_TRUE(dos::init(driveLines));
    ASSERT_TRUE(dos::isTyphoonDrive(4));
    selectFile("TYPHOON", 3);
    check([] { EXPECT_TRUE(screenShows("WIDE_PAD O01   1k Voice \"WIDE PAD\": The pad")); });
    script().key(ENTER).wait(50);
    shot("typhoon-voice", {"Preview Typhoon Object", "Voice : WIDE PAD", "Id : 00000101",
                           "FORM TYPV holds : NAME APPL REFS", "Not in the group: 1 of the 3 it refers to: STRINGS",
                           "unknown   WIDEPAD.C01", "AIR       00000A01  unknown   AIR.A01",
                           "STRINGS   00000777  STRINGS1  not in the group"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Preview Typhoon Object")); });
    // Two drives of disk images: the drive dialog asks which, E: chosen.
    script().call([] {
        char names[MAX_DRIVES][3];
        const int count = listDrives(names);
        for (int i = 0; i < count; ++i)
            if (names[i][0] == 'E') driveChoice = int16_t(i + 1);
    });
    script().key(platform::ctrlKeyCode('D')).wait(50).key(ENTER).wait(50);
    shot("typhoon-stick", {"Change Disk E:", "DSKA0000.IMG TYPHOON     system", "DSKA0001.IMG PADS_1", "Label"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Change Disk E:")); });
    EXPECT_EQ(run(), 0);
}

// The demo's drum kit setup: Enter on its .S01.
TEST_F(Screenshots, SetupView) {
    selectFile("DRUMKIT", 4);
    script().key(ENTER).wait(50);
    shot("setup-view", {"Preview Setup", "Setup : KIT", ".S01 : version 1", ".V01 : version 1", ".U01 : version 1",
                        "Nothing: all 3 waves are in the group under their numbers", " 1   TOM      ok",
                        " 2   COWBELL  ok", " 3   SHAKER   ok", " 1 KIT        3 timbres",
                        "1   W01 TOM        C1..B1   G1", "3   W03 SHAKER     C3..C4   F#3"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Preview Setup")); });
    EXPECT_EQ(run(), 0);
}

// The looped wave of the demo, its loop whole periods of a sawtooth: the
// view finds nothing the sampler would mind.
TEST_F(Screenshots, WaveViewOfTheLoopedWave) {
    selectFile("STRINGS", 4);
    script().key(ENTER).wait(50).key(platform::altKeyCode('V')).wait(50);
    shot("wave-view", {"Wave View", "Whole Wave: 25000 samples", "Loop Seam: last 48, first 48",
                       "Attack : 10000", "Loop Length : 15000", "For the Sampler : all well"});
    script().key(ESC).wait(50);
    check([] {
        EXPECT_FALSE(support::screenContains("Wave View"));
        EXPECT_TRUE(screenShows("Preview File"));
    });
    script().key(ESC);
    EXPECT_EQ(run(), 0);
}

// A loop made for a wave that plays once: the demo's strings of C3, a
// range of its sustain marked with the mouse, Find Loop's best over it.
TEST_F(Screenshots, WaveViewMakingALoop) {
    selectFile("STRINGS", 1);
    script().key(ENTER).wait(50).key(platform::altKeyCode('V')).wait(50);
    // Left: the loop begins; then the range from a quarter of the whole
    // wave's plot (590 pixels from x 25) to seven tenths.
    script().key(0x4BE0);
    const int16_t y = int16_t(12 * 5 + 30);
    script().moveTo(25 + 150, y).press().moveTo(25 + 300, y).moveTo(25 + 410, y).release();
    script().key(platform::altKeyCode('F')).wait(100);
    shot("loop-edit", {"Wave View", "Find Loop", "No.   Score      Loop   Jump", " 1   ", "Find Loop's Range",
                       "Auditioned at C0"});
    script().key(ENTER).wait(50);
    check([] { EXPECT_TRUE(screenShows("Found: score ")); });
    script().key(ESC).wait(50).key(ESC);
    EXPECT_EQ(run(), 0);
}

TEST_F(Screenshots, FindsHitsAndDuplicateSets) {
    script().type("f").wait(50).type("strings").key(ENTER).wait(50);
    shot("find", {"4 found for :", "strings", "PADS\\STRINGS", "STRNGS1.W01", "Warm strings C3",
                  "LOOPSTR.W04  Looped strings A3, sustains"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("found for")); });

    // The demo's old kit holds a copy of a kick and of a hi-hat.
    script().key(platform::ctrlKeyCode('F')).wait(50);
    shot("duplicates", {"31 waves read, 2 sets, 2 copies", "DRUMS\\KICKS", "KICK01.W01   first",
                        "DRUMS\\OLDKIT", "BOOM.W01     copy", "HHCLOSE.W01  first", "TSS.W02      copy"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("sets,")); });
    EXPECT_EQ(run(), 0);
}

TEST_F(Screenshots, MoveDestinationAndChangeDisk) {
    selectFile("KICKS", 3);
    script().type("m").wait(50);
    shot("move", {"Move File", "KICK03.W03", "Root", "SNARES", "CHOIR"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Move File")); });

    script().key(platform::ctrlKeyCode('D')).wait(50);
    shot("change-disk", {"Change Disk B:", "DSKA0000.IMG TX16W", "DSKA0001.IMG TX16W"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Change Disk B:")); });
    EXPECT_EQ(run(), 0);
}

// A WAV put on the floppy, chosen in Import Files: the one dialog of the
// import asks how to make it a wave.
TEST_F(Screenshots, ConvertAudioFilesOfAWavImport) {
    shell("sox -R -V1 -n -r 44100 -c 2 -b 16 '" + path("FLOPPY/PIANO.WAV") + "' synth 0.5 pluck 220");
    selectFile("STRINGS", 1);
    script().type("i").key(ENTER).wait(50);
    check([] { EXPECT_TRUE(screenShows("PIANO.WAV")); });
    script().key(END).type("t").key(ENTER).wait(50);
    shot("convert", {"Convert Audio Files", "Sample Rate :", "33 kHz (33333 Hz)", "50 kHz (50000 Hz)",
                     "25 kHz (25000 Hz, Typhoon)", "16 kHz (16667 Hz)", "Dither", "Typhoon wave (.C01),",
                     "stereo kept at 33 kHz"});
    script().key(ESC).wait(50);
    check([] { EXPECT_FALSE(support::screenContains("Convert Audio Files")); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace apptest
