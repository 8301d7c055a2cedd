// The SFZ text of an instrument, read back by the tests' own reader.

#include <gtest/gtest.h>

#include "sfz_reader.h"
#include "transfer/sfz.h"

namespace {

// A round trip: the regions go through sfzText and parseSfz and must come back as the same
// opcodes. The title's control character has to come out as "." in the opening comment, which the
// reader strips.
TEST(SfzText, EveryRegionReadsBackWithItsKeysLoopAndTune) {
    SfzInstrument instrument;
    instrument.title = "KIT: voice 1, PIANO\x01";
    SfzRegion looped;
    looped.sample = "PIANO.WAV";
    looped.lowKey = 0;
    looped.highKey = 59;
    looped.rootKey = 48;
    looped.looped = true;
    looped.loopStart = 1000;
    looped.loopEnd = 8191;
    SfzRegion once;
    once.sample = "HIGH KEY.WAV";  // a blank inside a sample's name reads whole
    once.lowKey = 60;
    once.highKey = 127;
    once.rootKey = 72;
    once.tune = -12;
    instrument.regions = {looped, once};

    const std::string text = sfzText(instrument);
    // With position 0, rfind matches only at the very start of the text.
    EXPECT_EQ(text.rfind("// KIT: voice 1, PIANO.\n", 0), 0u) << text;
    const sfztest::Parsed parsed = sfztest::parseSfz(text);
    EXPECT_TRUE(parsed.problems.empty()) << parsed.problems.front();
    // Stops the test here on a wrong count, before the regions are indexed.
    ASSERT_EQ(parsed.regions.size(), 2u) << text;
    // Whole maps are compared, so an opcode too many fails as well as a missing one: no tune is
    // expected here.
    EXPECT_EQ(parsed.regions[0], (sfztest::Opcodes{{"sample", "PIANO.WAV"},
                                                   {"lokey", "0"},
                                                   {"hikey", "59"},
                                                   {"pitch_keycenter", "48"},
                                                   {"loop_mode", "loop_continuous"},
                                                   {"loop_start", "1000"},
                                                   {"loop_end", "8191"}}));
    // The region that is not looped must carry no loop_start or loop_end.
    EXPECT_EQ(parsed.regions[1], (sfztest::Opcodes{{"sample", "HIGH KEY.WAV"},
                                                   {"lokey", "60"},
                                                   {"hikey", "127"},
                                                   {"pitch_keycenter", "72"},
                                                   {"tune", "-12"},
                                                   {"loop_mode", "one_shot"}}));
}

// Trailing blanks go, inner blanks and separators become "_", letters become capitals, and the
// byte 0x82 is dropped. A name that is empty or all blanks gives the fallback, "VOICE".
TEST(SfzText, NamesBecomeFileNamePartsEverySystemTakes) {
    const struct {
        const char* name;
        const char* part;
    } cases[] = {{"Piano 1   ", "PIANO_1"}, {"A/B:C*D", "A_B_C_D"}, {"   ", "VOICE"},
                 {"caf\x82", "CAF"},       {"-x_y-", "-X_Y-"},     {"", "VOICE"}};
    for (const auto& c : cases) EXPECT_EQ(sfzNamePart(c.name, "VOICE"), c.part) << c.name;
}

}  // namespace
