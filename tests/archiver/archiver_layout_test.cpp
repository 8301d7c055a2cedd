// Archives laid out as other tools lay them out, every one built here byte
// by byte: ZIP64 end records, data in front of the archive, a name with a
// NUL in it. They are listed and extracted as Info-ZIP reads them, and a
// change keeps what they carry; an archive that cannot be read says what
// is wrong with it, in every call.
#include "archiver_support.h"

#include <tuple>

namespace {

using namespace archiver_test;

// Length, packed size, CRC and name of each entry, in order.
using Line = std::tuple<uint64_t, uint64_t, std::string, std::string>;

// As the listing gives them.
std::vector<Line> listedLines(const std::string& listing) {
    std::vector<Line> lines;
    std::istringstream in(listing);
    bool entries = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(" ------  ------", 0) == 0) {
            entries = true;
            continue;
        }
        if (!entries || line.size() <= 62) continue;
        if (line[62] == '-') break;  // the closing line
        if (line[7] < '0' || line[7] > '9') continue;  // a comment line
        std::istringstream fields(line);
        uint64_t length = 0, packed = 0;
        std::string method, ratio, date, time, crc;
        fields >> length >> method >> packed >> ratio >> date >> time >> crc;
        lines.emplace_back(length, packed, crc, line.substr(62));
    }
    return lines;
}

// As Info-ZIP gives them.
std::vector<Line> infoZipLines(const fs::path& archive) {
    std::vector<Line> lines;
    for (const InfoZipEntry& entry : infoZipEntries(archive))
        lines.emplace_back(entry.length, entry.packed, entry.crc, entry.name);
    return lines;
}

const std::string kick = randomBytes(3000, 31) + std::string(3000, 'k');

std::vector<RawEntry> twoEntries() {
    RawEntry first = deflatedEntry("KICK.W01", kick);
    first.comment = "Deep";
    return {first, storedEntry("SNARE.W02", "snare")};
}

struct Layout {
    const char* what;
    RawLayout layout;
};

const std::string program = "MZ" + randomBytes(1500, 32);

std::vector<Layout> soundLayouts() {
    RawLayout zip64All, zip64, sfx, sfx64, adjusted;
    zip64All.zip64End = zip64All.everyFieldDeferred = true;
    zip64.zip64End = true;
    sfx.prefix = program;
    sfx64.prefix = program;
    sfx64.zip64End = true;
    adjusted.prefix = program;
    adjusted.offsetsCountPrefix = true;
    return {{"a ZIP64 end record, every field of the end record left to it (as 3MF files have it)", zip64All},
            {"a ZIP64 end record, the counts and sizes left to it", zip64},
            {"a program in front, the offsets counted from the archive's start", sfx},
            {"the same with a ZIP64 end record", sfx64},
            {"a program in front, the offsets counted from the file's start (zip -A)", adjusted}};
}

TEST_F(Archiver, ArchivesLaidOutAsOtherToolsDoAreListedAndExtractedAsInfoZipReadsThem) {
    const fs::path archive = c / "LIB" / "KICKS.ZIP";
    writeBytes(archive, rawArchive(twoEntries(), "Kicks"));
    const std::string plainListing = pkzip({"C:\\LIB\\KICKS", "-vcb"}).out;
    for (const Layout& layout : soundLayouts()) {
        SCOPED_TRACE(layout.what);
        writeBytes(archive, rawArchive(twoEntries(), "Kicks", layout.layout));
        Result listing = pkzip({"C:\\LIB\\KICKS", "-vcb"});
        ASSERT_EQ(listing.status, 0) << listing.err;
        // Line for line what the same archive alone gives: nothing to say
        // of the data in front, which no change loses.
        EXPECT_EQ(listing.out, plainListing);
        EXPECT_EQ(scan(listing.out).files,
                  (std::vector<Listed::File>{{6000, "KICK.W01", "Deep"}, {5, "SNARE.W02", ""}}));
        EXPECT_EQ(listedLines(listing.out), infoZipLines(archive));
        EXPECT_EQ(output("zipinfo -1 '" + archive.string() + "' 2>/dev/null"), "KICK.W01\nSNARE.W02\n");
        EXPECT_NE(output("unzip -tq '" + archive.string() + "' 2>&1").find("No errors detected"), std::string::npos);

        Result extracted = pkunzip({"C:\\LIB\\KICKS", "-e", "*.*"}, a);
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(readAll(a / "KICK.W01"), kick);
        EXPECT_EQ(readAll(a / "SNARE.W02"), "snare");
        fs::remove_all(a);
        fs::create_directories(a);
    }
}

// A change keeps the data in front of the archive, and the offsets count
// from where they counted, through every change down to an archive without
// entries and back.
TEST_F(Archiver, DataInFrontOfAnArchiveIsKeptThroughEveryChange) {
    const fs::path archive = c / "LIB" / "KICKS.ZIP";
    writeBytes(a / "HAT.W03", "hat");
    for (const Layout& layout : soundLayouts()) {
        if (layout.layout.prefix.empty()) continue;
        SCOPED_TRACE(layout.what);
        writeBytes(archive, rawArchive(twoEntries(), "Kicks", layout.layout));
        struct Step {
            std::vector<std::string> args;
            std::string input, comment;
            std::vector<Listed::File> files;
        } steps[] = {
            {{"-a", "A:HAT.W03"}, "", "Kicks", {{6000, "KICK.W01", "Deep"}, {5, "SNARE.W02", ""}, {3, "HAT.W03", ""}}},
            {{"-c", "KICK.W01"}, "Round\n", "Kicks",
             {{6000, "KICK.W01", "Round"}, {5, "SNARE.W02", ""}, {3, "HAT.W03", ""}}},
            {{"-z"}, "Kicks again\n", "Kicks again",
             {{6000, "KICK.W01", "Round"}, {5, "SNARE.W02", ""}, {3, "HAT.W03", ""}}},
            {{"-d", "SNARE.W02"}, "", "Kicks again", {{6000, "KICK.W01", "Round"}, {3, "HAT.W03", ""}}},
            {{"-d", "KICK.W01"}, "", "Kicks again", {{3, "HAT.W03", ""}}},
            {{"-d", "HAT.W03"}, "", "Kicks again", {}},
            {{"-a", "A:HAT.W03"}, "", "Kicks again", {{3, "HAT.W03", ""}}},
        };
        for (const Step& step : steps) {
            std::vector<std::string> args{"C:\\LIB\\KICKS"};
            args.insert(args.end(), step.args.begin(), step.args.end());
            const std::string call = step.args[0] + (step.args.size() > 1 ? " " + step.args[1] : "");
            Result result = pkzip(args, step.input);
            ASSERT_EQ(result.status, 0) << call << ": " << result.err;
            EXPECT_EQ(readAll(archive).substr(0, program.size()), program) << call;
            Listed listed = scan(pkzip({"C:\\LIB\\KICKS", "-vcb"}).out);
            EXPECT_EQ(listed.files, step.files) << call;
            EXPECT_EQ(listed.comment, step.comment) << call;
            const std::string test = output("unzip -tq '" + archive.string() + "' 2>&1");
            EXPECT_NE(test.find(step.files.empty() ? "zipfile is empty" : "No errors detected"), std::string::npos)
                << call << ": " << test;
            EXPECT_EQ(listedLines(pkzip({"C:\\LIB\\KICKS", "-vcb"}).out).size(), infoZipLines(archive).size()) << call;
        }
        Result extracted = pkunzip({"C:\\LIB\\KICKS", "-e", "HAT.W03"}, c);
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(readAll(c / "HAT.W03"), "hat");
        fs::remove(c / "HAT.W03");
    }
}

// A comment that moves the ZIP64 end record is refused, the archive left
// byte for byte, when the data in front holds "PK\6\6" where the locator
// would then point: readers take a record there before they look for the
// moved one, and would read the archive as damaged.
TEST_F(Archiver, ACommentIsRefusedWhereTheDataInFrontWouldHoldTheMovedEndRecord) {
    const fs::path archive = c / "LIB" / "KICKS.ZIP";
    RawLayout zip64;
    zip64.zip64End = true;
    const std::string alone = rawArchive({storedEntry("KICK.W01", "kick")}, "Kicks", zip64);
    const std::size_t stated = alone.find("PK\6\6");
    ASSERT_NE(stated, std::string::npos);
    RawLayout layout = zip64;
    layout.prefix = "MZ" + randomBytes(stated + 100, 33);
    layout.prefix.replace(stated + std::string("Round").size(), 4, "PK\6\6");
    writeBytes(archive, rawArchive({storedEntry("KICK.W01", "kick")}, "Kicks", layout));
    const std::string before = readAll(archive);
    Result result = pkzip({"C:\\LIB\\KICKS", "-c", "KICK.W01"}, "Round\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("holds a second ZIP64 end record"), std::string::npos) << result.err;
    EXPECT_EQ(readAll(archive), before);
    // Where nothing stands there, the same change is made.
    layout.prefix.replace(stated + std::string("Round").size(), 4, "MZMZ");
    writeBytes(archive, rawArchive({storedEntry("KICK.W01", "kick")}, "Kicks", layout));
    result = pkzip({"C:\\LIB\\KICKS", "-c", "KICK.W01"}, "Round\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\KICKS", "-vcb"}).out).files, (std::vector<Listed::File>{{4, "KICK.W01", "Round"}}));
    EXPECT_NE(output("unzip -tq '" + archive.string() + "' 2>&1").find("No errors detected"), std::string::npos);
}

// The name shown is the name taken: a NUL reads as a blank, as libzip
// reads it, in the listing and in every call that names the file.
TEST_F(Archiver, ANameHoldingANulIsListedAsItIsTaken) {
    writeBytes(c / "LIB" / "ODD.ZIP",
               rawArchive({storedEntry(std::string("te\0st.W01", 9), "nul"), storedEntry("KICK.W01", "kick")}));
    Listed listed = scan(pkzip({"C:\\LIB\\ODD", "-vcb"}).out);
    EXPECT_EQ(listed.files, (std::vector<Listed::File>{{3, "te st.W01", ""}, {4, "KICK.W01", ""}}));
    Result extracted = pkunzip({"C:\\LIB\\ODD", "-e", "te st.W01"}, a);
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(readAll(a / "te st.W01"), "nul");
    EXPECT_EQ(pkzip({"C:\\LIB\\ODD", "-c", "TE ST.W01"}, "Odd one\n").status, 0);
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\ODD", "-vcb"}).out).files[0], (Listed::File{3, "te st.W01", "Odd one"}));
    EXPECT_EQ(pkzip({"C:\\LIB\\ODD", "-d", "te st.W01"}).status, 0);
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\ODD", "-vcb"}).out).files, (std::vector<Listed::File>{{4, "KICK.W01", ""}}));
}

// What is wrong is said, in the same words, by every call, and nothing is
// changed; an entry is never hidden behind a status of 0.
TEST_F(Archiver, WhatIsWrongWithAnArchiveThatCannotBeReadIsSaidByEveryCall) {
    std::vector<RawEntry> three = twoEntries();
    three.push_back(storedEntry("HAT.W03", "hat"));
    RawLayout fewer, more, pastTheEnd;
    fewer.counted = 2;
    more.counted = 4;
    pastTheEnd.commentLength = 50;
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::string reason;
    } cases[] = {
        {"an end record counting fewer entries than the directory holds", rawArchive(three, "", fewer), 2,
         "error in the archive (its end record counts 2 entries, its central directory holds 3)"},
        {"an end record counting more", rawArchive(three, "", more), 2,
         "error in the archive (its end record counts 4 entries, its central directory holds 3)"},
        {"a comment length running past the end of the file", rawArchive(three, "Kicks", pastTheEnd), 2,
         "error in the archive (its comment runs past the end of the file: 50 bytes said, 5 there)"},
        {"a file ending in 22 zero bytes", "This is no archive." + std::string(22, '\0'), 3, "not a ZIP file"},
    };
    writeBytes(a / "NEW.W09", "new");
    const fs::path archive = c / "LIB" / "BAD.ZIP";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        writeBytes(archive, test.bytes);
        const std::vector<std::vector<std::string>> calls{
            {"-vcb"}, {"-zv"}, {"-cv", "KICK.W01"}, {"-z"}, {"-c", "KICK.W01"}, {"-a", "A:NEW.W09"}, {"-d", "KICK.W01"}};
        for (const std::vector<std::string>& call : calls) {
            std::vector<std::string> args{"C:\\LIB\\BAD"};
            args.insert(args.end(), call.begin(), call.end());
            Result result = pkzip(args, "A comment\n");
            EXPECT_EQ(result.status, test.status) << call[0];
            EXPECT_EQ(result.err, "pkzip: C:\\LIB\\BAD.ZIP: " + test.reason + "\n") << call[0];
            EXPECT_EQ(result.out, "") << call[0];
        }
        Result result = pkunzip({"C:\\LIB\\BAD", "-e", "KICK.W01"}, a);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.err, "pkunzip: C:\\LIB\\BAD.ZIP: " + test.reason + "\n");
        EXPECT_EQ(readAll(archive), test.bytes);
        EXPECT_FALSE(fs::exists(a / "KICK.W01"));
    }
}

}  // namespace
