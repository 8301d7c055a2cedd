// Archives made to do harm, or merely damaged: pkunzip writes only plain
// 8.3 names into the directory it runs in, never more than an entry
// declares, and says why it will not extract the rest.
#include "archiver_support.h"
#include "support/reachable_program.h"

#include <map>
#include <set>

namespace {

using namespace archiver_test;

struct Outcome {
    int status;
    std::string text;  // the file's contents on success, else a piece of the message
};

// One archive: listed file i is extracted and held against outcomes[i], so both lists need the
// same length and order.
struct Hostile {
    const char* what;
    std::vector<RawEntry> entries;
    std::vector<Outcome> outcomes;  // one per entry, in archive order
};

// Spoils a well-formed entry after it is built, so its fields no longer agree with its data. The
// change is a plain function pointer, so the lambdas passed in cannot capture anything.
RawEntry with(RawEntry entry, void (*change)(RawEntry&)) {
    change(entry);
    return entry;
}

std::vector<Hostile> hostileArchives() {
    // 4 MiB that pack to very little: the entry declares 1000 bytes but would inflate to four
    // times the file-size limit the test sets.
    const std::string zeros(4 << 20, '\0');
    const std::string sample = randomBytes(512, 11);
    return {
        {"names that climb out",
         {storedEntry("../EVIL1.TXT", "1"), storedEntry("..\\EVIL2.TXT", "2"), storedEntry("sub/../../EVIL3.TXT", "3"),
          storedEntry("..", "4")},
         {{0, "1"}, {0, "2"}, {0, "3"}, {0, "4"}}},
        {"absolute paths, drive letters, backslashes",
         {storedEntry("/tmp/EVIL4.TXT", "4"), storedEntry("C:\\EVIL5.TXT", "5"), storedEntry("A:EVIL6.TXT", "6"),
          storedEntry("\\\\server\\share\\EVIL7.TXT", "7")},
         {{0, "4"}, {0, "5"}, {0, "6"}, {0, "7"}}},
        {"control characters",
         {storedEntry("BEL\a.TXT", "b"), storedEntry("TWO\nLINES.TXT", "n"), storedEntry("\x1b[2JCLS.TXT", "e"),
          storedEntry("CR\r.W01", "r")},
         {{0, "b"}, {0, "n"}, {0, "e"}, {0, "r"}}},
        {"duplicate names", {storedEntry("KICK.W01", "one"), storedEntry("KICK.W01", "two")}, {{0, "one"}, {0, "two"}}},
        {"names that differ only in case", {storedEntry("kick.w01", "low"), storedEntry("KICK.W01", "up")},
         {{0, "low"}, {0, "up"}}},
        {"an entry that inflates past its declared size",
         {with(deflatedEntry("BOMB.W01", zeros), [](RawEntry& e) { e.size = 1000; })},
         {{2, "more data than the 1000 bytes it declares"}}},
        {"a stored entry whose directory says 0 bytes",
         {with(storedEntry("SHORT.W01", sample), [](RawEntry& e) {
             // The directory claims nothing while the local header keeps the true 512 bytes, so
             // the two contradict each other.
             e.size = e.packed = 0;
             e.localSize = e.localPacked = 512;
         })},
         {{2, "its headers disagree"}}},
        {"a compressed-size field of 0",
         {with(deflatedEntry("EMPTY.W01", std::string(200000, '\0')), [](RawEntry& e) { e.packed = 0; })},
         {{2, "error in the archive"}}},
        {"deflated data that is not", {with(deflatedEntry("NOISE.W01", sample), [](RawEntry& e) {
             // Same length as the real stream, so the sizes still fit and just the content is
             // wrong.
             e.data = randomBytes(e.data.size(), 12);
         })},
         {{2, "error in the archive"}}},
        {"a CRC that does not match", {with(storedEntry("CRC.W01", sample), [](RawEntry& e) { e.crc ^= 1; })},
         {{2, "CRC error"}}},
        {"an encrypted entry",
         {with(storedEntry("SECRET.W01", randomBytes(12 + 64, 13)), [](RawEntry& e) {
             // Bit 0 of the flags marks an entry as encrypted; traditional ZIP encryption puts 12
             // bytes before the data, hence 76 bytes packed for a size of 64.
             e.flags = 1;
             e.size = 64;
         })},
         {{82, "encrypted"}}},
        {"an unsupported method", {with(storedEntry("ODD.W01", sample), [](RawEntry& e) { e.method = 77; })},
         {{81, "compression method 77 not supported"}}},
        {"a ZIP64 entry", {with(deflatedEntry("WIDE.W01", sample + sample), [](RawEntry& e) { e.zip64 = true; })},
         {{0, sample + sample}}},
        {"a ZIP64 entry that claims 5 GB",
         {with(deflatedEntry("HUGE.W01", sample), [](RawEntry& e) {
             e.zip64 = true;
             // Past the 4294967295 a 32-bit size field can hold, and far past the 1440K of drive
             // A, though the data is only 512 bytes.
             e.size = 5000000000ULL;
         })},
         {{50, "disk full"}}},
    };
}

// For each archive: list it with pkzip, extract each listed name with pkunzip into the A drive,
// check contents or message, then check that the drive holds listed names and that nothing outside
// it changed.
TEST_F(Archiver, AHostileArchiveGivesOnlyPlainNamesInsideTheDriveOrItsReason) {
    drives = "C=" + c.string() + ";A=" + a.string() + ":1440K";
    // More than any entry here may write, less than the bomb would.
    Limits limits;
    // 1 MiB: the largest entry that should succeed writes 1024 bytes, the bomb would write 4 MiB.
    limits.fileSizeLimit = 1 << 20;
    // Maps the files outside drive A and scratch to their contents. In the shared folders above
    // base, just names with EVIL count, because other programs may write there at the same time.
    auto outside = [&] {
        std::map<std::string, std::string> files;
        // Where names that climb out or start at a root would land.
        std::error_code error;
        for (const fs::path& place : {fs::path("/"), fs::path("/tmp"), base.parent_path()})
            for (const auto& entry : fs::directory_iterator(place, error))
                if (entry.path().filename().string().find("EVIL") != std::string::npos) files[entry.path()] = "";
        // Just files directly in the two folders are passed over; one written to a new subfolder
        // of the drive is still recorded.
        for (const auto& entry : fs::recursive_directory_iterator(base))
            if (entry.is_regular_file() && entry.path().parent_path() != a && entry.path().parent_path() != scratch)
                files[entry.path()] = readAll(entry.path());
        return files;
    };

    int number = 0;
    for (const Hostile& hostile : hostileArchives()) {
        SCOPED_TRACE(hostile.what);
        const std::string group = "H" + std::to_string(++number);
        writeBytes(c / "LIB" / (group + ".ZIP"), rawArchive(hostile.entries));
        // Taken after the archive is written, which itself lies under base and would otherwise
        // count as a change.
        const auto before = outside();

        // The listing stays whole: one entry line a file, the closing line.
        Result listing = pkzip({"C:\\LIB\\" + group, "-vcb"});
        ASSERT_EQ(listing.status, 0) << listing.err;
        Listed listed = scan(listing.out);
        EXPECT_TRUE(listed.closed);
        ASSERT_EQ(listed.files.size(), hostile.outcomes.size());

        std::set<std::string> names;
        for (std::size_t i = 0; i < listed.files.size(); ++i) {
            // The name pkzip lists is the one given to pkunzip. Two entries both called KICK.W01
            // must therefore be listed apart, or the second could not give "two".
            const std::string& name = listed.files[i].name;
            const Outcome& expected = hostile.outcomes[i];
            names.insert(name);
            Result result = Child(PKUNZIP_PATH, {"C:\\LIB\\" + group, "-e", name}, a, drives, "", scratch, limits).wait();
            EXPECT_EQ(result.status, expected.status) << name << ": " << result.err;
            if (expected.status == 0) {
                EXPECT_EQ(readAll(a / name), expected.text) << name;
                EXPECT_EQ(result.err, "");
            } else {
                EXPECT_FALSE(fs::exists(a / name)) << name;
                EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
                EXPECT_EQ(result.err.rfind("pkunzip: " + name + ": ", 0), 0u) << result.err;
                EXPECT_NE(result.err.find(expected.text), std::string::npos) << result.err;
            }
        }
        // Only the plain names listed, in the drive and nowhere else.
        for (const auto& entry : fs::directory_iterator(a)) {
            std::string name = entry.path().filename().string();
            EXPECT_TRUE(names.count(name)) << name;
            // Eight characters, a dot and three more make 12.
            EXPECT_LE(name.size(), 12u) << name;
            EXPECT_EQ(name.find_first_of("/\\:\a\n\r\x1b"), std::string::npos) << name;
            // Each archive starts with an empty drive; a file left here would be an unlisted name
            // to the next.
            fs::remove(entry.path());
        }
        EXPECT_TRUE(outside() == before);
    }
}

// An extracted file gets the mode any new file gets, whatever the file it
// was written in had; a file that cannot be made says why.
TEST_F(Archiver, AnExtractedFileGetsTheUsualModeOrSaysWhyItCannotBeMade) {
    writeBytes(c / "KICK.W01", "kick");
    ASSERT_EQ(pkzip({"C:\\LIB\\KICKS", "-a", "C:KICK.W01"}).status, 0);
    // The mode is 0666 without the bits of the mask: 0666 less 027 gives 0640.
    for (auto [mask, mode] : {std::pair{022, 0644}, {027, 0640}, {0, 0666}, {077, 0600}}) {
        Limits limits;
        limits.umask = mask;
        for (bool replacing : {false, true}) {
            Result result = Child(PKUNZIP_PATH, {"C:\\LIB\\KICKS", "-e", "KICK.W01"}, a, drives, "", scratch, limits).wait();
            ASSERT_EQ(result.status, 0) << result.err;
            struct stat st;
            ASSERT_EQ(::stat((a / "KICK.W01").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, unsigned(mode)) << "umask " << mask << (replacing ? ", replacing" : "");
            EXPECT_EQ(readAll(a / "KICK.W01"), "kick");
            // The first pass leaves its file read-only, so the second has to replace a 0400 file
            // and still give the usual mode, not the old one. The second removes it, and the next
            // mask starts afresh.
            if (replacing) fs::remove(a / "KICK.W01");
            else ::chmod((a / "KICK.W01").c_str(), 0400);
        }
    }

    // Permissions hold for the child even when the tests run as root; nobody
    // may not reach a build tree under a folder only root enters.
    support::ReachableProgram pkunzip(PKUNZIP_PATH);
    if (pkunzip.path().empty()) GTEST_SKIP() << pkunzip.reason();
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // No write permission for anybody, so the child can read the folder but not create KICK.W01 in
    // it.
    fs::permissions(a, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(scratch, fs::perms::all);
    Limits nobody;
    nobody.unprivileged = true;
    Result result = Child(pkunzip.path(), {"C:\\LIB\\KICKS", "-e", "KICK.W01"}, a, drives, "", scratch, nobody).wait();
    // Given back as soon as the child has ended; without it an owner other than root could not
    // empty the folder.
    fs::permissions(a, fs::perms::owner_all);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "pkunzip: KICK.W01: cannot create (Permission denied)\n");
    EXPECT_TRUE(fs::is_empty(a));
}

}  // namespace
