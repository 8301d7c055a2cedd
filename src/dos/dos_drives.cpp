// DOS services: the drive table and the start-up state. Drives come from
// TOVANEL_DRIVES, else from the drive lines of the program's settings (or,
// in a child, from the state its parent handed over);
// each drive keeps its own current directory, and the process's working
// directory follows the current drive's.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/folder_drive.h"
#include "dos/image_drive.h"

namespace dos {
namespace detail {
namespace {

// Built on first use, so that objects built before main may use the
// services whatever the order of static initialisation.
struct State {
    Drive drives[DRIVE_COUNT];
    int current = 2;
    bool initialised = false;
    bool given[DRIVE_COUNT] = {};  // letters the drive table named, mapped or not
};

State& state() {
    static State instance;
    return instance;
}

// "720K", "1440K", "1M": a capacity in bytes, or 0 when the text is none.
uint64_t parseCapacity(const std::string& text) {
    if (text.size() < 2) return 0;
    char unit = char(text.back() & ~0x20);
    if (unit != 'K' && unit != 'M') return 0;
    uint64_t value = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || value > (uint64_t(1) << 40)) return 0;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    return value * (unit == 'K' ? 1024 : 1024 * 1024);
}

}  // namespace

std::string escapeState(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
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

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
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

// Cuts ":typhoon" (any case) off the end of a drive line's folder; whether
// it was there.
bool takeTyphoonMark(std::string& path) {
    const std::string mark = ":typhoon";
    if (path.size() < mark.size()) return false;
    const std::string tail = path.substr(path.size() - mark.size());
    for (std::size_t i = 0; i < mark.size(); ++i)
        if (std::tolower((unsigned char)tail[i]) != mark[i]) return false;
    path.erase(path.size() - mark.size());
    return true;
}

// TOVANEL_DRIVES: "A=/media/floppy;D=/srv/samples:720K". An entry that
// cannot be mapped is kept with its reason, for the program to show.
void parseDrives(const char* text) {
    for (const std::string& item : split(text, ';')) {
        if (item.find_first_not_of(' ') == std::string::npos) continue;  // ";;" or a trailing ';'
        std::size_t equals = item.find('=');
        std::string letter = item.substr(0, equals);
        while (!letter.empty() && letter.back() == ' ') letter.pop_back();
        while (!letter.empty() && letter.front() == ' ') letter.erase(0, 1);
        if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
        if (equals == std::string::npos || letter.size() != 1 || !std::isalpha((unsigned char)letter[0])) {
            addTableError(item, "bad drive letter");
            continue;
        }
        // A letter given twice would lose one of its folders without a word:
        // the drive named first keeps it, and the other is said. A letter
        // in lower case is taken (as DOS took "a:" for A:), and said too,
        // since "a=" and "A=" are one drive.
        const char upperLetter = char(letter[0] & ~0x20);
        const int number = upperLetter - 'A';
        if (state().given[number]) {
            addTableError(item, (std::string("drive ") + upperLetter + ": given twice, the first one is used").c_str());
            continue;
        }
        state().given[number] = true;
        auto mapped = [&] {
            if (letter[0] != upperLetter)
                addTableRemark(item, (std::string("lower-case drive letter, taken as ") + upperLetter + ":").c_str());
        };
        std::string path = item.substr(equals + 1);
        // ":typhoon" marks a drive of the Typhoon's disks, before or after
        // a capacity.
        bool typhoon = takeTyphoonMark(path);
        uint64_t capacity = 0;
        std::size_t colon = path.find_last_of(':');
        if (colon != std::string::npos && (capacity = parseCapacity(path.substr(colon + 1))) != 0)
            path.erase(colon);
        typhoon = takeTyphoonMark(path) || typhoon;
        state().drives[number].typhoon = typhoon;
        if (path.empty()) {
            addTableError(item, "no folder given", number);
            continue;
        }
        bool image = false;
        if (mapImage(number, path, image)) {
            mapped();
            continue;
        }
        if (image) {
            addTableError(item, lastError(), number, path.substr(path.find_last_of('/') + 1));
            continue;
        }
        if (mapRoot(number, path, capacity)) {
            mapped();
            continue;
        }
        // "/media/floppy:72OK" names no folder; what went wrong is the
        // capacity that looks like one but does not read.
        // (A capacity that did read was cut off the path already.)
        std::string tail = colon == std::string::npos || capacity ? std::string() : path.substr(colon + 1);
        bool badCapacity = !capacity && !tail.empty() && tail[0] >= '0' && tail[0] <= '9';
        addTableError(item, badCapacity ? "bad capacity" : lastError(), number);
    }
}

// A path as realpath gives it: absolute, no "." or ".." or empty parts, no
// slash at the end. Links are not looked for.
bool plainAbsolute(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    for (std::size_t at = 0; at < path.size(); at = path.find('/', at + 1)) {
        std::size_t next = path.find('/', at + 1);
        std::string part = path.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (part.empty() || part == "." || part == "..") return false;
        if (next == std::string::npos) break;
    }
    return true;
}

// TOVANEL_DOS_STATE, written by runProgram for its child:
// "1;<current>;<letter>=<root>,<capacity>,<directory>;..." (escaped texts);
// an image drive has "image" for its capacity and its image for its root.
// The parent resolved the roots and directories it hands over, so a root is
// taken as it is (whether it is still there is asked when it is used), and
// a directory that is where the child was started (start, from getcwd, is
// free of links) needs no more looking at; any other is resolved again and
// must still lie on its drive.
bool parseState(const char* text, const std::string& start) {
    std::vector<std::string> items = split(text, ';');
    if (items.size() < 2 || items[0] != "1") return false;
    int wanted = std::atoi(items[1].c_str());
    for (std::size_t i = 2; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.size() < 2 || item[1] != '=' || item[0] < 'A' || item[0] > 'Z') continue;
        std::vector<std::string> fields = split(item.substr(2), ',');
        if (fields.size() != 3) continue;
        int number = item[0] - 'A';
        if (fields[1] == "image") {
            bool named = false;
            mapImage(number, unescape(fields[0]), named, true, unescape(fields[2]));
            continue;
        }
        const uint64_t capacity = std::strtoull(fields[1].c_str(), nullptr, 10);
        const std::string root = unescape(fields[0]);
        // A folder gone since the parent looked (a floppy unmounted): the
        // drive is kept, and says it is not there when used, rather than no
        // drive and files written wherever the child was started.
        if (plainAbsolute(root) || !mapRoot(number, root, capacity)) mapRootAsGiven(number, root, capacity);
        const std::string given = unescape(fields[2]);
        if (given.empty()) continue;
        DriveKind& folder = kind(number);
        const std::string wanted = join(folder.root(), given);
        if (!start.empty() && wanted == start && folder.enter(start)) continue;
        std::string directory = realPath(wanted);
        if (!directory.empty() && isDirectory(directory)) folder.enter(directory);
    }
    if (validDrive(wanted)) state().current = wanted;
    return true;
}

// The drive lines of the program's settings, each said to come from where
// it was written.
void takeDriveLines(const std::vector<DriveLine>& lines) {
    for (const DriveLine& line : lines) {
        setTableSource(line.source);
        parseDrives(line.text.c_str());
    }
    setTableSource(ENV_DRIVES);
}

}  // namespace

Drive& drive(int number) { return state().drives[number]; }
bool validDrive(int number) { return number >= 0 && number < DRIVE_COUNT && state().drives[number].kind; }
DriveKind& kind(int number) { return *state().drives[number].kind; }
int current() { return state().current; }
void ensureInit() {
    if (!state().initialised) init();
}

// The process's working directory follows the current DOS directory, so
// plain relative file names and child processes work where DOS has them.
void followCurrent() {
    if (!validDrive(current())) return;
    const int number = current();
    if (::chdir(hostDirectory(number).c_str()) != 0) {
        // The directory went away under us: fall back to the drive's root
        // (if that has gone too, nothing here can help).
        kind(number).enter(kind(number).root());
        (void)!::chdir(kind(number).root().c_str());
    }
}

void mapRootAsGiven(int number, const std::string& root, uint64_t capacity) {
    drive(number).kind = std::make_shared<FolderDrive>(number, root, capacity);
}

bool mapRoot(int number, const std::string& path, uint64_t capacity) {
    if (number < 0 || number >= DRIVE_COUNT) return failDrive(number);
    std::string root = realPath(path);
    if (root.empty()) return errno == ENOENT ? fail("no such folder") : failHost(-1, errno, false);
    if (!isDirectory(root)) return fail("not a folder");
    mapRootAsGiven(number, root, capacity);
    return true;
}

std::string hostDirectory(int number) { return kind(number).hostDirectory(); }

std::string encodeDrives() {
    std::string text;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!validDrive(i)) continue;
        if (!text.empty()) text += ';';
        text += char('A' + i);
        text += '=';
        text += kind(i).tableEntry();
    }
    return text;
}

std::string encodeState() {
    std::string text = "1;" + std::to_string(current());
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!validDrive(i)) continue;
        text += ';';
        text += char('A' + i);
        text += '=' + kind(i).stateEntry();
    }
    return text;
}

}  // namespace detail

using detail::Drive;
using detail::followCurrent;
using detail::kind;
using detail::parseDrives;
using detail::parseState;
using detail::validDrive;

bool init() { return init({}); }

bool init(const std::vector<DriveLine>& settings) {
    for (Drive& d : detail::state().drives) d = Drive{};
    for (bool& given : detail::state().given) given = false;
    detail::clearTableErrors();
    detail::state().current = 2;
    detail::state().initialised = true;

    // The kernel names the working directory itself, with no link in it.
    std::string start;
    if (char* here = ::getcwd(nullptr, 0)) {
        if (here[0] == '/') start = here;
        std::free(here);
    }
    const char* state = std::getenv(ENV_STATE);
    bool fromState = state && *state && parseState(state, start);
    if (!fromState) {
        // The environment, when it names drives, wins over the settings.
        if (const char* table = std::getenv(ENV_DRIVES))
            parseDrives(table);
        else if (!start.empty())
            detail::takeDriveLines(settings);
        if (!validDrive(2) && !start.empty()) detail::mapRoot(2, start, 0);
    }

    // A process started by hand (or a shell that changed directory) works
    // where it stands: the drive whose directory holds the working directory,
    // the deepest one when mappings nest.
    // A folder drive whose folder is gone keeps the place its parent gave.
    const auto folderGone = [](int i) { return kind(i).hasHostFolders() && !detail::isDirectory(kind(i).root()); };
    bool placed = fromState && validDrive(detail::current()) &&
                  (detail::hostDirectory(detail::current()) == start || folderGone(detail::current()));
    if (!placed && !start.empty()) {
        int best = -1;
        for (int i = 0; i < DRIVE_COUNT; ++i)
            if (validDrive(i) && kind(i).hasHostFolders() && detail::inside(start, kind(i).root()) &&
                (best < 0 || kind(i).root().size() > kind(best).root().size() ||
                 (kind(i).root().size() == kind(best).root().size() && i == 2)))
                best = i;
        if (best >= 0) {
            detail::state().current = best;
            kind(best).enter(start);
        }
    }
    if (!validDrive(detail::current())) {
        detail::state().current = -1;
        for (int i = 0; i < DRIVE_COUNT && detail::current() < 0; ++i)
            if (validDrive(i)) detail::state().current = i;
        if (detail::current() < 0) {
            detail::state().current = 2;
            return detail::fail("no drive at all");
        }
    }
    // A child started in its current directory (as runProgram starts them)
    // is there already.
    if (start.empty() || !kind(detail::current()).hasHostFolders() ||
        detail::hostDirectory(detail::current()) != start)
        followCurrent();
    return true;
}

int currentDrive() {
    detail::ensureInit();
    return detail::current();
}

void selectDrive(int number) {
    detail::ensureInit();
    if (!validDrive(number)) {
        detail::failDrive(number);
        return;
    }
    detail::state().current = number;
    followCurrent();
}

bool driveExists(int number) {
    detail::ensureInit();
    return validDrive(number);
}

std::string driveRoot(int number) {
    detail::ensureInit();
    return validDrive(number) ? kind(number).shownRoot() : std::string();
}

uint64_t driveCapacity(int number) {
    detail::ensureInit();
    return validDrive(number) ? kind(number).capacity() : 0;
}

std::string driveProblem(int number) {
    detail::ensureInit();
    if (number < 0 || number >= DRIVE_COUNT) return "no such drive";
    return validDrive(number) ? kind(number).problem() : detail::unmappedReason(number);
}

bool keepsLongNames(int number) {
    detail::ensureInit();
    return validDrive(number) && kind(number).keepsLongNames();
}
}  // namespace dos
