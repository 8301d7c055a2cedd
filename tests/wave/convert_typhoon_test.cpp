// "Convert to Typhoon" on a real library: stock waves made into .C01 waves
// beside themselves by the real archivers, judged by libsndfile; then Export
// as WAV of both, which must give the same WAV file: the round trip keeps
// every sample and the loop.

#include <sndfile.h>

#include "audio_fixtures.h"
#include "libsndfile_oracle.h"
#include "support/setup_bytes.h"
#include "support/typhoon_bytes.h"
#include "transfer/transfer.h"
#include "transfer/transfer_session.h"
#include "wav_reading.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace {

using namespace transfertest;


class ConvertToTyphoon : public TransferSession {
protected:
    bool convert(bool fileListFocused, const std::function<void()>& answers = [] {}) {
        Window& window = mainWindow(fileListFocused);
        answers();
        return runSession([&] { convertToTyphoonCommand(window, 0x0308); });
    }

    // A file of a group's archive, as unzip gives it.
    std::vector<uint8_t> fromArchive(const std::string& group, const std::string& name) {
        const fs::path out = root_ / "STAGE" / "out.bin";
        EXPECT_TRUE(run("unzip -p '" + (lib() / (group + ".ZIP")).string() + "' '" + name + "' > '" + out.string() + "'"));
        std::vector<uint8_t> bytes = audiotest::readBytes(out);
        fs::remove(out);
        return bytes;
    }
};

// The current wave: a .C01 beside it with its comment, that libsndfile
// reads with every sample and the loop; exported as WAV, it is byte for
// byte the WAV of the wave it came from.
TEST_F(ConvertToTyphoon, TheCurrentWaveGoesBesideItselfAndComesBackAsTheSameWav) {
    const struct {
        const char* name;
        std::string bytes;
        int rate;
    } waves[] = {
        {"LOOPSTR.W01", audiotest::stockWaveBytes(WAVE_RATE_33K, true, 1000, 70000, 1), 33333},
        {"HIT.W02", audiotest::stockWaveBytes(WAVE_RATE_50K, false, 0, 3001, 2), 50000},
        {"LOW.W03", audiotest::stockWaveBytes(WAVE_RATE_16K, true, 64, 20000, 3), 16666},
    };
    makeGroup("PADS", {{waves[0].name, waves[0].bytes}, {waves[1].name, waves[1].bytes}, {waves[2].name, waves[2].bytes}});
    ASSERT_TRUE(run("cd '" + lib().string() + "' && printf 'Looped strings\\nA hit\\nLow\\n' | zip -q -c PADS.ZIP LOOPSTR.W01 HIT.W02 LOW.W03"));
    logLibrary();
    for (const auto& w : waves) {
        SCOPED_TRACE(w.name);
        select("PADS", w.name);
        ASSERT_TRUE(convert(true));
        EXPECT_TRUE(script().scriptDone());
    }
    EXPECT_EQ(archiveNames(lib() / "PADS.ZIP"),
              (Names{"LOOPSTR.W01", "HIT.W02", "LOW.W03", "LOOPSTR.C01", "HIT.C01", "LOW.C01"}));
    // The catalogue has them, with their comments.
    const GroupNode* group = library.groupAt(lineOf("PADS"));
    EXPECT_EQ(catalogueFiles(group), (Names{"LOOPSTR.W01", "HIT.W02", "LOW.W03", "LOOPSTR.C01", "HIT.C01", "LOW.C01"}));
    EXPECT_STREQ(library.fileAt(lineOf("PADS"), 4)->comment.c_str(), "Looped strings");
    std::string listing;
    ASSERT_TRUE(run("unzip -Z -z '" + (lib() / "PADS.ZIP").string() + "' 2>&1; zipnote '" + (lib() / "PADS.ZIP").string() + "'", &listing));
    EXPECT_NE(listing.find("@ LOOPSTR.C01\nLooped strings"), std::string::npos) << listing;

    for (const auto& w : waves) {
        SCOPED_TRACE(w.name);
        Tx16wWave stock;
        ASSERT_TRUE(decodeTx16w(reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size(), stock));
        const std::string base = std::string(w.name).substr(0, std::string(w.name).find('.'));
        const std::vector<uint8_t> typhoon = fromArchive("PADS", base + ".C01");
        const oracle::Reading seen = oracle::read(root_ / "STAGE", typhoon);
        EXPECT_EQ(seen.info.format, SF_FORMAT_AIFF | SF_FORMAT_DWVW_12);
        EXPECT_EQ(seen.info.channels, 1);
        EXPECT_EQ(seen.info.samplerate, w.rate);
        ASSERT_EQ(seen.samples.size(), stock.samples.size());
        for (std::size_t i = 0; i < stock.samples.size(); ++i)
            ASSERT_EQ(seen.samples[i], int16_t(stock.samples[i] * 16)) << "sample " << i;
        ASSERT_TRUE(seen.hasInstrument);
        EXPECT_EQ(seen.instrument.basenote, 60);
        EXPECT_EQ(seen.instrument.loop_count, stock.looped ? 1 : 0);
        if (stock.looped) {
            EXPECT_EQ(seen.instrument.loops[0].start, stock.attackLength);
            EXPECT_EQ(seen.instrument.loops[0].end, stock.samples.size());
        }
        std::string info;
        ASSERT_TRUE(run("sndfile-info '" + (root_ / "STAGE" / "oracle.aif").string() + "'", &info));
        EXPECT_NE(info.find("Sample Rate : " + std::to_string(w.rate)), std::string::npos) << info;
        EXPECT_NE(info.find("Encoding    : DWVW"), std::string::npos) << info;
    }

    // Both kinds out as WAV (the group from the directory list): the same
    // files, byte for byte, which SoX and libsndfile read alike.
    select("PADS");
    {
        Window& window = mainWindow(false);
        script().key(RAW_ENTER);
        script().call([] { EXPECT_TRUE(support::screenShows("Overwrite Existing Files ?")); }).type("n");
        ASSERT_TRUE(runSession([&] { exportWavCommand(window, 0x0305); }));
    }
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()),
              (Names{"HIT.WAV", "HIT01.WAV", "LOOPST01.WAV", "LOOPSTR.WAV", "LOW.WAV", "LOW01.WAV"}));
    for (const auto& [stockWav, typhoonWav] : {std::pair{"LOOPSTR.WAV", "LOOPST01.WAV"}, std::pair{"HIT.WAV", "HIT01.WAV"},
                                               std::pair{"LOW.WAV", "LOW01.WAV"}}) {
        SCOPED_TRACE(stockWav);
        EXPECT_EQ(audiotest::readBytes(floppy() / stockWav), audiotest::readBytes(floppy() / typhoonWav));
        std::string soxi;
        ASSERT_TRUE(run("soxi '" + (floppy() / typhoonWav).string() + "'", &soxi));
        EXPECT_NE(soxi.find("Channels       : 1"), std::string::npos) << soxi;
    }
    const audiotest::WavSeen looped = audiotest::readWav(floppy() / "LOOPST01.WAV");
    EXPECT_TRUE(looped.hasLoop);
    EXPECT_EQ(looped.loopStart, 1000u);
    EXPECT_EQ(looped.loopEnd, 70000u);
}

// A loop from the first sample starts at the second, said; a limit the
// Typhoon has is said and the wave passed over; a name taken gives the next
// number; files that are no stock waves are passed over, said only when
// asked for alone; from the directory list the tagged ones of every group.
TEST_F(ConvertToTyphoon, WhatTheTyphoonDoesNotTakeIsSaid) {
    // Longer than 262,016 samples: lengths of 17 bits each, as only another
    // tool would write them.
    std::string tooLong = audiotest::stockWaveBytes(WAVE_RATE_33K, false, 0, 1000, 4);
    tooLong.resize(32 + 131071 * 3, '\0');
    tooLong[22] = char(WAVE_FORMAT_LOOPED);
    tooLong[24] = char(0xFF);
    tooLong[25] = char(0xFF);
    tooLong[26] = char(0x07);
    tooLong[27] = char(0xFF);
    tooLong[28] = char(0xFF);
    tooLong[29] = char(0x53);
    TyphoonWave already;
    already.samples.assign(300, 16);
    std::vector<uint8_t> alreadyBytes;
    ASSERT_EQ(encodeTyphoonWave(already, TYPHOON_COMPRESSED, alreadyBytes), TYPHOON_ENCODED);
    const std::vector<uint8_t> table = setupbytes::s01(1, {{0, "PAD"}});
    const std::vector<uint8_t> filter = typhoonbytes::filterTable(3);
    makeGroup("KIT", {{"PAD.W01", audiotest::stockWaveBytes(WAVE_RATE_33K, true, 0, 5000, 5)},
                      {"PAD.C01", std::string(alreadyBytes.begin(), alreadyBytes.end())},
                      {"HUGE.W02", tooLong},
                      {"KIT.S01", std::string(table.begin(), table.end())},
                      {"NOTES.TXT", "not a wave"},
                      {"LOWPASS.T01", std::string(filter.begin(), filter.end())}});
    makeGroup("OTHER", {{"BELL.W01", audiotest::stockWaveBytes(WAVE_RATE_50K, false, 0, 2000, 6)}});
    logLibrary();

    // Alone: a Typhoon wave, a setup's file, a text, a filter table (it
    // begins as a wave does); each said.
    for (const auto& [name, said] : {std::pair{"PAD.C01", "NOT A TX16W WAVE"}, std::pair{"KIT.S01", "A SETUP'S FILE, NOT A WAVE"},
                                     std::pair{"NOTES.TXT", "NOT A TX16W WAVE"},
                                     std::pair{"LOWPASS.T01", "A FILTER TABLE, NOT A WAVE"}}) {
        SCOPED_TRACE(name);
        select("KIT", name);
        ASSERT_TRUE(convert(true, [&] { expectShown(said).key(RAW_ENTER); }));
        EXPECT_TRUE(script().scriptDone());
    }
    // The stock waves tagged, in KIT and in OTHER, from the directory list.
    const int16_t kit = lineOf("KIT"), other = lineOf("OTHER");
    library.tagFile(kit, 1, true);
    library.tagFile(kit, 3, true);
    library.tagFile(other, 1, true);
    select("KIT");
    ASSERT_TRUE(convert(false, [&] {
        script().call([] {
            EXPECT_TRUE(support::screenShows("PAD.W01"));
            EXPECT_TRUE(support::screenShows("LOOP FROM THE FIRST SAMPLE:"));
            EXPECT_TRUE(support::screenShows("NOW FROM THE SECOND,"));
            EXPECT_TRUE(support::screenShows("CONVERTED AS PAD.C02"));
        }).key(RAW_ENTER);
        expectShown("HUGE.W02").call([] { EXPECT_TRUE(support::screenShows("TOO LONG FOR THE TYPHOON")); }).key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archiveNames(lib() / "KIT.ZIP"), (Names{"PAD.W01", "PAD.C01", "HUGE.W02", "KIT.S01", "NOTES.TXT", "LOWPASS.T01", "PAD.C02"}));
    EXPECT_EQ(archiveNames(lib() / "OTHER.ZIP"), (Names{"BELL.W01", "BELL.C01"}));
    const oracle::Reading pad = oracle::read(root_ / "STAGE", fromArchive("KIT", "PAD.C02"));
    ASSERT_TRUE(pad.hasInstrument);
    EXPECT_EQ(pad.instrument.loop_count, 1);
    EXPECT_EQ(pad.instrument.loops[0].start, 1u);
    EXPECT_EQ(pad.instrument.loops[0].end, 5000u);
    EXPECT_EQ(pad.samples.size(), 5000u);

    // Nothing but files that are no stock waves: said once.
    library.tagGroup(other, false);
    library.tagGroup(kit, false);
    library.tagFile(kit, 2, true);
    library.tagFile(kit, 5, true);
    library.tagFile(kit, 6, true);
    select("KIT");
    ASSERT_TRUE(convert(true, [&] { expectShown("No TX16W wave among the files").key(RAW_ENTER); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archiveNames(lib() / "KIT.ZIP").size(), 7u);
}

}  // namespace
