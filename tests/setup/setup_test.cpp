// The setup files: read from bytes built from the layouts, changed only
// where an operation says, refused with the reason when they are not what
// their kind and version make them.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "setup/setup.h"
#include "support/setup_bytes.h"

namespace {

using setupbytes::Bytes;

// The offsets at which two files differ.
std::vector<std::size_t> differences(const Bytes& a, const Bytes& b) {
    // Compares only the length both files share, so a change of size goes unseen here and needs
    // its own check.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

TEST(SetupFiles, KindsComeFromTheExtension) {
    // Case does not matter, but the name must have exactly one dot and an extension that matches
    // in full: a fourth character, a second dot or a bare S01 all give SETUP_NONE.
    const struct {
        const char* name;
        SetupKind kind;
    } cases[] = {
        {"SET.S01", SETUP_TABLE}, {"set.v01", SETUP_VOICES_FILE}, {"MY SET.U01", SETUP_PERFORMANCES},
        {"SET.S02", SETUP_NONE},  {"SET.W01", SETUP_NONE},        {"SET.S011", SETUP_NONE},
        {"S01", SETUP_NONE},      {"A.B.S01", SETUP_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(setupKind(c.name), c.kind) << c.name;
    EXPECT_EQ(setupFileName("MY SET", SETUP_VOICES_FILE), "MY SET.V01");
    EXPECT_EQ(setupBaseName("MY SET.S01"), "MY SET");
}

TEST(SetupFiles, TableReadInBothVersionsAndWrittenBackByteForByte) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Bytes bytes = setupbytes::s01(version, {{0, "KICK"}, {2, "DRUM 1"}, {6, "HATOPEN8"}});
        // An entry of zeros is empty as well as one of blanks.
        std::memset(bytes.data() + setupbytes::tableAt(version) + 16 * 9, 0, 8);
        ASSERT_EQ(bytes.size(), version == 1 ? 1271u : 1273u);
        SetupFile table;
        ASSERT_EQ(table.read(bytes.data(), bytes.size()), SETUP_READ);
        EXPECT_EQ(table.version(), version);
        // The zeroed entry must come back as zeros: reading treats it as empty but does not turn
        // it into blanks.
        EXPECT_EQ(table.bytes(), bytes);
        std::vector<int> used;
        for (int k = 0; k < SETUP_SLOTS; ++k)
            if (table.used(k)) used.push_back(k);
        EXPECT_EQ(used, (std::vector<int>{0, 2, 6}));
        EXPECT_EQ(table.name(2), "DRUM 1");
        // The extension carries the slot number counted from 1, in two digits, while the index
        // counts from 0: index 2 gives W03. An empty slot has no file name at all.
        EXPECT_EQ(table.waveFileName(2), "DRUM 1.W03");
        EXPECT_EQ(table.waveFileName(6), "HATOPEN8.W07");
        EXPECT_EQ(table.waveFileName(1), "");
        // Without a voice file only the table itself is examined.
        EXPECT_TRUE(setupContentProblems(table, nullptr).empty());
    }
}

TEST(SetupFiles, WhatIsNotASetupFileIsSaidAsSuch) {
    const Bytes s1 = setupbytes::s01(1, {}), s2 = setupbytes::s01(2, {});
    const Bytes v1 = setupbytes::v01(1, {}, {}), v2 = setupbytes::v01(2, {}, {});
    const Bytes u1 = setupbytes::u01(1), u2 = setupbytes::u01(2);
    // Works in both directions: a smaller size drops the tail, a larger one appends zeros.
    auto cut = [](Bytes b, std::size_t size) {
        b.resize(size, 0);
        return b;
    };
    // Overwrites the four version digits at offset 7 and leaves the size alone, so the version and
    // the size can be made to disagree.
    auto versioned = [](Bytes b, const char* version) {
        std::memcpy(b.data() + 7, version, 4);
        return b;
    };
    auto unmarked = [](Bytes b) {
        b[3] = '4';
        return b;
    };
    // The version decides which size is right: a version 2 table cut to 1271 bytes, a valid
    // version 1 size, is refused. Ten bytes end before the version field does (offsets 7 to 10),
    // and the answer is then SETUP_NOT_LM8953, not a wrong size. A version 2 voice file is also
    // accepted at 0x1250 + 128 * 56 + 32 * 64 = 13904 bytes, but not without the last 2048 of
    // them.
    const struct {
        const char* what;
        SetupKind kind;
        Bytes bytes;
        SetupProblem problem;
    } cases[] = {
        {"S01 v1", SETUP_TABLE, s1, SETUP_READ},
        {"S01 v2", SETUP_TABLE, s2, SETUP_READ},
        {"S01 v1 a byte short", SETUP_TABLE, cut(s1, 1270), SETUP_WRONG_SIZE},
        {"S01 v1 a byte long", SETUP_TABLE, cut(s1, 1272), SETUP_WRONG_SIZE},
        {"S01 v2 of v1's size", SETUP_TABLE, cut(s2, 1271), SETUP_WRONG_SIZE},
        {"S01 version 0100", SETUP_TABLE, versioned(s1, "0100"), SETUP_UNKNOWN_VERSION},
        {"S01 without its magic", SETUP_TABLE, unmarked(s1), SETUP_NOT_LM8953},
        {"S01 of 10 bytes", SETUP_TABLE, cut(s1, 10), SETUP_NOT_LM8953},
        {"V01 v1", SETUP_VOICES_FILE, v1, SETUP_READ},
        {"V01 v2", SETUP_VOICES_FILE, v2, SETUP_READ},
        {"V01 v1 a byte long", SETUP_VOICES_FILE, cut(v1, v1.size() + 1), SETUP_WRONG_SIZE},
        {"V01 v2 of v1's size", SETUP_VOICES_FILE, versioned(v1, "0200"), SETUP_WRONG_SIZE},
        {"V01 v2 without its voice extras", SETUP_VOICES_FILE, cut(v2, 0x1250 + 128 * 56), SETUP_WRONG_SIZE},
        {"V01 v2 with the extras only", SETUP_VOICES_FILE, cut(v2, 0x1250 + 128 * 56 + 32 * 64), SETUP_READ},
        {"V01 version 0300", SETUP_VOICES_FILE, versioned(v1, "0300"), SETUP_UNKNOWN_VERSION},
        {"U01 v1", SETUP_PERFORMANCES, u1, SETUP_READ},
        {"U01 v2", SETUP_PERFORMANCES, u2, SETUP_READ},
        {"U01 v1 short", SETUP_PERFORMANCES, cut(u1, u1.size() - 146), SETUP_WRONG_SIZE},
        {"U01 of nothing", SETUP_PERFORMANCES, {}, SETUP_NOT_LM8953},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupProblem problem;
        std::vector<uint8_t> kept;
        // Each kind has its own reader class, so the result and the held bytes are copied out for
        // the checks that all kinds share.
        if (c.kind == SETUP_TABLE) {
            SetupFile f;
            problem = f.read(c.bytes.data(), c.bytes.size());
            kept = f.bytes();
        } else if (c.kind == SETUP_VOICES_FILE) {
            VoiceFile f;
            problem = f.read(c.bytes.data(), c.bytes.size());
            kept = f.bytes();
        } else {
            PerformanceFile f;
            problem = f.read(c.bytes.data(), c.bytes.size());
            kept = f.bytes();
        }
        EXPECT_EQ(problem, c.problem) << setupProblemText(problem);
        // Read, a file is held whole; refused, nothing is held.
        EXPECT_EQ(kept, problem == SETUP_READ ? c.bytes : Bytes{});
    }
    EXPECT_STREQ(setupProblemText(SETUP_WRONG_SIZE), "wrong size");
}

TEST(SetupFiles, VoicesTheirTimbresAndPitches) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        // A voice is its name and its references, each a timbre, low key, high key and fade; a
        // timbre entry is its index, wave and pitch. Version 1 has 64 timbres, so the last entry
        // becomes 127 % 64 = 63 and repeats the one before it with the same values; in version 2
        // it is timbre 127.
        const Bytes bytes = setupbytes::v01(
            version,
            {{"PIANO", {{0, 0x20, 0x4E, 0}, {1, 0x50, 0x7F, 3}}},
             {"", {}},
             {"EMPTY KEYS", {{2, 0x60, 0x50, 0}}},  // a low key above the high one plays nothing
             {"LAST TIMBR", {{uint8_t(version == 2 ? 127 : 63), 0, 0xFF, 0}}}},
            {{0, 0, 0x4E}, {1, 2, 0x3B}, {63, 6, 0}, {127 % (version == 2 ? 128 : 64), 6, 0}});
        VoiceFile voices;
        ASSERT_EQ(voices.read(bytes.data(), bytes.size()), SETUP_READ);
        EXPECT_EQ(voices.timbreCount(), version == 2 ? 128 : 64);
        const std::vector<Voice> all = voices.voices();
        // All 32 voices are returned, named or not, so an index into the list remains the voice's
        // number in the file.
        ASSERT_EQ(all.size(), 32u);
        EXPECT_EQ(all[0].name, "PIANO");
        ASSERT_EQ(all[0].references.size(), 2u);
        EXPECT_EQ(all[0].references[1].timbre, 1);
        EXPECT_EQ(all[0].references[1].lowKey, 0x50);
        EXPECT_EQ(all[0].references[1].highKey, 0x7F);
        EXPECT_EQ(all[0].references[1].fade, 3);
        EXPECT_TRUE(all[1].references.empty());
        // Its range runs from 0x60 down to 0x50, so the reference is dropped although the bytes
        // hold it.
        EXPECT_TRUE(all[2].references.empty());
        EXPECT_EQ(all[3].references.size(), 1u);
        EXPECT_EQ(voices.timbreWave(1), 2);
        EXPECT_EQ(voices.timbrePitch(0), 0x4E);
        EXPECT_TRUE(voices.timbreUsed(1));
        // The only reference to timbre 2 is the one with the empty key range, and that does not
        // count as use.
        EXPECT_FALSE(voices.timbreUsed(2));
        EXPECT_EQ(voices.bytes(), bytes);
    }
}

TEST(SetupFiles, RenamingChangesTheEightNameBytesOnly) {
    const Bytes bytes = setupbytes::s01(2, {{4, "SNARE"}});
    SetupFile table;
    ASSERT_EQ(table.read(bytes.data(), bytes.size()), SETUP_READ);
    // Nine characters, one more than the name field holds. The name is refused, not cut, and the
    // bytes stay as they were.
    EXPECT_FALSE(table.rename(4, "TOOLONGNM"));
    EXPECT_FALSE(table.rename(4, ""));
    EXPECT_EQ(table.bytes(), bytes);
    ASSERT_TRUE(table.rename(4, "RIM 2"));
    EXPECT_EQ(table.waveFileName(4), "RIM 2.W05");
    // Entries are 16 bytes long, so slot 4 begins 64 bytes into the table.
    const std::size_t at = setupbytes::S01_TABLE_V2 + 4 * 16;
    // Both names have five characters, so the padding after them does not change. All five letters
    // differ, which makes five offsets, and any other changed byte in the file fails the
    // comparison.
    std::vector<std::size_t> expected;
    for (std::size_t i = at; i < at + 5; ++i)
        if (bytes[i] != uint8_t("RIM 2"[i - at])) expected.push_back(i);
    EXPECT_EQ(differences(bytes, table.bytes()), expected);
    EXPECT_EQ(setupbytes::entryName(table.bytes(), 4), "RIM 2");
}

// The kit: A in slot 1, B in slot 3, C in slot 7, moved onto slots
// 1, 2 and 3 as a disk that holds other waves at 3 and 7 would have them.
TEST(SetupFiles, MovedEntriesTakeTheTimbresWithThemAndNothingElseChanges) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const Bytes s01 = setupbytes::s01(version, {{0, "A"}, {2, "B"}, {6, "C"}});
        const Bytes v01 = setupbytes::v01(version, {{"KIT", {{0, 0, 0x30, 0}, {1, 0x31, 0x50, 0}, {5, 0x51, 0x7F, 0}}}},
                                          {{0, 0, 0x40}, {1, 2, 0x41}, {5, 6, 0x42}, {9, 2, 0}});
        SetupFile table;
        VoiceFile voices;
        ASSERT_EQ(table.read(s01.data(), s01.size()), SETUP_READ);
        ASSERT_EQ(voices.read(v01.data(), v01.size()), SETUP_READ);
        // Indices count from 0: B goes from 2 to 1, and C from 6 to 2, the slot B gives up in the
        // same call. The moves have to be judged as a set, since slot 2 is occupied when the call
        // begins.
        ASSERT_TRUE(moveEntries(table, &voices, {{2, 1}, {6, 2}}));
        EXPECT_EQ(table.waveFileName(0), "A.W01");
        EXPECT_EQ(table.waveFileName(1), "B.W02");
        EXPECT_EQ(table.waveFileName(2), "C.W03");
        EXPECT_FALSE(table.used(6));
        // Read back from the raw bytes: every timbre plays its wave's entry.
        EXPECT_EQ(setupbytes::entryName(table.bytes(), 1), "B");
        // Follows each timbre from the raw voice bytes to the raw table, without the classes under
        // test, so an error they share cannot hide. Timbres 0, 1 and 5 must still reach A, B and
        // C.
        for (const auto& [timbre, wave] : setupbytes::playedTimbres(voices.bytes()))
            EXPECT_EQ(setupbytes::entryName(table.bytes(), wave), timbre == 0 ? "A" : timbre == 1 ? "B" : "C");
        // Timbre 9 played nothing but named entry 2 (B): it follows B too.
        EXPECT_EQ(voices.timbreWave(9), 1);
        // Only the table's entries moved, whole; in the voices only wave bytes.
        const std::size_t table0 = setupbytes::tableAt(version);
        // The table is 64 entries of 16 bytes, 1024 in all; no byte outside it may change.
        for (std::size_t at : differences(s01, table.bytes())) EXPECT_TRUE(at >= table0 && at < table0 + 1024) << at;
        // The 16 bytes of old entry 2 must equal those of new entry 1, so whatever follows the
        // eight name bytes has moved along with the name.
        EXPECT_TRUE(std::equal(s01.begin() + long(table0 + 32), s01.begin() + long(table0 + 48),
                               table.bytes().begin() + long(table0 + 16)));
        for (std::size_t at : differences(v01, voices.bytes())) {
            // The wave is the first byte of a timbre's record, so a permitted change lies at a
            // whole number of records from the start of the timbres. Pitches and key ranges must
            // not appear here.
            EXPECT_GE(at, setupbytes::V01_TIMBRES) << at;
            EXPECT_EQ((at - setupbytes::V01_TIMBRES) % setupbytes::V01_TIMBRE, 0u) << at;
        }
        // The comparison above stops at the shorter file, so a lost or added tail would show only
        // here.
        EXPECT_EQ(voices.bytes().size(), v01.size());
    }
}

TEST(SetupFiles, MovesThatWouldLoseAnEntryAreRefusedWhole) {
    const Bytes s01 = setupbytes::s01(1, {{0, "A"}, {2, "B"}, {6, "C"}});
    SetupFile table;
    ASSERT_EQ(table.read(s01.data(), s01.size()), SETUP_READ);
    // Slots run from 0 to 63, so 64 and -1 are both outside. In the pairs with a repeated target
    // or source the first move would be valid alone; the list is refused because of the second.
    const std::vector<std::vector<EntryMove>> refused = {
        {{2, 6}},          // onto C, which stays
        {{1, 5}},          // an empty entry
        {{0, 9}, {2, 9}},  // one target twice
        {{0, 3}, {0, 4}},  // one source twice
        {{0, 64}},
        {{-1, 3}},
    };
    for (const auto& moves : refused) {
        EXPECT_FALSE(moveEntries(table, nullptr, moves));
        // No part of a refused list may have been carried out, and each case relies on that,
        // because all of them use the same table.
        EXPECT_EQ(table.bytes(), s01);
    }
    // A swap, and a move onto an entry that itself moves on.
    ASSERT_TRUE(moveEntries(table, nullptr, {{0, 2}, {2, 0}}));
    EXPECT_EQ(table.name(0), "B");
    EXPECT_EQ(table.name(2), "A");
    // After the swap A is in 2 and C in 6. Both sources are read as they stood before the call: A
    // lands in 6 and C in 10, and A is not carried on to 10 by the second move.
    ASSERT_TRUE(moveEntries(table, nullptr, {{2, 6}, {6, 10}}));
    EXPECT_EQ(table.name(6), "A");
    EXPECT_EQ(table.name(10), "C");
    EXPECT_FALSE(table.used(2));
}

TEST(SetupFiles, ContentProblemsAreNamed) {
    // Names are compared without regard to case, so drum at index 8 joins DRUM at 0 and 12. The
    // messages count slots, voices and timbres from 1, hence 1, 9 and 13.
    const Bytes s01 = setupbytes::s01(1, {{0, "DRUM"}, {3, "SNARE"}, {8, "drum"}, {12, "DRUM"}, {20, "D*M"}});
    // The voice refers to timbre index 1 twice, yet the empty slot behind it, wave 5, is reported
    // once, as timbre 2 and slot 6.
    const Bytes v01 = setupbytes::v01(1, {{"PIANO", {{0, 0, 0x7F, 0}, {1, 0, 0x7F, 0}, {1, 0, 0x10, 0}}}},
                                      {{0, 3, 0x40}, {1, 5, 0x40}, {2, 7, 0}});
    SetupFile table;
    VoiceFile voices;
    ASSERT_EQ(table.read(s01.data(), s01.size()), SETUP_READ);
    ASSERT_EQ(voices.read(v01.data(), v01.size()), SETUP_READ);
    // Timbre 3 points at an empty entry but no voice plays it.
    EXPECT_EQ(setupContentProblems(table, &voices),
              (std::vector<std::string>{"slots 1, 9 and 13 name one wave, DRUM", "slot 21: D*M is no DOS file name",
                                        "voice 1 PIANO: timbre 2 plays slot 6, which is empty"}));
}

// The cases fit 12 * octave + 3 * group + semitone + 1, with the octave in the high four bits and
// the group and semitone in two bits each. 0x4E is octave 4, group 3, semitone 2: 48 + 9 + 2 + 1 =
// 60. The fourth semitone of a group is the first of the next, so 0x4F and 0x50 both give 61. 0xA9
// would be 128, above the highest MIDI note, and gives -1.
TEST(KeyCodes, ReadAsOctaveGroupAndSemitone) {
    const struct {
        uint8_t code;
        int midi;
        const char* name;
    } cases[] = {
        {0x00, 1, "C#-2"}, {0x4E, 60, "C3"}, {0x4F, 61, "C#3"}, {0x50, 61, "C#3"},
        {0xA7, 127, "G8"}, {0xA8, 127, "G8"}, {0xA9, -1, "?"}, {0xFF, -1, "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyCodeToMidi(c.code), c.midi) << int(c.code);
        // A code without a note passes its -1 on, and the name for that is a question mark.
        EXPECT_EQ(midiNoteName(keyCodeToMidi(c.code)), c.name) << int(c.code);
    }
    // Code 0x00 is already note 1, so note 0 is checked by number. Octaves are numbered so that 60
    // is C3: 69 / 12 is 5, less 2 is 3, and the remainder 9 is A.
    EXPECT_EQ(midiNoteName(0), "C-2");
    EXPECT_EQ(midiNoteName(69), "A3");
}

}  // namespace
