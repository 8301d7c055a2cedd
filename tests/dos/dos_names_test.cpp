// The name rules: 8.3 names, DOS wildcards and generated aliases; the
// code page the names are in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/code_page.h"
#include "dos/dos.h"

namespace {

TEST(DosNames, ShortNames) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"KICK.W01", true},     {"kick.w01", true},     {"README", true},       {"A", true},
        {"ABCDEFGH.XYZ", true}, {"ABCDEFGHI", false},   {"ABC.WAVE", false},    {"A.B.C", false},
        {"MY FILE.TXT", true},  {" LEAD", false},  {"TAIL .W01", false}, {"A. B", false}, {".PROFILE", false},    {"FOO.", false},        {"", false},
        {"A+B.TXT", false},     {"A,B", false},         {"$~!#%&'@.^_`", true}, {"X(1){2}-", true},
        {"caf\xc3\xa9.txt", false}, {"a/b", false},     {".", false},           {"..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(dos::isShortName(c.name), c.valid) << c.name;
}

TEST(DosNames, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "KICK.W01", true},    {"*.*", "README", true},       {"*.*", ".", true},
        {"*.W??", "KICK.W01", true},  {"*.W??", "KICK.W1", true},    {"*.W??", "KICK.WAV", true},
        {"*.W??", "KICK.TXT", false}, {"*.W??", "KICK", false},      {"*.w??", "kick.W01", true},
        {"K?CK.*", "KICK.W01", true}, {"K?CK.*", "KACK", true},      {"K?CK.*", "KCK.W01", false},
        {"KI*", "KICK", true},        {"KI*", "KICK.W01", false},    {"KI*.*", "KICKS.ZIP", true},
        {"*K.*", "ANY.ZIP", true},  // '*' takes the rest of its field: the K after it is ignored
        {"KICK.W01", "kick.w01", true}, {"KICK.W01", "KICK.W02", false}, {"KICK", "KICK.W01", false},
        {"????????.???", "ABCDEFGH.XYZ", true}, {"???.*", "ABCD", false}, {"???.*", "AB", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::matchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosNames, AliasesForNamesThatAreNot83) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } cases[] = {
        // Valid names stay as stored, lower case too.
        {{"KICK.W01", "snare.w02"}, {"KICK.W01", "snare.w02"}},
        // Long, blanks, several dots, a leading dot, a bad character.
        {{"My Samples.wav", "archive.tar.gz", ".hidden", "a+b.txt", "longname"},
         {"MYSAMP~1.WAV", "ARCHIV~1.GZ", "HIDDEN~1", "AB~1.TXT", "longname"}},
        // Numbered in sorted order whatever the directory order; unique
        // against a real name that looks like an alias.
        {{"kicks long b.zip", "kicks long a.zip", "KICKSL~1.ZIP"}, {"KICKSL~3.ZIP", "KICKSL~2.ZIP", "KICKSL~1.ZIP"}},
        // Equal apart from case: the later one in sorted order gets an alias.
        {{"kick.w01", "KICK.W01"}, {"KICK~1.W01", "KICK.W01"}},
        // A path inside an archive: only its last part counts, never kept.
        {{"dir/kick.w01", "../evil.txt", "C:x.txt"}, {"KICK~1.W01", "EVIL~1.TXT", "CX~1.TXT"}},
        // A valid name may begin with '-'; an alias never does.
        {{"-kick long.w01", "-SNARE.W02"}, {"KICKLO~1.W01", "-SNARE.W02"}},
        // Nothing usable left of the name.
        {{"\xc3\xa9\xc3\xa9.\xc3\xa9"}, {"_~1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dos::shortNames(c.names), c.expected);
}

TEST(DosNames, AliasNumbersGrowIntoTheBase) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("sample number " + std::to_string(100 + i) + ".wav");
    std::vector<std::string> aliases = dos::shortNames(names);
    EXPECT_EQ(aliases[0], "SAMPLE~1.WAV");
    EXPECT_EQ(aliases[8], "SAMPLE~9.WAV");
    EXPECT_EQ(aliases[9], "SAMPL~10.WAV");
    EXPECT_EQ(aliases[11], "SAMPL~12.WAV");
    for (const std::string& alias : aliases) EXPECT_TRUE(dos::isShortName(alias.c_str())) << alias;
}

// Every character of code page 437 from the blank up (the table's upper
// half above all) is a letter of its own in Unicode, and comes back as the
// byte it was; text goes to UTF-8 and back byte for byte, all 256 bytes.
TEST(CodePage437, EveryByteIsADistinctLetterAndBack) {
    std::set<char32_t> letters;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;  // DEL: a control, kept as it is
        const char32_t letter = platform::unicodeOf437(uint8_t(byte));
        EXPECT_TRUE(letters.insert(letter).second) << std::hex << byte << " shares its letter";
        EXPECT_EQ(platform::codePage437(letter), byte) << std::hex << byte;
        if (byte >= 0x80) {
            EXPECT_GE(letter, char32_t(0xA0)) << std::hex << byte << " is no letter of the upper half";
        }
    }
    std::string all;
    for (int byte = 1; byte <= 0xFF; ++byte) all += char(byte);
    const std::string utf8 = platform::utf8From437(all);
    std::string back;
    ASSERT_TRUE(platform::codePage437From(utf8, back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(platform::utf8From437("CAF\x90"), "CAF\xC3\x89");  // É, as DOS wrote it
}

}  // namespace
