// Export and import keep setups whole. Export: a setup goes onto one disk
// with the waves its table names, each wave at its slot's number where the
// disk lets it, else at free numbers with the table and the timbres moved
// to match; every disk is read back here with a reader of the raw bytes
// (and mtools for images) that resolves every timbre a voice plays to a
// wave on the disk. Import: a chosen setup brings its files and waves.

#include <map>

#include "support/setup_bytes.h"
#include "transfer_session.h"

namespace {

using namespace transfertest;
using setupbytes::Bytes;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The kit: A in slot 1, B in slot 3, C in slot 7; one voice plays
// the three, a second plays B alone.
Bytes kitTable(int version) { return setupbytes::s01(version, {{0, "A"}, {2, "B"}, {6, "C"}}); }
Bytes kitVoices(int version) {
    return setupbytes::v01(version,
                           {{"KIT", {{0, 0x00, 0x4D, 0}, {1, 0x4E, 0x6D, 0}, {2, 0x6E, 0xA7, 0}}}, {"B ONLY", {{1, 0, 0xA7, 0}}}},
                           {{0, 0, 0x4E}, {1, 2, 0x4E}, {2, 6, 0x4E}, {(version == 2 ? 100 : 50), 6, 0}});
}

class SetupExport : public TransferSession {
protected:
    // LIB/KIT.ZIP: the kit's waves and its setup (of the version given),
    // but for the files without names, then the files more holds.
    void kit(int version, const Files& more = {}, const Names& without = {}) {
        Files files = {{"A.W01", "wave A"},
                       {"B.W03", "wave B"},
                       {"C.W07", "wave C"},
                       {"SET.S01", text(kitTable(version))},
                       {"SET.V01", text(kitVoices(version))},
                       {"SET.U01", text(setupbytes::u01(version))}};
        Files kept;
        for (const auto& f : files)
            if (std::find(without.begin(), without.end(), f.first) == without.end()) kept.push_back(f);
        for (const auto& f : more) kept.push_back(f);
        makeGroup("KIT", kept);
        logLibrary();
    }

    // "Export Group/File" on the group from the directory list, A: (or
    // the drive chosen last) and the answer to "Overwrite Existing Files ?";
    // answers() gives the steps for the questions after.
    bool exportGroup(char overwrite = 'n', const std::function<void()>& answers = [] {}) {
        select("KIT");
        Window& window = mainWindow(false);
        script().key(RAW_ENTER).type(std::string(1, overwrite));
        answers();
        return runSession([&] { exportCurrentCommand(window, 0x0310); });
    }

    // What the disk holds by name: a folder's files, or an image's through
    // mtools.
    using Disk = std::map<std::string, std::string>;
    Disk folderDisk() const {
        Disk disk;
        for (const std::string& n : folderNames(floppy())) disk[n] = readText(floppy() / n);
        return disk;
    }

    // Every timbre a voice plays names, by its wave byte, a table entry
    // whose wave file (the entry's name, the number entry + 1) is on the
    // disk and is the wave the group's setup gave that timbre. Read from the
    // raw bytes.
    void expectResolved(const Disk& disk, const std::map<int, std::string>& timbreWave,
                        const std::string& base = "SET") {
        ASSERT_TRUE(disk.count(base + ".S01") && disk.count(base + ".V01"));
        const Bytes table = bytesOf(disk.at(base + ".S01")), voices = bytesOf(disk.at(base + ".V01"));
        const auto played = setupbytes::playedTimbres(voices);
        ASSERT_FALSE(played.empty());
        for (const auto& [timbre, entry] : played) {
            SCOPED_TRACE("timbre " + std::to_string(timbre));
            ASSERT_LT(entry, 64);
            char file[16];
            std::snprintf(file, sizeof file, "%s.W%02d", setupbytes::entryName(table, entry).c_str(), entry + 1);
            ASSERT_TRUE(disk.count(file)) << file;
            EXPECT_EQ(disk.at(file), "wave " + timbreWave.at(timbre));
        }
    }
    const std::map<int, std::string> kitTimbres = {{0, "A"}, {1, "B"}, {2, "C"}};
};

// The case: an empty floppy takes the setup's waves at their slots,
// the setup unchanged, whatever order the group has them in.
TEST_F(SetupExport, KitGoesToItsSlotsOnAnEmptyDisk) {
    kit(1, {{"LOOSE.W07", "wave LOOSE"}});
    ASSERT_TRUE(exportGroup());
    EXPECT_TRUE(script().scriptDone());
    const Disk disk = folderDisk();
    // The loose wave takes the lowest number the setup left free.
    EXPECT_EQ(folderNames(floppy()),
              (Names{"A.W01", "B.W03", "C.W07", "LOOSE.W02", "SET.S01", "SET.U01", "SET.V01"}));
    EXPECT_EQ(disk.at("SET.S01"), text(kitTable(1)));
    EXPECT_EQ(disk.at("SET.V01"), text(kitVoices(1)));
    EXPECT_EQ(disk.at("SET.U01"), text(setupbytes::u01(1)));
    expectResolved(disk, kitTimbres);
}

// A disk that holds other waves at the setup's numbers: the waves take
// free numbers, the table and every timbre move with them; in either
// version, and nothing else of the files changes.
TEST_F(SetupExport, OtherWavesInTheSlotsMoveTheSetup) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        fs::remove_all(floppy());
        fs::create_directory(floppy());
        fs::remove(lib() / "KIT.ZIP");
        kit(version);
        writeText(floppy() / "OTHER.W03", "wave OTHER");
        writeText(floppy() / "DRUM.W07", "wave DRUM");
        ASSERT_TRUE(exportGroup());
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(folderNames(floppy()), (Names{"A.W01", "B.W02", "C.W04", "DRUM.W07", "OTHER.W03", "SET.S01",
                                                 "SET.U01", "SET.V01"}));
        const Disk disk = folderDisk();
        expectResolved(disk, kitTimbres);
        EXPECT_EQ(disk.at("OTHER.W03"), "wave OTHER");
        // The moved table: B and C in entries 1 and 3; the rest of both
        // files as the group has them.
        const Bytes table = bytesOf(disk.at("SET.S01")), group = kitTable(version);
        EXPECT_EQ(setupbytes::entryName(table, 1), "B");
        EXPECT_EQ(setupbytes::entryName(table, 3), "C");
        EXPECT_EQ(setupbytes::entryName(table, 2), "");
        const std::size_t at = setupbytes::tableAt(version);
        EXPECT_TRUE(std::equal(group.begin(), group.begin() + long(at), table.begin()));
        const Bytes voices = bytesOf(disk.at("SET.V01")), groupVoices = kitVoices(version);
        ASSERT_EQ(voices.size(), groupVoices.size());
        for (std::size_t i = 0; i < voices.size(); ++i) {
            if (voices[i] != groupVoices[i]) {
                EXPECT_EQ((i - setupbytes::V01_TIMBRES) % setupbytes::V01_TIMBRE, 0u) << i;
            }
        }
        // The timbre no voice plays that named C follows it as well.
        EXPECT_EQ(voices[setupbytes::V01_TIMBRES + setupbytes::V01_TIMBRE * (version == 2 ? 100 : 50)], 3);
        // Exported again onto its own disk, everything stays where it is.
        ASSERT_TRUE(exportGroup('y'));
        EXPECT_EQ(folderNames(floppy()), (Names{"A.W01", "B.W02", "C.W04", "DRUM.W07", "OTHER.W03", "SET.S01",
                                                 "SET.U01", "SET.V01"}));
        EXPECT_EQ(folderDisk(), disk);
    }
}

TEST_F(SetupExport, AnyFileOfTheSetupTakesTheWholeUnit) {
    kit(1, {{"LOOSE.W01", "wave LOOSE"}});
    select("KIT", "SET.V01");
    Window& window = mainWindow(true);
    script().key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { exportCurrentCommand(window, 0x0310); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"A.W01", "B.W03", "C.W07", "SET.S01", "SET.U01", "SET.V01"}));
    // Tagged: a wave the setup names goes with it; one it does not stays.
    for (const std::string& n : folderNames(floppy())) fs::remove(floppy() / n);
    library.tagFile(directorySelection, 1, true);  // A.W01
    Window& files = mainWindow(true);
    script().key(RAW_ENTER).type("n");
    ASSERT_TRUE(runSession([&] { exportTaggedCommand(files, 0x0311); }));
    EXPECT_EQ(folderNames(floppy()), (Names{"A.W01"}));
    library.tagFile(directorySelection, 4, true);  // SET.S01
    for (const std::string& n : folderNames(floppy())) fs::remove(floppy() / n);
    script().key(RAW_ENTER).type("n");
    ASSERT_TRUE(runSession([&] { exportTaggedCommand(files, 0x0311); }));
    EXPECT_EQ(folderNames(floppy()), (Names{"A.W01", "B.W03", "C.W07", "SET.S01", "SET.U01", "SET.V01"}));
}

// A wave the table names that the group lacks is said once; its number is
// kept free of the other waves of the export.
TEST_F(SetupExport, AMissingWaveIsSaidOnceAndItsNumberStaysFree) {
    kit(1, {{"LOOSE.W01", "wave LOOSE"}}, {"B.W03"});
    ASSERT_TRUE(exportGroup('n', [&] {
        expectShown("SET.S01 GOES WITHOUT WAVES NOT IN ITS GROUP :");
        expectShown("B.W03").key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"A.W01", "C.W07", "LOOSE.W02", "SET.S01", "SET.U01", "SET.V01"}));
}

// What is wrong with a setup is said and it is passed over, its waves with
// it: nothing of it is written, and the export goes on with the rest.
TEST_F(SetupExport, BadSetupsAreSaidAndNothingOfThemIsWritten) {
    Bytes wrongSize = kitTable(1);
    wrongSize.resize(1200);
    Bytes twice = setupbytes::s01(1, {{0, "A"}, {2, "B"}, {6, "C"}, {9, "a"}});
    Bytes stray = setupbytes::v01(1, {{"KIT", {{0, 0, 0x7F, 0}}}}, {{0, 20, 0}});
    Bytes unknown = kitVoices(1);
    std::memcpy(unknown.data() + 7, "0300", 4);
    const struct {
        const char* what;
        Files replaced;
        Names without;
        const char* said;
        Names written;
    } cases[] = {
        // Without a table, nothing says the waves are the setup's: they go
        // as any waves do.
        {"a table of the wrong size", {{"SET.S01", text(wrongSize)}}, {}, "SET.S01: wrong size, 1200 bytes",
         {"A.W01", "B.W02", "C.W03", "README.TXT"}},
        {"voices of an unknown version", {{"SET.V01", text(unknown)}}, {}, "SET.V01: unknown version", {"README.TXT"}},
        {"a wave named twice", {{"SET.S01", text(twice)}}, {}, "slots 1 and 10 name one wave, A", {"README.TXT"}},
        {"a timbre on an empty slot", {{"SET.V01", text(stray)}}, {}, "timbre 1 plays slot 21, which is empty",
         {"README.TXT"}},
        {"voices without their table", {}, {"SET.S01"}, "no SET.S01 in the group for SET.V01 and SET.U01",
         {"A.W01", "B.W02", "C.W03", "README.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& n : folderNames(floppy())) fs::remove(floppy() / n);
        fs::remove(lib() / "KIT.ZIP");
        Names without = c.without;
        for (const auto& r : c.replaced) without.push_back(r.first);
        Files more = c.replaced;
        more.push_back({"README.TXT", "read me"});
        kit(1, more, without);
        ASSERT_TRUE(exportGroup('n', [&] {
            expectShown("SETUP NOT EXPORTED : SET.");
            expectShown(c.said).key(RAW_ENTER);
        }));
        EXPECT_TRUE(script().scriptDone());
        EXPECT_EQ(folderNames(floppy()), c.written);
    }
}

// A file of the unit that cannot be written undoes the rest: what gave way
// is back, what was new is gone.
TEST_F(SetupExport, AUnitThatCannotBeWrittenWholeLeavesTheDiskAsItWas) {
    kit(1);
    writeText(floppy() / "A.W01", "old A");
    fs::create_directory(floppy() / "C.W07");
    ASSERT_TRUE(exportGroup('y', [&] {
        expectShown("TRANSFER FAILED : 65535");
        expectShown("is a directory").key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"A.W01"}));
    EXPECT_EQ(readText(floppy() / "A.W01"), "old A");
    EXPECT_TRUE(fs::is_directory(floppy() / "C.W07"));
}

// The disk is read back after the unit is written: a setup file kept on
// the user's word that does not match the waves is said.
TEST_F(SetupExport, WhatDoesNotResolveOnTheDiskAfterwardsIsSaid) {
    kit(1);
    writeText(floppy() / "SET.S01", text(setupbytes::s01(1, {{0, "Z"}, {2, "B"}, {6, "C"}})));
    ASSERT_TRUE(exportGroup('n', [&] {
        expectShown("SET.S01 File Exists. Overwrite ?").type("n");
        expectShown("SETUP CHECK FAILED ON THE DISK : SET.S01");
        expectShown("slot 1: no Z.W01 on the disk");
        expectShown("voice 1: timbre 1 plays slot 1, which has no wave").key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"A.W01", "B.W03", "C.W07", "SET.S01", "SET.U01", "SET.V01"}));
}

class SmallDisk : public SetupExport {
protected:
    // 16K: 4 clusters of 4096 bytes; each wave here takes 1, each setup
    // file 1 or 2.
    void SetUp() override { setUpWith("16K"); }
};

TEST_F(SmallDisk, AUnitLargerThanAnEmptyDiskIsSaidAndPassedOver) {
    kit(1, {{"LOOSE.W01", "wave LOOSE"}});
    ASSERT_TRUE(exportGroup('n', [&] {
        expectShown("SETUP TOO LARGE FOR THE DISK : SET.S01");
        expectShown("with its 3 waves, 13k").key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"LOOSE.W01"}));
}

class FloppyDisk : public SetupExport {
protected:
    // A 720K floppy nearly filled: room for 50 clusters.
    void fill(std::size_t room) {
        writeText(floppy() / "FILL.DAT", std::string(720 * 1024 - room * 1024, 'f'));
    }
};

TEST_F(FloppyDisk, AUnitThatDoesNotFitAsksForTheNextDiskBeforeWritingAnything) {
    // The setup's files take 2 + 9 + 5 clusters, its waves 1 each: 19.
    kit(1);
    fill(18);
    // Cancel: nothing of the unit is written.
    ASSERT_TRUE(exportGroup('n', [&] { expectShown("DISK FULL! Please Insert Next Disk").key(platform::altKeyCode('c')); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"FILL.DAT"}));
    // Ok with a next disk that has room: all of it goes there.
    ASSERT_TRUE(exportGroup('n', [&] {
        script().call([&] { fill(19); }).key(RAW_ENTER);
    }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(floppy()), (Names{"A.W01", "B.W03", "C.W07", "FILL.DAT", "SET.S01", "SET.U01", "SET.V01"}));
    expectResolved(folderDisk(), kitTimbres);
}

// Drive B: a set of 720K images; the unit never splits over two of them.
class SetupDiskSet : public SetupExport {
protected:
    void SetUp() override {
        SetupExport::SetUp();
        if (IsSkipped()) return;
        useStick();
    }
    std::string image(const std::string& name) const { return (stick() / name).string(); }
    void copyOnto(const std::string& img, const std::string& name, const std::string& contents) {
        writeText(root_ / "STAGE" / "copy", contents);
        ASSERT_TRUE(run("mcopy -i '" + image(img) + "' '" + (root_ / "STAGE" / "copy").string() + "' ::" + name));
    }
    // The image's files as mtools reads them.
    Disk imageDisk(const std::string& img) {
        Disk disk;
        std::string out;
        EXPECT_TRUE(run("mdir -b -i '" + image(img) + "' ::", &out)) << out;
        for (std::size_t at = 0; (at = out.find("::/", at)) != std::string::npos;) {
            const std::size_t end = out.find('\n', at);
            const std::string name = out.substr(at + 3, end - at - 3);
            const fs::path copy = root_ / "STAGE" / "back";
            fs::remove(copy);
            EXPECT_TRUE(run("mcopy -n -i '" + image(img) + "' '::" + name + "' '" + copy.string() + "'"));
            disk[name] = readText(copy);
            at = end;
        }
        return disk;
    }
};

TEST_F(SetupDiskSet, TheUnitGoesWholeOntoTheNextImage) {
    kit(2);
    // The first image: other waves in the slots, and room for 10 clusters.
    copyOnto("DSKA0000.IMG", "OTHER.W03", "wave OTHER");
    copyOnto("DSKA0000.IMG", "FILL.DAT", std::string(703 * 1024, 'f'));
    ASSERT_TRUE(exportGroup('n', [&] { expectShown("DISK FULL! Please Insert Next Disk").key(RAW_ENTER); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(folderNames(stick()), (Names{"DSKA0000.IMG", "DSKA0001.IMG"}));
    const Disk first = imageDisk("DSKA0000.IMG");
    EXPECT_EQ(first.size(), 2u);
    const Disk second = imageDisk("DSKA0001.IMG");
    EXPECT_EQ(second.size(), 6u);
    expectResolved(second, kitTimbres);
    EXPECT_TRUE(run("fsck.fat -n '" + image("DSKA0001.IMG") + "' >/dev/null"));
}

TEST_F(SetupDiskSet, OtherWavesOnAnImageMoveTheSetupAndMtoolsReadsIt) {
    kit(2);
    copyOnto("DSKA0000.IMG", "OTHER.W03", "wave OTHER");
    copyOnto("DSKA0000.IMG", "DRUM.W01", "wave DRUM");
    ASSERT_TRUE(exportGroup());
    EXPECT_TRUE(script().scriptDone());
    const Disk disk = imageDisk("DSKA0000.IMG");
    Names names;
    for (const auto& [name, contents] : disk) names.push_back(name);
    EXPECT_EQ(names, (Names{"A.W02", "B.W04", "C.W07", "DRUM.W01", "OTHER.W03", "SET.S01", "SET.U01", "SET.V01"}));
    expectResolved(disk, kitTimbres);
    EXPECT_TRUE(run("fsck.fat -n '" + image("DSKA0000.IMG") + "' >/dev/null"));
}

TEST_F(SetupDiskSet, ARootWithoutEntriesForTheUnitIsAFullDisk) {
    kit(1);
    // 112 root entries: the label and 106 files leave 5, the unit needs 6.
    std::string names;
    for (int i = 0; i < 106; ++i) {
        std::string name = "F";
        name += std::to_string(i);
        name += ".DAT";
        writeText(root_ / "STAGE" / name, "");
        names += " '" + (root_ / "STAGE" / name).string() + "'";
    }
    ASSERT_TRUE(run("mcopy -i '" + image("DSKA0000.IMG") + "'" + names + " ::"));
    ASSERT_TRUE(exportGroup('n', [&] { expectShown("DISK FULL! Please Insert Next Disk").key(platform::altKeyCode('c')); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(imageDisk("DSKA0000.IMG").size(), 106u);
}

// Import: choosing the setup brings its voices, performances and the waves
// its table names by name and number; what the disk lacks is said.
TEST_F(SetupExport, ImportingTheSetupBringsItsFilesAndWaves) {
    makeGroup("KIT", {{"OLD.W01", "old"}});
    logLibrary();
    for (const auto& [name, contents] : Files{{"SET.S01", text(kitTable(1))},
                                              {"SET.V01", text(kitVoices(1))},
                                              {"SET.U01", text(setupbytes::u01(1))},
                                              {"A.W01", "wave A"},
                                              {"B.W03", "wave B"},
                                              {"C.W02", "wave C, not where the table has it"},
                                              {"OTHER.W05", "wave OTHER"}})
        writeText(floppy() / name, contents);
    select("KIT");
    Window& window = mainWindow(true);
    // The list is in name order: A, B, C, OTHER, SET.S01 is the fifth.
    script().key(RAW_ENTER);
    for (int i = 0; i < 4; ++i) script().key(RAW_DOWN);
    script().type("t").key(RAW_ENTER);
    expectShown("SET.S01 : THE DISK LACKS");
    expectShown("C.W07").key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { importCommand(window, 0x030E); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_EQ(archiveNames(lib() / "KIT.ZIP"), (Names{"OLD.W01", "SET.S01", "SET.V01", "SET.U01", "A.W01", "B.W03"}));
    EXPECT_EQ(catalogueFiles(library.groupAt(lineOf("KIT"))),
              (Names{"OLD.W01", "SET.S01", "SET.V01", "SET.U01", "A.W01", "B.W03"}));

    // A setup that cannot be read comes alone, and says so.
    writeText(floppy() / "SET.S01", "LM8953");
    script().key(RAW_ENTER);
    for (int i = 0; i < 4; ++i) script().key(RAW_DOWN);
    script().key(RAW_ENTER);
    expectShown("not a TX16W file: it comes alone").key(RAW_ENTER);
    ASSERT_TRUE(runSession([&] { importCommand(window, 0x030E); }));
    EXPECT_TRUE(script().scriptDone());
    EXPECT_TRUE(run("unzip -p '" + (lib() / "KIT.ZIP").string() + "' SET.S01 | grep -qx LM8953"));
}

}  // namespace
