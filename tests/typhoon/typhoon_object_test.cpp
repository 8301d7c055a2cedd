// The Typhoon's voices, performances, setups and filter tables, read from
// fixtures built byte by byte (support/typhoon_bytes.h); which file a
// reference names, and the files that go with an object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/typhoon_bytes.h"
#include "typhoon/typhoon_object.h"
#include "wave/typhoon_wave.h"

namespace {

using typhoonbytes::Bytes;
using typhoonbytes::Ref;

TEST(TyphoonObjects, KindsComeFromTheExtensionAndTheForm) {
    const struct {
        const char* name;
        TyphoonKind kind;
    } names[] = {
        {"PAD_1.O01", TYPHOON_VOICE},     {"pad_1.p12", TYPHOON_PERFORMANCE}, {"SONG.X01", TYPHOON_SETUP},
        {"LOWPASS.T03", TYPHOON_FILTER_TABLE}, {"DRUM_1.C01", TYPHOON_WAVE}, {"DRUM_1.A99", TYPHOON_WAVE},
        {"KICK.W01", TYPHOON_NO_KIND},    {"PAD.O1", TYPHOON_NO_KIND},        {"PAD.OX1", TYPHOON_NO_KIND},
        {"PAD.O012", TYPHOON_NO_KIND},    {"O01", TYPHOON_NO_KIND},           {"KIT.S01", TYPHOON_NO_KIND},
    };
    for (const auto& c : names) EXPECT_EQ(typhoonKindOfName(c.name), c.kind) << c.name;
    EXPECT_EQ(typhoonKindOfForm(0x54595056), TYPHOON_VOICE);  // "TYPV"
    EXPECT_EQ(typhoonKindOfForm(0x54595050), TYPHOON_PERFORMANCE);
    EXPECT_EQ(typhoonKindOfForm(0x54595053), TYPHOON_SETUP);
    EXPECT_EQ(typhoonKindOfForm(0x41494643), TYPHOON_NO_KIND);  // "AIFC"
    EXPECT_STREQ(typhoonKindText(TYPHOON_FILTER_TABLE), "Filter table");
    EXPECT_FALSE(isTyphoonObjectKind(TYPHOON_WAVE));
    EXPECT_TRUE(isTyphoonObjectKind(TYPHOON_SETUP));
}

TEST(TyphoonObjects, AnObjectGivesItsNameIdAndReferences) {
    // An odd chunk before the name: the padding byte after it is passed over.
    const Bytes bytes = typhoonbytes::form(
        "TYPV", {typhoonbytes::chunk("ODD ", {1, 2, 3}), typhoonbytes::nameChunk("PAD 1"), typhoonbytes::applChunk(0xCAFE0001),
                 typhoonbytes::refsChunk({{"STRINGS", 0x11223344, "PADS_1"}, {"AIR 2", 7, ""}, {"HALFNAME", 0, "DISKNAME"}})});
    TyphoonObject object;
    ASSERT_EQ(readTyphoonObject(bytes.data(), bytes.size(), object), TYPHOON_OBJECT_READ);
    EXPECT_EQ(object.kind, TYPHOON_VOICE);
    std::vector<std::string> chunks;
    for (const TyphoonChunk& c : object.chunks) chunks.push_back(chunkIdText(c.id) + ":" + std::to_string(c.size));
    EXPECT_EQ(chunks, (std::vector<std::string>{"ODD :3", "NAME:8", "APPL:32", "REFS:60"}));
    ASSERT_TRUE(object.hasName);
    EXPECT_EQ(object.name, "PAD 1");
    ASSERT_TRUE(object.hasId);
    EXPECT_EQ(object.id, 0xCAFE0001u);
    ASSERT_TRUE(object.hasReferences);
    ASSERT_EQ(object.references.size(), 3u);
    EXPECT_EQ(object.references[0].name, "STRINGS");
    EXPECT_EQ(object.references[0].id, 0x11223344u);
    EXPECT_TRUE(object.references[0].diskKnown);
    EXPECT_EQ(object.references[0].disk, "PADS_1");
    EXPECT_EQ(object.references[1].name, "AIR 2");
    EXPECT_FALSE(object.references[1].diskKnown);
    EXPECT_EQ(object.references[1].disk, "");
    EXPECT_EQ(object.references[2].name + "/" + object.references[2].disk, "HALFNAME/DISKNAME");
    EXPECT_EQ(object.referenceBytesLeft, 0u);
}

// What does not read as this reading has it says so: nothing is made up.
TEST(TyphoonObjects, FilesOfAnotherLayoutSayWhatTheyHold) {
    TyphoonObject object;
    const Bytes text = {'N', 'O', 'T', ' ', 'A', ' ', 'F', 'O', 'R', 'M', '!', '!'};
    EXPECT_EQ(readTyphoonObject(text.data(), text.size(), object), TYPHOON_OBJECT_NOT_FORM);
    EXPECT_EQ(readTyphoonObject(nullptr, 0, object), TYPHOON_OBJECT_NOT_FORM);

    // A FORM of chunks this reading does not know.
    Bytes other = typhoonbytes::form("TYPP", {typhoonbytes::chunk("PERF", Bytes(100, 1)), typhoonbytes::chunk("LIST", Bytes(20, 2))});
    ASSERT_EQ(readTyphoonObject(other.data(), other.size(), object), TYPHOON_OBJECT_READ);
    EXPECT_EQ(object.kind, TYPHOON_PERFORMANCE);
    EXPECT_EQ(object.chunks.size(), 2u);
    EXPECT_FALSE(object.hasName || object.hasId || object.hasReferences);

    // An APPL block of someone else's, a REFS of 45 bytes, a NAME of zeros
    // after its text.
    Bytes appl = typhoonbytes::chunk("APPL", {'s', 't', 'o', 'c', 5, 'O', 't', 'h', 'e', 'r'});
    Bytes refs = typhoonbytes::refsChunk({{"ONE", 1, ""}, {"TWO", 2, ""}});
    Bytes refsData(refs.begin() + 8, refs.end());
    refsData.insert(refsData.end(), 5, 9);
    Bytes name = typhoonbytes::chunk("NAME", {'K', 'I', 'T', 0, 'x', 'y'});
    Bytes odd = typhoonbytes::form("TYPS", {appl, typhoonbytes::chunk("REFS", refsData), name});
    ASSERT_EQ(readTyphoonObject(odd.data(), odd.size(), object), TYPHOON_OBJECT_READ);
    EXPECT_EQ(object.kind, TYPHOON_SETUP);
    EXPECT_FALSE(object.hasId);
    EXPECT_EQ(object.references.size(), 2u);
    EXPECT_EQ(object.referenceBytesLeft, 5u);
    EXPECT_EQ(object.name, "KIT");

    // Cut short: the FORM says more than the file holds; so does a chunk.
    const Bytes whole = typhoonbytes::object("TYPV", "LEAD", 5, {{"SAW", 6, ""}, {"SQUARE", 7, ""}});
    const Bytes cut(whole.begin(), whole.end() - 15);
    ASSERT_EQ(readTyphoonObject(cut.data(), cut.size(), object), TYPHOON_OBJECT_CUT);
    EXPECT_EQ(object.name, "LEAD");
    EXPECT_EQ(object.id, 5u);
    EXPECT_EQ(object.references.size(), 1u);
    Bytes huge = whole;
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    EXPECT_EQ(readTyphoonObject(huge.data(), huge.size(), object), TYPHOON_OBJECT_CUT);
    EXPECT_EQ(object.references.size(), 2u);
    // A FORM of another type still reads, of no kind.
    Bytes aiff = whole;
    std::memcpy(aiff.data() + 8, "AIFC", 4);
    ASSERT_EQ(readTyphoonObject(aiff.data(), aiff.size(), object), TYPHOON_OBJECT_READ);
    EXPECT_EQ(object.kind, TYPHOON_NO_KIND);
    EXPECT_EQ(chunkIdText(object.formType), "AIFC");
    EXPECT_EQ(chunkIdText(0x41420A7F), "AB??");
    EXPECT_EQ(printableName(std::string("A\x01\xE9Z", 4)), "A??Z");
}

TEST(TyphoonObjects, FilterTablesAreCheckedAsTheNotesDescribeThem) {
    Bytes table = typhoonbytes::filterTable(3);
    EXPECT_EQ(filterTableProblem(table.data(), table.size()), "");
    EXPECT_EQ(filterTableProblem(table.data(), 4095), "not 4,096 bytes");
    Bytes wrong = table;
    wrong[0] = 'X';
    EXPECT_EQ(filterTableProblem(wrong.data(), wrong.size()), "no LM8953 at its start");
    wrong = table;
    wrong[15] = 1;
    EXPECT_EQ(filterTableProblem(wrong.data(), wrong.size()), "no zeros after LM8953");
}

Bytes waveWithId(uint32_t id, int16_t level) {
    TyphoonWave wave;
    wave.rate = 33333;
    wave.samples.assign(64, int16_t(level << 4));
    wave.hasInfo = true;
    wave.info.id = id;
    Bytes file;
    EXPECT_EQ(encodeTyphoonWave(wave, TYPHOON_COMPRESSED, file), TYPHOON_ENCODED);
    return file;
}

// A reference finds its object by id whatever its name; by name (blanks
// as "_") when nothing has the id, the kind below first; and a unit takes
// everything reached, each once, the object first.
TEST(TyphoonObjects, ReferencesResolveByIdThenByNameAndUnitsFollowThem) {
    const std::vector<std::pair<std::string, Bytes>> group = {
        {"DRUM_1.O01", typhoonbytes::object("TYPV", "DRUM 1", 100, {{"KICK", 1, "DRUMS"}, {"DRUM 1", 99, ""}})},
        {"RENAMED.C01", waveWithId(1, 100)},
        {"DRUM_1.C01", waveWithId(2, 200)},
        {"SONG.X01", typhoonbytes::object("TYPS", "SONG", 300, {{"LIVE", 200, ""}})},
        {"LIVE.P01", typhoonbytes::object("TYPP", "LIVE", 200, {{"DRUM 1", 100, ""}, {"BASS", 101, ""}, {"LIVE", 200, ""}})},
        {"BASS.O01", typhoonbytes::object("TYPV", "BASS", 101, {{"DRUM_1", 2, ""}, {"GONE", 55, "OLD DISK"}})},
        {"NOTES.TXT", Bytes{'h', 'i'}},
    };
    std::vector<TyphoonItem> items;
    for (const auto& [name, bytes] : group) items.push_back(typhoonItem(name, bytes));
    EXPECT_TRUE(items[1].hasId);
    EXPECT_EQ(items[1].id, 1u);
    EXPECT_EQ(items[0].references.size(), 2u);
    EXPECT_EQ(items[6].kind, TYPHOON_NO_KIND);

    const struct {
        Ref ref;
        TyphoonKind from;
        int found;
        bool byName;
    } cases[] = {
        {{"KICK", 1, "DRUMS"}, TYPHOON_VOICE, 1, false},      // by id: the file's name does not matter
        {{"DRUM 1", 99, ""}, TYPHOON_VOICE, 2, true},         // by name, the wave before the voice
        {{"drum 1", 99, ""}, TYPHOON_PERFORMANCE, 0, true},   // by name, the voice for a performance
        {{"DRUM 1", 99, ""}, TYPHOON_SETUP, 0, true},         // of no kind below: the first of any kind
        {{"GONE", 55, "OLD DISK"}, TYPHOON_VOICE, -1, false},
        {{"", 56, ""}, TYPHOON_VOICE, -1, false},
        {{"NOTES", 57, ""}, TYPHOON_VOICE, -1, false},        // a file of no Typhoon kind is none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref.name);
        TyphoonReference r;
        r.name = c.ref.name;
        r.id = c.ref.id;
        bool byName = true;
        EXPECT_EQ(resolveTyphoonReference(r, c.from, items, byName), c.found);
        EXPECT_EQ(byName, c.byName);
    }

    EXPECT_EQ(typhoonUnit(3, items), (std::vector<std::size_t>{3, 0, 1, 2, 4, 5}));
    EXPECT_EQ(typhoonUnit(5, items), (std::vector<std::size_t>{5, 2}));
    EXPECT_EQ(typhoonUnit(1, items), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(typhoonUnit(9, items).empty());
}

}  // namespace
