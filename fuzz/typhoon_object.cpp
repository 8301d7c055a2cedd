// The Typhoon's voices, performances and setups as the preview and the
// export read them: the input is cut at every "FORM" into the files of a
// group, named in turn as a voice, a performance, a setup, a wave and a
// filter table.
//
// Checks: an object read stays within its file (its chunks' lengths add up
// to no more than the FORM holds), its kind is its FORM's, its name has at
// most eight characters, its references are the whole 20-byte pieces of
// its REFS chunk, and reading again gives the same; a file that is no FORM
// gives nothing. A reference resolves to an item of the group, by its id
// when one has it; a unit begins with its object, holds each item once and
// everything its items refer to.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "typhoon/typhoon_object.h"

namespace {

void checkObject(const uint8_t* data, std::size_t size) {
    TyphoonObject object;
    const TyphoonObjectRead read = readTyphoonObject(data, size, object);
    if (read == TYPHOON_OBJECT_NOT_FORM) {
        REQUIRE(object.chunks.empty() && !object.hasName && !object.hasId && object.references.empty());
        return;
    }
    REQUIRE(size >= 12 && std::memcmp(data, "FORM", 4) == 0);
    REQUIRE(object.kind == typhoonKindOfForm(object.formType));
    uint64_t taken = 12;
    for (const TyphoonChunk& chunk : object.chunks) {
        REQUIRE(taken + 8 <= size);
        taken += 8 + uint64_t(chunk.size) + (chunk.size & 1);
    }
    REQUIRE(object.name.size() <= TYPHOON_NAME_SIZE);
    REQUIRE(object.hasReferences || object.references.empty());
    REQUIRE(object.referenceBytesLeft < TYPHOON_REFERENCE_SIZE);
    REQUIRE(object.references.size() * TYPHOON_REFERENCE_SIZE <= size);
    for (const TyphoonReference& reference : object.references) {
        REQUIRE(reference.name.size() <= TYPHOON_NAME_SIZE && reference.disk.size() <= 8);
        REQUIRE(reference.diskKnown || reference.disk.empty());
    }
    TyphoonObject again;
    REQUIRE(readTyphoonObject(data, size, again) == read);
    REQUIRE(again.name == object.name && again.id == object.id && again.references.size() == object.references.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    checkObject(data, size);
    (void)filterTableProblem(data, size);

    // The group: the pieces between one "FORM" and the next.
    std::vector<std::vector<uint8_t>> pieces;
    std::size_t start = 0;
    for (std::size_t at = 4; at + 4 <= size; ++at)
        if (std::memcmp(data + at, "FORM", 4) == 0) {
            pieces.emplace_back(data + start, data + at);
            start = at;
        }
    pieces.emplace_back(data + start, data + size);
    if (pieces.size() > 12) pieces.resize(12);
    const char* kinds[] = {"O", "P", "X", "C", "T"};
    std::vector<TyphoonItem> items;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        checkObject(pieces[i].data(), pieces[i].size());
        const std::string name = "ITEM" + std::to_string(i % 3) + "." + kinds[i % 5] + "0" + std::to_string(i % 10);
        items.push_back(typhoonItem(name, pieces[i]));
        REQUIRE(items.back().kind == typhoonKindOfName(name.c_str()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (const TyphoonReference& reference : items[i].references) {
            bool byName = false;
            const int found = resolveTyphoonReference(reference, items[i].kind, items, byName);
            REQUIRE(found >= -1 && found < int(items.size()));
            const bool idHeld = std::any_of(items.begin(), items.end(),
                                            [&](const TyphoonItem& it) { return it.hasId && it.id == reference.id; });
            if (idHeld) REQUIRE(found >= 0 && !byName && items[std::size_t(found)].id == reference.id);
        }
        const std::vector<std::size_t> unit = typhoonUnit(i, items);
        REQUIRE(!unit.empty() && unit.front() == i);
        std::vector<bool> in(items.size(), false);
        for (std::size_t u : unit) {
            REQUIRE(u < items.size() && !in[u]);
            in[u] = true;
        }
        for (std::size_t u : unit)
            for (const TyphoonReference& reference : items[u].references) {
                bool byName = false;
                const int found = resolveTyphoonReference(reference, items[u].kind, items, byName);
                REQUIRE(found < 0 || in[std::size_t(found)]);
            }
    }
    return 0;
}
