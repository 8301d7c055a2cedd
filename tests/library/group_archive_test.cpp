// The group archive's reading of a listing, and the CRC its checks use.

#include <gtest/gtest.h>

#include <cstdio>

#include "archiver/zip_crc.h"
#include "library/group_archive.h"

namespace {

TEST(ListedEntryTest, TheLengthAndCrcOfTheNamedFile) {
    const char listing[] =
        "PKZIP-compatible archiver\n\nSearching ZIP: X.ZIP - A comment\n\n"
        " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"
        " ------  ------   ----- -----   ----    ----   -------- ----  ----\n"
        "   20224 DeflatN   11864  41%  03-01-93 12:00  968cdd65 --w-  KICK01.W01\n"
        "         Name in a comment\n"
        "    7680 Stored     7680   0%  03-01-93 12:00  0000e6de --w-  KICK03.W03\n"
        "       1 Stored        1   0%  03-01-93 12:00  xyz --w-  BAD.W04\n"
        " ------          ------  ---                                  -------\n";
    struct Case {
        const char* name;
        bool found;
        uint64_t size;
        uint32_t crc;
    };
    const Case cases[] = {
        {"KICK01.W01", true, 20224, 0x968cdd65u},
        {"kick03.w03", true, 7680, 0xe6deu},
        {"BAD.W04", false, 0, 0},
        {"KICK02.W02", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* file = fmemopen(const_cast<char*>(listing), sizeof listing - 1, "r");
        ListedEntry entry;
        EXPECT_EQ(findListedEntry(file, c.name, entry), c.found);
        if (c.found) {
            EXPECT_EQ(entry.size, c.size);
            EXPECT_EQ(entry.crc, c.crc);
        }
        std::fclose(file);
    }
    const char text[] = "123456789";
    EXPECT_EQ(archiver::crc32(0, text, 9), 0xCBF43926u);
}

}  // namespace
