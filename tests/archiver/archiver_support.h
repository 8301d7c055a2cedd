#pragma once
// What the archiver tests share: running the programs as child processes in
// a scratch tree of drives, and reading their listing back the way the
// library scan reads it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "support/reachable_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace archiver_test {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
    long peakKilobytes = 0;  // the child's largest resident size
};

// What a child runs under beyond its arguments.
struct Limits {
    int umask = -1;                 // the file creation mask; -1 leaves ours
    long long fileSizeLimit = -1;   // largest file it may write, in bytes (a write past it fails); -1 none
    bool unprivileged = false;      // run as nobody when we are root, so permissions hold
    std::string dosState;           // the DOS state handed down, as the program hands it (drive A: current, say)
};

// Little-endian field of an archive header.
inline std::string le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A file that can't be opened reads as an empty string, so check existence separately where the
// difference matters.
inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are there for a child started next.
inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a shell command writes on its standard output.
inline std::string output(const std::string& command) {
    std::string text;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

// An entry as Info-ZIP lists it ("unzip -v").
struct InfoZipEntry {
    uint64_t length = 0, packed = 0;
    std::string crc, name;
};
inline std::vector<InfoZipEntry> infoZipEntries(const fs::path& archive) {
    std::vector<InfoZipEntry> entries;
    std::istringstream lines(output("unzip -v '" + archive.string() + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string length, method, packed, ratio, date, time, crc, name;
        if (fields >> length >> method >> packed >> ratio >> date >> time >> crc >> name &&
            length.find_first_not_of("0123456789") == std::string::npos && crc.size() == 8)
            entries.push_back({std::stoull(length), std::stoull(packed), crc, name});
    }
    return entries;
}

// The mt19937 sequence is fixed by the standard, so the same size and seed give the same bytes in
// every run.
inline std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, 0);
    for (char& c : bytes) c = char(generator());
    return bytes;
}

// An archive written byte by byte, every field ours to set: for archives
// that no tool would write. Sizes and CRC are declared alike in both headers
// unless the local header is given its own.
struct RawEntry {
    std::string name;
    std::string data;  // as stored: compressed, encrypted or neither
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint64_t size = 0, packed = 0;
    std::optional<uint64_t> localSize, localPacked;
    bool zip64 = false;  // sizes in ZIP64 extra fields
    uint8_t madeBy = 3;  // host system: 0 DOS, 3 Unix
    uint32_t attributes = 0100644u << 16;
    uint16_t time = 0x6A2B, date = 0x5A6B;  // 2025-03-11 13:17:22
    std::string comment;
    std::string extra;  // more extra fields, in both headers
};

inline uint32_t crcOf(const std::string& data) {
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

inline std::string deflated(const std::string& data) {
    z_stream stream{};
    // Negative window bits give a raw deflate stream without zlib header or checksum, which is the
    // form ZIP entries hold.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // With room for the worst case, the single Z_FINISH call below can complete the stream.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline RawEntry storedEntry(const std::string& name, const std::string& data) {
    RawEntry entry;
    entry.name = name;
    entry.data = data;
    entry.crc = crcOf(data);
    entry.size = entry.packed = data.size();
    return entry;
}

// CRC and size stay those of the plain data, as ZIP requires; data, method and packed change.
inline RawEntry deflatedEntry(const std::string& name, const std::string& data) {
    RawEntry entry = storedEntry(name, data);
    entry.data = deflated(data);
    entry.method = 8;
    entry.packed = entry.data.size();
    return entry;
}

// How the archive around the entries is laid out.
struct RawLayout {
    std::string prefix;                // data in front of the archive (a self-extracting program)
    bool offsetsCountPrefix = false;   // its offsets count from the file's start (as zip -A makes them)
    bool zip64End = false;             // a ZIP64 end record and locator, the end record deferring to them
    bool everyFieldDeferred = false;   // ... every field of the end record all ones, disk numbers too
    std::optional<uint16_t> counted;   // entries the end record counts, when not all of them
    std::optional<uint16_t> commentLength;  // the end record's comment length, when not the comment's
};

inline std::string rawArchive(const std::vector<RawEntry>& entries, const std::string& comment = "",
                              const RawLayout& layout = {}) {
    std::string body, central;
    const uint64_t base = layout.offsetsCountPrefix ? layout.prefix.size() : 0;
    for (const RawEntry& e : entries) {
        uint64_t localSize = e.localSize.value_or(e.size), localPacked = e.localPacked.value_or(e.packed);
        uint16_t version = e.zip64 ? 45 : 20;
        const uint64_t offset = base + body.size();
        std::string localExtra = (e.zip64 ? le(1, 2) + le(16, 2) + le(localSize, 8) + le(localPacked, 8) : "") + e.extra;
        std::string local = "PK\x03\x04" + le(version, 2) + le(e.flags, 2) + le(e.method, 2) + le(e.time, 2) +
                            le(e.date, 2) + le(e.crc, 4) + le(e.zip64 ? 0xFFFFFFFF : localPacked, 4) +
                            le(e.zip64 ? 0xFFFFFFFF : localSize, 4) + le(e.name.size(), 2) +
                            le(localExtra.size(), 2) + e.name + localExtra;
        std::string extra =
            (e.zip64 ? le(1, 2) + le(24, 2) + le(e.size, 8) + le(e.packed, 8) + le(offset, 8) : "") + e.extra;
        central += "PK\x01\x02" + le(uint16_t(e.madeBy << 8 | version), 2) + le(version, 2) + le(e.flags, 2) +
                   le(e.method, 2) + le(e.time, 2) + le(e.date, 2) + le(e.crc, 4) +
                   le(e.zip64 ? 0xFFFFFFFF : e.packed, 4) + le(e.zip64 ? 0xFFFFFFFF : e.size, 4) +
                   le(e.name.size(), 2) + le(extra.size(), 2) + le(e.comment.size(), 2) + le(0, 2) + le(0, 2) +
                   le(e.attributes, 4) + le(e.zip64 ? 0xFFFFFFFF : offset, 4) + e.name + extra + e.comment;
        body += local + e.data;
    }
    const uint64_t count = layout.counted.value_or(entries.size());
    const uint64_t centralOffset = base + body.size();
    std::string records;
    if (layout.zip64End) {
        const uint64_t end64Offset = centralOffset + central.size();
        records += "PK\x06\x06" + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(count, 8) +
                   le(count, 8) + le(central.size(), 8) + le(centralOffset, 8);
        records += "PK\x06\x07" + le(0, 4) + le(end64Offset, 8) + le(1, 4);
    }
    const bool all = layout.zip64End && layout.everyFieldDeferred;
    records += "PK\x05\x06" + le(all ? 0xFFFF : 0, 2) + le(all ? 0xFFFF : 0, 2) +
               le(layout.zip64End ? 0xFFFF : count, 2) + le(layout.zip64End ? 0xFFFF : count, 2) +
               le(layout.zip64End ? 0xFFFFFFFF : central.size(), 4) +
               le(layout.zip64End ? 0xFFFFFFFF : centralOffset, 4) +
               le(layout.commentLength.value_or(uint16_t(comment.size())), 2) + comment;
    return layout.prefix + body + central + records;
}

// Starts a program in a directory with an environment of our choosing and
// standard input from a text; collects its status and output.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
          const std::string& drives, const std::string& input, const fs::path& scratch, const Limits& limits = {}) {
        fs::path in = scratch / "child.in", out = scratch / "child.out", err = scratch / "child.err";
        writeBytes(in, input);
        outPath = out;
        errPath = err;
        pid = ::fork();
        if (pid == 0) {
            if (limits.umask >= 0) ::umask(mode_t(limits.umask));
            if (limits.fileSizeLimit >= 0) {
                struct rlimit limit {rlim_t(limits.fileSizeLimit), rlim_t(limits.fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                // A write past it fails with EFBIG, as one past a full disk
                // fails, rather than the signal ending the program.
                ::signal(SIGXFSZ, SIG_IGN);
            }
            int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(i, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (limits.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(125);
            if (::chdir(cwd.c_str()) != 0) _exit(126);
            if (limits.dosState.empty())
                ::unsetenv("TOVANEL_DOS_STATE");
            else
                ::setenv("TOVANEL_DOS_STATE", limits.dosState.c_str(), 1);
            if (drives.empty())
                ::unsetenv("TOVANEL_DRIVES");
            else
                ::setenv("TOVANEL_DRIVES", drives.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    Result wait() {
        Result result;
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        result.peakKilobytes = usage.ru_maxrss;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readAll(outPath);
        result.err = readAll(errPath);
        return result;
    }
    pid_t pid = -1;

private:
    fs::path outPath, errPath;
};

// The listing as the library scan reads it: the comment from the title line,
// then size, name and comment of each entry, up to the closing line.
struct Listed {
    std::string comment;
    struct File {
        long size;
        std::string name, comment;
        bool operator==(const File&) const = default;
    };
    std::vector<File> files;
    // True once the closing line was met; false means the listing broke off or never began.
    bool closed = false;
};

inline void PrintTo(const Listed::File& file, std::ostream* out) {
    *out << "{" << file.size << ", \"" << file.name << "\", \"" << file.comment << "\"}";
}

// Stops early with what it has when the title or header line is missing, so check closed as well
// as files.
inline Listed scan(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_LE(line.size(), 127u) << line;  // the scan reads at most 127 characters a line
        lines.push_back(line);
    }
    Listed listed;
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("Searching ZIP:", 0) != 0) ++i;
    if (i == lines.size()) return listed;
    std::size_t dash = lines[i].find(" - ");
    // The scan keeps 28 characters: "Kick drums, the best ones of all time" becomes "Kick drums,
    // the best ones of".
    if (dash != std::string::npos) listed.comment = lines[i].substr(dash + 3, 28);
    while (i < lines.size() && lines[i].find("Name") == std::string::npos) ++i;
    if (i == lines.size()) return listed;
    std::size_t column = lines[i].find("Name");
    // The first step passes the header and the line under it; after that each entry takes two
    // lines, its data and its comment.
    for (i += 2; i < lines.size(); i += 2) {
        const std::string& entry = lines[i];
        // A dash in the name column ends the list, so a name listed with a leading dash would cut
        // it short.
        if (entry.size() > column && entry[column] == '-') {
            listed.closed = true;
            break;
        }
        Listed::File file{std::strtol(entry.c_str(), nullptr, 10), entry.size() > column ? entry.substr(column) : "", ""};
        // The comment starts at the tenth character; a shorter line means none.
        if (i + 1 < lines.size() && lines[i + 1].size() >= 10) file.comment = lines[i + 1].substr(9, 28);
        listed.files.push_back(file);
    }
    return listed;
}

class Archiver : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/archiver_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = fs::canonical(pattern);
        c = base / "c";
        a = base / "a";
        scratch = base / "scratch";
        fs::create_directories(c / "LIB" / "DRUMS");
        fs::create_directories(a);
        fs::create_directories(scratch);
        drives = "C=" + c.string() + ";A=" + a.string();
    }
    void TearDown() override {
        // What a test made unwritable goes all the same.
        std::error_code error;
        for (auto entry = fs::recursive_directory_iterator(base, error); !error && entry != fs::recursive_directory_iterator();
             entry.increment(error))
            if (entry->is_directory()) fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(base);
    }

    // Opens the folders of the tree to a child run as an unprivileged user
    // and tries program (one it can reach) as one: why no such child can be
    // had here, or "".
    std::string unprivilegedSkip(const support::ReachableProgram& program) {
        if (program.path().empty()) return program.reason();
        const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
        for (const fs::path& folder : {base, c, c / "LIB", a}) fs::permissions(folder, open);
        Limits nobody;
        nobody.unprivileged = true;
        Result probe = Child(program.path(), {"--help"}, base, drives, "", scratch, nobody).wait();
        if (probe.status == 125) return "no unprivileged user can be had here (setuid to 65534 fails)";
        if (probe.status != 0)
            return "the programs cannot be run as an unprivileged user here (status " + std::to_string(probe.status) + ")";
        return "";
    }

    // Runs to completion; an empty cwd means the root of drive C.
    Result pkzip(const std::vector<std::string>& args, const std::string& input = "", fs::path cwd = {}) {
        return Child(PKZIP_PATH, args, cwd.empty() ? c : cwd, drives, input, scratch).wait();
    }
    Result pkunzip(const std::vector<std::string>& args, fs::path cwd = {}) {
        return Child(PKUNZIP_PATH, args, cwd.empty() ? c : cwd, drives, "", scratch).wait();
    }
    // Returns the raw wait status: 0 is success, but exit code 1 shows as 256, so use WEXITSTATUS
    // for the code itself.
    int shell(const std::string& command) { return std::system(("cd '" + base.string() + "' && " + command).c_str()); }
    std::string zipComment(const fs::path& archive) {
        zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
        if (!z) return "<not a zip>";
        int length = 0;
        // Raw, so code page 437 bytes come back unconverted.
        const char* text = zip_get_archive_comment(z, &length, ZIP_FL_ENC_RAW);
        // Copied by length, as a comment may hold NULs, and before the discard frees libzip's
        // buffer.
        std::string comment = text ? std::string(text, std::size_t(length)) : "";
        zip_discard(z);
        return comment;
    }

    fs::path base, c, a, scratch;
    std::string drives;
};

}  // namespace archiver_test
