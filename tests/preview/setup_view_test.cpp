// The setup view: what it says of a setup read from its group (its wave
// table against the group's files, its voices, what is wrong), and the
// view itself on a real library, taken out by the real pkunzip.

#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview/setup_view.h"
#include "preview_session.h"
#include "support/pixels.h"
#include "support/screen_reader.h"
#include "support/setup_bytes.h"

namespace {

using namespace previewtest;
using setupbytes::Bytes;

// Key words in the PC BIOS layout, scan code in the high byte and ASCII in the low one: Esc is
// scan 0x01 with character 0x1B.
constexpr uint16_t RAW_ESC = 0x011B;
constexpr uint16_t RAW_ENTER = 0x1C0D;

// The kit: A in slot 1, B in slot 3, C in slot 7, one voice playing
// the three over the keyboard. Keys in the code as the program reads it:
// 0x4E is MIDI 60 (C3).
Bytes kitTable(int version = 1) { return setupbytes::s01(version, {{0, "A"}, {2, "B"}, {6, "C"}}); }
// Slots and timbres count from 0 here and from 1 in the view, so a timbre on slot 6 shows as W07.
// Key codes are not consecutive semitones: each 16 codes span one octave that begins at C#. So
// 0x4D is B2, 0x4E is C3, and 0x62, 20 codes above C3, is D#4, only 15 semitones up.
Bytes kitVoices(int version = 1) {
    return setupbytes::v01(version, {{"KIT", {{0, 0x00, 0x4D, 0}, {1, 0x4E, 0x6D, 2}, {2, 0x6E, 0xA7, 0}}}},
                           {{0, 0, 0x4E}, {1, 2, 0x4E}, {2, 6, 0x62}});
}

// A null pointer stands for contents that were not obtained. The list of names then decides what
// is reported: a name in the list with null contents could not be taken out, a name absent from it
// is not in the group.
GroupSetup readKit(const std::vector<std::string>& files, const Bytes* table, const Bytes* voices,
                   const Bytes* performances = nullptr) {
    // The order is fixed: .S01, .V01, .U01.
    const std::vector<uint8_t>* contents[3] = {table, voices, performances};
    GroupSetup setup;
    readGroupSetup(setup, "SET", files, contents);
    return setup;
}

TEST(SetupViewTexts, TableAgainstTheGroupVoicesAndWhatIsWrong) {
    const Bytes table = kitTable(), voices = kitVoices(2);
    // The names cover each outcome of the table check: A matches by name and number, b.w05 matches
    // B despite its case but not slot 3, and C.TXT does not count as the wave C.
    const std::vector<std::string> files = {"A.W01", "b.w05", "SET.S01", "SET.V01", "C.TXT"};
    const SetupViewTexts texts = setupViewTexts(readKit(files, &table, &voices), files, {1, 2, 1, 8, 1});
    EXPECT_EQ(texts.heading, "Setup : SET");
    EXPECT_EQ(texts.files[0], ".S01 : version 1");
    EXPECT_EQ(texts.files[1], ".V01 : version 2");
    EXPECT_EQ(texts.files[2], ".U01 : missing");
    EXPECT_EQ(texts.table, (std::vector<std::string>{" 1   A        ok", " 3   B        other number: W05",
                                                     " 7   C        missing"}));
    // A missing .U01 and differing versions of table and voices add no line here. The missing wave
    // is named with the number of its slot, so slot 7 gives C.W07.
    EXPECT_EQ(texts.problems,
              (std::vector<std::string>{
                  "Not all its waves are in the group: 1 missing, 1 under another number",
                  "Missing: C.W07"}));
    EXPECT_EQ(texts.voices, (std::vector<std::string>{" 1 KIT        3 timbres",
                                                      "         1   W01 A        C#-2..B2   C3",
                                                      "         2   W03 B          C3..B4   C3",
                                                      "         3   W07 C          C5..G8   D#4"}));
}

TEST(SetupViewTexts, BadFilesAndWhatIsLeftToShow) {
    const Bytes table = kitTable(), voices = kitVoices();
    Bytes shortTable = table;
    // Shorter than the 1271 bytes a version 1 table has, so the size is what gets refused.
    shortTable.resize(1000);
    Bytes unknown = voices;
    // Only the version text changes and the length stays, so the refusal can come from the version
    // alone.
    std::memcpy(unknown.data() + 7, "0300", 4);
    // Slot 9 counted from 0 is slot 10 in the message, and the kit's table fills only 1, 3 and 7.
    const Bytes stray = setupbytes::v01(1, {{"PAD", {{0, 0, 0x7F, 0}}}}, {{0, 9, 0x4E}});
    const std::vector<std::string> all = {"A.W01", "B.W03", "C.W07", "SET.S01", "SET.V01", "SET.U01"};
    const std::vector<std::string> voicesAlone = {"A.W01", "SET.V01"};
    const Bytes u01 = setupbytes::u01(1);
    const struct {
        const char* what;
        std::vector<std::string> files;
        const Bytes *table, *voices, *performances;
        std::vector<std::string> problems;
        std::string firstTableLine, firstVoiceLine;
    } cases[] = {
        {"whole", all, &table, &voices, &u01, {"Nothing: all 3 waves are in the group under their numbers"},
         " 1   A        ok", " 1 KIT        3 timbres"},
        {"a table of the wrong size", all, &shortTable, &voices, &u01,
         {"SET.S01: wrong size, 1000 bytes (version 1: 1271)"}, "No table: SET.S01 wrong size",
         " 1 KIT        3 timbres"},
        {"voices of an unknown version", all, &table, &unknown, &u01, {"SET.V01: unknown version"},
         " 1   A        ok", "No voices: SET.V01 unknown version"},
        {"a timbre on an empty slot", all, &table, &stray, &u01,
         {"voice 1 PAD: timbre 1 plays slot 10, which is empty"}, " 1   A        ok", " 1 PAD        1 timbre"},
        {"performances the archiver could not give", all, &table, &voices, nullptr,
         {"SET.U01: could not be taken out of the group"},
         " 1   A        ok", " 1 KIT        3 timbres"},
        {"voices without their table", voicesAlone, nullptr, &voices, nullptr, {"no SET.S01 in the group for SET.V01"},
         "No SET.S01 in the group", " 1 KIT        3 timbres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One size per file, in the same order as the names. At 1 each the total stays far below a
        // disk, so no size problem joins the expected ones.
        std::vector<int16_t> sizes(c.files.size(), 1);
        const SetupViewTexts texts =
            setupViewTexts(readKit(c.files, c.table, c.voices, c.performances), c.files, sizes);
        EXPECT_EQ(texts.problems, c.problems);
        ASSERT_FALSE(texts.table.empty());
        EXPECT_EQ(texts.table[0], c.firstTableLine);
        ASSERT_FALSE(texts.voices.empty());
        EXPECT_EQ(texts.voices[0], c.firstVoiceLine);
    }
    // Without its table, a voice shows its waves by number only.
    const SetupViewTexts alone = setupViewTexts(readKit(voicesAlone, nullptr, &voices), voicesAlone, {1, 8});
    // The number comes from the timbre and the name from the table; the name's column stays blank
    // so that the key ranges still line up.
    EXPECT_EQ(alone.voices[1], "         1   W01          C#-2..B2   C3");
}

// The sizes given add up to 719, yet 721k is expected: the total counts more than the files' own
// sizes, and that takes it past 720.
TEST(SetupViewTexts, ASetupLargerThanADiskIsSaid) {
    const Bytes table = kitTable(), voices = kitVoices();
    const std::vector<std::string> files = {"A.W01", "B.W03", "C.W07", "SET.S01", "SET.V01"};
    const SetupViewTexts texts = setupViewTexts(readKit(files, &table, &voices), files, {300, 300, 110, 1, 8});
    EXPECT_EQ(texts.problems, (std::vector<std::string>{"With its waves, at least 721k: more than one 720K disk holds"}));
}

class SetupPreview : public PreviewSession {
protected:
    // Must run before makeGroup, which zips the files from LIB and then removes them.
    void put(const std::string& name, const Bytes& bytes) {
        writeText(root_ / "LIB" / name, std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(SetupPreview, EnterOnAnyFileOfTheSetupShowsItAndLeavesNothing) {
    for (const char* name : {"A.W01", "B.W05"}) soxWave(root_ / "LIB" / name, "0.01");
    put("SET.S01", kitTable());
    put("SET.V01", kitVoices());
    put("SET.U01", setupbytes::u01(1));
    // The comments go to zip as one line per file, so the empty ones hold the places of the last
    // two files.
    makeGroup("KIT", {"A.W01", "B.W05", "SET.S01", "SET.V01", "SET.U01"}, {"a", "b", "Kit setup", "", ""});
    for (const char* chosen : {"SET.S01", "SET.V01", "SET.U01"}) {
        SCOPED_TRACE(chosen);
        selectFile(chosen);
        Window& window = mainWindow();
        // Taken once the main window exists, so the comparison covers what the view must put back.
        const support::FrameCopy before = support::copyFrame();
        // Queued before the command starts, since previewCommand returns only after the Esc at the
        // end of this script has closed the view.
        script().call([] {
            for (const char* text : {"Preview Setup", "Setup : SET", ".S01 : version 1", ".U01 : version 1",
                                     "What Is Wrong :", "1 missing, 1 under another number", "Missing: C.W07",
                                     "Slot Name     In the Group", " 3   B        other number: W05",
                                     " 7   C        missing", " 1 KIT        3 timbres", "W07 C          C5..G8   D#4"})
                EXPECT_TRUE(support::screenShows(text)) << text;
        }).key(RAW_ESC);
        ASSERT_TRUE(runSession([&] { previewCommand(window, 0x0501); }));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
        EXPECT_TRUE(scratchLeftovers().empty());
        EXPECT_EQ(dos::currentDrive(), 2);
        EXPECT_EQ(otherDrives(), std::vector<int>{});
    }
}

}  // namespace
