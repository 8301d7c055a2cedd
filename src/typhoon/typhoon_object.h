#pragma once
// The Typhoon's objects beside its waves: voices (NAME.O##, FORM TYPV),
// performances (NAME.P##, FORM TYPP), setups (NAME.X##, FORM TYPS) and
// filter tables (NAME.T##). The librarian keeps them as files, byte for
// byte; this reads what it shows of them and what it needs to keep one
// whole with what it refers to: the kind, the object's own name and id,
// and its references.
//
// What the Typhoon's format notes say: a voice, performance or setup is an
// IFF FORM of its type; a reference to another object is 20 bytes, an
// 8-byte name, a 4-byte id and the 8-byte volume label of the disk the
// object is on (eight 0xFF bytes: the disk is not known); an object is
// found by its id, by its name when nothing has the id. A filter table is
// 4,096 bytes: "LM8953", ten zeros and 121 kernels of 32 bytes.
//
// What they do not say is where in the FORM the name, the id and the
// references stand. This reading takes the FORM's body as IFF chunks (a
// four-character id, a 32-bit big-endian length, the data, padded to an
// even length) and finds in them:
//   NAME  the object's own name: up to eight characters, blanks or zeros
//         after it;
//   APPL  "stoc", "Typhoon" as a Pascal string, a four-character block
//         name, a 12-byte stamp and the 4-byte id: the block that carries
//         a Typhoon wave's id ("VInf"), read the same way for an object;
//   REFS  the references, 20 bytes each.
// A file laid out otherwise reads as a FORM whose chunks are listed and
// whose name, id or references were not found: what shows it says so
// rather than guess.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum TyphoonKind : uint8_t {
    TYPHOON_NO_KIND = 0,
    TYPHOON_WAVE,         // NAME.C## (AIFF-C) or NAME.A## (AIFF): wave/typhoon_wave.h
    TYPHOON_VOICE,        // NAME.O##, FORM TYPV
    TYPHOON_PERFORMANCE,  // NAME.P##, FORM TYPP
    TYPHOON_SETUP,        // NAME.X##, FORM TYPS
    TYPHOON_FILTER_TABLE, // NAME.T##
};

// The kind a file's name gives it: its extension's letter and two digits
// (either case). TYPHOON_NO_KIND for any other name.
TyphoonKind typhoonKindOfName(const char* name);
// The kind an object's FORM type gives it ("TYPV" ...); TYPHOON_NO_KIND for
// another.
TyphoonKind typhoonKindOfForm(uint32_t formType);
// "Wave", "Voice", "Performance", "Setup", "Filter table"; "" for none.
const char* typhoonKindText(TyphoonKind kind);
// Whether an object of the kind is kept as a whole file: voices,
// performances, setups and filter tables (a wave is a wave of its own).
bool isTyphoonObjectKind(TyphoonKind kind);
// Whether a file of the kind refers to others: voices, performances and
// setups (a filter table refers to nothing).
bool refersToOthers(TyphoonKind kind);
// Whether files of the kind take part in references: waves, which are
// referred to, and the kinds that refer to others.
bool inTyphoonReferences(TyphoonKind kind);

inline constexpr std::size_t TYPHOON_NAME_SIZE = 8;
inline constexpr std::size_t TYPHOON_REFERENCE_SIZE = 20;

struct TyphoonReference {
    std::string name;      // as stored, less the blanks and zeros after it
    uint32_t id = 0;
    bool diskKnown = false;
    std::string disk;      // the disk's label, less its padding; "" when not known
};

struct TyphoonChunk {
    uint32_t id = 0;
    uint32_t size = 0;     // as the chunk says
};

enum TyphoonObjectRead : uint8_t {
    TYPHOON_OBJECT_READ = 0,
    TYPHOON_OBJECT_NOT_FORM,  // no IFF FORM at all
    TYPHOON_OBJECT_CUT,       // a FORM that says it is longer than the file: read as far as it goes
};

struct TyphoonObject {
    uint32_t formType = 0;
    TyphoonKind kind = TYPHOON_NO_KIND;  // by the FORM's type
    std::vector<TyphoonChunk> chunks;    // in the file's order
    bool hasName = false;
    std::string name;
    bool hasId = false;
    uint32_t id = 0;
    bool hasReferences = false;
    std::vector<TyphoonReference> references;
    std::size_t referenceBytesLeft = 0;  // a REFS chunk's bytes after its last whole reference
};

// Reads an object's FORM. TYPHOON_OBJECT_CUT still fills in what the file
// holds.
TyphoonObjectRead readTyphoonObject(const uint8_t* bytes, std::size_t size, TyphoonObject& object);

inline constexpr std::size_t TYPHOON_FILTER_TABLE_SIZE = 4096;
inline constexpr int TYPHOON_FILTER_KERNELS = 121;
inline constexpr std::size_t TYPHOON_FILTER_KERNEL_SIZE = 32;
// Why a file is no filter table as the notes describe one: "" when it is,
// else "not 4,096 bytes", "no LM8953 at its start", "no zeros after
// LM8953".
std::string filterTableProblem(const uint8_t* bytes, std::size_t size);

// A four-character id as text, a byte outside ASCII's printable ones as
// '?'.
std::string chunkIdText(uint32_t id);
// A stored name or label as text: every byte outside ASCII's printable
// ones as '?'.
std::string printableName(const std::string& name);

// One Typhoon file of a group, as far as the references care: its name,
// kind, id (a wave's from its APPL block, an object's as above) and, for an
// object, what it refers to.
struct TyphoonItem {
    std::string file;
    TyphoonKind kind = TYPHOON_NO_KIND;
    bool hasId = false;
    uint32_t id = 0;
    std::vector<TyphoonReference> references;
};
// The item for a file of a group from its name and bytes (a wave is read
// through the AIFF chunk reader, its samples left alone).
TyphoonItem typhoonItem(const std::string& file, const std::vector<uint8_t>& bytes);

// Which item a reference of an object of the kind `from` names: the one of
// its id; else, when no item has the id, one whose file name is the
// reference's name (blanks as "_", case aside), of the kind the object
// refers to first (a voice to waves, a performance to voices, a setup to
// performances), else of any kind. -1 when none; byName tells how it was
// found.
int resolveTyphoonReference(const TyphoonReference& reference, TyphoonKind from,
                            const std::vector<TyphoonItem>& items, bool& byName);

// The files that go with an item so that nothing it refers to is left
// behind: itself first, then, in the group's order, every item it refers
// to, through their references too (each once).
std::vector<std::size_t> typhoonUnit(std::size_t item, const std::vector<TyphoonItem>& items);
