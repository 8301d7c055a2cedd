// The archiver programs, run as child processes on real archives: Info-ZIP
// made ones and our own. The listing is read back the way the library scan
// reads it.
#include "archiver_support.h"

#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace archiver_test;
namespace fs = std::filesystem;

// An archive made by Info-ZIP's zip, with -z and -c comments, long names and
// a path inside.
TEST_F(Archiver, ListsInfoZipArchivesAndAcceptsTheAliases) {
    fs::create_directories(base / "src" / "sub");
    writeBytes(base / "src" / "KICK.W01", randomBytes(3000, 1));
    writeBytes(base / "src" / "readme.txt", std::string(5000, 'r'));
    writeBytes(base / "src" / "long name sample.wav", std::string(100, 'l'));
    writeBytes(base / "src" / "sub" / "deep.w02", std::string(1, 'd'));
    ASSERT_EQ(shell("cd src && printf 'Deep kick\\n\\nLong one\\nDeep\\n' | zip -q -D -c ../c/LIB/DRUMS/KICKS.ZIP "
                    "KICK.W01 readme.txt 'long name sample.wav' sub/deep.w02"), 0);
    ASSERT_EQ(shell("printf 'Kick drums, the best ones of all time\\nsecond line\\n' | zip -q -z c/LIB/DRUMS/KICKS.ZIP"), 0);

    Result listing = pkzip({"KICKS", "-vcb"}, "", c / "LIB" / "DRUMS");
    ASSERT_EQ(listing.status, 0) << listing.err;
    Listed listed = scan(listing.out);
    EXPECT_TRUE(listed.closed);
    EXPECT_EQ(listed.comment, "Kick drums, the best ones of");
    std::vector<Listed::File> expected{{3000, "KICK.W01", "Deep kick"},
                                       {5000, "readme.txt", ""},
                                       {100, "LONGNA~1.WAV", "Long one"},
                                       {1, "DEEP~1.W02", "Deep"}};
    EXPECT_EQ(listed.files, expected);

    // The layout: header, and each name exactly from the name column on.
    EXPECT_NE(listing.out.find("\n Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"),
              std::string::npos);
    EXPECT_NE(listing.out.find("\nSearching ZIP: KICKS.ZIP - Kick drums, the best ones of all time\n"),
              std::string::npos);

    // Every call takes the alias, and a full DOS path to the archive.
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-c", "deep~1.w02"}, "New deep\r\n").status, 0);
    EXPECT_EQ(pkunzip({"C:\\LIB\\DRUMS\\KICKS", "-e", "LONGNA~1.WAV"}, a).status, 0);
    EXPECT_EQ(readAll(a / "LONGNA~1.WAV"), std::string(100, 'l'));
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-d", "LONGNA~1.WAV"}).status, 0);
    listed = scan(pkzip({"LIB\\DRUMS\\kicks", "-vcb"}).out);
    ASSERT_EQ(listed.files.size(), 3u);
    EXPECT_EQ(listed.files[2], (Listed::File{1, "DEEP~1.W02", "New deep"}));
    EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0);
}

TEST_F(Archiver, AddsCommentsAndDeletesInArchivesOfItsOwn) {
    writeBytes(a / "KICK.W01", std::string(4000, 'k'));
    writeBytes(a / "snare.w02", "snare");
    struct utimbuf old {981169200, 981169200};  // 2001-02-03, kept in the archive
    ASSERT_EQ(::utime((a / "KICK.W01").c_str(), &old), 0);

    // A missing archive is created, under an upper-case name.
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\kicks", "-a", "A:KICK.W01"}).status, 0);
    EXPECT_TRUE(fs::exists(c / "LIB" / "DRUMS" / "KICKS.ZIP"));
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "a:SNARE.W02"}).status, 0);
    // Same name in another case: replaced, not added twice.
    writeBytes(a / "KICK.W01", std::string(10, 'n'));
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:kick.w01"}).status, 0);

    zip_t* z = zip_open((c / "LIB" / "DRUMS" / "KICKS.ZIP").c_str(), ZIP_RDONLY, nullptr);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_get_num_entries(z, 0), 2);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "snare.w02", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    ASSERT_EQ(zip_stat(z, "KICK.W01", 0, &st), 0);
    EXPECT_EQ(st.size, 10u);
    EXPECT_LE(std::llabs((long long)st.mtime - (long long)::time(nullptr)), 120);
    zip_discard(z);
    ASSERT_EQ(::utime((a / "KICK.W01").c_str(), &old), 0);
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:KICK.W01"}).status, 0);
    z = zip_open((c / "LIB" / "DRUMS" / "KICKS.ZIP").c_str(), ZIP_RDONLY, nullptr);
    ASSERT_EQ(zip_stat(z, "KICK.W01", 0, &st), 0);
    EXPECT_LE(std::llabs((long long)st.mtime - 981169200LL), 2);  // DOS time: two-second steps
    zip_discard(z);

    // Comments in code page 437 are stored and listed byte for byte.
    const std::string group = "Caf\x82 \x81" "ber \xDB\xB0";
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-z"}, group + "\r\nignored\n").status, 0);
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-c", "SNARE.W02"}, "Snare \x9B\n").status, 0);
    EXPECT_EQ(zipComment(c / "LIB" / "DRUMS" / "KICKS.ZIP"), group);
    Listed listed = scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out);
    EXPECT_EQ(listed.comment, group);
    ASSERT_EQ(listed.files.size(), 2u);
    EXPECT_EQ(listed.files[1], (Listed::File{5, "snare.w02", "Snare \x9B"}));
    // A comment that holds what looks like an end record does not fool the
    // listing into an empty archive.
    const std::string fake = std::string("PK\x05\x06", 4) + std::string(18, '\0') + "tail";
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-z"}, fake + "\n").status, 0);
    EXPECT_EQ(zipComment(c / "LIB" / "DRUMS" / "KICKS.ZIP"), fake);
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out).files.size(), 2u);
    // A plain comment goes the usual libzip way; an empty one clears it.
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-z"}, "Kicks\n").status, 0);
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-c", "KICK.W01"}, "\n").status, 0);
    EXPECT_EQ(zipComment(c / "LIB" / "DRUMS" / "KICKS.ZIP"), "Kicks");

    // Other tools read what we wrote, comments included.
    EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0);
    EXPECT_EQ(shell("unzip -z c/LIB/DRUMS/KICKS.ZIP | grep -q '^Kicks$'"), 0);
    EXPECT_EQ(shell("zipinfo -v c/LIB/DRUMS/KICKS.ZIP | grep -q 'Snare'"), 0);

    // The last file deleted: the archive stays, empty, with its comment.
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-d", "KICK.W01"}).status, 0);
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-d", "snare.w02"}).status, 0);
    ASSERT_TRUE(fs::exists(c / "LIB" / "DRUMS" / "KICKS.ZIP"));
    EXPECT_EQ(zipComment(c / "LIB" / "DRUMS" / "KICKS.ZIP"), "Kicks");
    listed = scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out);
    EXPECT_TRUE(listed.closed);
    EXPECT_TRUE(listed.files.empty());
    EXPECT_EQ(listed.comment, "Kicks");
    // ... and takes comments and files again.
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-z"}, "Empty \x82\n").status, 0);
    EXPECT_EQ(zipComment(c / "LIB" / "DRUMS" / "KICKS.ZIP"), "Empty \x82");
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:SNARE.W02"}).status, 0);
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out).files.size(), 1u);
    EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0);
}

// The program shows and edits the first line of a comment only; the lines
// after it, written by other tools, stay as they were. A comment is a line
// on standard input: none at all is a failure that changes nothing.
TEST_F(Archiver, ACommentChangeReplacesOnlyItsFirstLine) {
    writeBytes(base / "KICK.W01", "kick");
    writeBytes(base / "SNARE.W02", "snare");
    const fs::path archive = c / "LIB" / "DRUMS" / "KICKS.ZIP";
    ASSERT_EQ(shell("zip -q -j c/LIB/DRUMS/KICKS.ZIP KICK.W01 SNARE.W02 && "
                    "printf 'Kicks\\nrecorded 1989\\nby hand\\n' | zip -q -z c/LIB/DRUMS/KICKS.ZIP"), 0);
    ASSERT_EQ(zipComment(archive), "Kicks\r\nrecorded 1989\r\nby hand");
    zip_t* z = zip_open(archive.c_str(), 0, nullptr);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_file_set_comment(z, 0, "Deep\nsecond line", 16, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    auto fileComment = [&](const char* name) {
        zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
        zip_uint32_t length = 0;
        const char* text = z ? zip_file_get_comment(z, zip_uint64_t(zip_name_locate(z, name, 0)), &length, ZIP_FL_ENC_RAW) : nullptr;
        std::string comment = text ? std::string(text, length) : "<none>";
        if (z) zip_discard(z);
        return comment;
    };

    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string groupComment, kickComment;
    } cases[] = {
        {{"-z"}, "Deep kicks\n", 0, "Deep kicks\r\nrecorded 1989\r\nby hand", "Deep\nsecond line"},
        {{"-z"}, "Caf\x82 \x81" "ber\r\n", 0, "Caf\x82 \x81" "ber\r\nrecorded 1989\r\nby hand", "Deep\nsecond line"},
        {{"-c", "KICK.W01"}, "Round\n", 0, "Caf\x82 \x81" "ber\r\nrecorded 1989\r\nby hand", "Round\nsecond line"},
        {{"-z"}, "", 16, "Caf\x82 \x81" "ber\r\nrecorded 1989\r\nby hand", "Round\nsecond line"},
        {{"-c", "KICK.W01"}, "", 16, "Caf\x82 \x81" "ber\r\nrecorded 1989\r\nby hand", "Round\nsecond line"},
        {{"-z"}, "\n", 0, "\r\nrecorded 1989\r\nby hand", "Round\nsecond line"},
        {{"-c", "kick.w01"}, "\n", 0, "\r\nrecorded 1989\r\nby hand", "\nsecond line"},
        {{"-z"}, "last words", 0, "last words\r\nrecorded 1989\r\nby hand", "\nsecond line"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> args{"C:\\LIB\\DRUMS\\KICKS"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        std::string call = "pkzip KICKS " + test.args[0] + " with \"" + test.input + "\"";
        std::string before = readAll(archive);
        Result result = pkzip(args, test.input);
        EXPECT_EQ(result.status, test.status) << call << ": " << result.err;
        if (test.status != 0) {
            EXPECT_EQ(result.err, "pkzip: no comment on standard input, nothing changed\n") << call;
            EXPECT_EQ(readAll(archive), before) << call;
        }
        EXPECT_EQ(zipComment(archive), test.groupComment) << call;
        EXPECT_EQ(fileComment("KICK.W01"), test.kickComment) << call;
        EXPECT_EQ(fileComment("SNARE.W02"), "") << call;
        EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0) << call;
    }
    // What the listing shows is the first line, and Info-ZIP sees the rest.
    Listed listed = scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out);
    EXPECT_EQ(listed.comment, "last words");
    EXPECT_EQ(listed.files, (std::vector<Listed::File>{{4, "KICK.W01", ""}, {5, "SNARE.W02", ""}}));
    EXPECT_EQ(shell("unzip -z c/LIB/DRUMS/KICKS.ZIP | tr -d '\\r' | grep -qx 'by hand'"), 0);
}

// The listing cuts a comment to its line; -zv and -cv print the whole first
// line, the one -z and -c replace, bytes as stored.
TEST_F(Archiver, TheWholeFirstLineOfACommentIsPrinted) {
    const std::string group = std::string(300, 'g') + "\x82";
    const std::string kick = std::string(299, 'k') + "!";
    auto entry = [](const std::string& name, const std::string& comment) {
        RawEntry e = storedEntry(name, "data");
        e.comment = comment;
        return e;
    };
    writeBytes(c / "LIB" / "DRUMS" / "KICKS.ZIP",
               rawArchive({entry("KICK.W01", kick + "\nsecond line"), entry("SNARE.W02", ""),
                           entry("HAT.W03", "one\r\ntwo\r\nthree"), entry("ODD.W04", std::string("be\0fore\nafter", 14))},
                          group + "\r\nsecond line"));
    writeBytes(c / "LIB" / "DRUMS" / "BARE.ZIP", rawArchive({entry("KICK.W01", "")}));
    ASSERT_EQ(scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out).comment, group.substr(0, 28));

    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"C:\\LIB\\DRUMS\\KICKS", "-zv"}, group + "\n"},
        {{"C:\\LIB\\DRUMS\\KICKS", "-cv", "KICK.W01"}, kick + "\n"},
        {{"C:\\LIB\\DRUMS\\KICKS", "-CV", "kick.w01"}, kick + "\n"},
        {{"C:\\LIB\\DRUMS\\KICKS", "-cv", "SNARE.W02"}, "\n"},
        {{"C:\\LIB\\DRUMS\\KICKS", "-cv", "HAT.W03"}, "one\n"},
        // A NUL ends the line the listing shows, not the line.
        {{"C:\\LIB\\DRUMS\\KICKS", "-cv", "ODD.W04"}, std::string("be\0fore\n", 8)},
        {{"C:\\LIB\\DRUMS\\BARE", "-zv"}, "\n"},
    };
    for (const Case& test : cases) {
        std::string call = "pkzip";
        for (const std::string& arg : test.args) call += " " + arg;
        Result result = pkzip(test.args);
        EXPECT_EQ(result.status, 0) << call << ": " << result.err;
        EXPECT_EQ(result.out, test.out) << call;
        EXPECT_EQ(result.err, "") << call;
    }
}

// A comment is at most 65535 bytes: a change that would make it longer is
// refused and changes nothing, rather than cut its last lines off.
TEST_F(Archiver, ACommentChangePastTheLargestCommentIsRefused) {
    const fs::path archive = c / "LIB" / "DRUMS" / "KICKS.ZIP";
    const std::string rest = "\nlast line";
    RawEntry kick = storedEntry("KICK.W01", "kick");
    kick.comment = "first" + rest;
    writeBytes(archive, rawArchive({kick}, "first" + rest));
    for (const char* option : {"-z", "-c"}) {
        std::vector<std::string> args{"C:\\LIB\\DRUMS\\KICKS", option};
        if (option[1] == 'c') args.push_back("KICK.W01");
        const std::string before = readAll(archive);
        Result over = pkzip(args, std::string(65535 - rest.size() + 1, 'x') + "\n");
        EXPECT_EQ(over.status, 16) << option;
        EXPECT_EQ(over.err, "pkzip: comment too long (65536 bytes, at most 65535), nothing changed\n") << option;
        EXPECT_EQ(readAll(archive), before) << option;
        const std::string fits(65535 - rest.size(), 'y');
        Result exact = pkzip(args, fits + "\n");
        EXPECT_EQ(exact.status, 0) << option << ": " << exact.err;
        args[1] += "v";
        EXPECT_EQ(pkzip(args).out, fits + "\n") << option;
    }
    // (Compared as a truth: a failure would print 64K of text.)
    EXPECT_TRUE(zipComment(archive) == std::string(65535 - rest.size(), 'y') + rest)
        << zipComment(archive).size() << " bytes";
    EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0);
}

// A comment typed for a group that has no archive yet makes the archive,
// holding only the comment; other tools read it.
TEST_F(Archiver, ACommentForAMissingArchiveMakesOneThatHoldsOnlyTheComment) {
    const fs::path archive = c / "LIB" / "DRUMS" / "NEW.ZIP";
    Result none = pkzip({"C:\\LIB\\DRUMS\\new", "-z"}, "");
    EXPECT_EQ(none.status, 16);
    EXPECT_EQ(none.err, "pkzip: no comment on standard input, nothing changed\n");
    EXPECT_FALSE(fs::exists(archive));

    Result made = pkzip({"C:\\LIB\\DRUMS\\new", "-z"}, "Fresh \x82\n");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(readAll(archive), std::string("PK\x05\x06", 4) + std::string(16, '\0') + le(7, 2) + "Fresh \x82");
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                    "sys.exit(0 if z.comment == b'Fresh \\\\x82' and not z.namelist() else 1)\" c/LIB/DRUMS/NEW.ZIP"), 0);
    EXPECT_EQ(shell("zipinfo c/LIB/DRUMS/NEW.ZIP | grep -q 'number of entries: 0'"), 0);
    Listed listed = scan(pkzip({"C:\\LIB\\DRUMS\\NEW", "-vcb"}).out);
    EXPECT_TRUE(listed.closed);
    EXPECT_EQ(listed.comment, "Fresh \x82");
    EXPECT_TRUE(listed.files.empty());

    // Its first import keeps the comment.
    writeBytes(a / "KICK.W01", "kick");
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\NEW", "-a", "A:KICK.W01"}).status, 0);
    EXPECT_EQ(zipComment(archive), "Fresh \x82");
    EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/NEW.ZIP > /dev/null"), 0);
}

// A comment may hold bytes that look like an end record, one that reaches
// to the end of the file as the real one does. The change goes to the end
// record the listing takes, the one whose directory reads, and is seen.
TEST_F(Archiver, ACommentHoldingAnEndRecordIsChangedWhereTheListingReadsIt) {
    writeBytes(a / "KICK.W01", "kick");
    writeBytes(a / "SNARE.W02", "snare");
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:KICK.W01"}).status, 0);
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:SNARE.W02"}).status, 0);
    const fs::path archive = c / "LIB" / "DRUMS" / "KICKS.ZIP";
    std::string bytes = readAll(archive);
    ASSERT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("PK\x05\x06", 4));
    // One entry, its directory far beyond the file; no comment of its own.
    const std::string inner = std::string("PK\x05\x06", 4) + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) + le(46, 4) +
                              le(0x7FFFFF00, 4) + le(0, 2);
    const std::string comment = "Old kicks\r\n" + inner;
    bytes.resize(bytes.size() - 2);
    bytes += le(comment.size(), 2) + comment;

    for (const std::string& line : {std::string("New kicks"), std::string("Neue K\x81") + "chenger\xE1te"}) {
        writeBytes(archive, bytes);
        ASSERT_EQ(scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out).comment, "Old kicks");
        ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-z"}, line + "\n").status, 0);
        Listed listed = scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out);
        EXPECT_EQ(listed.comment, line.substr(0, 28));
        EXPECT_EQ(listed.files.size(), 2u);
        // (Info-ZIP takes the inner record and cannot read this archive at
        // all; libzip goes by the outer one, as the listing does.)
        EXPECT_EQ(zipComment(archive), line + "\r\n" + inner);
    }
}

// The listing reads the end of an archive once when it can. A directory
// larger than that first read, an end record before it behind a long
// comment, and a record that seems to end the file inside that read but
// does not read, all still give the archive whole.
TEST_F(Archiver, AnArchiveWithALargeDirectoryOrALongCommentIsListedWhole) {
    const fs::path archive = c / "LIB" / "DRUMS" / "MANY.ZIP";
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE, nullptr);
    ASSERT_NE(z, nullptr);
    const std::string fileComment(40, 'f');
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%03d.W01", i);
        zip_int64_t index = zip_file_add(z, name, zip_source_buffer(z, "w", 1, 0), 0);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_file_set_comment(z, zip_uint64_t(index), fileComment.data(), zip_uint16_t(fileComment.size()), 0), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
    const std::string plain = readAll(archive);
    // A record with one entry whose directory lies far beyond the file.
    const std::string inner = std::string("PK\x05\x06", 4) + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) + le(46, 4) +
                              le(0x7FFFFF00, 4) + le(0, 2);
    struct Case {
        const char* what;
        std::string comment, shown;  // the listing shows it up to a NUL
    } cases[] = {
        {"no comment", "", ""},
        {"a comment of 20,000 bytes", std::string(20000, 'x'), std::string(28, 'x')},
        {"a record ending the comment", std::string(20000, 'x') + inner, std::string(28, 'x')},
        {"a record at the end of a short comment", "Many" + inner, std::string("ManyPK\x05\x06", 8)},
    };
    for (const Case& test : cases) {
        std::string bytes = plain.substr(0, plain.size() - 2) + le(test.comment.size(), 2) + test.comment;
        writeBytes(archive, bytes);
        Result result = pkzip({"C:\\LIB\\DRUMS\\MANY", "-vcb"});
        ASSERT_EQ(result.status, 0) << test.what << ": " << result.err;
        Listed listed = scan(result.out);
        EXPECT_EQ(listed.comment, test.shown) << test.what;
        ASSERT_EQ(listed.files.size(), 300u) << test.what;
        EXPECT_EQ(listed.files[299], (Listed::File{1, "S299.W01", std::string(28, 'f')})) << test.what;
    }
}

TEST_F(Archiver, ListingLinesStayWithinWhatTheScanReads) {
    writeBytes(a / "KICK.W01", "k");
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:KICK.W01"}).status, 0);
    std::string longComment(200, 'c');
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-z"}, longComment + "\n").status, 0);
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-c", "KICK.W01"}, longComment + "\n").status, 0);
    Result listing = pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"});
    Listed listed = scan(listing.out);  // checks every line is at most 127 characters
    ASSERT_EQ(listed.files.size(), 1u);
    EXPECT_EQ(listed.files[0], (Listed::File{1, "KICK.W01", std::string(28, 'c')}));
    EXPECT_EQ(zipComment(c / "LIB" / "DRUMS" / "KICKS.ZIP"), longComment);  // stored whole
}

// Sizes of ZIP64 entries are wider than their columns: the name stays in
// its column all the same. (Only the central directory is written; the
// listing reads nothing else.)
TEST_F(Archiver, WideSizesKeepTheNameInItsColumn) {
    const std::string name = "HUGE.W01";
    std::string central = "PK\x01\x02" + le(0x031E, 2) + le(45, 2) + le(0, 2) + le(0, 2) + le(0x9C21, 2) +
                          le(0x5A6B, 2) + le(0x12345678, 4) + le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) +
                          le(name.size(), 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0644u << 16, 4) +
                          le(0, 4) + name + le(1, 2) + le(16, 2) + le(5000000000ULL, 8) + le(4000000000ULL, 8);
    std::string end = "PK\x05\x06" + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) + le(central.size(), 4) +
                      le(0, 4) + le(0, 2);
    writeBytes(c / "LIB" / "HUGE.ZIP", central + end);
    Result listing = pkzip({"C:\\LIB\\HUGE", "-vcb"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(scan(listing.out).files, (std::vector<Listed::File>{{5000000000L, "HUGE.W01", ""}}));
    EXPECT_NE(listing.out.find("5000000000"), std::string::npos);
    EXPECT_NE(listing.out.find("4000000000"), std::string::npos);
}

// An entry line whose name begins with '-' would read as the closing line,
// and the files from there on would be lost to the scan.
TEST_F(Archiver, ANameBeginningWithADashIsListedAndTakenUnderAnAlias) {
    writeBytes(a / "-KICK.W01", "kick");
    writeBytes(a / "SNARE.W02", "snare");
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:-KICK.W01"}).status, 0);
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:SNARE.W02"}).status, 0);
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:-KICK.W01"}).status, 0);  // replaced by its own name
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-c", "KICK~1.W01"}, "Dashing\n").status, 0);
    Listed listed = scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out);
    EXPECT_TRUE(listed.closed);
    EXPECT_EQ(listed.files, (std::vector<Listed::File>{{4, "KICK~1.W01", "Dashing"}, {5, "SNARE.W02", ""}}));

    EXPECT_EQ(pkunzip({"C:\\LIB\\DRUMS\\KICKS", "-e", "KICK~1.W01"}, c).status, 0);
    EXPECT_EQ(readAll(c / "KICK~1.W01"), "kick");
    // Asked for by the name it was added under, it is written under that.
    EXPECT_EQ(pkunzip({"C:\\LIB\\DRUMS\\KICKS", "-e", "-KICK.W01"}, c).status, 0);
    EXPECT_EQ(readAll(c / "-KICK.W01"), "kick");
    EXPECT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-d", "KICK~1.W01"}).status, 0);
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out).files,
              (std::vector<Listed::File>{{5, "SNARE.W02", ""}}));
}

TEST_F(Archiver, ExtractionWritesOnlyAPlainNameIntoTheCurrentDirectory) {
    fs::create_directories(c / "LIB" / "OUT");
    zip_t* z = zip_open((c / "LIB" / "EVIL.ZIP").c_str(), ZIP_CREATE, nullptr);
    ASSERT_NE(z, nullptr);
    const char* names[] = {"../evil1.txt", "/tmp/evil2.txt", "C:\\evil3.txt", "dir\\..\\..\\evil4.txt",
                           "sub/../../evil5.txt", ".."};
    for (const char* name : names) {
        zip_source_t* data = zip_source_buffer(z, name, std::strlen(name), 0);
        ASSERT_GE(zip_file_add(z, name, data, 0), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);

    Listed listed = scan(pkzip({"C:\\LIB\\EVIL", "-vcb"}).out);
    ASSERT_EQ(listed.files.size(), 6u);
    for (const Listed::File& file : listed.files) {
        Result result = pkunzip({"C:\\LIB\\EVIL", "-e", file.name}, c / "LIB" / "OUT");
        EXPECT_EQ(result.status, 0) << file.name << " " << result.err;
        EXPECT_TRUE(fs::is_regular_file(c / "LIB" / "OUT" / file.name)) << file.name;
    }
    // The stored name itself is taken too, and still lands under the alias.
    EXPECT_EQ(pkunzip({"C:\\LIB\\EVIL", "-e", "../evil1.txt"}, c / "LIB" / "OUT").status, 0);
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("evil"), std::string::npos) << entry.path();
        if (entry.path().parent_path() == c / "LIB" / "OUT") ++count;
    }
    EXPECT_EQ(count, 6u);
    EXPECT_FALSE(fs::exists("/tmp/evil2.txt"));
}

TEST_F(Archiver, AFullDiskGivesFiftyAndLeavesNoPartialFile) {
    drives = "C=" + c.string() + ";A=" + a.string() + ":720K";
    writeBytes(base / "EXACT.W01", randomBytes(720 * 1024, 2));
    writeBytes(base / "OVER.W02", randomBytes(720 * 1024 + 1, 3));
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\BIG", "-a", "C:..\\EXACT.W01"}).status, 12);  // outside C:, not found
    fs::rename(base / "EXACT.W01", c / "EXACT.W01");
    fs::rename(base / "OVER.W02", c / "OVER.W02");
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\BIG", "-a", "C:EXACT.W01"}).status, 0);
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\BIG", "-a", "C:OVER.W02"}).status, 0);

    Result full = pkunzip({"C:\\LIB\\DRUMS\\BIG", "-e", "OVER.W02"}, a);
    EXPECT_EQ(full.status, 50);
    EXPECT_NE(full.err.find("disk full"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(a));  // no partial file, no temporary one

    EXPECT_EQ(pkunzip({"C:\\LIB\\DRUMS\\BIG", "-e", "EXACT.W01"}, a).status, 0);  // fits exactly
    EXPECT_EQ(readAll(a / "EXACT.W01"), readAll(c / "EXACT.W01"));
    // Full now; a second copy of the same file replaces it and still fits.
    writeBytes(c / "TINY.TXT", "t");
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\BIG", "-a", "C:TINY.TXT"}).status, 0);
    EXPECT_EQ(pkunzip({"C:\\LIB\\DRUMS\\BIG", "-e", "TINY.TXT"}, a).status, 50);
    EXPECT_EQ(pkunzip({"C:\\LIB\\DRUMS\\BIG", "-e", "exact.w01"}, a).status, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(a), fs::directory_iterator()), 1);

    // pkzip's own status for a full disk is 14: here its listing.
    int listed = shell("cd c && env -u TOVANEL_DOS_STATE TOVANEL_DRIVES='" + drives + "' " PKZIP_PATH
                       " LIB\\\\DRUMS\\\\BIG -vcb > /dev/full 2> ../scratch/list.err");
    EXPECT_EQ(WIFEXITED(listed) ? WEXITSTATUS(listed) : -1, 14);
    EXPECT_NE(readAll(scratch / "list.err").find("disk full"), std::string::npos);
}

TEST_F(Archiver, BadInputGivesItsStatusAndOneLineAndChangesNothing) {
    writeBytes(a / "KICK.W01", "kick");
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\GOOD", "-a", "A:KICK.W01"}).status, 0);
    std::string good = readAll(c / "LIB" / "DRUMS" / "GOOD.ZIP");
    writeBytes(c / "LIB" / "DRUMS" / "TEXT.ZIP", "this is not an archive at all, just some text\n");
    writeBytes(c / "LIB" / "DRUMS" / "EMPTY.ZIP", "");
    writeBytes(c / "LIB" / "DRUMS" / "HALF.ZIP", good.substr(0, good.size() / 2));
    writeBytes(c / "LIB" / "DRUMS" / "SHORT.ZIP", good.substr(0, good.size() - 3));
    std::string damaged = good;
    std::size_t central = damaged.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    damaged[central + 2] = 9;  // the central directory no longer starts with its signature
    writeBytes(c / "LIB" / "DRUMS" / "DAMAGED.ZIP", damaged);

    struct Case {
        bool unzip;
        std::vector<std::string> args;
        std::set<int> statuses;
    } cases[] = {
        {false, {"LIB\\DRUMS\\TEXT", "-vcb"}, {3}},
        {false, {"LIB\\DRUMS\\TEXT", "-a", "A:KICK.W01"}, {3}},
        {false, {"LIB\\DRUMS\\TEXT", "-z"}, {3}},
        {true, {"LIB\\DRUMS\\TEXT", "-e", "KICK.W01"}, {3}},
        {false, {"LIB\\DRUMS\\EMPTY", "-vcb"}, {3}},
        {false, {"LIB\\DRUMS\\EMPTY", "-a", "A:KICK.W01"}, {3}},
        {true, {"LIB\\DRUMS\\EMPTY", "-e", "KICK.W01"}, {3}},
        {false, {"LIB\\DRUMS\\HALF", "-vcb"}, {2, 3}},
        {false, {"LIB\\DRUMS\\HALF", "-d", "KICK.W01"}, {2, 3}},
        {true, {"LIB\\DRUMS\\HALF", "-e", "KICK.W01"}, {2, 3}},
        {false, {"LIB\\DRUMS\\SHORT", "-c", "KICK.W01"}, {2, 3}},
        {false, {"LIB\\DRUMS\\DAMAGED", "-vcb"}, {2, 3}},
        {false, {"LIB\\DRUMS\\DAMAGED", "-a", "A:KICK.W01"}, {2, 3}},
        {true, {"LIB\\DRUMS\\DAMAGED", "-e", "KICK.W01"}, {2, 3}},
        {false, {"LIB\\DRUMS\\MISSING", "-vcb"}, {13}},
        {false, {"LIB\\NOWHERE\\MISSING", "-z"}, {18}},
        {false, {"LIB\\DRUMS\\MISSING", "-d", "KICK.W01"}, {13}},
        {false, {"LIB\\NOWHERE\\MISSING", "-a", "A:KICK.W01"}, {18}},
        {true, {"LIB\\DRUMS\\MISSING", "-e", "KICK.W01"}, {9}},
        {false, {"LIB\\DRUMS\\GOOD", "-d", "SNARE.W02"}, {12}},
        {false, {"LIB\\DRUMS\\GOOD", "-a", "A:SNARE.W02"}, {12}},
        {false, {"LIB\\DRUMS\\GOOD", "-c", "SNARE.W02"}, {13}},
        {false, {"LIB\\DRUMS\\TEXT", "-zv"}, {3}},
        {false, {"LIB\\DRUMS\\SHORT", "-cv", "KICK.W01"}, {2, 3}},
        {false, {"LIB\\DRUMS\\MISSING", "-zv"}, {13}},
        {false, {"LIB\\DRUMS\\GOOD", "-cv", "SNARE.W02"}, {13}},
        {false, {"LIB\\DRUMS\\GOOD", "-cv"}, {16}},
        {true, {"LIB\\DRUMS\\GOOD", "-e", "SNARE.W02"}, {11}},
        {false, {"LIB\\DRUMS\\GOOD", "-q"}, {16}},
        {false, {"LIB\\DRUMS\\GOOD", "-a"}, {16}},
        {false, {"LIB\\DRUMS\\GOOD", "-z", "extra"}, {16}},
        {false, {"LIB\\DRUMS\\GOOD"}, {16}},
        {false, {}, {16}},
        {true, {"LIB\\DRUMS\\GOOD", "-x", "KICK.W01"}, {10}},
        {true, {"LIB\\DRUMS\\GOOD", "-e"}, {10}},
        {true, {}, {10}},
    };
    auto snapshot = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(base))
            if (entry.is_regular_file() && entry.path().parent_path() != scratch)
                files.emplace_back(entry.path().string(), readAll(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    auto before = snapshot();
    for (const Case& test : cases) {
        std::string call = test.unzip ? "pkunzip" : "pkzip";
        for (const std::string& arg : test.args) call += " " + arg;
        Result result = test.unzip ? pkunzip(test.args) : pkzip(test.args, "A comment\n");
        EXPECT_TRUE(test.statuses.count(result.status)) << call << ": status " << result.status;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << call << ": " << result.err;
        EXPECT_EQ(result.err.rfind(test.unzip ? "pkunzip: " : "pkzip: ", 0), 0u) << call << ": " << result.err;
        EXPECT_TRUE(before == snapshot()) << call << " changed a file";
    }
    EXPECT_EQ(pkzip({"--help"}).status, 0);
    EXPECT_NE(pkunzip({"--help"}).out.find("Usage: pkunzip"), std::string::npos);
}

TEST_F(Archiver, AnArchiverKilledWhileWritingLeavesTheOldArchiveWhole) {
    writeBytes(a / "FIRST.W01", randomBytes(4 << 20, 4));
    writeBytes(a / "SECOND.W02", randomBytes(8 << 20, 5));
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "A:FIRST.W01"}).status, 0);
    const fs::path archive = c / "LIB" / "DRUMS" / "KICKS.ZIP";
    const std::string old = readAll(archive);
    int killedEarly = 0;
    for (int delay : {0, 2, 5, 10, 20, 40, 80}) {
        Child child(PKZIP_PATH, {"C:\\LIB\\DRUMS\\KICKS", "-a", "A:SECOND.W02"}, c, drives, "", scratch);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(child.pid, SIGKILL);
        Result result = child.wait();
        std::string now = readAll(archive);
        if (result.status == 128 + SIGKILL && now == old) ++killedEarly;
        // Either the old archive, whole, or the new one, whole.
        if (now != old) {
            EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0) << delay;
            EXPECT_EQ(scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out).files.size(), 2u);
            writeBytes(archive, old);
        }
    }
    EXPECT_EQ(readAll(archive), old);
    EXPECT_GT(killedEarly, 0);
    EXPECT_EQ(scan(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-vcb"}).out).files.size(), 1u);
}

// Where a file cannot be made without a name, a killed run leaves one
// under a hidden name of ours; the next run of either program removes it,
// and leaves alone what another run still writes and what is not ours.
TEST_F(Archiver, WhatAKilledRunLeftIsRemovedByTheNextRun) {
    drives = "C=" + c.string() + ";A=" + a.string() + ":720K";
    writeBytes(c / "KICK.W01", randomBytes(300 * 1024, 6));
    ASSERT_EQ(pkzip({"C:\\LIB\\DRUMS\\KICKS", "-a", "C:KICK.W01"}).status, 0);
    const fs::path drums = c / "LIB" / "DRUMS";
    const std::vector<fs::path> left{drums / ".pkzip-Ab3xYz", drums / ".pkunzip-000000", a / ".pkunzip-q8Rt2w"};
    const std::vector<fs::path> kept{drums / ".pkzip-live00", drums / ".pkzip-notes", drums / "KICKS.ZIP.backup",
                                     a / ".pkunzip-", a / "pkunzip-abcdef"};
    for (const fs::path& path : left) writeBytes(path, randomBytes(500 * 1024, 7));
    for (const fs::path& path : kept) writeBytes(path, "keep");
    // One still being written: its writer holds the lock.
    int live = ::open((drums / ".pkzip-live00").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    // The leftover on A: takes the room the export needs, until it goes.
    Result exported = pkunzip({"C:\\LIB\\DRUMS\\KICKS", "-e", "KICK.W01"}, a);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(readAll(a / "KICK.W01"), readAll(c / "KICK.W01"));
    for (const fs::path& path : left) EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;

    writeBytes(drums / ".pkzip-Ab3xYz", "left");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-a", "C:KICK.W01"}, {"-c", "KICK.W01"}, {"-z"}, {"-d", "KICK.W01"}}) {
        std::vector<std::string> call{"C:\\LIB\\DRUMS\\KICKS"};
        call.insert(call.end(), args.begin(), args.end());
        writeBytes(drums / ".pkzip-Ab3xYz", "left");
        EXPECT_EQ(pkzip(call, "Kicks\n").status, 0) << args[0];
        EXPECT_FALSE(fs::exists(drums / ".pkzip-Ab3xYz")) << args[0];
        for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << args[0] << " " << path;
    }
    ::close(live);
    // Nothing of ours beside the archive: only what was there.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(drums)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"KICKS.ZIP", ".pkzip-live00", ".pkzip-notes", "KICKS.ZIP.backup"}));
}

TEST_F(Archiver, UsedByHandWhereItIsStarted) {
    writeBytes(c / "LIB" / "DRUMS" / "KICK.W01", "kick");
    drives.clear();  // no table: C: is where it starts
    const fs::path here = c / "LIB" / "DRUMS";
    EXPECT_EQ(pkzip({"KICKS", "-a", "KICK.W01"}, "", here).status, 0);
    EXPECT_EQ(scan(pkzip({"kicks", "-vcb"}, "", here).out).files, (std::vector<Listed::File>{{4, "KICK.W01", ""}}));
    fs::remove(here / "KICK.W01");
    EXPECT_EQ(pkunzip({"KICKS", "-e", "KICK.W01"}, here).status, 0);
    EXPECT_EQ(readAll(here / "KICK.W01"), "kick");
    EXPECT_EQ(pkzip({"\\KICKS", "-vcb"}, "", here).status, 0);  // the root is where it started
}

TEST_F(Archiver, StartedOnADriveWhoseFolderWentAwayItWritesNowhere) {
    writeBytes(c / "NEW.W01", "new");
    ASSERT_EQ(pkzip({"W", "-a", "NEW.W01"}).status, 0);
    fs::remove(c / "NEW.W01");
    // The program hands its child drive A: current, and the floppy is
    // unmounted before the child starts: the child must not fall back on
    // the folder it was started in, nor on any other drive.
    const fs::path gone = base / "floppy";
    const std::string state = "1;0;A=" + gone.string() + ",737280,;C=" + c.string() + ",0,";
    EXPECT_NE(shell("cd c && TOVANEL_DOS_STATE='" + state + "' TOVANEL_DRIVES= '" PKUNZIP_PATH
                    "' 'C:\\W.ZIP' -e NEW.W01 2>err.txt"),
              0);
    for (const fs::path& folder : {base, c, a}) EXPECT_FALSE(fs::exists(folder / "NEW.W01")) << folder;
    EXPECT_NE(readAll(c / "err.txt").find("drive A: is not there"), std::string::npos) << readAll(c / "err.txt");
}

}  // namespace
