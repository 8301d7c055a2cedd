#include "archiver/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archiver/writable_source.h"
#include "host/code_page.h"
#include "dos/dos.h"
#include "host/host_files.h"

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
// the scan would end the listing there. So is a UTF-8 name with a letter
// code page 437 lacks.
void nameForDos(std::vector<Entry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const Entry& entry : entries) {
        std::string name = entry.storedName;
        bool alias = name[0] == '-';
        if (entry.utf8) {
            std::string inCodePage;
            if (platform::codePage437From(name, inCodePage)) name = inCodePage;
            else alias = true;
        }
        // A name with a path is never kept as it is.
        names.push_back(alias ? "/" + name : name);
    }
    std::vector<std::string> dosNames = dos::shortNames(names, true);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].dosName = std::move(dosNames[i]);
}

bool upperHalf(const char* text) {
    for (; *text; ++text)
        if ((unsigned char)*text >= 0x80) return true;
    return false;
}

}  // namespace

std::vector<Entry> fileEntries(zip_t* archive) {
    std::vector<Entry> entries;
    zip_int64_t count = lz::zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = lz::zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name || !isFileEntry(name)) continue;  // null: deleted in this session
        // libzip gives a name it knows to be UTF-8 as it is when asked to
        // follow the format strictly, and any other converted from code
        // page 437: the same text means a UTF-8 name, where it has letters
        // of the upper half at all.
        bool utf8 = false;
        if (upperHalf(name)) {
            const char* strict = lz::zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_STRICT);
            utf8 = strict && std::strcmp(strict, name) == 0;
        }
        entries.push_back({zip_uint64_t(i), name, utf8, {}});
    }
    nameForDos(entries);
    return entries;
}

std::vector<Entry> fileEntries(const Directory& directory) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const DirectoryEntry& entry = directory.entries[i];
        if (isFileEntry(entry.name.c_str())) entries.push_back({i, entry.name, entry.utf8Name, {}});
    }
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

zip_t* open(const Location& where, const platform::ReadFile* file, const Directory* directory, int flags,
            int& zipError, std::string& loadError) {
    zipError = ZIP_ER_OK;
    if (!lz::load(loadError)) {
        zipError = ERROR_NO_LIBZIP;
        return nullptr;
    }
    zip_error_t error;
    lz::zip_error_init(&error);
    SourceLayout layout;
    if (file && directory) layout = {directory->shift, directory->leading};
    zip_source_t* source = writableSource(where.hostPath, file, layout, &error);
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
        std::string fileComment = shownComment(entry);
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

std::string shownComment(const DirectoryEntry& entry, bool wholeLine) {
    const std::string line =
        wholeLine ? wholeFirstLine(entry.comment) : firstLine(entry.comment.data(), entry.comment.size());
    if (!entry.utf8Comment) return line;
    std::string shown;
    for (const char* p = line.data(); p < line.data() + line.size();) {
        if ((unsigned char)*p < 0x80) {
            shown += *p++;
            continue;
        }
        const int c = platform::codePage437(platform::nextUtf8(p));
        shown += c < 0 ? '?' : char(c);
    }
    return shown;
}

std::string storedComment(const DirectoryEntry& entry, const std::string& line) {
    return entry.utf8Comment ? platform::utf8From437(line) : line;
}


namespace {

uint8_t byte(uint64_t value, int at) { return uint8_t((value >> (8 * at)) & 0xFF); }

std::string le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char(byte(value, i));
    return out;
}

// A piece of an archive being written: length bytes of the one there from
// `from` on, or, with length 0, the bytes given.
struct Piece {
    uint64_t from = 0, length = 0;
    std::string bytes;
};

Piece copied(uint64_t from, uint64_t to) { return {from, to - from, {}}; }
Piece written(std::string bytes) { return {0, 0, std::move(bytes)}; }

// An end record of an archive without entries whose directory would start
// at offset, with its comment.
std::string emptyEndRecord(uint64_t offset, const std::string& comment) {
    return std::string("PK\5\6", 4) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(offset, 4) +
           le(comment.size(), 2) + comment;
}

// Whether the archive the pieces make (over source) holds the bytes given
// at offset.
bool piecesHold(const std::vector<Piece>& pieces, const platform::ReadFile& source, uint64_t offset,
                const std::string& bytes) {
    std::string found;
    uint64_t start = 0;
    for (const Piece& piece : pieces) {
        const uint64_t length = piece.length ? piece.length : piece.bytes.size();
        while (found.size() < bytes.size() && offset + found.size() < start + length &&
               offset + found.size() >= start) {
            const uint64_t at = offset + found.size() - start;
            char c = 0;
            if (piece.length == 0) {
                c = piece.bytes[std::size_t(at)];
            } else if (source.readAt(&c, 1, piece.from + at) != 1) {
                return false;
            }
            found += c;
        }
        start += length;
    }
    return found == bytes;
}

// Writes the pieces as the archive at hostPath, in place of the one there
// (read through source, whose permissions it keeps); one of its own gets
// the usual permissions.
int writeArchive(const std::string& hostPath, const platform::ReadFile* source, const std::vector<Piece>& pieces) {
    platform::FileInfo info;
    unsigned mode = platform::newFileMode();
    if (source) {
        if (!source->info(info)) return errno;
        mode = info.mode;
    }
    platform::ReplacementFile target;
    if (!target.create(hostDirectory(hostPath), ARCHIVE_TEMPORARY)) return errno;
    bool ok = true;
    std::vector<char> buffer;
    for (const Piece& piece : pieces) {
        if (!ok) break;
        if (piece.length == 0) {
            ok = target.write(piece.bytes.data(), piece.bytes.size());
            continue;
        }
        if (!source || piece.from > info.size || piece.length > info.size - piece.from) {
            ok = false;
            errno = EINVAL;
            break;
        }
        buffer.resize(std::size_t(std::min<uint64_t>(piece.length, 1 << 16)));
        for (uint64_t at = piece.from, end = piece.from + piece.length; ok && at < end;) {
            std::size_t chunk = std::size_t(std::min<uint64_t>(buffer.size(), end - at));
            int64_t n = source->readAt(buffer.data(), chunk, at);
            if (n <= 0) {
                ok = false;
                errno = n == 0 ? EIO : errno;
                break;
            }
            ok = target.write(buffer.data(), std::size_t(n));
            at += uint64_t(n);
        }
    }
    ok = ok && target.sync() && target.setMode(mode);
    int error = ok ? 0 : (errno ? errno : EIO);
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

constexpr uint64_t kEndComment = 20;    // where the comment length stands in an end record
constexpr uint64_t kEndCentralSize = 12;
constexpr uint64_t kEnd64CentralSize = 40;
constexpr uint64_t kLocatorEnd64 = 8;
constexpr uint64_t kHeaderComment = 32;  // the comment length in a central header
constexpr uint64_t kHeaderSize = 46;

}  // namespace

int writeArchiveComment(const std::string& hostPath, const platform::ReadFile* file, const Directory* directory,
                        const std::string& commentText) {
    const std::string comment = commentText.substr(0, 65535);
    if (!file || !directory) return writeArchive(hostPath, nullptr, {written(emptyEndRecord(0, comment))});
    // What follows the old comment goes with it.
    return writeArchive(hostPath, file,
                        {copied(0, directory->endOffset + kEndComment), written(le(comment.size(), 2) + comment)});
}

int writeFileComment(const std::string& hostPath, const platform::ReadFile& file, const Directory& directory,
                     std::size_t index, const std::string& commentText) {
    const std::string comment = commentText.substr(0, 65535);
    const DirectoryEntry& entry = directory.entries[index];
    const uint64_t header = entry.centralOffset;
    const uint64_t nameAndExtra = header + kHeaderSize + entry.nameLength + entry.extraLength;
    const uint64_t after = nameAndExtra + entry.commentLength;
    // The directory grows or shrinks by the difference: its size where the
    // records after it state one, and the place of the ZIP64 end record,
    // which follows it. Every other byte stays.
    const uint64_t size = directory.centralSize + comment.size() - entry.commentLength;
    std::vector<Piece> pieces{copied(0, header + kHeaderComment), written(le(comment.size(), 2)),
                              copied(header + kHeaderComment + 2, nameAndExtra), written(comment)};
    uint64_t at = after;
    auto patch = [&](uint64_t where, std::string bytes) {
        pieces.push_back(copied(at, where));
        at = where + bytes.size();
        pieces.push_back(written(std::move(bytes)));
    };
    if (directory.zip64) {
        patch(directory.end64Offset + kEnd64CentralSize, le(size, 8));
        patch(directory.locatorOffset + kLocatorEnd64, le(directory.end64Stated + comment.size() - entry.commentLength, 8));
    }
    if (directory.centralSizeInEnd) {
        if (size >= 0xFFFFFFFF) return EFBIG;
        patch(directory.endOffset + kEndCentralSize, le(size, 4));
    }
    pieces.push_back(copied(at, directory.fileSize));
    // A reader takes the ZIP64 end record where the locator says when one
    // stands there, and only then looks for one moved by data in front.
    if (directory.zip64 && directory.end64Stated != directory.end64Offset &&
        piecesHold(pieces, file, directory.end64Stated + comment.size() - entry.commentLength, "PK\6\6"))
        return ERROR_AMBIGUOUS_LAYOUT;
    return writeArchive(hostPath, &file, pieces);
}

int writeEmptyArchive(const std::string& hostPath, const platform::ReadFile& file, const Directory& directory) {
    // Its directory is said to start at 0, as Info-ZIP reads an archive
    // without entries that has data in front of it (an offset there it
    // takes for a directory that is missing).
    return writeArchive(hostPath, &file,
                        {copied(0, directory.leading), written(emptyEndRecord(0, directory.comment.substr(0, 65535)))});
}

double lockWait() {
    const char* text = std::getenv("TOVANEL_LOCK_WAIT");
    if (!text || !*text) return 10;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    return *end == 0 && seconds >= 0 && seconds <= 86400 ? seconds : 10;
}

int begin(int argc, char** argv, const char* program, void (*usage)(std::FILE*), int badParameters) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "-?") == 0 || std::strcmp(argv[i], "/?") == 0) {
            usage(stdout);
            return 0;
        }
    if (argc >= 3) return -1;
    fail(program, argc < 2 ? "no archive given (see --help)" : "no option given (see --help)");
    return badParameters;
}

bool startDrives(const char* program) {
    if (dos::init()) return true;
    fail(program, "no drives (TOVANEL_DRIVES)");
    return false;
}

DirectoryStatus openDirectory(const char* program, const Location& where, platform::ReadFile& file,
                              Directory& directory) {
    const DirectoryStatus status = file.open(where.hostPath) ? readDirectory(file, directory) : DirectoryStatus::CannotOpen;
    switch (status) {
        case DirectoryStatus::Ok: break;
        case DirectoryStatus::CannotOpen:
            fail(program, where.shownName + ": cannot open the archive (" + std::strerror(errno) + ")");
            break;
        case DirectoryStatus::NotZip: fail(program, where.shownName + ": not a ZIP file"); break;
        case DirectoryStatus::Damaged:
            fail(program, where.shownName + ": error in the archive (" + directory.problem + ")");
            break;
    }
    return status;
}

void fail(const char* program, const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

std::string zipErrorText(int zipError, int systemError) {
    // The text is libzip's; a run that has not loaded it (and cannot) says
    // what it knows.
    if (std::string reason; !lz::load(reason))
        return systemError ? std::strerror(systemError) : "libzip error " + std::to_string(zipError);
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
