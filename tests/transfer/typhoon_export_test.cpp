// Export onto the Typhoon's disks: a stick whose first image is the
// Typhoon's system disk (never written), the Typhoon's names with "_" for
// blanks, a stock wave made into a Typhoon wave on its way (asked once), a
// voice with what it refers to on one disk or the next, never split; all
// checked with mtools and fsck.fat. Import from them keeps their names.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/typhoon_bytes.h"
#include "transfer_session.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"

namespace {

using namespace transfertest;
using typhoonbytes::Bytes;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A Typhoon wave of ours with an id, frames long.
std::string typhoonWave(uint32_t id, uint32_t frames) {
    TyphoonWave wave;
    wave.samples.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) wave.samples[i] = int16_t(((i * 37) % 4096 - 2048) * 16);
    wave.hasInfo = true;
    wave.info.id = id;
    Bytes file;
    EXPECT_EQ(encodeTyphoonWave(wave, TYPHOON_COMPRESSED, file), TYPHOON_ENCODED);
    return text(file);
}

// A Typhoon wave of noise: a file near its 12 bits a sample, hard to
// compress.
std::string noiseWave(uint32_t id, uint32_t frames) {
    TyphoonWave wave;
    wave.samples.resize(frames);
    uint32_t seed = id * 2654435761u + 1;
    for (uint32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        wave.samples[i] = int16_t((int(seed >> 20) - 2048) * 16);
    }
    wave.hasInfo = true;
    wave.info.id = id;
    Bytes file;
    EXPECT_EQ(encodeTyphoonWave(wave, TYPHOON_COMPRESSED, file), TYPHOON_ENCODED);
    return text(file);
}

// A stock wave of 262,142 samples, more than the Typhoon takes: its
// lengths patched to 17 bits, as only another tool writes them.
std::string tooLongStockWave() {
    Tx16wWave wave;
    wave.samples.assign(1000, 300);
    Bytes bytes;
    EXPECT_EQ(encodeTx16w(wave, bytes), WAVE_ENCODED);
    bytes.resize(32 + 131071 * 3, 0);
    bytes[22] = WAVE_FORMAT_LOOPED;
    for (const auto& [at, value] : {std::pair{24, 0xFF}, {25, 0xFF}, {26, 0x07}, {27, 0xFF}, {28, 0xFF}, {29, 0x53}})
        bytes[std::size_t(at)] = uint8_t(value);
    return text(bytes);
}

class TyphoonExport : public TransferSession {
protected:
    void SetUp() override {
        TransferSession::SetUp();
        if (IsSkipped()) return;
        if (!run("mdir -V >/dev/null 2>&1") || !run("command -v fsck.fat >/dev/null || test -x /usr/sbin/fsck.fat"))
            GTEST_SKIP() << "mtools and dosfstools are needed";
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        fs::create_directory(stick());
    }
    std::string image(const std::string& name) const { return (stick() / name).string(); }
    void mkfs(const std::string& name, const std::string& label) {
        ASSERT_TRUE(run("mkfs.fat -C -n " + label + " '" + image(name) + "' 720 >/dev/null"));
    }
    // The Typhoon's system disk: its boot sector's mark, its system file.
    void systemDisk(const std::string& name) {
        mkfs(name, "TYPHOON");
        ASSERT_TRUE(run("printf 'Y LM T8W' | dd of='" + image(name) + "' bs=1 seek=3 conv=notrunc status=none"));
        writeText(root_ / "STAGE" / "SYS", std::string(30000, 's'));
        ASSERT_TRUE(run("mcopy -i '" + image(name) + "' '" + (root_ / "STAGE" / "SYS").string() + "' ::TYPHOON.SYS"));
    }
    void mapStick(const std::string& mark) {
        const std::string drives = "A=" + floppy().string() + ":720K;B=" + (stick() / "DSKA*.IMG").string() + mark;
        setenv(dos::ENV_DRIVES, drives.c_str(), 1);
        dos::init();
        driveChoice = 2;  // B:
    }
    Names imageNames(const std::string& name) {
        std::string out;
        Names names;
        run("mdir -b -i '" + image(name) + "' ::", &out);
        for (std::size_t at = 0; (at = out.find("::/", at)) != std::string::npos;) {
            const std::size_t end = out.find('\n', at);
            names.push_back(out.substr(at + 3, end - at - 3));
            at = end;
        }
        return names;
    }
    std::string imageFile(const std::string& name, const std::string& file) {
        const fs::path out = root_ / "STAGE" / "back";
        fs::remove(out);
        EXPECT_TRUE(run("mcopy -n -i '" + image(name) + "' '::" + file + "' '" + out.string() + "'")) << file;
        return readText(out);
    }
    std::string label(const std::string& name) {
        std::string out;
        run("mlabel -s -i '" + image(name) + "' ::", &out);
        return out;
    }
    bool clean(const std::string& name) { return run("fsck.fat -n '" + image(name) + "' >/dev/null"); }
    // Presses key once the screen shows every one of texts (the program
    // may work a while before the box comes up).
    void whenShown(const std::vector<std::string>& texts, uint16_t key) {
        steps_.push_back(std::make_unique<std::function<void(platform::HeadlessHost&)>>());
        polls_.push_back(std::make_unique<int>(0));
        auto* step = steps_.back().get();
        int* polls = polls_.back().get();
        *step = [texts, key, step, polls](platform::HeadlessHost& h) {
            bool all = true;
            for (const std::string& t : texts) all = all && support::screenShows(t);
            if (all) h.key(key);
            else if (++*polls < 2000) h.wait(1).expand(*step);
            else ADD_FAILURE() << texts.front() << " never shown";
        };
        script().expand(*step);
    }

private:
    std::vector<std::unique_ptr<std::function<void(platform::HeadlessHost&)>>> steps_;
    std::vector<std::unique_ptr<int>> polls_;
};

// The group of a voice that refers to two waves, one by id under another
// name, one by its name alone, a stock wave looped from its first sample,
// a filter table and a note, all exported onto a stick whose first image is
// the system disk: the next image takes them, made as a plain disk with a
// label of its own; every name with "_" for a blank but the stock wave's,
// which becomes DRUM_1.C01 on the user's word, its loop from the second
// sample, as a Typhoon wave libsndfile's decoder gives back.
TEST_F(TyphoonExport, AGroupGoesOntoTheStickPastTheSystemDisk) {
    systemDisk("DSKA0000.IMG");
    mapStick("");
    ASSERT_TRUE(dos::isTyphoonDrive(1));
    const Bytes systemBefore = [&] {
        const std::string s = readText(image("DSKA0000.IMG"));
        return Bytes(s.begin(), s.end());
    }();
    Tx16wWave stock;
    stock.looped = true;
    stock.attackLength = 0;
    for (int i = 0; i < 400; ++i) stock.samples.push_back(int16_t((i * 13) % 1000 - 500));
    Bytes stockBytes;
    ASSERT_EQ(encodeTx16w(stock, stockBytes), WAVE_ENCODED);
    const std::string voice = text(typhoonbytes::object("TYPV", "PAD 1", 7, {{"STRINGS", 0x11, ""}, {"AIR 2", 99, ""}}));
    const std::string strings = typhoonWave(0x11, 3000), air = typhoonWave(0x12, 2000);
    const std::string filter = text(typhoonbytes::filterTable(5));
    makeGroup("PADS", {{"PAD 1.O01", voice},
                       {"STRNGS.C01", strings},
                       {"AIR 2.C01", air},
                       {"DRUM 1.W02", text(stockBytes)},
                       {"LOW PASS.T01", filter},
                       {"MY NOTES.TXT", "notes"}});
    logLibrary();
    select("PADS");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER);  // B:, the drive chosen last
    whenShown({"Overwrite Existing Files ?"}, 'n');
    whenShown({"The Typhoon System Disk Is Never Written", "Next: DSKA0001.IMG (a new blank disk)"}, RAW_ENTER);
    whenShown({"Convert Stock Waves To Typhoon Waves ?"}, 'y');
    whenShown({"LOOP FROM THE FIRST SAMPLE:", "EXPORTED AS DRUM_1.C01"}, RAW_ENTER);
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0312); }));
    EXPECT_TRUE(script().scriptDone());

    const std::string systemNow = readText(image("DSKA0000.IMG"));
    EXPECT_TRUE(Bytes(systemNow.begin(), systemNow.end()) == systemBefore) << "the system disk was written";
    EXPECT_EQ(imageNames("DSKA0001.IMG"),
              (Names{"STRNGS.C01", "AIR_2.C01", "PAD_1.O01", "DRUM_1.C01", "LOW_PASS.T01", "MY_NOTES.TXT"}));
    EXPECT_NE(label("DSKA0001.IMG").find("Volume label is DSKA0001"), std::string::npos) << label("DSKA0001.IMG");
    EXPECT_TRUE(clean("DSKA0001.IMG"));
    {
        const std::string boot = readText(image("DSKA0001.IMG")).substr(0, 512);
        EXPECT_EQ(boot.find("Y LM T8W"), std::string::npos) << "a new disk made of the system disk";
    }
    // The objects byte for byte.
    EXPECT_EQ(imageFile("DSKA0001.IMG", "PAD_1.O01"), voice);
    EXPECT_EQ(imageFile("DSKA0001.IMG", "STRNGS.C01"), strings);
    EXPECT_EQ(imageFile("DSKA0001.IMG", "AIR_2.C01"), air);
    EXPECT_EQ(imageFile("DSKA0001.IMG", "LOW_PASS.T01"), filter);
    // The stock wave as a Typhoon wave: its samples, its loop from the
    // second, and libsndfile knows it as DWVW.
    const std::string converted = imageFile("DSKA0001.IMG", "DRUM_1.C01");
    TyphoonWave back;
    ASSERT_EQ(readTyphoonWave(reinterpret_cast<const uint8_t*>(converted.data()), converted.size(), back), TYPHOON_READ);
    ASSERT_EQ(back.frames(), stock.samples.size());
    for (std::size_t i = 0; i < stock.samples.size(); ++i) ASSERT_EQ(back.samples[i] >> 4, stock.samples[i]) << i;
    EXPECT_TRUE(back.looped);
    EXPECT_EQ(back.loopStart, 1u);
    EXPECT_EQ(back.loopEnd, 400u);
    writeText(root_ / "STAGE" / "DRUM_1.C01", converted);
    std::string info;
    ASSERT_TRUE(run("sndfile-info '" + (root_ / "STAGE" / "DRUM_1.C01").string() + "'", &info));
    EXPECT_NE(info.find("DWVW"), std::string::npos) << info;
    // The library is as it was.
    EXPECT_EQ(archiveNames(lib() / "PADS.ZIP").size(), 6u);
}

// A voice and its waves go onto one disk or the next, never split: a disk
// without room for all of them takes none; a second voice on that disk
// that shares a wave finds it there and adds only itself. A stock wave
// left stock keeps its name and number; the question is asked once.
TEST_F(TyphoonExport, AnObjectIsNeverSplitOverTwoDisks) {
    const std::string big1 = typhoonWave(1, 120000), big2 = typhoonWave(2, 100000);
    // The first disk has room for the first wave, not for the voice with
    // both of its waves.
    mkfs("DSKA0000.IMG", "DRUMS");
    writeText(root_ / "STAGE" / "FILL", std::string(730112 - big1.size() - 4096, 'f'));
    ASSERT_TRUE(run("mcopy -i '" + image("DSKA0000.IMG") + "' '" + (root_ / "STAGE" / "FILL").string() + "' ::FILL.BIN"));
    mapStick(":typhoon");
    Tx16wWave stock;
    stock.samples.assign(500, 100);
    Bytes stockBytes;
    ASSERT_EQ(encodeTx16w(stock, stockBytes), WAVE_ENCODED);
    makeGroup("KIT", {{"KICK.O01", text(typhoonbytes::object("TYPV", "KICK", 10, {{"BIG1", 1, "DRUMS"}, {"BIG2", 2, ""}}))},
                      {"SNARE.O01", text(typhoonbytes::object("TYPV", "SNARE", 11, {{"BIG2", 2, ""}}))},
                      {"BIG1.C01", big1},
                      {"BIG2.C01", big2},
                      {"HAT 1.W01", text(stockBytes)},
                      {"HAT 2.W01", text(stockBytes)}});
    logLibrary();
    select("KIT");
    for (int16_t line = 1; line <= 6; ++line)
        if (line != 4) library.tagFile(directorySelection, line, true);  // BIG2 goes with the voices all the same
    Window& window = mainWindow(true);
    const std::size_t before = readText(image("DSKA0000.IMG")).size();
    script().key(RAW_ENTER);
    whenShown({"Overwrite Existing Files ?"}, 'n');
    whenShown({"DISK FULL! Please Insert Next Disk", "Next: DSKA0001.IMG (a new blank disk)"}, RAW_ENTER);
    whenShown({"Convert Stock Waves To Typhoon Waves ?"}, 'n');
    ASSERT_TRUE(runSession([&] { exportTaggedCommand(window, 0x0311); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(readText(image("DSKA0000.IMG")).size(), before);
    EXPECT_EQ(imageNames("DSKA0000.IMG"), (Names{"FILL.BIN"}));
    // mtools shows a name only up to its blank: the disk's own search
    // shows the stock names whole.
    EXPECT_EQ(imageNames("DSKA0001.IMG"), (Names{"BIG1.C01", "BIG2.C01", "KICK.O01", "SNARE.O01", "HAT.W01", "HAT.W02"}));
    Names onDisk;
    dos::FindData found;
    for (bool more = dos::findFirst("B:*.*", 0, found); more; more = dos::findNext(found)) onDisk.push_back(found.name);
    EXPECT_EQ(onDisk, (Names{"BIG1.C01", "BIG2.C01", "KICK.O01", "SNARE.O01", "HAT 1.W01", "HAT 2.W02"}));
    EXPECT_NE(label("DSKA0001.IMG").find("Volume label is DRUMS_1"), std::string::npos) << label("DSKA0001.IMG");
    EXPECT_TRUE(clean("DSKA0000.IMG"));
    EXPECT_TRUE(clean("DSKA0001.IMG"));
    EXPECT_EQ(imageFile("DSKA0001.IMG", "BIG2.C01"), big2);
}

// What no Typhoon disk takes is said and the export goes on: a stock wave
// too long for the Typhoon goes as it is, under the stock system's name; a
// voice that no empty disk holds with its waves goes not at all, nor do
// its waves, however they were tagged.
TEST_F(TyphoonExport, WhatTheTyphoonCannotTakeIsSaidAndTheRestGoes) {
    mapStick(":typhoon");
    const std::string voice = text(typhoonbytes::object("TYPV", "HUGE", 5, {{"NOISE1", 1, ""}, {"NOISE2", 2, ""}}));
    Tx16wWave shortWave;
    shortWave.samples.assign(700, -200);
    Bytes shortBytes;
    ASSERT_EQ(encodeTx16w(shortWave, shortBytes), WAVE_ENCODED);
    makeGroup("BIG", {{"HUGE.O01", voice},
                      {"NOISE1.C01", noiseWave(1, 262000)},
                      {"NOISE2.C01", noiseWave(2, 262000)},
                      {"LONG 1.W01", tooLongStockWave()},
                      {"SHORT 1.W02", text(shortBytes)}});
    logLibrary();
    select("BIG");
    Window& window = mainWindow(false);
    script().key(RAW_ENTER);  // B:, the drive chosen last
    whenShown({"Overwrite Existing Files ?"}, 'n');
    whenShown({"TOO LARGE FOR THE DISK : HUGE.O01", "with the 2 files it refers to, 828k"}, RAW_ENTER);
    whenShown({"Convert Stock Waves To Typhoon Waves ?"}, 'y');
    whenShown({"LONG 1.W01", "TOO LONG FOR THE TYPHOON", "NO TYPHOON WAVE: IT GOES AS IT IS"}, RAW_ENTER);
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0312); }));
    EXPECT_TRUE(script().scriptDone());
    Names onDisk;
    dos::FindData found;
    for (bool more = dos::findFirst("B:*.*", 0, found); more; more = dos::findNext(found)) onDisk.push_back(found.name);
    EXPECT_EQ(onDisk, (Names{"LONG 1.W01", "SHORT_1.C01"}));
    EXPECT_EQ(imageFile("DSKA0000.IMG", "LONG.W01").size(), 32u + 131071 * 3);
    EXPECT_NE(label("DSKA0000.IMG").find("Volume label is DSKA0000"), std::string::npos) << label("DSKA0000.IMG");
    EXPECT_TRUE(clean("DSKA0000.IMG"));
}

// Import from a Typhoon disk keeps the disk's names: "_" stays "_" (it
// may be a real underscore), and the files come in byte for byte.
TEST_F(TyphoonExport, ImportKeepsTheDisksNames) {
    mkfs("DSKA0000.IMG", "PADS");
    const std::string voice = text(typhoonbytes::object("TYPV", "PAD 1", 7, {{"DRUM 1", 0x21, ""}}));
    const std::string drum = typhoonWave(0x21, 1500);
    writeText(root_ / "STAGE" / "PAD_1.O01", voice);
    writeText(root_ / "STAGE" / "DRUM_1.C01", drum);
    ASSERT_TRUE(run("mcopy -i '" + image("DSKA0000.IMG") + "' '" + (root_ / "STAGE" / "PAD_1.O01").string() + "' '" +
                    (root_ / "STAGE" / "DRUM_1.C01").string() + "' ::"));
    mapStick("");
    ASSERT_TRUE(dos::isTyphoonDrive(1)) << "known by its files";
    makeGroup("KIT", {{"OLD.W01", "old"}});
    logLibrary();
    select("KIT");
    Window& window = mainWindow(true);
    script().key(RAW_ENTER);  // B:, the drive chosen last
    script().type("T").key(RAW_DOWN).type("T").key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { importCommand(window, 0x030E); }));
    EXPECT_TRUE(script().scriptDone());
    Names names = archiveNames(lib() / "KIT.ZIP");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (Names{"OLD.W01", "DRUM_1.C01", "PAD_1.O01"}));
    for (const auto& [name, bytes] : {std::pair{"PAD_1.O01", voice}, std::pair{"DRUM_1.C01", drum}}) {
        const fs::path out = root_ / "STAGE" / "back";
        ASSERT_TRUE(run("unzip -p '" + (lib() / "KIT.ZIP").string() + "' '" + name + "' > '" + out.string() + "'")) << name;
        EXPECT_EQ(readText(out), bytes) << name;
    }
}

// A voice chosen alone comes in with what it refers to from its disk: a
// wave by its id under another name, one by its name, through the import's
// one choice; what the disk lacks is said, and a wave it does not refer to
// stays on the disk.
TEST_F(TyphoonExport, AnImportedVoiceBringsWhatItRefersTo) {
    mkfs("DSKA0000.IMG", "PADS");
    const std::string voice = text(typhoonbytes::object(
        "TYPV", "PAD 1", 7, {{"DRUM 1", 0x21, ""}, {"AIR", 0x55, ""}, {"STRINGS", 0x77, "STRINGS1"}}));
    writeText(root_ / "STAGE" / "PAD_1.O01", voice);
    writeText(root_ / "STAGE" / "KICK.C01", typhoonWave(0x21, 1500));
    writeText(root_ / "STAGE" / "AIR.C01", typhoonWave(0x99, 900));
    writeText(root_ / "STAGE" / "OTHER.C01", typhoonWave(0x42, 700));
    std::string files;
    for (const char* name : {"PAD_1.O01", "KICK.C01", "AIR.C01", "OTHER.C01"})
        files += " '" + (root_ / "STAGE" / name).string() + "'";
    ASSERT_TRUE(run("mcopy -i '" + image("DSKA0000.IMG") + "'" + files + " ::"));
    mapStick("");
    makeGroup("KIT", {{"OLD.W01", "old"}});
    logLibrary();
    select("KIT");
    Window& window = mainWindow(true);
    script().key(RAW_ENTER);  // B:
    script().type("T").key(RAW_ENTER);
    whenShown({"PAD_1.O01 : THE DISK LACKS", "STRINGS"}, RAW_ENTER);
    ASSERT_TRUE(runSession([&] { importCommand(window, 0x030E); }));
    EXPECT_TRUE(script().scriptDone());
    Names names = archiveNames(lib() / "KIT.ZIP");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (Names{"OLD.W01", "AIR.C01", "KICK.C01", "PAD_1.O01"}));
    const fs::path out = root_ / "STAGE" / "back";
    ASSERT_TRUE(run("unzip -p '" + (lib() / "KIT.ZIP").string() + "' PAD_1.O01 > '" + out.string() + "'"));
    EXPECT_EQ(readText(out), voice);
}

constexpr uint16_t RAW_END = 0x4FE0, RAW_BACKSPACE = 0x0E08, RAW_UP = 0x48E0;

// Change Disk gives any image of the drive its label: on a Typhoon stick
// eight characters at most, "_" for a blank, none two alike; the system
// disk is shown as such and takes none. A label given shows in the list at
// once and in mlabel, and fsck.fat finds the disk clean.
TEST_F(TyphoonExport, ChangeDiskLabelsEachImage) {
    systemDisk("DSKA0000.IMG");
    mkfs("DSKA0001.IMG", "DRUMS");
    mkfs("DSKA0002.IMG", "PADS");
    mapStick("");
    const std::string systemBefore = readText(image("DSKA0000.IMG"));
    Window& window = mainWindow(false);
    auto relabel = [&](const char* typed) {
        script().key(platform::altKeyCode('L')).wait(20).key(RAW_END);
        for (int i = 0; i < 11; ++i) script().key(RAW_BACKSPACE);
        script().type(typed).key(platform::altKeyCode('O')).wait(20);
    };
    script().call([] {
        EXPECT_TRUE(support::screenShows("DSKA0000.IMG TYPHOON     system"));
        EXPECT_TRUE(support::screenShows("DSKA0001.IMG DRUMS"));
    });
    script().key(RAW_DOWN).wait(20).key(platform::altKeyCode('L')).wait(20).call([] {
        EXPECT_TRUE(support::screenShows("Label DSKA0001.IMG"));
        EXPECT_TRUE(support::screenShows("8 letters at most, _ for a blank"));
    }).key(RAW_ESC).wait(20);
    relabel("kit one");
    expectShown("DSKA0001.IMG KIT_ONE");
    script().key(RAW_DOWN).wait(20);
    relabel("KIT ONE");
    whenShown({"LABEL NOT GIVEN : DSKA0002.IMG", "DSKA0001.IMG has that label"}, RAW_ENTER);
    script().wait(20).key(RAW_UP).key(RAW_UP).wait(20);
    relabel("X");
    whenShown({"LABEL NOT GIVEN : DSKA0000.IMG", "Typhoon system disk, never written"}, RAW_ENTER);
    script().wait(20).key(RAW_ESC);
    ASSERT_TRUE(runSession([&] { changeDiskCommand(window, 0x0004); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_NE(label("DSKA0001.IMG").find("Volume label is KIT_ONE"), std::string::npos) << label("DSKA0001.IMG");
    EXPECT_NE(label("DSKA0002.IMG").find("Volume label is PADS"), std::string::npos) << label("DSKA0002.IMG");
    EXPECT_EQ(readText(image("DSKA0000.IMG")), systemBefore);
    EXPECT_TRUE(clean("DSKA0001.IMG"));
    // Cancelled: the disk in the drive is still the first.
    EXPECT_EQ(dos::driveRoot(1), image("DSKA0000.IMG"));
}

// A single image is a drive Change Disk offers too, for its label; a stock
// disk's label keeps its blanks, and Ok leaves the image in the drive.
TEST_F(TyphoonExport, ChangeDiskLabelsASingleImage) {
    mkfs("KIT.IMG", "OLD");
    setenv(dos::ENV_DRIVES, ("A=" + floppy().string() + ":720K;B=" + image("KIT.IMG")).c_str(), 1);
    dos::init();
    Window& window = mainWindow(false);
    script().call([] {
        EXPECT_TRUE(support::screenShows("Change Disk B:"));
        EXPECT_TRUE(support::screenShows("KIT.IMG      OLD"));
    });
    script().key(platform::altKeyCode('L')).wait(20).call([] {
        EXPECT_TRUE(support::screenShows("11 letters at most, or none"));
    }).key(RAW_END);
    for (int i = 0; i < 11; ++i) script().key(RAW_BACKSPACE);
    script().type("my kit 1993").key(platform::altKeyCode('O')).wait(20);
    expectShown("KIT.IMG      MY KIT 1993").key(platform::altKeyCode('O'));
    ASSERT_TRUE(runSession([&] { changeDiskCommand(window, 0x0004); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_NE(label("KIT.IMG").find("Volume label is MY KIT 1993"), std::string::npos) << label("KIT.IMG");
    EXPECT_TRUE(clean("KIT.IMG"));
    EXPECT_EQ(dos::driveRoot(1), image("KIT.IMG"));
}

// Change Disk needs a drive of disk images: without one it says so; of two
// such drives and a folder, the folder chosen is refused. Nothing changes.
TEST_F(TyphoonExport, ChangeDiskWithoutADriveOfImagesOrOnAFolderSaysSo) {
    setenv(dos::ENV_DRIVES, ("A=" + floppy().string() + ":720K").c_str(), 1);
    dos::init();
    Window& window = mainWindow(false);
    whenShown({"No Drive Is A Disk Image"}, RAW_ENTER);
    ASSERT_TRUE(runSession([&] { changeDiskCommand(window, 0x0004); }));
    EXPECT_TRUE(script().scriptDone());

    mkfs("ONE.IMG", "ONE");
    mkfs("TWO.IMG", "TWO");
    const std::string before = readText(image("ONE.IMG"));
    setenv(dos::ENV_DRIVES, ("A=" + floppy().string() + ":720K;B=" + image("ONE.IMG") + ";D=" + image("TWO.IMG")).c_str(),
           1);
    dos::init();
    driveChoice = 1;  // A:, the floppy's folder
    whenShown({"Change Disk", "Source Drive"}, platform::altKeyCode('O'));
    whenShown({"That Drive Is No Disk Image"}, RAW_ENTER);
    ASSERT_TRUE(runSession([&] { changeDiskCommand(window, 0x0004); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(readText(image("ONE.IMG")), before);
    EXPECT_EQ(dos::driveRoot(1), image("ONE.IMG"));
}

}  // namespace
