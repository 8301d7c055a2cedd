// The view of a Typhoon object: what it says of a voice, performance,
// setup or filter table built byte by byte (support/typhoon_bytes.h)
// against the Typhoon files of its group, and the view itself on a real
// library, taken out by the real pkunzip.

#include <string>
#include <vector>

#include "preview/object_view.h"
#include "library/main_view.h"
#include "preview/preview.h"
#include "preview_session.h"
#include "support/pixels.h"
#include "support/screen_reader.h"
#include "support/typhoon_bytes.h"
#include "wave/typhoon_wave.h"

namespace {

using namespace previewtest;
using typhoonbytes::Bytes;

// A BIOS key word: scan code 01 in the high byte, ASCII 1B in the low one, which is Escape.
constexpr uint16_t RAW_ESC = 0x011B;

// Encodes 300 equal samples as a compressed Typhoon wave that carries the given id in its info.
// The id is all that matters to these tests: it is what a reference in an object is matched with.
// The check inside does not end the test, so a failed encoding is reported here and whatever is in
// the buffer is still returned.
Bytes waveWithId(uint32_t id) {
    TyphoonWave wave;
    wave.samples.assign(300, 16 * 100);
    wave.hasInfo = true;
    wave.info.id = id;
    Bytes file;
    EXPECT_EQ(encodeTyphoonWave(wave, TYPHOON_COMPRESSED, file), TYPHOON_ENCODED);
    return file;
}

// Reads each name and its bytes into the item the view matches references against, in the order
// given.
std::vector<TyphoonItem> itemsOf(const std::vector<std::pair<std::string, Bytes>>& files) {
    std::vector<TyphoonItem> items;
    for (const auto& [name, bytes] : files) items.push_back(typhoonItem(name, bytes));
    return items;
}

// The three references take the three ways a lookup can end: found by id, found by name alone, and
// not found.
TEST(ObjectViewTexts, AVoiceItsReferencesAndTheGroup) {
    const Bytes voice = typhoonbytes::object("TYPV", "PAD 1", 0xCAFE0001,
                                             {{"STRINGS", 0x11, "PADS_1"}, {"AIR 2", 0x99, ""}, {"GONE", 0x55, ""}});
    // STRNGS.C01 is spelled differently from the reference STRINGS, so only the id 0x11 can join
    // them. AIR_2.C01 carries 0x12 where the voice asks for 0x99, so only its name can, with the
    // blank of "AIR 2" standing as an underscore.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"PAD_1.O01", voice}, {"STRNGS.C01", waveWithId(0x11)}, {"AIR_2.C01", waveWithId(0x12)}};
    // The names run parallel to the sizes in kilobytes passed below. NOTES.TXT is in the group's
    // list but has no item, as it is no Typhoon file.
    const std::vector<std::string> names = {"PAD_1.O01", "STRNGS.C01", "AIR_2.C01", "NOTES.TXT"};
    const ObjectViewTexts texts =
        objectViewTexts("PAD_1.O01", 1, "Warm pad", voice, itemsOf(files), true, names, {1, 300, 200, 1});
    EXPECT_EQ(texts.heading, "Voice : PAD 1");
    EXPECT_EQ(texts.facts, (std::vector<std::string>{"File : PAD_1.O01   Size : 1kb", "Comment : Warm pad",
                                                     "Id : CAFE0001", "FORM TYPV holds : NAME APPL PARM REFS"}));
    EXPECT_EQ(texts.references, (std::vector<std::string>{"STRINGS   00000011  PADS_1    STRNGS.C01",
                                                          "AIR 2     00000099  unknown   AIR_2.C01, by name",
                                                          "GONE      00000055  unknown   not in the group"}));
    // The reference found by name counts as present, so one of three is missing and not two.
    EXPECT_EQ(texts.problems, (std::vector<std::string>{"Not in the group: 1 of the 3 it refers to: GONE"}));

    // All there: nothing wrong, and how many files go with it.
    const Bytes whole = typhoonbytes::object("TYPV", "PAD 1", 1, {{"STRINGS", 0x11, "PADS_1"}});
    // The voice itself is counted, so one reference that is found makes 2 files.
    const ObjectViewTexts good = objectViewTexts("PAD_1.O01", 1, "", whole, itemsOf({{"PAD_1.O01", whole}, files[1]}),
                                                 true, names, {1, 300, 200, 1});
    EXPECT_EQ(good.problems, (std::vector<std::string>{"Nothing: the group holds all it refers to, 2 files in all"}));
    // Too much for one disk with what it takes along; a group that could
    // not be read says so rather than "not in the group".
    const ObjectViewTexts large = objectViewTexts("PAD_1.O01", 1, "", whole, itemsOf({{"PAD_1.O01", whole}, files[1]}),
                                                  true, names, {1, 800, 200, 1});
    // The sizes are looked up by name: 1k for the voice and 800k for STRNGS.C01 make 801k. The
    // 200k of AIR_2.C01 is left out, since this voice does not refer to it.
    EXPECT_EQ(large.problems,
              (std::vector<std::string>{"With its 2 files, at least 801k: more than one 720K disk holds"}));
    // The false says that the group could not be read. The items are empty here, but it is the
    // flag that makes the answer "not known" instead of "not in the group".
    const ObjectViewTexts unread = objectViewTexts("PAD_1.O01", 1, "", voice, {}, false, names, {1, 1, 1, 1});
    EXPECT_EQ(unread.references[0], "STRINGS   00000011  PADS_1    not known");
    EXPECT_EQ(unread.problems,
              (std::vector<std::string>{"The group's files could not be read: what it holds is not known"}));
}

// A file that does not read as this reading has it says what was not
// found; nothing is made up.
TEST(ObjectViewTexts, WhatDoesNotReadIsSaid) {
    const std::vector<std::string> names = {"X.P01"};
    const std::vector<int16_t> sizes = {1};
    // A well-formed FORM with a single chunk, so that name, id and references are each missing on
    // their own account and each gets a line of its own under the problems.
    const Bytes bare = typhoonbytes::form("TYPP", {typhoonbytes::chunk("PERF", Bytes(30, 1))});
    const ObjectViewTexts other = objectViewTexts("LIVE.P01", 1, "", bare, {}, true, names, sizes);
    // The kind is still known without a name, so the heading gives it and says what it lacks.
    EXPECT_EQ(other.heading, "Performance : (its name was not found in the file)");
    EXPECT_EQ(other.facts[2], "Id : not found in the file");
    EXPECT_EQ(other.facts[3], "FORM TYPP holds : PERF");
    EXPECT_EQ(other.problems, (std::vector<std::string>{
                                  "No NAME chunk: its own name was not found",
                                  "No Typhoon APPL block: its id was not found",
                                  "No REFS chunk: what it refers to was not found"}));
    EXPECT_EQ(other.references, (std::vector<std::string>{"No references were found in the file"}));

    const Bytes setup = typhoonbytes::object("TYPS", "SONG", 3, {});
    // With four bytes gone the length in the FORM's head promises more than the file holds. What
    // comes before the cut is still read, so the name SONG appears in the heading below.
    Bytes cut(setup.begin(), setup.end() - 4);
    // The extension O01 stands for a voice while the FORM is TYPS. The heading follows the FORM,
    // and the disagreement is listed as a problem.
    const ObjectViewTexts misnamed = objectViewTexts("SONG.O01", 1, "", cut, {}, true, names, sizes);
    EXPECT_EQ(misnamed.heading, "Setup : SONG");
    // Cut inside the head of its REFS chunk: that chunk is not there.
    EXPECT_EQ(misnamed.problems, (std::vector<std::string>{"The file ends before its FORM does: read as far as it goes",
                                                           "Its FORM makes it a setup, its file's name a voice",
                                                           "No REFS chunk: what it refers to was not found"}));
    // The same setup uncut: a REFS chunk that is there and lists nothing is no problem, unlike a
    // chunk that is absent.
    const ObjectViewTexts empty = objectViewTexts("SONG.X01", 1, "", setup, {}, true, names, sizes);
    EXPECT_EQ(empty.references, (std::vector<std::string>{"It refers to nothing"}));
    EXPECT_EQ(empty.problems, (std::vector<std::string>{"Nothing: it refers to nothing"}));

    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    const ObjectViewTexts none = objectViewTexts("SONG.X01", 1, "", text, {}, true, names, sizes);
    // With no FORM to go by, both the kind and the name come from the file's name, and the heading
    // says so.
    EXPECT_EQ(none.heading, "Setup : SONG (its file's name)");
    EXPECT_EQ(none.problems, (std::vector<std::string>{"Not an IFF FORM: no Typhoon setup"}));

    const Bytes table = typhoonbytes::filterTable(1);
    // A filter table is no FORM and has no name inside, so the heading takes the file's name. Its
    // 121 kernels of 32 bytes make up 3,872 of the 4,096 bytes.
    const ObjectViewTexts filter = objectViewTexts("LOWPASS.T01", 4, "", table, {}, true, names, sizes);
    EXPECT_EQ(filter.heading, "Filter table : LOWPASS");
    EXPECT_EQ(filter.facts[2], "121 kernels of 32 bytes after LM8953");
    EXPECT_EQ(filter.problems, (std::vector<std::string>{"Nothing: 4,096 bytes, LM8953, ten zeros and its kernels"}));
    // Five bytes under a filter table's name: the length alone rules it out.
    const ObjectViewTexts badFilter = objectViewTexts("LOWPASS.T01", 4, "", text, {}, true, names, sizes);
    EXPECT_EQ(badFilter.problems, (std::vector<std::string>{"Not a filter table: not 4,096 bytes"}));
}

// Adds files built in memory to the session's library directory, where the tests put them before
// makeGroup names them as members of a group.
class ObjectPreview : public PreviewSession {
protected:
    // The string is made from both ends of the buffer, not from a C string, so zero bytes within
    // an object are written too.
    void put(const std::string& name, const Bytes& bytes) {
        writeText(root_ / "LIB" / name, std::string(bytes.begin(), bytes.end()));
    }
};

// Enter on a voice: the view with what it refers to found in the group,
// the object file itself never changed, nothing left behind.
TEST_F(ObjectPreview, EnterOnAVoiceShowsWhatItRefersTo) {
    put("PAD_1.O01", typhoonbytes::object("TYPV", "PAD 1", 0xCAFE0001, {{"STRINGS", 0x11, "PADS_1"}, {"GONE", 5, ""}}));
    put("STRNGS.C01", waveWithId(0x11));
    put("LOWPASS.T01", typhoonbytes::filterTable(2));
    makeGroup("PADS", {"PAD_1.O01", "STRNGS.C01", "LOWPASS.T01"}, {"Pad voice", "", ""});
    // One group serves both passes: the voice with its references, then the filter table, which
    // has none.
    for (const char* chosen : {"PAD_1.O01", "LOWPASS.T01"}) {
        SCOPED_TRACE(chosen);
        selectFile(chosen);
        Window& window = mainWindow();
        // Copied once the main window is drawn and before the view opens, so the comparison after
        // the session shows whether closing the view restored each pixel.
        const support::FrameCopy before = support::copyFrame();
        const bool voice = chosen[0] == 'P';
        // The script is only queued here and runs inside runSession below, while the view waits
        // for a key. The Escape after the check closes the view; without it the session would have
        // nothing to end it.
        script().call([voice] {
            const std::vector<const char*> texts =
                voice ? std::vector<const char*>{"Preview Typhoon Object", "Voice : PAD 1", "Comment : Pad voice",
                                                 "Id : CAFE0001", "Not in the group: 1 of the 2 it refers to: GONE",
                                                 "STRINGS   00000011  PADS_1    STRNGS.C01",
                                                 "GONE      00000005  unknown   not in the group"}
                      : std::vector<const char*>{"Filter table : LOWPASS", "121 kernels of 32 bytes after LM8953",
                                                 "A filter table refers to nothing"};
            // EXPECT goes on after a text that is not found, so one run names all that are
            // missing.
            for (const char* text : texts) EXPECT_TRUE(support::screenShows(text)) << text;
        }).key(RAW_ESC);
        ASSERT_TRUE(runSession([&] { previewCommand(window, 0x0501); }));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(support::describeDifference(before, support::copyFrame()), "");
        EXPECT_TRUE(scratchLeftovers().empty());
        // DOS counts drives from 0 for A, so 2 is C: the scratch drive is no longer the current
        // one.
        EXPECT_EQ(dos::currentDrive(), 2);
        EXPECT_EQ(otherDrives(), std::vector<int>{});
    }
}

// The file list says what the Typhoon's files are: a wave's kind, an
// object's kind and its own name, read from its FORM once.
TEST_F(ObjectPreview, TheFileListShowsTheirKindsAndOwnNames) {
    put("PAD_1.O01", typhoonbytes::object("TYPV", "PAD 1", 1, {}));
    // This FORM has no NAME chunk, so its line in the list can give the kind but no name in
    // quotes.
    put("LIVE.P01", typhoonbytes::form("TYPP", {typhoonbytes::chunk("PERF", Bytes(4, 0))}));
    put("SONG.X01", typhoonbytes::object("TYPS", "MY SONG", 2, {}));
    put("STRNGS.C01", waveWithId(0x11));
    put("LOWPASS.T01", typhoonbytes::filterTable(2));
    makeGroup("PADS", {"PAD_1.O01", "LIVE.P01", "SONG.X01", "STRNGS.C01", "LOWPASS.T01"},
              {"Warm pad", "", "Set one", "Strings", ""});
    selectFile("PAD_1.O01");
    Window& window = mainWindow();
    // Builds the lines of the selected group again, which is when the objects' names are read out
    // of the archive.
    refreshFileList(window, directorySelection);
    std::vector<std::string> lines(library.fileLines, library.fileLines + library.fileLineCount);
    // After the size comes the kind, then an object's own name in quotes, then the group's comment
    // after a colon. The wave and the filter table get no quoted name.
    EXPECT_EQ(lines, (std::vector<std::string>{"PAD_1    O01   1k Voice \"PAD 1\": Warm pad",
                                               "LIVE     P01   1k Performance",
                                               "SONG     X01   1k Setup \"MY SONG\": Set one",
                                               "STRNGS   C01   1k Typhoon wave: Strings",
                                               "LOWPASS  T01   4k Filter table"}));
    EXPECT_TRUE(scratchLeftovers().empty());
    EXPECT_EQ(otherDrives(), std::vector<int>{});
    // Read once: the next look asks no archiver.
    for (LibraryNode* node = library.groupAt(directorySelection)->child; node; node = node->next) {
        // Filter tables are passed over because they have no FORM to read a name from. For the
        // other objects the flag must be set even where no name was found, as in LIVE.P01, or the
        // archiver would be started again for it at each look.
        if (isTyphoonObjectKind(typhoonKindOfName(node->name)) && typhoonKindOfName(node->name) != TYPHOON_FILTER_TABLE) {
            EXPECT_TRUE(static_cast<FileNode*>(node)->typhoonNameRead) << node->name;
        }
    }
}

}  // namespace
