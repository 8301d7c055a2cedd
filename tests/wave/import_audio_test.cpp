// Importing audio files on a real library: converted into waves before the
// real pkzip adds them, the rate and dither asked once, the limits said and
// passed over; and a new user's whole way, from a WAV with a loop on the
// floppy to the pitch window and back out as WAV.

#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "audio_fixtures.h"
#include "preview/pitch_player.h"
#include "preview/preview.h"
#include "preview/sound_measure.h"
#include "transfer/transfer_session.h"
#include "libsndfile_oracle.h"
#include "wave/convert.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"
#include "windowing/filebox.h"

namespace {

using namespace transfertest;
using audiotest::Loop;
using audiotest::sine;
using audiotest::wavBytes;

void onFloppy(const fs::path& floppy, const std::string& name, const std::vector<uint8_t>& bytes) {
    audiotest::writeBytes(floppy / name, bytes);
}

class ImportAudio : public TransferSession {
protected:
    void SetUp() override {
        TransferSession::SetUp();
        if (IsSkipped()) return;
        makeGroup("DRUMS", {{"OLD.W01", "old"}});
        logLibrary();
        select("DRUMS");
    }

    // "Import File(s)" from the file list, every file on the floppy chosen;
    // steps() answers what follows the file dialog.
    bool importAll(const std::function<void()>& steps) {
        char* names[FILE_LIST_SIZE] = {};
        uint16_t count = 0;
        listFiles("A:*.*", names, &count);
        freeFileNames(names);
        Window& window = mainWindow(true);
        script().key(RAW_ENTER);  // drive A:
        for (uint16_t i = 0; i < count; ++i) script().type("T").key(RAW_DOWN);
        script().key(RAW_ENTER);  // Copy
        steps();
        return runSession([&] { importCommand(window, 0x030E); });
    }

    Names archive() const {
        Names names = archiveNames(lib() / "DRUMS.ZIP");
        std::sort(names.begin(), names.end());
        return names;
    }

    // A file of the group's archive, as unzip gives it.
    std::vector<uint8_t> fromArchive(const std::string& name) {
        const fs::path out = root_ / "STAGE" / name;
        EXPECT_TRUE(run("unzip -p '" + (lib() / "DRUMS.ZIP").string() + "' '" + name + "' > '" + out.string() + "'"));
        std::vector<uint8_t> bytes = audiotest::readBytes(out);
        fs::remove(out);
        return bytes;
    }
};

TEST_F(ImportAudio, AudioFilesBecomeWavesAndTheRestGoesInAsItIs) {
    if (!audiotest::haveSox()) GTEST_SKIP() << "sox is needed";
    // A stereo WAV at 44.1 kHz with a loop over its second tenth of a second.
    onFloppy(floppy(), "LOOP.WAV", wavBytes(44100, 2, sine(13230, 440, 44100, 0.8, 2), {{4410, 8819}}));
    // FLAC under a name that says nothing.
    ASSERT_TRUE(run("sox -n -r 48000 -c 1 -b 24 -t flac '" + (floppy() / "CHORD").string() +
                    "' synth 0.5 sine 220 vol 0.5"));
    Tx16wWave wave;
    wave.samples.assign(1000, 300);
    std::vector<uint8_t> tx16w;
    ASSERT_EQ(encodeTx16w(wave, tx16w), WAVE_ENCODED);
    onFloppy(floppy(), "PLAIN.W05", tx16w);
    writeText(floppy() / "NOTES.TXT", "not audio");
    // 8 s at 44.1 kHz: 266667 samples at 33 kHz, too many.
    onFloppy(floppy(), "LONG.WAV", wavBytes(44100, 1, std::vector<int16_t>(352800, 100)));
    std::vector<uint8_t> broken = wavBytes(44100, 1, sine(1000, 440, 44100, 0.5));
    broken[20] = 0x99;  // an encoding nobody knows
    onFloppy(floppy(), "BROKEN.WAV", broken);
    // A loop of 80 samples at 44.1 kHz is 60 at 33 kHz.
    onFloppy(floppy(), "SHORT.WAV", wavBytes(44100, 1, sine(5000, 440, 44100, 0.5), {{1000, 1079}}));

    int dialogs = 0;
    int limits = 0;  // each said once: 1 + 10 + 100
    ASSERT_TRUE(importAll([&] {
        // One dialog for all of them, 33 kHz and dither preselected.
        script().call([&] {
            dialogs += support::screenShows("Convert Audio Files");
            EXPECT_TRUE(support::screenShows("33 kHz (33333 Hz)"));
        }).key(RAW_ENTER);
        // The limits, each said with the file's name; the import goes on.
        for (int i = 0; i < 3; ++i) {
            script().call([&] {
                const bool tooLong = support::screenContains("LONG.WAV") &&
                                     support::screenContains("TOO LONG FOR THE TX16W") &&
                                     support::screenContains("266667 SAMPLES");
                const bool broken =
                    support::screenContains("BROKEN.WAV") && support::screenContains("CANNOT BE DECODED");
                const bool shortLoop = support::screenContains("SHORT.WAV") &&
                                       support::screenContains("LOOP TOO SHORT FOR THE TX16W") &&
                                       support::screenContains("AT LEAST 64 SAMPLES");
                EXPECT_EQ(int(tooLong) + int(broken) + int(shortLoop), 1) << support::screenDump();
                limits += (tooLong ? 1 : 0) + (broken ? 10 : 0) + (shortLoop ? 100 : 0);
                EXPECT_FALSE(support::screenShows("Convert Audio Files"));
            }).key(RAW_ENTER);
        }
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(limits, 111);
    // The converted files take the numbers the group does not use.
    const Names expected = {"CHORD.W02", "LOOP.W03", "NOTES.TXT", "OLD.W01", "PLAIN.W05"};
    const Names expectedOtherOrder = {"CHORD.W03", "LOOP.W02", "NOTES.TXT", "OLD.W01", "PLAIN.W05"};
    const Names got = archive();
    ASSERT_TRUE(got == expected || got == expectedOtherOrder) << ::testing::PrintToString(got);
    Names catalogue = catalogueFiles(library.groupAt(lineOf("DRUMS")));
    std::sort(catalogue.begin(), catalogue.end());
    EXPECT_EQ(catalogue, got);
    EXPECT_EQ(library.fileCount, 5u);

    const std::string loopName = got[1];
    const std::vector<uint8_t> loop = fromArchive(loopName);
    // 4410..8819 at 44.1 kHz is 3333..6666 at 33.3 kHz; nothing after it.
    ASSERT_GE(loop.size(), 32u);
    EXPECT_EQ(loop.size() % 256, 0u);
    EXPECT_EQ(loop[22], WAVE_FORMAT_LOOPED);
    EXPECT_EQ(loop[23], WAVE_RATE_33K);
    EXPECT_EQ(waveAttackLength(loop.data() + 16), 3333u);
    EXPECT_EQ(waveLoopLength(loop.data() + 16), 6667u - 3333u);
    EXPECT_EQ(fromArchive("PLAIN.W05"), tx16w);
    const std::vector<uint8_t> chord = fromArchive(got[0]);
    ASSERT_GE(chord.size(), 32u);
    EXPECT_EQ(chord[22], WAVE_FORMAT_ONCE);
    // SoX reads our wave at its rate: its samples, then the padding's.
    const fs::path txw = root_ / "STAGE" / "loop.txw";
    audiotest::writeBytes(txw, loop);
    EXPECT_NEAR(audiotest::soxRate(txw), 100000.0 / 3, 0.1);
    std::vector<int16_t> sox;
    ASSERT_TRUE(audiotest::soxSamples(txw, sox));
    EXPECT_GE(sox.size(), 6667u);
}

TEST_F(ImportAudio, TheChosenRateAndNoDither) {
    // At 50 kHz already, so the samples go in as they are, rounded to 12 bits.
    std::mt19937 random(9);
    std::vector<int16_t> samples(5000);
    for (int16_t& s : samples) s = int16_t(int(random() % 60000) - 30000);
    onFloppy(floppy(), "NOISE.WAV", wavBytes(50000, 1, samples, {{1000, 3999}}));
    ASSERT_TRUE(importAll([&] {
        support::clickText(script(), "50 kHz (50000 Hz)");
        support::clickText(script(), "Dither");
        support::clickText(script(), "Ok");
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"NOISE.W02", "OLD.W01"}));
    const std::vector<uint8_t> bytes = fromArchive("NOISE.W02");
    Tx16wWave wave;
    ASSERT_TRUE(decodeTx16w(bytes.data(), bytes.size(), wave));
    EXPECT_EQ(wave.rateCode, WAVE_RATE_50K);
    EXPECT_TRUE(wave.looped);
    EXPECT_EQ(wave.attackLength, 1000u);
    ASSERT_EQ(wave.samples.size(), 4000u);
    for (std::size_t i = 0; i < wave.samples.size(); ++i)
        ASSERT_EQ(wave.samples[i], int16_t(std::floor(samples[i] / 16.0 + 0.5))) << "sample " << i;
}

TEST_F(ImportAudio, CancelInTheDialogImportsNothingAndWavesAloneAskNothing) {
    onFloppy(floppy(), "LOOP.WAV", wavBytes(33333, 1, sine(2000, 440, 33333, 0.5)));
    writeText(floppy() / "NOTES.TXT", "not audio");
    ASSERT_TRUE(importAll([&] { expectShown("Convert Audio Files").key(RAW_ESC); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"OLD.W01"}));

    fs::remove(floppy() / "LOOP.WAV");
    ASSERT_TRUE(importAll([] {}));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"NOTES.TXT", "OLD.W01"}));
}

// "Typhoon wave" in the dialog: .C01 waves named as the sampler names a
// wave, stereo kept at 33 kHz, the loop moved off the first sample and
// said, the Typhoon's limits said; a Typhoon wave on the floppy goes in as
// it is. libsndfile is the judge of what went in.
TEST_F(ImportAudio, TyphoonWavesKeepStereoAt33kHzAndTheirLimitsAreSaid) {
    // Stereo at 44.1 kHz, looped from its first sample to its end.
    const std::vector<int16_t> wide = sine(8820, 440, 44100, 0.8, 2);
    onFloppy(floppy(), "Wide Pad.wav", wavBytes(44100, 2, wide, {{0, 4409}}));
    // 12 s at 44.1 kHz: 399,996 frames at 33 kHz.
    onFloppy(floppy(), "LONG.WAV", wavBytes(44100, 1, std::vector<int16_t>(529200, 100)));
    TyphoonWave own;
    own.samples.assign(500, int16_t(16 * 300));
    std::vector<uint8_t> ownBytes;
    ASSERT_EQ(encodeTyphoonWave(own, TYPHOON_COMPRESSED, ownBytes), TYPHOON_ENCODED);
    onFloppy(floppy(), "KIT.C01", ownBytes);
    ASSERT_TRUE(importAll([&] {
        script().call([] {
            EXPECT_TRUE(support::screenShows("25 kHz (25000 Hz, Typhoon)"));
            EXPECT_TRUE(support::screenShows("stereo kept at 33 kHz"));
        });
        support::clickText(script(), "Typhoon wave (.C01),");
        support::clickText(script(), "Dither");
        support::clickText(script(), "Ok");
        // In the floppy's order; each said once.
        for (int i = 0; i < 2; ++i)
            script().call([] {
                const bool moved = support::screenShows("LOOP FROM THE FIRST SAMPLE:") &&
                                   support::screenShows("NOW FROM THE SECOND,") &&
                                   support::screenShows("IMPORTED AS WIDE PAD.C01");
                const bool tooLong = support::screenShows("TOO LONG FOR THE TYPHOON") &&
                                     support::screenShows("399996 SAMPLES, AT MOST 262016");
                EXPECT_TRUE(moved != tooLong) << support::screenDump();
            }).key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"KIT.C01", "OLD.W01", "WIDE PAD.C01"}));
    EXPECT_EQ(fromArchive("KIT.C01"), ownBytes);

    const std::vector<uint8_t> bytes = fromArchive("WIDE PAD.C01");
    const oracle::Reading seen = oracle::read(root_ / "STAGE", bytes);
    EXPECT_EQ(seen.info.format, SF_FORMAT_AIFF | SF_FORMAT_DWVW_12);
    EXPECT_EQ(seen.info.channels, 2);
    EXPECT_EQ(seen.info.samplerate, 33333);
    EXPECT_EQ(seen.info.frames, 3333);  // 4410 frames at 44.1 kHz; what followed the loop left out
    ASSERT_TRUE(seen.hasInstrument);
    EXPECT_EQ(seen.instrument.loop_count, 1);
    EXPECT_EQ(seen.instrument.loops[0].start, 1u);
    EXPECT_EQ(seen.instrument.loops[0].end, 3333u);
    // Both channels as the conversion makes them, without dither.
    std::FILE* file = std::fopen((floppy() / "Wide Pad.wav").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ConvertOptions options;
    options.typhoon = true;
    options.dither = false;
    TyphoonWave expected;
    uint32_t length = 0;
    ASSERT_EQ(convertAudioToTyphoon(file, options, expected, length), CONVERT_DONE);
    std::fclose(file);
    EXPECT_EQ(seen.samples, expected.samples);
    std::string info;
    ASSERT_TRUE(run("sndfile-info '" + (root_ / "STAGE" / "oracle.aif").string() + "'", &info));
    EXPECT_NE(info.find("Delta With Variable Word Width"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels    : 2"), std::string::npos) << info;
}

// 25 kHz is the Typhoon's alone: choosing it makes Typhoon waves, a stereo
// file mixed; the name takes the next two digits its base name has free.
TEST_F(ImportAudio, TwentyFiveKilohertzMakesATyphoonWaveUnderItsNextFreeNumber) {
    makeGroup("DRUMS", {{"OLD.W01", "old"}, {"PAD.C01", "taken"}, {"PAD.A02", "another kind"}});
    logLibrary();
    select("DRUMS");
    onFloppy(floppy(), "PAD.WAV", wavBytes(50000, 2, sine(5000, 440, 50000, 0.5, 2)));
    ASSERT_TRUE(importAll([&] {
        support::clickText(script(), "25 kHz (25000 Hz, Typhoon)");
        script().call([] {
            // The Typhoon box is ticked: its mark is drawn in the box.
            EXPECT_TRUE(support::screenShows("Typhoon wave (.C01),"));
        });
        support::clickText(script(), "Ok");
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"OLD.W01", "PAD.A02", "PAD.C01", "PAD.C02"}));
    const std::vector<uint8_t> bytes = fromArchive("PAD.C02");
    TyphoonWave wave;
    ASSERT_EQ(readTyphoonWave(bytes.data(), bytes.size(), wave), TYPHOON_READ);
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.rate, 25000);
    EXPECT_EQ(wave.frames(), 2500u);
    const oracle::Reading seen = oracle::read(root_ / "STAGE", bytes);
    EXPECT_EQ(seen.info.samplerate, 25000);
    EXPECT_EQ(seen.samples, wave.samples);

    // Unticked again, 25 kHz gives way to 33 kHz: a TX16W wave.
    fs::remove(floppy() / "PAD.WAV");
    onFloppy(floppy(), "HIT.WAV", wavBytes(33333, 1, sine(2000, 440, 33333, 0.5)));
    ASSERT_TRUE(importAll([&] {
        support::clickText(script(), "25 kHz (25000 Hz, Typhoon)");
        support::clickText(script(), "Typhoon wave (.C01),");
        support::clickText(script(), "Ok");
    }));
    EXPECT_TRUE(script().scriptDone());
    const std::vector<uint8_t> hit = fromArchive("HIT.W02");
    ASSERT_GE(hit.size(), 32u);
    EXPECT_EQ(hit[23], WAVE_RATE_33K);
}

// A file that is not what it says: refused with the true reason, or
// imported from what there is of it and said so, the import going on.
TEST_F(ImportAudio, AFileCutShortOrWithALoopThatIsNotWhatItSaysIsToldAsItIs) {
    const std::vector<int16_t> samples = sine(20000, 441, 33333, 0.5);
    std::vector<uint8_t> cut = wavBytes(33333, 1, samples);
    cut.resize(44 + 2 * 9000);
    onFloppy(floppy(), "CUT.WAV", cut);
    onFloppy(floppy(), "LATE.WAV", wavBytes(33333, 1, samples, {{1000, 30000}}));
    std::vector<uint8_t> markers = audiotest::aiffBytes(samples, 5000, 15000);
    for (std::size_t i = 12; i + 8 <= markers.size(); ++i)
        if (std::memcmp(markers.data() + i, "INST", 4) == 0) {
            markers[i + 8 + 11] = 7;  // the sustain loop from marker 7 to 8: no such markers
            markers[i + 8 + 13] = 8;
        }
    onFloppy(floppy(), "MARKERS.AIF", markers);
    onFloppy(floppy(), "REVERSE.WAV", wavBytes(33333, 1, samples, {{15000, 5000}}));
    const std::vector<std::vector<std::string>> said = {
        {"CUT.WAV", "ONLY 9000 OF THE 20000", "FRAMES IT CLAIMS ARE THERE,", "IMPORTED AS CUT.W02"},
        {"LATE.WAV", "LOOP END PAST THE END: MOVED TO IT,", "IMPORTED AS LATE.W03"},
        {"MARKERS.AIF", "ITS LOOP RUNS BETWEEN MARKERS", "THE FILE DOES NOT HAVE"},
        {"REVERSE.WAV", "ITS LOOP ENDS BEFORE IT STARTS"},
    };
    ASSERT_TRUE(importAll([&] {
        script().key(RAW_ENTER);  // 33 kHz
        for (const auto& lines : said)
            script().call([lines] {
                for (const std::string& line : lines) EXPECT_TRUE(support::screenShows(line)) << line;
            }).key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archive(), (Names{"CUT.W02", "LATE.W03", "OLD.W01"}));
    Tx16wWave wave;
    std::vector<uint8_t> bytes = fromArchive("CUT.W02");
    ASSERT_TRUE(decodeTx16w(bytes.data(), bytes.size(), wave));
    EXPECT_EQ(wave.samples.size(), 9000u);
    bytes = fromArchive("LATE.W03");
    ASSERT_TRUE(decodeTx16w(bytes.data(), bytes.size(), wave));
    EXPECT_TRUE(wave.looped);
    EXPECT_EQ(wave.attackLength, 1000u);
    EXPECT_EQ(wave.samples.size(), 20000u);
}

// Named as the sampler names a wave, from the file's own name (the floppy
// lists long names under DOS aliases such as WARMPA~1.WAV): in the archive
// and, exported, on a disk image, as unzip and mtools read them.
TEST_F(ImportAudio, AWaveTakesTheSamplersNameForTheFileNeverItsAlias) {
    if (!audiotest::haveSox()) GTEST_SKIP() << "sox is needed";
    onFloppy(floppy(), "Warm Pad 44k.wav", wavBytes(44100, 1, sine(4410, 440, 44100, 0.5)));
    ASSERT_TRUE(run("sox -n -r 48000 -c 1 -b 16 -t flac '" + (floppy() / "choir.flac").string() +
                    "' synth 0.1 sine 220 vol 0.5"));
    onFloppy(floppy(), "my pad!.wav", wavBytes(33333, 1, sine(3000, 440, 33333, 0.5)));
    ASSERT_TRUE(importAll([&] { script().key(RAW_ENTER); }));
    EXPECT_TRUE(script().scriptDone());
    // Imported in the floppy's order: CHOIR~1.FLA, MYPAD~1.WAV, WARMPA~1.WAV.
    const Names expected = {"CHOIR.W02", "MY PAD.W03", "OLD.W01", "WARM PAD.W04"};
    EXPECT_EQ(archive(), expected);
    std::string listing;
    ASSERT_TRUE(run("unzip -l '" + (lib() / "DRUMS.ZIP").string() + "'", &listing));
    EXPECT_NE(listing.find("  WARM PAD.W04\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find('~'), std::string::npos) << listing;
    Names catalogue = catalogueFiles(library.groupAt(lineOf("DRUMS")));
    std::sort(catalogue.begin(), catalogue.end());
    EXPECT_EQ(catalogue, expected);

    // The whole group onto a blank 720K image as drive B:.
    const fs::path image = root_ / "DSKA0000.IMG";
    ASSERT_TRUE(run("mkfs.fat -C -n TX16W '" + image.string() + "' 720 >/dev/null"));
    const std::string drives = "A=" + floppy().string() + ":720K;B=" + image.string();
    setenv(dos::ENV_DRIVES, drives.c_str(), 1);
    dos::init();
    driveChoice = 2;
    select("DRUMS");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER).type("n");  // B:, and replace nothing
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    // mdir shows an entry's name and extension padded to 8 and 3 columns
    // (its bare form would cut the name at the blank).
    std::string onDisk;
    ASSERT_TRUE(run("mdir -i '" + image.string() + "' ::", &onDisk));
    for (const char* entry : {"OLD      W01 ", "CHOIR    W02 ", "MY PAD   W03 ", "WARM PAD W04 "})
        EXPECT_NE(onDisk.find(std::string("\n") + entry), std::string::npos) << entry << "\n" << onDisk;
    EXPECT_EQ(onDisk.find('~'), std::string::npos) << onDisk;
    EXPECT_TRUE(run("fsck.fat -n '" + image.string() + "' >/dev/null"));
}

// The way the README tells it: a WAV with a loop on the floppy, imported,
// previewed, its loop heard in the pitch window at its own pitch, exported
// back as WAV with the same loop.
TEST_F(ImportAudio, FromTheFloppyToThePitchWindowAndBackAsWav) {
    // 440 Hz at 44.1 kHz; the loop is its second tenth of a second, 44
    // whole periods.
    onFloppy(floppy(), "A440.WAV", wavBytes(44100, 2, sine(22050, 440, 44100, 0.8, 2), {{4410, 8819}}));
    ASSERT_TRUE(importAll([&] { script().key(RAW_ENTER); }));
    EXPECT_TRUE(script().scriptDone());
    ASSERT_EQ(archive(), (Names{"A440.W02", "OLD.W01"}));

    // Preview it, and hold column 24 (the wave's own pitch) for two seconds:
    // far longer than the wave, so the loop is what sounds at the end.
    select("DRUMS", "A440.W02");
    Window& main = mainWindow(true);
    std::vector<uint8_t> note;
    std::size_t from = 0;
    const int16_t x = int16_t(72 + 8 * 24 + 4), y = int16_t(216 + 12 * 1 + 6);
    script().wait(50).call([&] { EXPECT_TRUE(support::screenShows("33333 Hz")); });
    script().key(platform::altKeyCode('p')).wait(50);
    script().moveTo(x, y).press().wait(1600).call([&] { from = host().audioSamples().size(); });
    script().wait(400).call([&] {
        const std::vector<uint8_t>& all = host().audioSamples();
        note.assign(all.begin() + long(from), all.end());
    });
    script().release().wait(20).key(RAW_ESC).wait(20).key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { previewCommand(main, 0); }));
    EXPECT_TRUE(script().scriptDone());
    ASSERT_GT(note.size(), 8000u);
    const double heard = soundmeasure::crossingFrequency(note, 22096);
    std::printf("imported 440 Hz, its loop held in column 24: %.2f Hz\n", heard);
    EXPECT_NEAR(heard, 440, 440 * 0.005);

    // Export it as WAV: the loop where it was, in seconds, within a sample.
    // Onto the floppy it came from: the file there is asked about.
    Window& again = mainWindow(true);
    script().key(RAW_ENTER);
    expectShown("A440.WAV File Exists. Overwrite ?").type("y");
    ASSERT_TRUE(runSession([&] { exportWavCommand(again, 0x0305); }));
    EXPECT_TRUE(script().scriptDone());
    SF_INFO info{};
    SNDFILE* file = sf_open((floppy() / "A440.WAV").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    SF_INSTRUMENT instrument{};
    ASSERT_EQ(sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 33333);
    ASSERT_EQ(instrument.loop_count, 1);
    EXPECT_NEAR(instrument.loops[0].start / 33333.3, 4410 / 44100.0, 1 / 33333.3);
    EXPECT_NEAR(instrument.loops[0].end / 33333.3, 8820 / 44100.0, 1 / 33333.3);
    EXPECT_EQ(info.frames, instrument.loops[0].end);
}

}  // namespace
