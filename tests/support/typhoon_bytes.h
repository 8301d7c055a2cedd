#pragma once
// The Typhoon's objects for tests, built byte by byte, without the
// program's own reader: an IFF FORM of the object's type (TYPV, TYPP,
// TYPS) whose chunks are
//   NAME  the name, eight bytes, blank padded;
//   APPL  "stoc", "Typhoon" as a Pascal string, a block name, a 12-byte
//         stamp and the 4-byte id;
//   REFS  20-byte references: 8-byte name (blank padded), 4-byte id, 8-byte
//         disk label (blank padded; eight 0xFF bytes for an unknown disk);
// every number big-endian, every chunk padded to an even length. A filter
// table: "LM8953", ten zeros, 121 kernels of 32 bytes, 4,096 bytes in all.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace typhoonbytes {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

inline void putText(Bytes& b, const std::string& text, std::size_t size, uint8_t pad = ' ') {
    for (std::size_t i = 0; i < size; ++i) b.push_back(i < text.size() ? uint8_t(text[i]) : pad);
}

inline Bytes chunk(const char* id, const Bytes& data) {
    Bytes b;
    putText(b, id, 4);
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
    return b;
}

inline Bytes form(const char* type, const std::vector<Bytes>& chunks) {
    Bytes body;
    putText(body, type, 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    putText(b, "FORM", 4);
    put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes nameChunk(const std::string& name) {
    Bytes data;
    putText(data, name, 8);
    return chunk("NAME", data);
}

inline Bytes applChunk(uint32_t id, const char* block = "OInf") {
    Bytes data;
    putText(data, "stoc", 4);
    data.push_back(7);
    putText(data, "Typhoon", 7);
    putText(data, block, 4);
    for (int i = 0; i < 12; ++i) data.push_back(uint8_t(0x30 + i));  // the stamp
    put32(data, id);
    return chunk("APPL", data);
}

struct Ref {
    std::string name;
    uint32_t id = 0;
    std::string disk;  // "" for an unknown disk
};

inline Bytes refsChunk(const std::vector<Ref>& refs) {
    Bytes data;
    for (const Ref& r : refs) {
        putText(data, r.name, 8);
        put32(data, r.id);
        if (r.disk.empty()) data.insert(data.end(), 8, 0xFF);
        else putText(data, r.disk, 8);
    }
    return chunk("REFS", data);
}

// An object as this reading has it: its name, id and references, and a
// chunk of parameters the reading passes over.
inline Bytes object(const char* type, const std::string& name, uint32_t id, const std::vector<Ref>& refs) {
    return form(type, {nameChunk(name), applChunk(id), chunk("PARM", Bytes(37, 0x5A)), refsChunk(refs)});
}

inline Bytes filterTable(uint8_t seed) {
    Bytes b;
    putText(b, "LM8953", 6);
    b.insert(b.end(), 10, 0);
    for (std::size_t i = b.size(); i < 4096; ++i) b.push_back(uint8_t(i * 7 + seed));
    return b;
}

}  // namespace typhoonbytes
