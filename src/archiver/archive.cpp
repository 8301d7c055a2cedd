#include "archiver/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "archiver/writable_source.h"
#include "platform/dos.h"
#include "platform/host_files.h"

namespace archiver {
namespace {

// The listing's header line; the scan reads the name from the column where
// "Name" starts, so every entry line puts its name exactly there.
constexpr const char* kHeader = " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name";
constexpr const char* kRule = " ------  ------   ----- -----   ----    ----   -------- ----  ----";
constexpr std::size_t kNameColumn = 62;
// The scan reads lines of at most 127 characters; a longer one would be
// taken for two lines and throw the entry and comment lines out of step.
constexpr std::size_t kMaxLine = 127;
constexpr std::size_t kCommentColumn = 9;

std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

const char* methodName(int32_t method) {
    switch (method) {
        case ZIP_CM_STORE: return "Stored";
        case 1: return "Shrunk";
        case 2: case 3: case 4: case 5: return "Reduced";
        case 6: return "Implode";
        case ZIP_CM_DEFLATE: return "DeflatN";
        case 9: return "Deflat64";
        case 12: return "BZip2";
        case 14: return "LZMA";
        case 93: return "Zstd";
        case 95: return "XZ";
        default: return "Unknown";
    }
}

// Squeezes the fields of a line into the columns before the name when wide
// numbers overflow them: first blanks between fields go, then the tail.
std::string fitColumns(std::string prefix) {
    while (prefix.size() > kNameColumn) {
        std::size_t first = prefix.find_first_not_of(' ');
        std::size_t run = prefix.find("  ", first == std::string::npos ? 0 : first);
        if (run == std::string::npos) {
            prefix.resize(kNameColumn - 1);
            prefix += ' ';
            break;
        }
        prefix.erase(run, 1);
    }
    prefix.resize(kNameColumn, ' ');
    return prefix;
}

unsigned savedPercent(uint64_t size, uint64_t packed) {
    if (size == 0 || packed >= size) return 0;
    return unsigned(100 - (packed * 100 + size - 1) / size);
}

// Directory entries ("x/") hold no file and get no name. The listing and
// the calls that take a name apply the same rule, so that the aliases agree.
bool isFileEntry(const char* storedName) {
    std::size_t length = std::strlen(storedName);
    return length > 0 && storedName[length - 1] != '/';
}

// Gives file entries, their stored names set, their DOS names, in archive
// order. A name that begins with '-' is given an alias: on an entry line it
// would put a '-' in the name column, where the closing line has one, and
// the scan would end the listing there.
void nameForDos(std::vector<Entry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const Entry& entry : entries)  // a name with a path is never kept as it is
        names.push_back(entry.storedName[0] == '-' ? "/" + entry.storedName : entry.storedName);
    std::vector<std::string> dosNames = dos::shortNames(names);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].dosName = std::move(dosNames[i]);
}

}  // namespace

std::vector<Entry> fileEntries(zip_t* archive) {
    std::vector<Entry> entries;
    zip_int64_t count = lz::zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = lz::zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (name && isFileEntry(name)) entries.push_back({zip_uint64_t(i), name, {}});  // null: deleted in this session
    }
    nameForDos(entries);
    return entries;
}

std::vector<Entry> fileEntries(const Directory& directory) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < directory.entries.size(); ++i)
        if (isFileEntry(directory.entries[i].name.c_str())) entries.push_back({i, directory.entries[i].name, {}});
    nameForDos(entries);
    return entries;
}

const Entry* findEntry(const std::vector<Entry>& entries, const char* name) {
    for (const Entry& e : entries)
        if (dos::sameName(e.dosName.c_str(), name)) return &e;
    for (const Entry& e : entries)
        if (e.storedName == name) return &e;
    for (const Entry& e : entries)
        if (dos::sameName(e.storedName.c_str(), name)) return &e;
    return nullptr;
}

bool locate(const char* arch, Location& where) {
    where = Location{};
    std::string path = arch;
    std::size_t cut = path.find_last_of("\\/:");
    std::string directory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string name = path.substr(directory.size());
    if (name.empty() || name == "." || name == "..") return false;
    // As PKZIP: a name without an extension gets ".ZIP".
    // (In the case of the name's letters: the exact host name is found
    // without reading the directory.)
    if (name.find('.') == std::string::npos)
        name += name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos &&
                        name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos
                    ? ".zip"
                    : ".ZIP";

    std::string host;
    platform::FileInfo info;
    if (dos::resolve((directory + name).c_str(), host) && platform::fileInfo(host, info)) {
        // A host name that is an 8.3 name is shown as it is; only others need
        // the directory read for their alias (a large folder makes that the
        // dearest part of a short run).
        std::string shown = host.substr(host.find_last_of('/') + 1);
        if (!dos::isShortName(shown.c_str()) && !dos::entryName((directory + name).c_str(), shown)) shown = name;
        where.hostPath = host;
        where.exists = true;
        where.shownName = directory + shown;
        return true;
    }
    // Not there: the name a new archive gets, in upper case as DOS makes it.
    name = upperCase(name);
    if (!dos::resolve((directory + name).c_str(), where.hostPath)) return false;
    where.shownName = directory + name;
    return true;
}

std::string hostDirectory(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

void removeLeftovers(const std::string& directory) {
    platform::removeLeftovers(directory, ARCHIVE_TEMPORARY);
    platform::removeLeftovers(directory, EXTRACT_TEMPORARY);
}

zip_t* open(const Location& where, int flags, int& zipError, std::string& loadError) {
    zipError = ZIP_ER_OK;
    if (where.exists) {
        platform::FileInfo info;
        // libzip takes an empty file for a new archive; here it is a file
        // that is not an archive, and it is left alone.
        if (platform::fileInfo(where.hostPath, info) && (info.directory || info.size == 0)) {
            zipError = ZIP_ER_NOZIP;
            return nullptr;
        }
    }
    if (!lz::load(loadError)) {
        zipError = ERROR_NO_LIBZIP;
        return nullptr;
    }
    if (flags & ZIP_RDONLY) {
        int error = 0;
        zip_t* archive = lz::zip_open(where.hostPath.c_str(), flags, &error);
        if (!archive) zipError = error ? error : ZIP_ER_INTERNAL;
        return archive;
    }
    zip_error_t error;
    lz::zip_error_init(&error);
    zip_source_t* source = writableSource(where.hostPath, &error);
    zip_t* archive = source ? lz::zip_open_from_source(source, flags, &error) : nullptr;
    if (!archive) {
        zipError = lz::zip_error_code_zip(&error);
        errno = lz::zip_error_code_system(&error);
        if (zipError == ZIP_ER_OK) zipError = ZIP_ER_INTERNAL;
        if (source) lz::zip_source_free(source);
    }
    lz::zip_error_fini(&error);
    return archive;
}

std::string firstLine(const char* text, std::size_t length) {
    std::string line;
    for (std::size_t i = 0; text && i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n' || text[i] == 0) break;
        line += text[i];
    }
    return line;
}

std::string replaceFirstLine(const std::string& comment, const std::string& line) {
    // A NUL ends what the listing shows of the line, but not the line.
    std::size_t end = comment.find_first_of("\r\n");
    return end == std::string::npos ? line : line + comment.substr(end);
}

std::string wholeFirstLine(const std::string& comment) {
    return comment.substr(0, comment.find_first_of("\r\n"));
}

bool readCommentLine(std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n') break;
        // One byte past the most a comment holds is enough to refuse it.
        if (line.size() <= 65535) line += char(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

void writeListing(const Directory& directory, const std::string& shownName, std::FILE* out) {
    std::string title = "Searching ZIP: " + shownName;
    std::string comment = firstLine(directory.comment.data(), directory.comment.size());
    if (!comment.empty()) {
        title += " - " + comment;
        if (title.size() > kMaxLine) title.resize(kMaxLine);
    }
    std::fprintf(out, "PKZIP-compatible archiver for Tovanel, on libzip %s\n\n%s\n\n%s\n%s\n", LIBZIP_VERSION,
                 title.c_str(), kHeader, kRule);

    const std::vector<Entry> files = fileEntries(directory);
    uint64_t totalSize = 0, totalPacked = 0;
    for (const Entry& file : files) {
        const DirectoryEntry& entry = directory.entries[file.index];
        char fields[160];
        std::snprintf(fields, sizeof fields, "%8llu %-7s %7llu %3u%%  %02u-%02u-%02u %02u:%02u  %08x %s  ",
                      (unsigned long long)entry.size, methodName(entry.method), (unsigned long long)entry.packed,
                      savedPercent(entry.size, entry.packed), (entry.date >> 5) & 15u, entry.date & 31u,
                      (1980u + (entry.date >> 9)) % 100u, (entry.time >> 11) & 31u, (entry.time >> 5) & 63u,
                      unsigned(entry.crc), entry.readOnly ? "--r-" : "--w-");
        // One line for the file, one for its comment (empty when it has
        // none), written as they are: the listing of a large archive is
        // mostly these.
        std::string lines = fitColumns(fields);
        lines += file.dosName;
        lines += '\n';
        std::string fileComment = firstLine(entry.comment.data(), entry.comment.size());
        if (!fileComment.empty()) {
            if (fileComment.size() > kMaxLine - kCommentColumn) fileComment.resize(kMaxLine - kCommentColumn);
            lines.append(kCommentColumn, ' ');
            lines += fileComment;
        }
        lines += '\n';
        std::fwrite(lines.data(), 1, lines.size(), out);
        totalSize += entry.size;
        totalPacked += entry.packed;
    }
    std::string closing = fitColumns(" ------          ------  ---") + "-------";
    char totals[160];
    std::snprintf(totals, sizeof totals, "%8llu         %7llu %3u%%", (unsigned long long)totalSize,
                  (unsigned long long)totalPacked, savedPercent(totalSize, totalPacked));
    std::fprintf(out, "%s\n%s%7zu\n", closing.c_str(), fitColumns(totals).c_str(), files.size());
}

int writeEndRecord(const std::string& hostPath, uint64_t keep, const std::string& commentText) {
    std::string comment = commentText.substr(0, 65535);
    platform::ReadFile source;
    platform::FileInfo info;
    unsigned mode = platform::newFileMode();
    if (platform::fileInfo(hostPath, info)) {
        mode = info.mode;
        if (keep > info.size) return EINVAL;
    } else if (errno != ENOENT || keep > 0) {
        return errno;
    }
    if (keep > 0 && !source.open(hostPath)) return errno;

    platform::ReplacementFile target;
    if (!target.create(hostDirectory(hostPath), ARCHIVE_TEMPORARY)) return errno;
    bool ok = true;
    if (keep == 0) {
        unsigned char record[END_RECORD_COMMENT] = {'P', 'K', 5, 6};  // no disks, no entries, no directory
        ok = target.write(record, sizeof record);
    } else {
        std::vector<char> buffer(1 << 16);
        for (uint64_t at = 0; ok && at < keep;) {
            std::size_t chunk = std::size_t(std::min<uint64_t>(buffer.size(), keep - at));
            int64_t n = source.readAt(buffer.data(), chunk, at);
            if (n <= 0) {
                ok = false;
                errno = n == 0 ? EIO : errno;
                break;
            }
            ok = target.write(buffer.data(), std::size_t(n));
            at += uint64_t(n);
        }
    }
    unsigned char length[2] = {uint8_t(comment.size() & 0xFF), uint8_t(comment.size() >> 8)};
    ok = ok && target.write(length, 2) && target.write(comment.data(), comment.size()) && target.sync() &&
         target.setMode(mode);
    int error = ok ? 0 : (errno ? errno : EIO);
    source.close();
    if (!target.close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !target.replace(hostPath)) {
        ok = false;
        error = errno;
    }
    if (!ok) target.discard();
    return ok ? 0 : error;
}

bool askedForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "-?") == 0 || std::strcmp(argv[i], "/?") == 0)
            return true;
    return false;
}

void fail(const char* program, const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

std::string zipErrorText(int zipError, int systemError) {
    zip_error_t error;
    lz::zip_error_init_with_code(&error, zipError);
    if (systemError) {
        lz::zip_error_fini(&error);
        lz::zip_error_init(&error);
        lz::zip_error_set(&error, zipError, systemError);
    }
    std::string text = lz::zip_error_strerror(&error);
    lz::zip_error_fini(&error);
    return text;
}

}  // namespace archiver
