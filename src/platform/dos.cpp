// DOS services: drives, current directories, path resolution, directory
// search, file operations and free space, on the host file system.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/dos_internal.h"

namespace dos {
namespace detail {
namespace {

// Built on first use, so that objects built before main may use the
// services whatever the order of static initialisation.
struct State {
    Drive drives[DRIVE_COUNT];
    // Drive numbers count from 0 for A, so 2 is C.
    int current = 2;
    bool initialised = false;
};

// The local static is built on the first call, and later calls return that same object.
State& state() {
    static State instance;
    return instance;
}

}  // namespace

// Neither checks the number nor starts the services. Callers test the number with validDrive or
// loop below DRIVE_COUNT, and public functions call ensureInit first.
Drive& drive(int number) { return state().drives[number]; }
int current() { return state().current; }
// The result of init is dropped. When no drive could be mapped the state still counts as
// initialised, and validDrive then refuses each number.
void ensureInit() {
    if (!state().initialised) init();
}

}  // namespace detail

using detail::Drive;

namespace {

// The range tests must stay in front, since they keep detail::drive from indexing outside the
// array.
bool validDrive(int number) { return number >= 0 && number < DRIVE_COUNT && detail::drive(number).exists; }

// The root is the one directory that already ends in a slash; without its own case the result
// would be "//name", which no longer compares equal to a resolved path.
std::string join(const std::string& directory, const std::string& name) {
    if (directory == "/") return "/" + name;
    return directory + "/" + name;
}

// Works on the text alone, so the path must already be resolved. "/srv/samples" gives "/srv", and
// both "/srv" and "/" give "/".
std::string parentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Both paths must be resolved, as they are compared as text. The slash test stops a common
// beginning from counting: with root "/srv/samples", "/srv/samples/X" is inside and
// "/srv/samples2" is not.
bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Returns an empty string when the path does not exist or cannot be resolved, and callers take
// that as failure. With a null buffer realpath allocates the result, which has to be freed here.
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// stat follows links, so a link to a directory counts as one.
bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Host names of a directory in the order readdir gives them, "." and ".."
// left out.
bool listDirectory(const std::string& path, std::vector<std::string>& names) {
    // Cleared before opening, so a failed call leaves an empty list and not the names of an
    // earlier one.
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

// Missing and Refused are kept apart because resolvePath may let a missing last name be created,
// but must reject a refused one.
enum class Lookup { Found, Missing, Refused };

// Finds the host entry a DOS name means in a directory: the exact host name
// first (cheap, and always right), else the DOS name or alias, else the host
// name ignoring case. A link is followed only when it stays on the drive.
Lookup lookup(const std::string& directory, const std::string& name, const std::string& root,
              std::string& entryPath, std::string& targetPath) {
    std::string hostName;
    struct stat st;
    // lstat looks at the entry itself, so a dangling link is still found here and then refused
    // below instead of passing as a free name.
    if (::lstat(join(directory, name).c_str(), &st) == 0) {
        hostName = name;
    } else {
        std::vector<std::string> names;
        if (!listDirectory(directory, names)) return Lookup::Missing;
        // dosNames[i] belongs to names[i]; the two lists are read in parallel by index.
        std::vector<std::string> dosNames = shortNames(names);
        // The DOS names of the whole directory are tried before any host name is compared loosely,
        // so a DOS name wins over a host name matching elsewhere in the list. Each loop stops at
        // its first match.
        for (std::size_t i = 0; i < names.size() && hostName.empty(); ++i)
            if (sameName(dosNames[i].c_str(), name.c_str())) hostName = names[i];
        for (std::size_t i = 0; i < names.size() && hostName.empty(); ++i)
            if (sameName(names[i].c_str(), name.c_str())) hostName = names[i];
        if (hostName.empty()) return Lookup::Missing;
        if (::lstat(join(directory, hostName).c_str(), &st) != 0) return Lookup::Missing;
    }
    // entryPath names the entry itself and targetPath what it leads to. They differ only for a
    // link.
    entryPath = join(directory, hostName);
    targetPath = entryPath;
    if (S_ISLNK(st.st_mode)) {
        targetPath = realPath(entryPath);
        // A dangling link or one that leads off the drive is never followed,
        // and nothing may be created through it either.
        if (targetPath.empty() || !inside(targetPath, root)) return Lookup::Refused;
    }
    return Lookup::Found;
}

// Characters a name to be created may not hold.
bool creatableName(const std::string& name) {
    // "." and ".." are refused since they always mean existing directories. Slashes need no test,
    // because resolvePath has already split the path at them.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("*?<>|\":", c)) return false;
    return true;
}

struct Resolved {
    int drive = -1;
    std::string path;   // host path, links followed
    std::string entry;  // host path of the last entry itself (a link stays a link)
    bool exists = false;
};

// Walks the DOS path one name at a time from the drive's root or its current directory, keeping
// path on resolved host directories within the drive. Succeeds with exists false when just the
// last name is missing, which is how callers learn where to create something. An empty path means
// the current directory.
bool resolvePath(const char* dosPath, Resolved& out) {
    detail::ensureInit();
    if (!dosPath) return false;
    const char* p = dosPath;
    int number = detail::current();
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        // Clearing bit 0x20 turns a small letter into its capital: 'c' becomes 'C', which gives
        // drive 2.
        number = (p[0] & ~0x20) - 'A';
        p += 2;
    }
    if (!validDrive(number)) return false;
    const Drive& d = detail::drive(number);
    // "D:\X" starts at the root of D, while "D:X" starts at the directory D remembers, even when
    // another drive is current.
    std::string path = (*p == '\\' || *p == '/') ? d.root : detail::hostDirectory(number);

    std::vector<std::string> parts;
    std::string part;
    // The loop also handles the terminating zero as a separator, so the last name is stored before
    // it ends. Empty names from doubled or trailing separators are dropped.
    for (const char* q = p;; ++q) {
        if (*q == '\\' || *q == '/' || *q == 0) {
            // DOS ignores trailing dots: "FOO." is FOO.
            while (part.size() > 1 && part.back() == '.' && part != "..") part.pop_back();
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*q == 0) break;
        } else {
            part += *q;
        }
    }
    out = Resolved{};
    out.drive = number;
    // Holds until a lookup fails, so a path without names, such as "C:" or "\", reports the
    // existing directory it starts from.
    out.exists = true;
    out.entry = path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        bool last = i + 1 == parts.size();
        if (name == ".") {
            out.entry = path;
            continue;
        }
        if (name == "..") {
            // At the drive's root ".." stays where it is, so no number of them climbs out of the
            // drive. Below it, path has its links followed, and ".." after a link leads to the
            // parent of the link's target.
            if (path != d.root) path = parentOf(path);
            out.entry = path;
            continue;
        }
        // Wildcards belong to findFirst, which cuts its pattern off before it calls this function.
        if (name.find_first_of("*?") != std::string::npos) return false;
        std::string entry, target;
        Lookup found = lookup(path, name, d.root, entry, target);
        if (found == Lookup::Refused) return false;
        if (found == Lookup::Missing) {
            // Only the last name may be missing: "DATA\NEW.TXT" resolves when DATA exists, and
            // fails when DATA is missing too.
            if (!last || !creatableName(name)) return false;
            out.exists = false;
            entry = target = join(path, name);
        } else if (!last && !isDirectory(target)) {
            return false;
        }
        // The walk continues from the link's target, while entry keeps the link itself. Deleting
        // and renaming work on entry, opening on path.
        path = target;
        out.entry = entry;
    }
    out.path = path;
    return true;
}

// The path must be the root or lie below it. With root "/srv/samples" of 12 characters,
// "/srv/samples/DATA" is cut at 13 and gives "DATA"; root "/" has no further slash to skip.
std::string relativeTo(const std::string& path, const std::string& root) {
    if (path == root) return std::string();
    return path.substr(root == "/" ? 1 : root.size() + 1);
}

// The DOS form of a directory below a drive's root: each host name as the
// directory search shows it.
std::string dosForm(const std::string& root, const std::string& relative) {
    std::string dosPath;
    std::string directory = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::vector<std::string> names;
        // The host name stands in when the directory cannot be listed or no longer holds the name,
        // so the result keeps its number of levels.
        std::string shown = name;
        if (listDirectory(directory, names)) {
            std::vector<std::string> dosNames = shortNames(names);
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == name) shown = dosNames[i];
        }
        if (!dosPath.empty()) dosPath += '\\';
        dosPath += shown;
        // Descends by the host name, not the shown one, because the next listing needs a path the
        // host knows.
        directory = join(directory, name);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return dosPath;
}

// hostPath must be resolved and lie on the drive. This sets what the drive remembers and leaves
// the process's working directory alone; followCurrent does that part.
void setDirectory(int number, const std::string& hostPath) {
    Drive& d = detail::drive(number);
    d.directory = relativeTo(hostPath, d.root);
    // Naming each level takes a directory listing per level; most processes
    // (an archiver listing one archive) never ask, so it waits until asked.
    d.dosDirectory.clear();
    // A root needs no naming: its DOS form is the empty text just stored.
    d.dosDirectoryKnown = d.directory.empty();
}

// The process's working directory follows the current DOS directory, so
// plain relative file names and child processes work where DOS has them.
void followCurrent() {
    // Without a valid current drive the working directory stays as it is.
    if (!validDrive(detail::current())) return;
    const int number = detail::current();
    if (::chdir(detail::hostDirectory(number).c_str()) != 0) {
        // The directory went away under us: fall back to the drive's root
        // (if that has gone too, nothing here can help).
        setDirectory(number, detail::drive(number).root);
        (void)!::chdir(detail::drive(number).root.c_str());
    }
}

// "720K", "1440K", "1M": a capacity in bytes, or 0 when the text is none.
uint64_t parseCapacity(const std::string& text) {
    if (text.size() < 2) return 0;
    char unit = char(text.back() & ~0x20);
    if (unit != 'K' && unit != 'M') return 0;
    uint64_t value = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        // Testing the value before each digit keeps it below about 10 * 2^40, so that even the
        // factor for M still fits in 64 bits.
        if (text[i] < '0' || text[i] > '9' || value > (uint64_t(1) << 40)) return 0;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    return value * (unit == 'K' ? 1024 : 1024 * 1024);
}

// Encodes the separators of the state text, the percent sign, blanks, control characters and bytes
// from 0x7F up, so split cannot cut inside a path. "A B;C" becomes "A%20B%3BC".
std::string escape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte above 0x7F taken as negative would index outside the hex
    // table.
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == ';' || c == ',' || c == '=') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps empty parts and returns at least one part. parseState relies on this: a drive standing at
// its root has an empty last field, and "/srv,0," must still split into three.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// TOVANEL_DRIVES: "A=/media/floppy;D=/srv/samples:720K".
void parseDrives(const char* text) {
    for (const std::string& item : split(text, ';')) {
        std::size_t equals = item.find('=');
        // Items that make no sense are skipped one by one, so the other drives in the text are
        // still mapped.
        if (equals == std::string::npos) continue;
        std::string letter = item.substr(0, equals);
        while (!letter.empty() && letter.back() == ' ') letter.pop_back();
        while (!letter.empty() && letter.front() == ' ') letter.erase(0, 1);
        if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
        if (letter.size() != 1 || !std::isalpha((unsigned char)letter[0])) continue;
        std::string path = item.substr(equals + 1);
        uint64_t capacity = 0;
        // Whatever follows the last colon is cut off only if it reads as a capacity; otherwise the
        // colon is part of the path. "/srv/samples:720K" gives the path "/srv/samples" and 737280
        // bytes.
        std::size_t colon = path.find_last_of(':');
        if (colon != std::string::npos && (capacity = parseCapacity(path.substr(colon + 1))) != 0)
            path.erase(colon);
        if (path.empty()) continue;
        // A letter given twice takes the later mapping, provided that its directory exists.
        detail::mapRoot((letter[0] & ~0x20) - 'A', path, capacity);
    }
}

// TOVANEL_DOS_STATE, written by runProgram for its child:
// "1;<current>;<letter>=<root>,<capacity>,<directory>;..." (escaped texts).
bool parseState(const char* text) {
    std::vector<std::string> items = split(text, ';');
    // Returning false makes init turn to the drive table instead. Once this test is passed the
    // result is true, even if no drive could be mapped.
    if (items.size() < 2 || items[0] != "1") return false;
    int wanted = std::atoi(items[1].c_str());
    for (std::size_t i = 2; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.size() < 2 || item[1] != '=' || item[0] < 'A' || item[0] > 'Z') continue;
        std::vector<std::string> fields = split(item.substr(2), ',');
        if (fields.size() != 3) continue;
        int number = item[0] - 'A';
        if (!detail::mapRoot(number, unescape(fields[0]), std::strtoull(fields[1].c_str(), nullptr, 10))) continue;
        // An empty directory field gives the root with a slash behind it, which realPath reduces
        // to the root again.
        std::string directory = realPath(join(detail::drive(number).root, unescape(fields[2])));
        // The directory may have gone or moved since the text was written. If it fails these
        // tests, the drive stays at its root, where mapRoot put it.
        if (!directory.empty() && inside(directory, detail::drive(number).root) && isDirectory(directory))
            setDirectory(number, directory);
    }
    // Comes after the loop because validDrive needs the drives mapped first.
    if (validDrive(wanted)) detail::state().current = wanted;
    return true;
}

// Declared here because nextMatch calls it before its definition, which in turn has to follow
// Search to delete one.
void removeSearch(FindData& found);

}  // namespace

// Maps a drive, replacing an earlier mapping of it together with its remembered directory. The
// number must be in range. When the directory cannot be used, the earlier mapping is left
// untouched.
bool detail::mapRoot(int number, const std::string& path, uint64_t capacity) {
    std::string root = realPath(path);
    if (root.empty() || !isDirectory(root)) return false;
    Drive& d = detail::drive(number);
    d = Drive{};
    d.exists = true;
    // Stored with links resolved, since inside and the comparisons with the root expect that form.
    d.root = root;
    d.capacity = capacity;
    return true;
}

std::string detail::hostDirectory(int number) {
    const Drive& d = detail::drive(number);
    return d.directory.empty() ? d.root : join(d.root, d.directory);
}

std::string detail::encodeDrives() {
    std::string text;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!detail::drive(i).exists) continue;
        if (!text.empty()) text += ';';
        text += char('A' + i);
        text += '=';
        text += detail::drive(i).root;
        // Writes the capacity the way parseCapacity reads it: 737280 becomes ":720K". Zero means
        // no set capacity and is left out.
        if (detail::drive(i).capacity) text += ":" + std::to_string(detail::drive(i).capacity / 1024) + "K";
    }
    return text;
}

// Writes what parseState reads. With C current and A a 720K drive at its root, the text begins
// "1;2;A=/media/floppy,737280,", where the field after the last comma is the empty directory.
std::string detail::encodeState() {
    std::string text = "1;" + std::to_string(detail::current());
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!detail::drive(i).exists) continue;
        text += ';';
        text += char('A' + i);
        text += '=' + escape(detail::drive(i).root) + ',' + std::to_string(detail::drive(i).capacity) + ',' +
                escape(detail::drive(i).directory);
    }
    return text;
}

// May be called again: it forgets the drives and their directories and reads the environment anew.
// Returns false when no drive could be mapped.
bool init() {
    for (Drive& d : detail::state().drives) d = Drive{};
    detail::state().current = 2;
    detail::state().initialised = true;

    std::string start;
    if (char* here = ::getcwd(nullptr, 0)) {
        // Resolved like the roots, so that it can be compared with them as text. It stays empty
        // when the working directory cannot be determined.
        start = realPath(here);
        std::free(here);
    }
    const char* state = std::getenv(ENV_STATE);
    bool fromState = state && *state && parseState(state);
    // An accepted state text replaces the drive table entirely. Without one, C falls back to the
    // starting directory unless the table has mapped it.
    if (!fromState) {
        if (const char* table = std::getenv(ENV_DRIVES)) parseDrives(table);
        if (!detail::drive(2).exists && !start.empty()) detail::mapRoot(2, start, 0);
    }

    // A process started by hand (or a shell that changed directory) works
    // where it stands: the drive whose directory holds the working directory,
    // the deepest one when mappings nest.
    bool placed = fromState && validDrive(detail::current()) && detail::hostDirectory(detail::current()) == start;
    // With C at /srv and D at /srv/samples, a start in /srv/samples/X selects D, whose root is
    // longer. For equal roots C wins, otherwise the first letter does.
    if (!placed && !start.empty()) {
        int best = -1;
        for (int i = 0; i < DRIVE_COUNT; ++i)
            if (detail::drive(i).exists && inside(start, detail::drive(i).root) &&
                (best < 0 || detail::drive(i).root.size() > detail::drive(best).root.size() ||
                 (detail::drive(i).root.size() == detail::drive(best).root.size() && i == 2)))
                best = i;
        if (best >= 0) {
            detail::state().current = best;
            setDirectory(best, start);
        }
    }
    if (!validDrive(detail::current())) {
        // -1 marks that nothing is found yet and ends the loop at the first existing drive. With
        // no drive at all the number goes back to 2.
        detail::state().current = -1;
        for (int i = 0; i < DRIVE_COUNT && detail::current() < 0; ++i)
            if (detail::drive(i).exists) detail::state().current = i;
        if (detail::current() < 0) {
            detail::state().current = 2;
            return false;
        }
    }
    // If no drive holds the starting directory, this moves the process to the directory of the
    // current drive.
    followCurrent();
    return true;
}

int currentDrive() {
    detail::ensureInit();
    return detail::current();
}

// A drive that does not exist is ignored without notice, and the current one stays. Each drive
// keeps its own directory, so selecting it again returns there.
void selectDrive(int number) {
    detail::ensureInit();
    if (!validDrive(number)) return;
    detail::state().current = number;
    followCurrent();
}

bool driveExists(int number) {
    detail::ensureInit();
    return validDrive(number);
}

std::string driveRoot(int number) {
    detail::ensureInit();
    return validDrive(number) ? detail::drive(number).root : std::string();
}

// 0 stands both for a drive without a set capacity and for one that does not exist.
uint64_t driveCapacity(int number) {
    detail::ensureInit();
    return validDrive(number) ? detail::drive(number).capacity : 0;
}

// As in DOS, naming another drive changes the directory that drive remembers without selecting it.
// The process's working directory moves only when the drive is the current one.
bool changeDirectory(const char* dosPath) {
    Resolved r;
    if (!dosPath || !*dosPath || !resolvePath(dosPath, r) || !r.exists || !isDirectory(r.path)) return false;
    setDirectory(r.drive, r.path);
    if (r.drive == detail::current()) followCurrent();
    return true;
}

bool currentDirectory(int number, char* out, std::size_t size) {
    detail::ensureInit();
    if (!validDrive(number) || !out || size == 0) return false;
    Drive& d = detail::drive(number);
    // The name is worked out on the first request and kept until setDirectory clears it.
    if (!d.dosDirectoryKnown) {
        d.dosDirectory = dosForm(d.root, d.directory);
        d.dosDirectoryKnown = true;
    }
    // At a root the text is just "C:\", which needs 4 bytes with its terminator. A text that does
    // not fit is emptied, so callers never see a cut path.
    int n = std::snprintf(out, size, "%c:\\%s", 'A' + number, d.dosDirectory.c_str());
    if (n < 0 || std::size_t(n) >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool currentDirectory(char* out, std::size_t size) {
    // Must come first: the current drive is read as an argument, before the other overload could
    // start the services.
    detail::ensureInit();
    return currentDirectory(detail::current(), out, size);
}

// Also succeeds for a missing last name, giving the path it would have. On failure hostPath is
// left unchanged.
bool resolve(const char* dosPath, std::string& hostPath) {
    Resolved r;
    if (!resolvePath(dosPath, r)) return false;
    hostPath = r.path;
    return true;
}

// Gives the name the directory search would show. It uses entry, so a link yields its own name and
// not that of its target.
bool entryName(const char* dosPath, std::string& name) {
    Resolved r;
    if (!resolvePath(dosPath, r) || !r.exists) return false;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (detail::drive(i).exists && r.entry == detail::drive(i).root) return false;  // a root has no name
    std::size_t slash = r.entry.find_last_of('/');
    std::string directory = parentOf(r.entry), hostName = r.entry.substr(slash + 1);
    std::vector<std::string> names;
    if (!listDirectory(directory, names)) return false;
    std::vector<std::string> dosNames = shortNames(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == hostName) {
            name = dosNames[i];
            return true;
        }
    return false;
}

// ---- directory search ----

namespace {

// The state of one search, kept between findFirst and findNext. The names are a snapshot: later
// files do not appear, and deleted ones are skipped when their turn comes.
struct Search {
    std::string directory;
    std::string root;
    std::string pattern;
    uint8_t attributes = 0;
    std::vector<std::string> hostNames;  // "." and ".." first when they are due
    std::vector<std::string> dosNames;
    // Index into both name lists, which must keep the same length and order.
    std::size_t next = 0;
};

// Packs local time into the DOS fields: years since 1980, month and day in one word, hours,
// minutes and seconds halved in the other. 2024-03-15 13:45:30 gives date 22639 and time 28079.
void packTime(time_t when, uint16_t& time, uint16_t& date) {
    struct tm local;
    if (!::localtime_r(&when, &local) || local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    // The year has 7 bits, so later years are held at 2107 instead of wrapping round to 1980.
    int year = std::min(local.tm_year - 80, 127);
    date = uint16_t((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// Moves to the next entry that fits and fills found. At the end it frees the search, so further
// calls simply return false.
bool nextMatch(FindData& found) {
    Search* search = static_cast<Search*>(found.search);
    if (!search) return false;
    // A search for the volume label alone: there is none.
    if (search->attributes == ATTR_VOLUME) {
        removeSearch(found);
        return false;
    }
    while (search->next < search->hostNames.size()) {
        // Advanced before the tests, so that an entry skipped by continue is not looked at again.
        std::size_t i = search->next++;
        const std::string& host = search->hostNames[i];
        const std::string& name = search->dosNames[i];
        if (!matchPattern(search->pattern.c_str(), name.c_str())) continue;
        std::string path = join(search->directory, host);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // From here on st describes the target, so a link is shown under its own name with the
            // type, size and time of what it leads to. Links leading off the drive are left out,
            // as lookup refuses them.
            std::string target = realPath(path);
            if (target.empty() || !inside(target, search->root) || ::stat(target.c_str(), &st) != 0) continue;
        }
        uint8_t attributes = 0;
        if (S_ISDIR(st.st_mode)) {
            attributes = ATTR_DIRECTORY;
        } else if (S_ISREG(st.st_mode)) {
            attributes = ATTR_ARCHIVE;
        } else {
            continue;  // devices, pipes and sockets are nothing DOS could hold
        }
        if (host[0] == '.' && host != "." && host != "..") attributes |= ATTR_HIDDEN;
        if (!(st.st_mode & S_IWUSR)) attributes |= ATTR_READONLY;
        const uint8_t special = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_VOLUME;
        // An entry is dropped when it has one of these attributes and the search did not ask for
        // it. Plain files are therefore listed by a search for directories too, while ".profile"
        // needs ATTR_HIDDEN. Read-only and archive never exclude anything.
        if (attributes & special & ~search->attributes) continue;

        std::snprintf(found.name, sizeof found.name, "%s", name.c_str());
        found.attributes = attributes;
        // The size field has 32 bits: a file of 5 GB shows as 0xFFFFFFFF instead of a small
        // wrapped number.
        found.size = S_ISDIR(st.st_mode) ? 0
                     : uint64_t(st.st_size) > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                         : uint32_t(st.st_size);
        packTime(st.st_mtime, found.time, found.date);
        return true;
    }
    removeSearch(found);
    return false;
}

// The one place where a Search is deleted. Clearing the pointer makes repeated calls harmless, so
// the end of a search, findClose and the destructor can follow each other.
void removeSearch(FindData& found) {
    delete static_cast<Search*>(found.search);
    found.search = nullptr;
}

}  // namespace

FindData::~FindData() { findClose(*this); }

bool findFirst(const char* pattern, uint8_t attributes, FindData& found) {
    // Frees a search still held by found, so the same object can be used again.
    findClose(found);
    if (!pattern) return false;
    detail::ensureInit();
    std::string text = pattern;
    std::size_t cut = text.find_last_of("\\/:");
    // The separator stays with the directory: "C:\*.TXT" looks in "C:\", and "C:*.TXT" in "C:",
    // the current directory of C. Without the colon the latter would be read as a file named C.
    std::string directoryPart = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    std::string namePart = cut == std::string::npos ? text : text.substr(cut + 1);
    if (namePart.empty()) return false;

    Resolved r;
    if (directoryPart.empty()) {
        r.drive = detail::current();
        r.path = validDrive(detail::current()) ? detail::hostDirectory(detail::current()) : std::string();
        r.exists = validDrive(detail::current());
    } else if (!resolvePath(directoryPart.c_str(), r)) {
        return false;
    }
    if (!r.exists || !isDirectory(r.path)) return false;

    // Held by a unique_ptr until the end, so the early return below frees it.
    auto search = std::make_unique<Search>();
    search->directory = r.path;
    search->root = detail::drive(r.drive).root;
    search->pattern = namePart;
    search->attributes = attributes;
    std::vector<std::string> names;
    if (!listDirectory(r.path, names)) return false;
    std::vector<std::string> dosNames = shortNames(names);
    // As in DOS, a root has no "." and "..". Elsewhere they are added when directories are asked
    // for, because listDirectory leaves them out.
    if ((attributes & ATTR_DIRECTORY) && r.path != search->root) {
        search->hostNames = {".", ".."};
        search->dosNames = {".", ".."};
    }
    search->hostNames.insert(search->hostNames.end(), names.begin(), names.end());
    search->dosNames.insert(search->dosNames.end(), dosNames.begin(), dosNames.end());
    // found owns the search from here on, and nextMatch frees it at once if nothing fits.
    found.search = search.release();
    return nextMatch(found);
}

bool findNext(FindData& found) { return nextMatch(found); }

void findClose(FindData& found) { removeSearch(found); }

// ---- files and directories ----

bool makeDirectory(const char* dosPath) {
    Resolved r;
    // Here a missing last name is the wanted case; an existing entry of any kind is refused.
    if (!resolvePath(dosPath, r) || r.exists) return false;
    return ::mkdir(r.path.c_str(), 0777) == 0;
}

bool removeDirectory(const char* dosPath) {
    Resolved r;
    if (!resolvePath(dosPath, r) || !r.exists) return false;
    struct stat st;
    // Looks at the entry itself, so a link to a directory is not removed as if it were the
    // directory.
    if (::lstat(r.entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // As DOS: neither a root nor the current directory of any drive.
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (detail::drive(i).exists && (r.entry == detail::drive(i).root || r.entry == detail::hostDirectory(i)))
            return false;
    // rmdir refuses a directory that still has entries, which is the DOS rule too.
    return ::rmdir(r.entry.c_str()) == 0;
}

bool deleteFile(const char* dosPath) {
    Resolved r;
    if (!resolvePath(dosPath, r) || !r.exists) return false;
    struct stat st;
    // The target must be a regular file, but unlink takes the entry: deleting a link removes the
    // link and leaves its target.
    if (::stat(r.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::unlink(r.entry.c_str()) == 0;
}

bool renameFile(const char* from, const char* to) {
    Resolved source, target;
    if (!resolvePath(from, source) || !source.exists || !resolvePath(to, target) || target.exists)
        return false;
    if (source.drive != target.drive) return false;  // DOS renames within one drive only
    // RENAME_NOREPLACE makes the host refuse a target that appeared after the check above. Entries
    // are used on both sides, so a link is renamed itself.
    if (::renameat2(AT_FDCWD, source.entry.c_str(), AT_FDCWD, target.entry.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean that the flag is not supported; any other is a real failure and ends
    // the attempt.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing
    // target just the same.
    if (::link(source.entry.c_str(), target.entry.c_str()) != 0) return false;
    // The old name goes only after the new one exists, so the file has a name throughout.
    return ::unlink(source.entry.c_str()) == 0;
}

std::FILE* openFile(const char* dosPath, const char* mode) {
    Resolved r;
    if (!mode || !resolvePath(dosPath, r)) return nullptr;
    // Modes beginning with 'r' need an existing file, while others may create the last name of the
    // path.
    if (!r.exists && mode[0] == 'r') return nullptr;
    if (r.exists && isDirectory(r.path)) return nullptr;
    return std::fopen(r.path.c_str(), mode);
}

int openHandle(const char* dosPath, int flags) {
    Resolved r;
    if (!resolvePath(dosPath, r)) return -1;
    if (!r.exists && !(flags & OPEN_CREATE)) return -1;
    // The low two bits choose the access; a value that is neither writing nor both means reading.
    int mode = (flags & 3) == OPEN_WRITE ? O_WRONLY : (flags & 3) == OPEN_READWRITE ? O_RDWR : O_RDONLY;
    if (flags & OPEN_CREATE) mode |= O_CREAT;
    if (flags & OPEN_TRUNCATE) mode |= O_TRUNC;
    // Close-on-exec: only what is duplicated onto a standard handle reaches a
    // child process.
    return ::open(r.path.c_str(), mode | O_CLOEXEC, 0666);
}

// ---- free space ----

namespace {

// Counts the space open to ordinary users, without the blocks reserved for the superuser. 0 when
// the host cannot tell.
uint64_t hostFree(const std::string& root) {
    struct statvfs vfs;
    if (::statvfs(root.c_str(), &vfs) != 0) return 0;
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

// Adds up the clusters that the regular files below a directory would take. lstat keeps links from
// being followed, so they count nothing and cannot lead the walk in circles. A directory that
// cannot be read adds 0.
uint64_t usedClusters(const std::string& directory, uint64_t cluster, int depth) {
    uint64_t used = 0;
    std::vector<std::string> names;
    // Bounds the recursion; anything nested deeper than 64 levels adds nothing.
    if (depth > 64 || !listDirectory(directory, names)) return 0;
    for (const std::string& name : names) {
        std::string path = join(directory, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            used += usedClusters(path, cluster, depth + 1);
        else if (S_ISREG(st.st_mode))
            used += (uint64_t(st.st_size) + cluster - 1) / cluster;
    }
    return used;
}

}  // namespace

// Floppy capacities get their own cluster sizes; other drives, including those without a set
// capacity, use 4096.
uint32_t clusterSize(int number) {
    uint64_t capacity = driveCapacity(number);
    if (capacity == 720 * 1024) return 1024;
    if (capacity == 1440 * 1024) return 512;
    return 4096;
}

uint64_t freeBytes(int number) {
    detail::ensureInit();
    if (!validDrive(number)) return 0;
    const Drive& d = detail::drive(number);
    uint64_t free = hostFree(d.root);
    // A set capacity makes the drive act as a disk of that size. On a 720K drive holding one file
    // of 1000 bytes, 737280 - 1024 leaves 736256 bytes, or less if the host itself has less. Each
    // call walks the whole drive.
    if (d.capacity) {
        uint64_t cluster = clusterSize(number);
        uint64_t used = usedClusters(d.root, cluster, 0) * cluster;
        // Testing used first keeps the unsigned subtraction from wrapping when the files exceed
        // the capacity.
        uint64_t left = used >= d.capacity ? 0 : (d.capacity - used) / cluster * cluster;
        free = std::min(free, left);
    }
    return free;
}

// The three results multiply to the free bytes, rounded down to whole clusters. They are left
// unset when the drive does not exist.
bool freeSpace(int number, uint32_t& clusters, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector) {
    detail::ensureInit();
    if (!validDrive(number)) return false;
    uint32_t cluster = clusterSize(number);
    bytesPerSector = 512;
    sectorsPerCluster = cluster / 512;
    // Callers multiply the three in 32 bits, as under DOS: keep the product
    // within a signed 32-bit number rather than let it wrap.
    uint64_t count = freeBytes(number) / cluster;
    // With clusters of 4096 the count stops at 524287, and 524287 * 4096 = 2147479552 still fits.
    clusters = uint32_t(std::min<uint64_t>(count, uint64_t(INT32_MAX) / cluster));
    return true;
}

}  // namespace dos
