// Names and comments of an archive are code page 437 unless flagged UTF-8,
// and stay as they are: shown in the code page, written to a disk image as
// the bytes DOS wrote and to a folder as their letters in UTF-8; a comment
// change touches no name and no flag. A file taken from a disk image is
// stored with the permissions a new file gets.
#include "archiver_support.h"

#include <set>

namespace {

using namespace archiver_test;

constexpr uint16_t kUtf8 = 0x800;

RawEntry flagged(const std::string& name, const std::string& data) {
    RawEntry entry = storedEntry(name, data);
    entry.flags = kUtf8;
    return entry;
}

// Info-ZIP's Unicode path field: the name in UTF-8 for a stored name.
std::string unicodePath(const std::string& stored, const std::string& utf8) {
    return le(0x7075, 2) + le(5 + utf8.size(), 2) + char(1) + le(crcOf(stored), 4) + utf8;
}

// Name, UTF-8 flag and comment of each entry as Python's zipfile reads them.
std::string pythonView(const fs::path& archive) {
    return output("python3 -c \"import zipfile, sys\n"
                  "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(ascii(i.filename), hex(i.flag_bits & 0x800), "
                  "i.comment)\" '" +
                  archive.string() + "'");
}

TEST_F(Archiver, NamesAreCodePage437UnlessFlaggedUtf8AndStayAsTheyAre) {
    RawEntry dos = storedEntry("CAF\x90.W01", "dos");  // as DOS wrote it
    dos.madeBy = 0;
    RawEntry naive = storedEntry("NAIVE.W05", "naive");
    naive.extra = unicodePath("NAIVE.W05", "NA\xC3\xAFVE.W05");
    const fs::path archive = c / "LIB" / "NAMES.ZIP";
    writeBytes(archive, rawArchive({dos, flagged("CAF\xC3\x89.W02", "utf"), flagged("caf\xC3\xA9 utf8.txt", "long"),
                                    flagged("\xE6\x97\xA5\xE6\x9C\xAC.W03", "jp"), naive}));
    const std::vector<Listed::File> listed{{3, "CAF\x90.W01", ""},
                                           {3, "CAF\x90.W02", ""},
                                           {4, "CAFUTF~1.TXT", ""},  // longer than 8.3
                                           {2, "_~1.W03", ""},        // letters code page 437 lacks
                                           {5, "NA\x8BVE.W05", ""}};
    Result listing = pkzip({"C:\\LIB\\NAMES", "-vcb"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(scan(listing.out).files, listed);

    // A folder drive gets the letters in UTF-8, each file under the name
    // the listing gives.
    for (const Listed::File& file : listed) {
        Result result = pkunzip({"C:\\LIB\\NAMES", "-e", file.name}, a);
        EXPECT_EQ(result.status, 0) << file.name << ": " << result.err;
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(a)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"CAF\xC3\x89.W01", "CAF\xC3\x89.W02", "CAFUTF~1.TXT", "_~1.W03",
                                            "NA\xC3\xAFVE.W05"}));
    EXPECT_EQ(readAll(a / "CAF\xC3\x89.W01"), "dos");
    EXPECT_EQ(readAll(a / "NA\xC3\xAFVE.W05"), "naive");
    // There, a folder shows it by the same name (the program asks before it
    // extracts over it), and it is replaced as any file of its name is.
    writeBytes(a / "CAF\xC3\x89.W01", "kept");
    Result again = pkunzip({"C:\\LIB\\NAMES", "-e", "CAF\x90.W01"}, a);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readAll(a / "CAF\xC3\x89.W01"), "dos");

    // A disk image gets the bytes of the code page, as DOS wrote them.
    const fs::path image = base / "DSKA0000.IMG";
    ASSERT_EQ(shell("mkfs.fat -C -n TX16W '" + image.string() + "' 720 > /dev/null"), 0);
    drives = "C=" + c.string() + ";A=" + image.string();
    Limits onImage;
    onImage.dosState = "1;0;A=" + image.string() + ",image,;C=" + c.string() + ",0,";
    for (const char* name : {"CAF\x90.W01", "CAF\x90.W02"}) {
        Result result = Child(PKUNZIP_PATH, {"C:\\LIB\\NAMES", "-e", name}, base, drives, "", scratch, onImage).wait();
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    }
    const std::string bytes = readAll(image);
    EXPECT_NE(bytes.find("CAF\x90    W01"), std::string::npos);
    EXPECT_NE(bytes.find("CAF\x90    W02"), std::string::npos);
    EXPECT_EQ(shell("fsck.fat -n '" + image.string() + "' > /dev/null"), 0);
    const std::string directory = output("MTOOLS_SKIP_CHECK=1 mdir -i '" + image.string() + "' ::");
    EXPECT_NE(directory.find("2 files"), std::string::npos) << directory;
    // And what came from the image goes back into the archive as it was.
    Result back = pkzip({"C:\\LIB\\BACK", "-a", "A:CAF\x90.W01"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\BACK", "-vcb"}).out).files, (std::vector<Listed::File>{{3, "CAF\x90.W01", ""}}));
    EXPECT_EQ(pythonView(c / "LIB" / "BACK.ZIP"), "'CAF\\xc9.W01' 0x0 b''\n");
}

// A comment typed in code page 437 is stored as the entry's flag says: in
// UTF-8 for a name flagged UTF-8, as typed for the others. No name, no
// flag, no other byte changes.
TEST_F(Archiver, ACommentChangeKeepsEveryNameAndFlagAndIsStoredAsTheNameIs) {
    const fs::path archive = c / "LIB" / "NAMES.ZIP";
    RawEntry dos = storedEntry("CAF\x90.W01", "dos");
    dos.madeBy = 0;
    writeBytes(archive, rawArchive({flagged("caf\xC3\xA9 utf8.txt", "long"), dos, flagged("KICK.W04", "kick")},
                                   "Names"));
    const std::string before = pythonView(archive);
    ASSERT_EQ(before,
              "'caf\\xe9 utf8.txt' 0x800 b''\n"
              "'CAF\\xc9.W01' 0x0 b''\n"
              "'KICK.W04' 0x800 b''\n");

    const std::string typed = "Caf\x82 \x81" "ber";
    EXPECT_EQ(pkzip({"C:\\LIB\\NAMES", "-c", "CAFUTF~1.TXT"}, typed + "\n").status, 0);
    EXPECT_EQ(pkzip({"C:\\LIB\\NAMES", "-c", "CAF\x90.W01"}, typed + "\n").status, 0);
    EXPECT_EQ(pkzip({"C:\\LIB\\NAMES", "-c", "KICK.W04"}, "Plain\n").status, 0);
    EXPECT_EQ(pkzip({"C:\\LIB\\NAMES", "-z"}, typed + "\n").status, 0);
    EXPECT_EQ(pythonView(archive),
              "'caf\\xe9 utf8.txt' 0x800 b'Caf\\xc3\\xa9 \\xc3\\xbcber'\n"
              "'CAF\\xc9.W01' 0x0 b'Caf\\x82 \\x81ber'\n"
              "'KICK.W04' 0x800 b'Plain'\n");
    // The program sees what it typed, in its code page.
    Listed listed = scan(pkzip({"C:\\LIB\\NAMES", "-vcb"}).out);
    EXPECT_EQ(listed.comment, typed);
    EXPECT_EQ(listed.files, (std::vector<Listed::File>{
                                {4, "CAFUTF~1.TXT", typed}, {3, "CAF\x90.W01", typed}, {4, "KICK.W04", "Plain"}}));
    EXPECT_EQ(pkzip({"C:\\LIB\\NAMES", "-cv", "CAFUTF~1.TXT"}).out, typed + "\n");
    // Info-ZIP reads the names and the comments as they are meant (a name
    // of code page 437 it gives in Latin-1).
    EXPECT_EQ(output("LC_ALL=C.UTF-8 zipinfo -1 '" + archive.string() + "'"),
              "caf\xC3\xA9 utf8.txt\nCAF\xC9.W01\nKICK.W04\n");
    EXPECT_NE(output("LC_ALL=C.UTF-8 unzip -l '" + archive.string() + "'").find("Caf\xC3\xA9 \xC3\xBC" "ber"),
              std::string::npos);
    EXPECT_EQ(shell("unzip -tq '" + archive.string() + "' > /dev/null"), 0);
}

// A file from a disk image has no permissions of its own; it is stored
// with those a new file gets, as a folder's file is stored with its own.
TEST_F(Archiver, AFileFromADiskImageIsStoredWithTheModeANewFileGets) {
    const fs::path image = base / "DSKA0000.IMG";
    writeBytes(scratch / "KICK.W01", "kick");
    ASSERT_EQ(shell("mkfs.fat -C -n TX16W '" + image.string() + "' 720 > /dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i '" +
                    image.string() + "' scratch/KICK.W01 ::KICK.W01"),
              0);
    drives = "C=" + c.string() + ";A=" + image.string();
    for (auto [mask, mode] : {std::pair{022, 0644}, {027, 0640}, {077, 0600}}) {
        fs::remove(c / "LIB" / "KICKS.ZIP");
        Limits limits;
        limits.umask = mask;
        Result added = Child(PKZIP_PATH, {"C:\\LIB\\KICKS", "-a", "A:KICK.W01"}, c, drives, "", scratch, limits).wait();
        ASSERT_EQ(added.status, 0) << added.err;
        EXPECT_EQ(output("python3 -c \"import zipfile, sys\n"
                         "print(oct(zipfile.ZipFile(sys.argv[1]).getinfo('KICK.W01').external_attr >> 16))\" '" +
                         (c / "LIB" / "KICKS.ZIP").string() + "'"),
                  "0o100" + std::to_string(mode / 64) + std::to_string(mode / 8 % 8) + std::to_string(mode % 8) + "\n")
            << "umask " << mask;
        fs::remove_all(scratch / "out");
        ASSERT_EQ(shell("unzip -qq c/LIB/KICKS.ZIP -d scratch/out"), 0);
        EXPECT_EQ(fs::status(scratch / "out" / "KICK.W01").permissions() & fs::perms::all, fs::perms(mode))
            << "umask " << mask;
    }
}

}  // namespace
