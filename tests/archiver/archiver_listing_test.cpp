// The listing of archives that other tools made, every line compared whole:
// method, sizes, ratio, date, time, CRC and attribute as well as the name
// and comments that the scan takes.
#include "archiver_support.h"

#include <map>

namespace {

using namespace archiver_test;

// What a placeholder in an expected line is filled from: unzipView reads these values from the
// archive just made, and expand writes them into the line. Compressed sizes can differ between
// zlib builds, so the test does not spell them out.
struct Stored {
    uint64_t packed = 0;
    // Kept as text because it is pasted into the line unchanged, in the form of a literal such as
    // ca6dc286.
    std::string crc;
};

// Packed size and CRC of each entry as Info-ZIP reads them ("unzip -v"):
// what the compressor made is its own affair, but the listing must say it.
std::map<std::string, Stored> unzipView(const fs::path& archive) {
    std::map<std::string, Stored> entries;
    // Keyed by name, so two entries of one name would collapse into one and the packed total would
    // come out short; each archive here uses a name once.
    for (const InfoZipEntry& entry : infoZipEntries(archive)) entries[entry.name] = {entry.packed, entry.crc};
    return entries;
}

// The expected lines hold "%P" (packed size, seven wide) and "%C" (CRC)
// for the entry the line names, "%T" for the packed total.
std::string expand(std::string line, const std::map<std::string, Stored>& entries) {
    // Replaces the first occurrence only, and leaves a line without the token as it is, so
    // headings and comment lines pass through expand unchanged.
    auto replace = [&](const std::string& token, const std::string& value) {
        if (std::size_t at = line.find(token); at != std::string::npos) line.replace(at, token.size(), value);
    };
    // An entry line ends in its name, which holds no blank. For an empty line rfind gives npos,
    // and adding 1 wraps to 0, so the name is empty too.
    std::string name = line.substr(line.rfind(' ') + 1);
    uint64_t total = 0;
    for (const auto& [entry, stored] : entries) total += stored.packed;
    char packed[16], sum[16];
    // The closing line ends in the entry count, such as "3", which finds no entry; that does no
    // harm, as it holds neither %P nor %C.
    auto found = entries.find(name);
    std::snprintf(packed, sizeof packed, "%7llu", found == entries.end() ? 0ULL : (unsigned long long)found->second.packed);
    std::snprintf(sum, sizeof sum, "%7llu", (unsigned long long)total);
    // The blanks belong to the token: five characters give way to seven, so a size of 27 becomes
    // five blanks and "27" and the columns after it line up.
    replace("   %P", packed);
    replace("   %T", sum);
    // Six characters give way to the eight digits of the CRC, leaving two blanks after the time.
    replace("    %C", found == entries.end() ? "" : found->second.crc);
    return line;
}

struct Made {
    const char* by;
    std::string command;  // run in the scratch directory, writes MADE.ZIP
    // Everything the listing prints after the banner and the blank line below it, with
    // placeholders where expand fills in.
    std::vector<std::string> lines;
};

TEST_F(Archiver, ListingLinesOfArchivesOtherToolsMadeAreWholeAndExact) {
    const std::string grown = randomBytes(100, 21);
    writeBytes(scratch / "GROWN.W04", grown);
    // The script opens GROWN.W04 by its bare name, so both files must lie in the directory the
    // command runs in.
    writeBytes(scratch / "dos.py",
               "import zipfile\n"
               "def add(z, name, data, system, attributes, method, comment=b''):\n"
               "    info = zipfile.ZipInfo(name, (2001, 2, 3, 4, 5, 6))\n"
               "    info.create_system, info.external_attr, info.compress_type = system, attributes, method\n"
               "    info.comment = comment\n"
               "    z.writestr(info, data)\n"
               "with zipfile.ZipFile('MADE.ZIP', 'w') as z:\n"
               "    S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED\n"
               "    add(z, 'READONLY.W01', b'ro', 0, 0x21, S, b'Read only')\n"
               "    add(z, 'WRITABLE.W02', b'rw', 0, 0x20, S)\n"
               "    add(z, 'NTFS.W03', b'b' * 100000, 10, 0x01, D, b'From Windows')\n"
               "    add(z, 'GROWN.W04', open('GROWN.W04', 'rb').read(), 0, 0x20, D)\n"
               "    add(z, 'ZERO.W05', b'', 0, 0x00, D)\n"
               "    z.comment = b'Made on DOS'\n");
    // TZ=UTC0 for both touch and zip keeps the listed time at 04:05 in any time zone. SNARE.W02
    // gets a zip run of its own because -0 applies to a whole run, so it is listed last. The
    // totals are plain sums: 10000 + 0 + 5 = 10005.
    const Made made[] = {
        {"Info-ZIP on Unix",
         "printf snare > SNARE.W02 && head -c 10000 /dev/zero | tr '\\0' a > KICK.W01 && : > EMPTY.W03 && "
         "chmod 0444 SNARE.W02 && TZ=UTC0 touch -t 200102030405.06 KICK.W01 SNARE.W02 EMPTY.W03 && "
         "TZ=UTC0 zip -q -X MADE.ZIP KICK.W01 EMPTY.W03 && TZ=UTC0 zip -q -X -0 MADE.ZIP SNARE.W02 && "
         "echo Deep | TZ=UTC0 zip -q -X -c MADE.ZIP KICK.W01 && echo 'Made on Unix' | zip -q -z MADE.ZIP",
         {"Searching ZIP: C:\\LIB\\MADE.ZIP - Made on Unix",
          "",
          " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name",
          " ------  ------   ----- -----   ----    ----   -------- ----  ----",
          "   10000 DeflatN    %P  99%  02-03-01 04:05      %C --w-  KICK.W01",
          "         Deep",
          "       0 Stored        0   0%  02-03-01 04:05  00000000 --w-  EMPTY.W03",
          "",
          "       5 Stored        5   0%  02-03-01 04:05  ca6dc286 --r-  SNARE.W02",
          "",
          " ------          ------  ---                                  -------",
          "   10005            %T  99%                                       3"}},
        {"Python's zipfile, as made on DOS and Windows",
         "python3 dos.py",
         {"Searching ZIP: C:\\LIB\\MADE.ZIP - Made on DOS",
          "",
          " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name",
          " ------  ------   ----- -----   ----    ----   -------- ----  ----",
          "       2 Stored        2   0%  02-03-01 04:05  81dd7542 --r-  READONLY.W01",
          "         Read only",
          "       2 Stored        2   0%  02-03-01 04:05  92b1ed14 --w-  WRITABLE.W02",
          "",
          "  100000 DeflatN    %P  99%  02-03-01 04:05      %C --r-  NTFS.W03",
          "         From Windows",
          // Deflating random bytes makes them longer: the ratio stays 0.
          "     100 DeflatN    %P   0%  02-03-01 04:05      %C --w-  GROWN.W04",
          "",
          "       0 DeflatN    %P   0%  02-03-01 04:05  00000000 --w-  ZERO.W05",
          "",
          " ------          ------  ---                                  -------",
          "  100104            %T  99%                                       5"}},
    };
    for (const Made& archive : made) {
        SCOPED_TRACE(archive.by);
        // zip adds to an archive that already exists, so a leftover would mix its entries in;
        // removing a missing file is no error.
        fs::remove(scratch / "MADE.ZIP");
        ASSERT_EQ(shell("cd scratch && " + archive.command), 0);
        fs::rename(scratch / "MADE.ZIP", c / "LIB" / "MADE.ZIP");
        auto entries = unzipView(c / "LIB" / "MADE.ZIP");
        if (entries.count("GROWN.W04")) {
            // Without growth the 0% expected for this entry would not test the case of a packed
            // size above the length.
            ASSERT_GT(entries["GROWN.W04"].packed, 100u);  // it did grow
        }

        Result listing = pkzip({"C:\\LIB\\MADE", "-vcb"});
        ASSERT_EQ(listing.status, 0) << listing.err;
        std::vector<std::string> lines;
        std::istringstream in(listing.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // The version comes from the libzip header the test is built with, so program and test
        // must be built against the same one.
        std::vector<std::string> expected{std::string("PKZIP-compatible archiver for Tovanel, on libzip ") + LIBZIP_VERSION,
                                          ""};
        for (const std::string& line : archive.lines) expected.push_back(expand(line, entries));
        // Stops here on a mismatch, since the loop below indexes both vectors by the same count.
        ASSERT_EQ(lines.size(), expected.size()) << listing.out;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }
}

}  // namespace
