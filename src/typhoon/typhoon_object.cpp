// The Typhoon's voices, performances, setups and filter tables: their kind,
// name, id and references, read as typhoon_object.h says.
#include "typhoon/typhoon_object.h"

#include <algorithm>
#include <cstring>

#include "wave/aiff_file.h"
#include "wave/wave_name.h"

namespace {

// Reads four bytes with no check of its own, so callers make sure that they are there.
uint32_t be32(const uint8_t* p) { return bigEndian32(p); }

constexpr uint32_t FORM = fourCc("FORM");
constexpr uint32_t NAME = fourCc("NAME");
constexpr uint32_t APPL = fourCc("APPL");
constexpr uint32_t REFS = fourCc("REFS");

// Changes only a to z, whatever the locale, and leaves digits, signs and bytes above ASCII alone.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A fixed field as text: up to its first zero, less the blanks after it.
std::string fieldText(const uint8_t* p, std::size_t size) {
    // The size is given because a full field has no closing zero; when none is found, the next
    // step keeps the whole field. Blanks inside a name stay: "BASS 1" and two padding blanks give
    // "BASS 1".
    std::string text(reinterpret_cast<const char*>(p), size);
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A name as the Typhoon's disks write it, to compare: upper case, "_" for
// a blank.
std::string comparable(std::string name) {
    // Works on its own copy, so the stored name keeps its spelling. "Bass 1" and "BASS_1" both
    // become "BASS_1".
    for (char& c : name) c = c == ' ' ? '_' : upper(c);
    return name;
}

// Needs all 20 bytes at p: the name at 0, the id at 8, the disk's label at 12. The loop in
// readTyphoonObject calls it only for whole references.
TyphoonReference referenceAt(const uint8_t* p) {
    TyphoonReference r;
    r.name = fieldText(p, TYPHOON_NAME_SIZE);
    r.id = be32(p + 8);
    const uint8_t* disk = p + 12;
    // One byte other than 0xFF is enough to make the disk known.
    r.diskKnown = !std::all_of(disk, disk + 8, [](uint8_t b) { return b == 0xFF; });
    if (r.diskKnown) r.disk = fieldText(disk, 8);
    return r;
}

}  // namespace

TyphoonKind typhoonKindOfName(const char* name) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    // The length counts the dot, so ".C01" passes and ".C1" does not. It is tested before the
    // digits so that dot[2] and dot[3] are inside the string. A null name or one without a dot
    // ends here too.
    if (!dot || std::strlen(dot) != 4 || dot[2] < '0' || dot[2] > '9' || dot[3] < '0' || dot[3] > '9')
        return TYPHOON_NO_KIND;
    switch (upper(dot[1])) {
        case 'C':
        case 'A': return TYPHOON_WAVE;
        case 'O': return TYPHOON_VOICE;
        case 'P': return TYPHOON_PERFORMANCE;
        case 'X': return TYPHOON_SETUP;
        case 'T': return TYPHOON_FILTER_TABLE;
        default: return TYPHOON_NO_KIND;
    }
}

// Gives only the three kinds that refer to others; the type of a wave's FORM gives
// TYPHOON_NO_KIND.
TyphoonKind typhoonKindOfForm(uint32_t formType) {
    if (formType == fourCc("TYPV")) return TYPHOON_VOICE;
    if (formType == fourCc("TYPP")) return TYPHOON_PERFORMANCE;
    if (formType == fourCc("TYPS")) return TYPHOON_SETUP;
    return TYPHOON_NO_KIND;
}

const char* typhoonKindText(TyphoonKind kind) {
    switch (kind) {
        case TYPHOON_WAVE: return "Wave";
        case TYPHOON_VOICE: return "Voice";
        case TYPHOON_PERFORMANCE: return "Performance";
        case TYPHOON_SETUP: return "Setup";
        case TYPHOON_FILTER_TABLE: return "Filter table";
        default: return "";
    }
}

bool isTyphoonObjectKind(TyphoonKind kind) { return kind != TYPHOON_NO_KIND && kind != TYPHOON_WAVE; }

bool refersToOthers(TyphoonKind kind) { return isTyphoonObjectKind(kind) && kind != TYPHOON_FILTER_TABLE; }

bool inTyphoonReferences(TyphoonKind kind) { return kind == TYPHOON_WAVE || refersToOthers(kind); }

// Walks the chunks once from offset 12, listing each and taking the name, id and references from
// the first chunk that supplies them. The object is reset first, so nothing from an earlier read
// stays in it, even when the bytes are no FORM.
TyphoonObjectRead readTyphoonObject(const uint8_t* bytes, std::size_t size, TyphoonObject& object) {
    object = TyphoonObject{};
    if (!bytes || size < 12 || be32(bytes) != FORM) return TYPHOON_OBJECT_NOT_FORM;
    object.formType = be32(bytes + 8);
    object.kind = typhoonKindOfForm(object.formType);
    // The FORM's length leaves out its own 8-byte header. The sum is made in 64 bits so that a
    // length near the 32-bit limit cannot wrap to a small one.
    const uint64_t claimed = uint64_t(8) + be32(bytes + 4);
    const bool cut = claimed > size;
    // Bytes after the FORM's stated end are not read as chunks. A stated length too short for any
    // chunk leaves the loop without a pass.
    const std::size_t end = cut ? size : std::size_t(claimed);
    for (uint64_t at = 12; at + 8 <= end;) {
        const uint8_t* p = bytes + at;
        TyphoonChunk chunk{be32(p), be32(p + 4)};
        object.chunks.push_back(chunk);
        // What is really there of the chunk's data, which may be less than it claims: in 100
        // bytes, a chunk at 60 that claims 50 has 100 - 60 - 8 = 32. The list keeps the claimed
        // size.
        const std::size_t have = std::size_t(std::min<uint64_t>(chunk.size, end - at - 8));
        const uint8_t* data = p + 8;
        if (chunk.id == NAME && !object.hasName) {
            object.hasName = true;
            object.name = fieldText(data, std::min(have, TYPHOON_NAME_SIZE));
        } else if (chunk.id == APPL && !object.hasId) {
            TyphoonInfo info;
            // An APPL block that is not the Typhoon's leaves hasId false, so a later APPL chunk is
            // still tried.
            object.hasId = readTyphoonInfo(data, have, info, true);
            object.id = info.id;
        } else if (chunk.id == REFS && !object.hasReferences) {
            object.hasReferences = true;
            for (std::size_t r = 0; r + TYPHOON_REFERENCE_SIZE <= have; r += TYPHOON_REFERENCE_SIZE)
                object.references.push_back(referenceAt(data + r));
            // Of 50 bytes, two references are read and 10 bytes are left over.
            object.referenceBytesLeft = have % TYPHOON_REFERENCE_SIZE;
        }
        // An odd chunk has a pad byte that its size does not count: size 5 moves on by 8 + 5 + 1 =
        // 14. Each step is at least 8, so the loop ends even on chunks of size 0.
        at += 8 + uint64_t(chunk.size) + (chunk.size & 1);
    }
    return cut ? TYPHOON_OBJECT_CUT : TYPHOON_OBJECT_READ;
}

std::string filterTableProblem(const uint8_t* bytes, std::size_t size) {
    // The size is settled first, so the tests of the first 16 bytes stay inside the data. The
    // kernels themselves are not examined.
    if (size != TYPHOON_FILTER_TABLE_SIZE) return "not 4,096 bytes";
    if (std::memcmp(bytes, "LM8953", 6) != 0) return "no LM8953 at its start";
    if (!std::all_of(bytes + 6, bytes + 16, [](uint8_t b) { return b == 0; })) return "no zeros after LM8953";
    return "";
}

std::string chunkIdText(uint32_t id) {
    std::string text;
    // Takes the highest byte first, which is the order in the file: 0x54595056 gives "TYPV".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(id >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

std::string printableName(const std::string& name) {
    std::string text = name;
    for (char& c : text)
        if (c < 0x20 || c >= 0x7F) c = '?';
    return text;
}

// The name alone decides the kind and so which reader is used. A file whose bytes cannot be read
// still gives an item, without an id, that a reference can find by name.
TyphoonItem typhoonItem(const std::string& file, const std::vector<uint8_t>& bytes) {
    TyphoonItem item;
    item.file = file;
    item.kind = typhoonKindOfName(file.c_str());
    if (item.kind == TYPHOON_WAVE) {
        AiffChunks chunks;
        if (parseAiff(bytes.data(), bytes.size(), chunks) == AIFF_PARSED && chunks.hasTyphoonInfo) {
            item.hasId = true;
            item.id = chunks.typhoon.id;
        }
    } else if (refersToOthers(item.kind)) {
        TyphoonObject object;
        // A cut FORM is accepted, so the id and references that were read before its end still
        // count.
        if (readTyphoonObject(bytes.data(), bytes.size(), object) != TYPHOON_OBJECT_NOT_FORM) {
            item.hasId = object.hasId;
            item.id = object.id;
            item.references = object.references;
        }
    }
    return item;
}

int resolveTyphoonReference(const TyphoonReference& reference, TyphoonKind from,
                            const std::vector<TyphoonItem>& items, bool& byName) {
    byName = false;
    // All items are searched by id before any name is compared, whatever their kind; of two with
    // the same id the first wins.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].hasId && items[i].id == reference.id) return int(i);
    const TyphoonKind below = from == TYPHOON_VOICE         ? TYPHOON_WAVE
                              : from == TYPHOON_PERFORMANCE ? TYPHOON_VOICE
                              : from == TYPHOON_SETUP       ? TYPHOON_PERFORMANCE
                                                            : TYPHOON_NO_KIND;
    const std::string wanted = comparable(reference.name);
    // A reference without a name can be found by its id only.
    if (wanted.empty()) return -1;
    int other = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& file = items[i].file;
        if (comparable(namePart(file)) != wanted) continue;
        // The first item of the expected kind ends the search. For a voice's reference to "KICK
        // 1", KICK_1.C01 is chosen even if KICK_1.P01 stands before it.
        if (items[i].kind == below) {
            byName = true;
            return int(i);
        }
        // Remembers the first match of another kind, used only if the whole list holds none of the
        // expected kind.
        if (other < 0 && items[i].kind != TYPHOON_NO_KIND) other = int(i);
    }
    byName = other >= 0;
    return other;
}

std::vector<std::size_t> typhoonUnit(std::size_t item, const std::vector<TyphoonItem>& items) {
    std::vector<bool> in(items.size(), false);
    if (item >= items.size()) return {};
    // Items are marked when they are put on the pending list, not when they are taken off, so none
    // is queued twice and references that run in a circle come to an end.
    in[item] = true;
    std::vector<std::size_t> pending{item};
    while (!pending.empty()) {
        const std::size_t at = pending.back();
        pending.pop_back();
        for (const TyphoonReference& reference : items[at].references) {
            bool byName = false;
            const int found = resolveTyphoonReference(reference, items[at].kind, items, byName);
            if (found >= 0 && !in[std::size_t(found)]) {
                in[std::size_t(found)] = true;
                pending.push_back(std::size_t(found));
            }
        }
    }
    // The order in which items were found is dropped and the marks are read in list order: if item
    // 2 refers to 3 and 3 to 0, the result is 2, 0, 3.
    std::vector<std::size_t> unit{item};
    for (std::size_t i = 0; i < items.size(); ++i)
        if (in[i] && i != item) unit.push_back(i);
    return unit;
}
