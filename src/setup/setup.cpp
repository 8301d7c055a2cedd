/*
 * Reads, checks and edits the three setup files of one base name and matches the wave table to a
 * group's wave files. Each file class keeps the raw bytes it accepted. Its read clears them first,
 * so empty bytes mean nothing is loaded, and lookups by index test for that before they touch the
 * data. A list of moves becomes one full permutation, which is applied to the table and to the
 * timbres' wave bytes alike, so that both keep naming the same waves. readGroupSetup has to fill a
 * GroupSetup before setupFaults and missingWaves can report from it.
 */
#include "setup/setup.h"

#include <algorithm>
#include <cstring>

#include "dos/dos.h"

namespace {

constexpr std::size_t S01_BODY_V1 = 231, S01_BODY_V2 = 233;
constexpr std::size_t ENTRY_SIZE = 16;
constexpr std::size_t VOICE_SIZE = 146;
constexpr std::size_t VOICE_NAME_AT = 134;  // 128 bytes of references, 6 reserved
constexpr std::size_t TIMBRES_AT = 0x1250;  // 16 + 32 voices of 146 bytes
constexpr std::size_t TIMBRE_SIZE = 56;
constexpr std::size_t VOICE_EXTRA_SIZE = 64;  // version 2: one block per voice after the timbres
// Comes to 4688, the same as TIMBRES_AT, since both files put 32 records of 146 bytes behind the
// header. expectedSize repeats the resulting file sizes as text, so a change to these constants
// has to be made there too.
constexpr std::size_t U01_SIZE = SETUP_HEADER_SIZE + 32 * VOICE_SIZE;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool padding(uint8_t byte) { return byte == ' ' || byte == 0; }

// The header's magic and version; the size a kind must have is the caller's.
SetupProblem readHeader(const uint8_t* bytes, std::size_t size, int& version) {
    version = 0;
    // The size test comes first because the magic and version tests read up to 11 bytes. version
    // stays 0 on this path.
    if (size < SETUP_HEADER_SIZE || std::memcmp(bytes, "LM8953", 6) != 0 || bytes[6] != 0) return SETUP_NOT_LM8953;
    version = setupVersion(bytes);
    return version ? SETUP_READ : SETUP_UNKNOWN_VERSION;
}

// Strips padding from the end only: leading blanks, and blanks or zeros inside the name, stay in
// the string.
std::string trimmed(const uint8_t* bytes, std::size_t size) {
    while (size > 0 && padding(bytes[size - 1])) --size;
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

// With 64 values in range and none twice, every slot is hit exactly once, so no separate check for
// uncovered slots is needed.
bool isPermutation(const std::array<int, SETUP_SLOTS>& to) {
    std::array<bool, SETUP_SLOTS> taken{};
    for (int k : to) {
        if (k < 0 || k >= SETUP_SLOTS || taken[std::size_t(k)]) return false;
        taken[std::size_t(k)] = true;
    }
    return true;
}

// Ignores case for a to z only; all other bytes have to match exactly.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

SetupKind setupKind(const char* fileName) {
    const char* dot = fileName ? std::strchr(fileName, '.') : nullptr;
    // The dot is the first one and counts in the length, so "A.B.S01" leaves ".B.S01", six
    // characters, and is no setup file. "KICK.W01" passes this line and is turned away by the
    // letter below.
    if (!dot || std::strlen(dot) != 4 || dot[2] != '0' || dot[3] != '1') return SETUP_NONE;
    switch (upper(dot[1])) {
    case 'S': return SETUP_TABLE;
    case 'V': return SETUP_VOICES_FILE;
    case 'U': return SETUP_PERFORMANCES;
    default: return SETUP_NONE;
    }
}

std::string setupFileName(const std::string& base, SetupKind kind) {
    // Whatever is neither the table nor the voices gets ".U01", SETUP_NONE included, so callers
    // pass a real kind.
    const char* extension = kind == SETUP_TABLE ? ".S01" : kind == SETUP_VOICES_FILE ? ".V01" : ".U01";
    return base + extension;
}

std::string setupBaseName(const char* fileName) {
    const char* dot = std::strchr(fileName, '.');
    return dot ? std::string(fileName, std::size_t(dot - fileName)) : std::string(fileName);
}

const char* setupProblemText(SetupProblem problem) {
    switch (problem) {
    case SETUP_READ: return "";
    case SETUP_NOT_LM8953: return "not a TX16W file";
    case SETUP_UNKNOWN_VERSION: return "unknown version";
    case SETUP_WRONG_SIZE: return "wrong size";
    }
    return "";
}

int setupVersion(const uint8_t* header) {
    // Version 1 has four zero bytes here, version 2 the characters "0200". The caller guarantees
    // at least 11 readable bytes.
    static const uint8_t V1[4] = {0, 0, 0, 0};
    if (std::memcmp(header + 7, V1, 4) == 0) return 1;
    if (std::memcmp(header + 7, "0200", 4) == 0) return 2;
    return 0;
}

SetupProblem SetupFile::read(const uint8_t* bytes, std::size_t size) {
    bytes_.clear();
    int version = 0;
    // The header is judged before the size because the size due depends on the version.
    // SETUP_WRONG_SIZE therefore implies a valid header, which readPart relies on to fetch the
    // version.
    if (SetupProblem p = readHeader(bytes, size, version); p != SETUP_READ) return p;
    const std::size_t table = SETUP_HEADER_SIZE + (version == 1 ? S01_BODY_V1 : S01_BODY_V2);
    if (size != table + SETUP_SLOTS * ENTRY_SIZE) return SETUP_WRONG_SIZE;
    bytes_.assign(bytes, bytes + size);
    // Kept because the table starts at a different offset per version: 16 + 231 = 247 in version
    // 1, 16 + 233 = 249 in version 2. entry() adds 16 bytes per entry to it.
    table_ = table;
    version_ = version;
    return SETUP_READ;
}

bool SetupFile::used(int k) const {
    if (bytes_.empty() || k < 0 || k >= SETUP_SLOTS) return false;
    const uint8_t* e = entry(k);
    // Only a name of one padding byte throughout is empty. A mix of blanks and zeros counts as
    // used, although name() trims it to "".
    return !std::all_of(e, e + SETUP_NAME_SIZE, [](uint8_t b) { return b == ' '; }) &&
           !std::all_of(e, e + SETUP_NAME_SIZE, [](uint8_t b) { return b == 0; });
}

std::string SetupFile::name(int k) const { return used(k) ? trimmed(entry(k), SETUP_NAME_SIZE) : std::string(); }

std::array<uint8_t, SETUP_NAME_SIZE> SetupFile::rawName(int k) const {
    std::array<uint8_t, SETUP_NAME_SIZE> raw{};
    // Unlike name(), this also copies the name bytes of an empty entry; all zeros come back when
    // nothing is loaded or k is out of range.
    if (!bytes_.empty() && k >= 0 && k < SETUP_SLOTS) std::copy(entry(k), entry(k) + SETUP_NAME_SIZE, raw.begin());
    return raw;
}

std::string SetupFile::waveFileName(int k) const {
    if (!used(k)) return "";
    char extension[16];
    // used() has already bounded k to 0..63, so the number runs from 01 to 64 and always takes two
    // digits.
    std::snprintf(extension, sizeof extension, ".W%02d", k + 1);
    return name(k) + extension;
}

bool SetupFile::rename(int k, const std::string& newName) {
    if (bytes_.empty() || k < 0 || k >= SETUP_SLOTS || newName.empty() || newName.size() > SETUP_NAME_SIZE)
        return false;
    uint8_t* e = bytes_.data() + table_ + ENTRY_SIZE * std::size_t(k);
    // Blanks go in first so that a shorter name leaves no tail of the old one: "KICK" over "SNARE
    // 12" becomes "KICK" and four blanks.
    std::memset(e, ' ', SETUP_NAME_SIZE);
    std::memcpy(e, newName.data(), newName.size());
    return true;
}

bool SetupFile::permute(const std::array<int, SETUP_SLOTS>& to) {
    if (bytes_.empty() || !isPermutation(to)) return false;
    // The entries are written from a copy because sources and targets overlap. When 0 and 1 swap
    // in place, entry 1 would be overwritten before it was read.
    const std::vector<uint8_t> old(bytes_.begin() + long(table_), bytes_.begin() + long(table_ + SETUP_SLOTS * ENTRY_SIZE));
    for (int k = 0; k < SETUP_SLOTS; ++k)
        std::memcpy(bytes_.data() + table_ + ENTRY_SIZE * std::size_t(to[std::size_t(k)]),
                    old.data() + ENTRY_SIZE * std::size_t(k), ENTRY_SIZE);
    return true;
}

SetupProblem VoiceFile::read(const uint8_t* bytes, std::size_t size) {
    bytes_.clear();
    int version = 0;
    if (SetupProblem p = readHeader(bytes, size, version); p != SETUP_READ) return p;
    // Version 2 carries blocks after the timbres that the layout does not
    // fix the end of: at least the voice extras, and whatever follows.
    const std::size_t timbresEnd = TIMBRES_AT + TIMBRE_SIZE * (version == 2 ? 128 : 64);
    // Version 1 must be exactly 4688 + 64 * 56 = 8272 bytes. Version 2 needs at least 4688 + 128 *
    // 56 + 32 * 64 = 13904 and may be longer.
    if (version == 1 ? size != timbresEnd : size < timbresEnd + SETUP_VOICES * VOICE_EXTRA_SIZE)
        return SETUP_WRONG_SIZE;
    bytes_.assign(bytes, bytes + size);
    version_ = version;
    return SETUP_READ;
}

// Does no range check; callers keep t below timbreCount().
std::size_t VoiceFile::timbreAt(int t) const { return TIMBRES_AT + TIMBRE_SIZE * std::size_t(t); }

std::vector<Voice> VoiceFile::voices() const {
    std::vector<Voice> all;
    if (bytes_.empty()) return all;
    for (int v = 0; v < SETUP_VOICES; ++v) {
        const uint8_t* voice = bytes_.data() + SETUP_HEADER_SIZE + VOICE_SIZE * std::size_t(v);
        Voice out;
        out.number = v;
        out.name = trimmed(voice + VOICE_NAME_AT, VOICE_NAME_SIZE);
        for (int r = 0; r < VOICE_REFERENCES; ++r) {
            const uint8_t* ref = voice + 4 * r;
            // This test decides what a used reference is, and timbreUsed repeats it, so the two
            // must change together. It also keeps every timbre handed out below timbreCount(),
            // which setupContentProblems needs for its indexing.
            if (ref[0] >= timbreCount() || ref[1] > ref[2]) continue;
            out.references.push_back({ref[0], ref[1], ref[2], ref[3]});
        }
        all.push_back(std::move(out));
    }
    return all;
}

// Scans the raw bytes instead of building the list from voices(). Since t is already below
// timbreCount(), comparing the timbre byte covers the range test made there.
bool VoiceFile::timbreUsed(int t) const {
    if (bytes_.empty() || t < 0 || t >= timbreCount()) return false;
    for (int v = 0; v < SETUP_VOICES; ++v) {
        const uint8_t* voice = bytes_.data() + SETUP_HEADER_SIZE + VOICE_SIZE * std::size_t(v);
        for (int r = 0; r < VOICE_REFERENCES; ++r)
            if (voice[4 * r] == t && voice[4 * r + 1] <= voice[4 * r + 2]) return true;
    }
    return false;
}

uint8_t VoiceFile::timbreWave(int t) const {
    // The 0 for a bad index or an unloaded file is also a valid wave, the entry of slot 1, so it
    // cannot serve as an error sign.
    return bytes_.empty() || t < 0 || t >= timbreCount() ? 0 : bytes_[timbreAt(t)];
}

void VoiceFile::setTimbreWave(int t, uint8_t entry) {
    if (!bytes_.empty() && t >= 0 && t < timbreCount()) bytes_[timbreAt(t)] = entry;
}

uint8_t VoiceFile::timbrePitch(int t) const {
    return bytes_.empty() || t < 0 || t >= timbreCount() ? 0 : bytes_[timbreAt(t) + 1];
}

bool VoiceFile::permuteWaves(const std::array<int, SETUP_SLOTS>& to) {
    if (bytes_.empty() || !isPermutation(to)) return false;
    // Goes through all timbres, whether or not a voice refers to them, so that unused ones also
    // follow their wave.
    for (int t = 0; t < timbreCount(); ++t) {
        uint8_t& wave = bytes_[timbreAt(t)];
        // Each byte is looked up and replaced once, so no copy is needed: with to[2] = 5, a timbre
        // on wave 2 ends on 5 and is not moved again. Values of 64 and up name no entry and would
        // index past the array.
        if (wave < SETUP_SLOTS) wave = uint8_t(to[wave]);
    }
    return true;
}

SetupProblem PerformanceFile::read(const uint8_t* bytes, std::size_t size) {
    bytes_.clear();
    int version = 0;
    if (SetupProblem p = readHeader(bytes, size, version); p != SETUP_READ) return p;
    // Version 2 may carry more after the performances, as its voices do.
    if (version == 1 ? size != U01_SIZE : size < U01_SIZE) return SETUP_WRONG_SIZE;
    bytes_.assign(bytes, bytes + size);
    version_ = version;
    return SETUP_READ;
}

bool movePermutation(const SetupFile& table, const std::vector<EntryMove>& moves, std::array<int, SETUP_SLOTS>& to) {
    // -1 marks an entry whose place is still undecided. On a false return the array is left partly
    // filled and must not be used.
    to.fill(-1);
    std::array<bool, SETUP_SLOTS> target{};
    for (const EntryMove& m : moves) {
        if (m.from < 0 || m.from >= SETUP_SLOTS || m.to < 0 || m.to >= SETUP_SLOTS) return false;
        // Rejects an empty source, a source named twice and a target named twice. A move onto
        // itself is allowed and pins the entry to its slot.
        if (!table.used(m.from) || to[std::size_t(m.from)] >= 0 || target[std::size_t(m.to)]) return false;
        to[std::size_t(m.from)] = m.to;
        target[std::size_t(m.to)] = true;
    }
    // What does not move stays where it is unless something moves onto it;
    // only an empty entry may be pushed from its place.
    std::vector<int> pushed;
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (to[std::size_t(k)] >= 0) continue;
        if (!target[std::size_t(k)]) {
            to[std::size_t(k)] = k;
            target[std::size_t(k)] = true;
        } else if (table.used(k)) {
            // A used entry that no move takes away would be overwritten here, so the whole request
            // fails.
            return false;
        } else {
            pushed.push_back(k);
        }
    }
    // Exactly as many slots are free as entries were pushed, since every placed entry took one
    // slot. Moving 0 to 1 with entry 1 empty pushes 1, finds slot 0 free and gives to[1] = 0, so
    // the two swap. Several pushed entries fill the free slots in ascending order.
    std::size_t next = 0;
    for (int slot = 0; slot < SETUP_SLOTS && next < pushed.size(); ++slot)
        if (!target[std::size_t(slot)]) to[std::size_t(pushed[next++])] = slot;
    return true;
}

bool moveEntries(SetupFile& table, VoiceFile* voices, const std::vector<EntryMove>& moves) {
    std::array<int, SETUP_SLOTS> to;
    if (!movePermutation(table, moves, to)) return false;
    // An unloaded voice file is treated as none, since permuteWaves would refuse it.
    if (voices && voices->bytes().empty()) voices = nullptr;
    // Both or neither: the permutation is checked before either changes.
    if (!table.permute(to)) return false;
    // The result can be ignored: the bytes are not empty, and table.permute has just accepted the
    // same permutation.
    if (voices) voices->permuteWaves(to);
    return true;
}

std::vector<std::string> setupContentProblems(const SetupFile& table, const VoiceFile* voices) {
    std::vector<std::string> problems;
    if (table.bytes().empty()) return problems;
    // Marks slots already listed as a duplicate of an earlier one, so each set of equal names
    // gives one line.
    std::array<bool, SETUP_SLOTS> reported{};
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (!table.used(k)) continue;
        const std::string file = table.waveFileName(k);
        // Checked before the duplicate test, so a bad name is reported for each slot that has it.
        if (!dos::isShortName(file.c_str()))
            problems.push_back("slot " + std::to_string(k + 1) + ": " + setupPrintable(table.name(k)) +
                               " is no DOS file name");
        if (reported[std::size_t(k)]) continue;
        std::vector<int> slots = {k + 1};
        for (int j = k + 1; j < SETUP_SLOTS; ++j) {
            if (!table.used(j) || !sameText(table.name(j), table.name(k))) continue;
            reported[std::size_t(j)] = true;
            slots.push_back(j + 1);
        }
        if (slots.size() < 2) continue;
        std::string text = "slots ";
        // Joins the numbers as in "slots 3, 9 and 12".
        for (std::size_t i = 0; i < slots.size(); ++i)
            text += (i == 0 ? "" : i + 1 == slots.size() ? " and " : ", ") + std::to_string(slots[i]);
        problems.push_back(text + " name one wave, " + setupPrintable(table.name(k)));
    }
    if (!voices || voices->bytes().empty()) return problems;
    // One flag per timbre: a timbre shared by several voices is reported once, with the first
    // voice that refers to it.
    std::vector<bool> said(std::size_t(voices->timbreCount()), false);
    for (const Voice& voice : voices->voices()) {
        for (const TimbreReference& ref : voice.references) {
            if (said[std::size_t(ref.timbre)]) continue;
            const uint8_t wave = voices->timbreWave(ref.timbre);
            // A wave byte of 64 or more names no table entry and is reported as well; 200 appears
            // as slot 201.
            if (wave < SETUP_SLOTS && table.used(wave)) continue;
            said[std::size_t(ref.timbre)] = true;
            problems.push_back("voice " + std::to_string(voice.number + 1) + " " + setupPrintable(voice.name) +
                               ": timbre " +
                               std::to_string(ref.timbre + 1) + " plays slot " + std::to_string(wave + 1) +
                               ", which is empty");
        }
    }
    return problems;
}

std::string setupPrintable(const std::string& text) {
    std::string out = text;
    // The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
    // 0x20 and turn into dots. They are meant to pass unchanged.
    for (char& c : out)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '.';
    return out;
}

int keyCodeToMidi(uint8_t code) {
    // For 0x4E the octave is 4, the group 3 and the semitone 2: 48 + 9 + 2 + 1 = 60. The smallest
    // result is 1, so only the upper limit needs a test; 0xA8 gives 127, the last note accepted.
    const int note = 12 * (code >> 4) + 3 * ((code >> 2) & 3) + (code & 3) + 1;
    return note <= 127 ? note : -1;
}

std::string midiNoteName(int note) {
    static const char* const NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127) return "?";
    // Note 61 has remainder 1 and quotient 5, less 2, which makes "C#3". The range check above
    // keeps the index from going negative.
    return NAMES[note % 12] + std::to_string(note / 12 - 2);
}

SetupMembers setupMembers(const std::string& base, const std::vector<std::string>& files) {
    SetupMembers members;
    for (const std::string& file : files) {
        // Case is ignored, and of several files that match the same kind the first in the list
        // wins.
        if (!sameText(setupBaseName(file.c_str()), base)) continue;
        switch (setupKind(file.c_str())) {
        case SETUP_TABLE: if (members.table.empty()) members.table = file; break;
        case SETUP_VOICES_FILE: if (members.voices.empty()) members.voices = file; break;
        case SETUP_PERFORMANCES: if (members.performances.empty()) members.performances = file; break;
        default: break;
        }
    }
    return members;
}

int waveFileNumber(const std::string& name) {
    const std::size_t dot = name.find('.');
    // Wants exactly "W" and two digits after the first dot. "KICK.W00" also yields 0 and so counts
    // as no wave file, while numbers above 64 are accepted.
    if (dot == std::string::npos || name.size() != dot + 4 || upper(name[dot + 1]) != 'W') return 0;
    const char tens = name[dot + 2], ones = name[dot + 3];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
    return (tens - '0') * 10 + (ones - '0');
}

std::array<EntryWave, SETUP_SLOTS> entryWaves(const SetupFile& table, const std::vector<std::string>& files) {
    std::array<EntryWave, SETUP_SLOTS> waves{};
    std::vector<bool> taken(files.size(), false);
    // Exact matches are settled for all entries before any looser match. If entries 0 and 4 are
    // both named KICK and only KICK.W05 exists, entry 4 gets it and entry 0 stays missing; in a
    // single pass entry 0 would have taken it.
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (!table.used(k)) continue;
        waves[std::size_t(k)].place = WAVE_MISSING;
        const std::string own = table.waveFileName(k);
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!taken[i] && sameText(files[i], own)) {
                waves[std::size_t(k)] = {WAVE_IN_PLACE, files[i]};
                taken[i] = true;
                break;
            }
    }
    // Only entries still missing look further, among files nobody has taken. Marking each find as
    // taken keeps one file from serving two entries.
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (waves[std::size_t(k)].place != WAVE_MISSING) continue;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!taken[i] && waveFileNumber(files[i]) > 0 && sameText(setupBaseName(files[i].c_str()), table.name(k))) {
                waves[std::size_t(k)] = {WAVE_OTHER_NUMBER, files[i]};
                taken[i] = true;
                break;
            }
    }
    return waves;
}

namespace {

// A template because the three file classes share no base, only the same read call. An empty name
// or null bytes leave had false and the file object untouched.
template <typename File>
void readPart(SetupPart& part, File& file, const std::string& name, const std::vector<uint8_t>* bytes) {
    part = SetupPart{};
    part.name = name;
    if (name.empty() || !bytes) return;
    part.had = true;
    part.size = bytes->size();
    part.problem = file.read(bytes->data(), bytes->size());
    // A file of the wrong size has a version all the same, to say what
    // size was due.
    if (part.problem == SETUP_READ || part.problem == SETUP_WRONG_SIZE) part.version = setupVersion(bytes->data());
}

// What size a file of its kind and version has, for the message.
std::string expectedSize(SetupKind kind, int version) {
    // These figures restate what the read methods accept, and performances are the default case.
    switch (kind) {
    case SETUP_TABLE: return version == 2 ? "1273" : "1271";
    case SETUP_VOICES_FILE: return version == 2 ? "at least 13904" : "8272";
    default: return version == 2 ? "at least 4688" : "4688";
    }
}

}  // namespace

void readGroupSetup(GroupSetup& setup, const std::string& base, const std::vector<std::string>& files,
                    const std::vector<uint8_t>* const contents[3]) {
    // Starts from a fresh object so that no bytes or wave matches of an earlier group survive.
    setup = GroupSetup{};
    setup.base = base;
    // The contents must belong to the files picked here, so the caller has to choose them with
    // setupMembers on the same base and list.
    const SetupMembers members = setupMembers(base, files);
    readPart(setup.table, setup.tableFile, members.table, contents[0]);
    readPart(setup.voices, setup.voicesFile, members.voices, contents[1]);
    readPart(setup.performances, setup.performancesFile, members.performances, contents[2]);
    // Without a readable table all waves stay WAVE_NO_ENTRY.
    if (setup.tableRead()) setup.waves = entryWaves(setup.tableFile, files);
}

std::vector<std::string> setupFaults(const GroupSetup& setup) {
    std::vector<std::string> faults;
    const struct {
        const SetupPart& part;
        SetupKind kind;
    } parts[] = {{setup.table, SETUP_TABLE}, {setup.voices, SETUP_VOICES_FILE}, {setup.performances, SETUP_PERFORMANCES}};
    for (const auto& p : parts) {
        if (p.part.name.empty()) continue;
        // Tested before problem, which still holds SETUP_READ for a file whose bytes were never
        // had and would make it look fine.
        if (!p.part.had) {
            faults.push_back(setupPrintable(p.part.name) + ": could not be taken out of the group");
        } else if (p.part.problem == SETUP_WRONG_SIZE) {
            faults.push_back(setupPrintable(p.part.name) + ": wrong size, " + std::to_string(p.part.size) +
                             " bytes (version " + std::to_string(p.part.version) + ": " +
                             expectedSize(p.kind, p.part.version) + ")");
        } else if (p.part.problem != SETUP_READ) {
            faults.push_back(setupPrintable(p.part.name) + ": " + setupProblemText(p.part.problem));
        }
    }
    // Names the files left without a table, for example "no SET.S01 in the group for SET.V01 and
    // SET.U01".
    if (setup.table.name.empty()) {
        std::string others = setupPrintable(!setup.voices.name.empty() ? setup.voices.name : setup.performances.name);
        if (!setup.voices.name.empty() && !setup.performances.name.empty())
            others += " and " + setupPrintable(setup.performances.name);
        faults.push_back("no " + setupPrintable(setupFileName(setup.base, SETUP_TABLE)) + " in the group for " + others);
    }
    if (setup.tableRead()) {
        // Voices that did not read are passed as null, which drops the timbre checks but keeps
        // those of the table.
        for (std::string& p : setupContentProblems(setup.tableFile, setup.voicesRead() ? &setup.voicesFile : nullptr))
            faults.push_back(std::move(p));
    }
    return faults;
}

std::vector<std::string> missingWaves(const GroupSetup& setup) {
    std::vector<std::string> missing;
    // The wave places are filled in only for a table that read, so nothing can be called missing
    // without one.
    if (!setup.tableRead()) return missing;
    for (int k = 0; k < SETUP_SLOTS; ++k)
        if (setup.waves[std::size_t(k)].place == WAVE_MISSING)
            missing.push_back(setupPrintable(setup.tableFile.waveFileName(k)));
    return missing;
}
