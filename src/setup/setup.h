#pragma once
// TX16W setups: the files of one base name that a sampler disk holds beside
// its waves. NAME.S01 is the setup (tuning, MIDI and the wave table),
// NAME.V01 its 32 voices and their timbres, NAME.U01 its 32 performances.
//
// Every file starts with the 16-byte header of the waves: "LM8953", a 0, four
// version bytes (zeros in version 1, "0200" in version 2), five zeros. The
// version is per file. Layouts:
//
//   .S01  the setup body (231 bytes in version 1, 233 in version 2), then
//         the wave table at 0xF7 (0xF9): 64 entries of 16 bytes, an 8-byte
//         blank-padded wave name and 8 bytes of size information. 1,271
//         (1,273) bytes. Entry k is wave slot k + 1: its wave file is the
//         entry's name with the extension W(k+1) ("DRUM 1" in entry 2 is
//         "DRUM 1.W03"). An entry named all blanks or all zeros is empty.
//   .V01  32 voices of 146 bytes from 0x10: 32 timbre references of 4
//         bytes (timbre, low key, high key, fade), 6 reserved bytes, a
//         10-character name, an edit slot and a reserved byte. The timbres
//         follow at 0x1250, 56 bytes each, 64 of them (version 1) or 128
//         (version 2, whose files carry more blocks after them, 32 voice
//         extras of 64 bytes first). Byte 0 of a timbre is its wave: the
//         index of the .S01 table entry; byte 1 its original pitch.
//   .U01  the header and 32 performances of 146 bytes, which name voices,
//         not waves; carried whole.
//
// Nothing has a checksum or a length field. The classes hold a file's bytes
// and change only the bytes an operation names: what is written back is
// the file as read, byte for byte, but for those.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int SETUP_SLOTS = 64;          // wave table entries, slots 1..64
inline constexpr std::size_t SETUP_NAME_SIZE = 8;
inline constexpr int SETUP_VOICES = 32;
inline constexpr int VOICE_REFERENCES = 32;     // timbre references in a voice
inline constexpr std::size_t VOICE_NAME_SIZE = 10;
inline constexpr std::size_t SETUP_HEADER_SIZE = 16;

// The three files of a setup, told by their extension.
enum SetupKind : uint8_t { SETUP_NONE = 0, SETUP_TABLE, SETUP_VOICES_FILE, SETUP_PERFORMANCES };
// The kind of a file name (".S01", ".V01", ".U01" in either case).
SetupKind setupKind(const char* fileName);
// "SET.V01" for the base name "SET" and a kind.
std::string setupFileName(const std::string& base, SetupKind kind);
// The part of a file name before its first '.'.
std::string setupBaseName(const char* fileName);

// Why a file cannot be read as the kind it is named.
enum SetupProblem : uint8_t {
    SETUP_READ = 0,
    SETUP_NOT_LM8953,       // the header's first seven bytes are not "LM8953" and a 0
    SETUP_UNKNOWN_VERSION,  // version bytes neither four zeros nor "0200"
    SETUP_WRONG_SIZE,       // not the size its kind and version have
};
// A short lower-case text for messages: "wrong size", ...
const char* setupProblemText(SetupProblem problem);

// The version a header names: 1, 2, or 0 for one it does not.
int setupVersion(const uint8_t* header);

// NAME.S01.
class SetupFile {
public:
    SetupProblem read(const uint8_t* bytes, std::size_t size);
    int version() const { return version_; }
    // The file as it is now.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Entries 0..63 (entry k is slot k + 1).
    bool used(int entry) const;
    // The entry's name without its padding (trailing blanks and zeros);
    // "" for an empty entry.
    std::string name(int entry) const;
    // The 8 name bytes as stored.
    std::array<uint8_t, SETUP_NAME_SIZE> rawName(int entry) const;
    // "DRUM 1.W03": the wave file the entry names; "" for an empty entry.
    std::string waveFileName(int entry) const;
    // Renames an entry: 1 to 8 characters, blank-padded; the other 8 bytes
    // of the entry stay. false, nothing changed, for an empty name or a
    // longer one.
    bool rename(int entry, const std::string& name);
    // Moves every entry k, all 16 bytes, to to[k]; to must be a permutation
    // of 0..63 (false, nothing changed, otherwise).
    bool permute(const std::array<int, SETUP_SLOTS>& to);

private:
    const uint8_t* entry(int k) const { return bytes_.data() + table_ + 16 * std::size_t(k); }
    std::vector<uint8_t> bytes_;
    std::size_t table_ = 0;
    int version_ = 0;
};

// One timbre reference of a voice.
struct TimbreReference {
    int timbre = 0;       // 0-based
    uint8_t lowKey = 0;   // key codes (keyCodeToMidi)
    uint8_t highKey = 0;
    uint8_t fade = 0;
};

struct Voice {
    int number = 0;    // 0..31
    std::string name;  // without trailing blanks; unprintable bytes as they are
    std::vector<TimbreReference> references;  // the used ones, in their order
};

// NAME.V01.
class VoiceFile {
public:
    SetupProblem read(const uint8_t* bytes, std::size_t size);
    int version() const { return version_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // 64 in version 1, 128 in version 2.
    int timbreCount() const { return version_ == 2 ? 128 : 64; }

    // The 32 voices, each with its used references. A reference is used when
    // it names a timbre the file has and its low key is not above its high
    // key: the layout does not say how an unused one looks, and an empty
    // key range plays nothing.
    std::vector<Voice> voices() const;
    // Whether a used reference of some voice names the timbre.
    bool timbreUsed(int timbre) const;
    // Byte 0 of a timbre: the index of its wave's table entry.
    uint8_t timbreWave(int timbre) const;
    void setTimbreWave(int timbre, uint8_t entry);
    // Byte 1 of a timbre: its original pitch as a key code. The layout names
    // it for version 1; version 2 files are read the same way.
    uint8_t timbrePitch(int timbre) const;
    // Every timbre whose wave byte k names a table entry (below 64) gets
    // to[k]; to must be a permutation of 0..63.
    bool permuteWaves(const std::array<int, SETUP_SLOTS>& to);

private:
    std::size_t timbreAt(int t) const;
    std::vector<uint8_t> bytes_;
    int version_ = 0;
};

// NAME.U01: only checked; its bytes are carried as they are.
class PerformanceFile {
public:
    SetupProblem read(const uint8_t* bytes, std::size_t size);
    int version() const { return version_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int version_ = 0;
};

// Moves table entries (from, to: 0..63) and changes every timbre of the
// voices (when given) to match. Entries neither moved nor moved onto stay;
// an empty entry in a target's place takes a slot left free. false, nothing
// changed, when a source is empty, a slot is named twice, or a target holds
// a used entry that does not move away.
struct EntryMove {
    int from;
    int to;
};
bool moveEntries(SetupFile& table, VoiceFile* voices, const std::vector<EntryMove>& moves);
// The same moves as a permutation: to[k] is where entry k goes.
bool movePermutation(const SetupFile& table, const std::vector<EntryMove>& moves,
                     std::array<int, SETUP_SLOTS>& to);

// What is wrong with a setup's contents, one line each ("slots 3 and 9 name
// one wave, DRUM", "voice 2 PIANO: timbre 12 plays slot 5, which is empty",
// "slot 4: D*M is no DOS file name"); empty when nothing is. voices may be
// null. Names in the lines are printable (setupPrintable).
std::vector<std::string> setupContentProblems(const SetupFile& table, const VoiceFile* voices);

// A name as the screen can show it: control characters (and the zeros a
// name may hold inside) as '.'.
std::string setupPrintable(const std::string& text);

// Key codes. The sampler's code for a key: octave in bits 7-4, then a
// group of three semitones in bits 3-2 and the semitone in it in bits 1-0.
// Read as MIDI note 12 x octave + 3 x group + semitone + 1 (one published
// reading; another puts every key an octave lower). -1 when the note falls
// outside 0..127.
int keyCodeToMidi(uint8_t code);
// A MIDI note's name as Yamaha numbers octaves (60 is "C3", 0 "C-2"); "?"
// outside 0..127.
std::string midiNoteName(int note);

// A setup in a group, the group's files given by name.

// The group's files of a setup's base name, as the group spells them (""
// for one it does not hold).
struct SetupMembers {
    std::string table;         // .S01
    std::string voices;        // .V01
    std::string performances;  // .U01
};
SetupMembers setupMembers(const std::string& base, const std::vector<std::string>& files);

// Where the group holds the wave of a table entry.
enum WavePlace : uint8_t {
    WAVE_NO_ENTRY = 0,  // the entry is empty
    WAVE_IN_PLACE,      // the entry's own file: its name and its slot's number
    WAVE_OTHER_NUMBER,  // a wave of the entry's name under another number
    WAVE_MISSING,
};
struct EntryWave {
    WavePlace place = WAVE_NO_ENTRY;
    std::string file;  // the group's file for it, as the group spells it
};
// For every entry. A file of an entry's name under another number is taken
// for it only when no entry names that file under its own number, and for
// one entry only.
std::array<EntryWave, SETUP_SLOTS> entryWaves(const SetupFile& table, const std::vector<std::string>& files);
// The number of a wave file's name ("KICK.W05": 5), 0 for other names.
int waveFileNumber(const std::string& name);

// A setup as a group holds it: what each of its three files is, read.
struct SetupPart {
    std::string name;       // as the group spells it; "" when the group has none
    bool had = false;       // its bytes could be taken out of the group
    SetupProblem problem = SETUP_READ;
    std::size_t size = 0;
    int version = 0;        // of a file that read, or read but for its size
};
struct GroupSetup {
    std::string base;
    SetupPart table, voices, performances;
    SetupFile tableFile;
    VoiceFile voicesFile;
    PerformanceFile performancesFile;
    std::array<EntryWave, SETUP_SLOTS> waves{};  // when the table read
    bool tableRead() const { return table.had && table.problem == SETUP_READ; }
    bool voicesRead() const { return voices.had && voices.problem == SETUP_READ; }
};
// Reads the setup of base name from the group's files: contents holds the
// bytes of the members' files that could be had (null for one that could
// not, or that the group does not hold), in the order table, voices,
// performances.
void readGroupSetup(GroupSetup& setup, const std::string& base, const std::vector<std::string>& files,
                    const std::vector<uint8_t>* const contents[3]);
// What keeps the setup from going anywhere whole, one line each: a file that
// is no such file (its name and why: "SET.S01: wrong size, 1000 bytes
// (version 1: 1271)"), one that could not be had, voices or performances without
// their .S01, and the content problems (setupContentProblems). Empty when
// the setup can be kept whole; waves missing from the group are no fault
// (missingWaves).
std::vector<std::string> setupFaults(const GroupSetup& setup);
// The wave files the table names that the group does not hold under any
// number, as the table names them ("C.W07").
std::vector<std::string> missingWaves(const GroupSetup& setup);
