// Setup files as the preview and the export read them: the first byte
// chooses what the rest is (bits 0-1: a .S01, a .V01, a .U01, or a .S01
// followed by a .V01, the .S01 as long as its version makes it) and how far
// the table's used entries are moved (bits 2-7).
//
// Checks: a file that reads is held byte for byte and refused ones hold
// nothing; references name timbres the file has, over key ranges that are
// not empty; a table entry's wave file carries its slot's number; the
// content check names only what it may. Moved entries keep their names and
// the timbres follow them: every timbre that played a used entry plays the
// entry of the same name after the move, and no byte but the table's and
// the timbres' wave bytes changes; a rename changes only its entry's name.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "setup/setup.h"

namespace {

constexpr std::size_t TIMBRES_AT = 0x1250;
constexpr std::size_t TIMBRE_SIZE = 56;

void checkTable(const SetupFile& table, const uint8_t* data, std::size_t size) {
    REQUIRE(table.bytes().size() == size && std::equal(data, data + size, table.bytes().begin()));
    REQUIRE(table.version() == 1 || table.version() == 2);
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (!table.used(k)) {
            REQUIRE(table.name(k).empty() && table.waveFileName(k).empty());
            continue;
        }
        const std::string file = table.waveFileName(k);
        char number[8];
        std::snprintf(number, sizeof number, ".W%02d", k + 1);
        REQUIRE(table.name(k).size() <= SETUP_NAME_SIZE);
        REQUIRE(file == table.name(k) + number);
    }
}

void checkVoices(const VoiceFile& voices, const uint8_t* data, std::size_t size) {
    REQUIRE(voices.bytes().size() == size && std::equal(data, data + size, voices.bytes().begin()));
    const std::vector<Voice> all = voices.voices();
    REQUIRE(all.size() == std::size_t(SETUP_VOICES));
    for (const Voice& voice : all) {
        REQUIRE(voice.name.size() <= VOICE_NAME_SIZE);
        REQUIRE(voice.references.size() <= std::size_t(VOICE_REFERENCES));
        for (const TimbreReference& ref : voice.references) {
            REQUIRE(ref.timbre >= 0 && ref.timbre < voices.timbreCount());
            REQUIRE(ref.lowKey <= ref.highKey);
            REQUIRE(voices.timbreUsed(ref.timbre));
            const int low = keyCodeToMidi(ref.lowKey);
            REQUIRE(low >= -1 && low <= 127);
            REQUIRE(!midiNoteName(low).empty());
        }
    }
}

// Every used entry moves on by shift slots (a rotation: every target is
// free or moves away itself).
void checkMove(SetupFile table, VoiceFile voices, bool withVoices, int shift) {
    const SetupFile before = table;
    const VoiceFile voicesBefore = voices;
    std::vector<EntryMove> moves;
    for (int k = 0; k < SETUP_SLOTS; ++k)
        if (table.used(k)) moves.push_back({k, (k + shift) % SETUP_SLOTS});
    REQUIRE(moveEntries(table, withVoices ? &voices : nullptr, moves));
    for (const EntryMove& m : moves) {
        REQUIRE(table.used(m.to));
        REQUIRE(table.rawName(m.to) == before.rawName(m.from));
    }
    int used = 0;
    for (int k = 0; k < SETUP_SLOTS; ++k) used += table.used(k);
    REQUIRE(std::size_t(used) == moves.size());
    const std::vector<uint8_t>& a = before.bytes();
    const std::vector<uint8_t>& b = table.bytes();
    const std::size_t tableAt = a.size() - 16 * SETUP_SLOTS;
    REQUIRE(a.size() == b.size() && std::equal(a.begin(), a.begin() + long(tableAt), b.begin()));
    if (!withVoices) return;
    const std::vector<uint8_t>& v = voicesBefore.bytes();
    const std::vector<uint8_t>& w = voices.bytes();
    REQUIRE(v.size() == w.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const bool waveByte = i >= TIMBRES_AT && (i - TIMBRES_AT) % TIMBRE_SIZE == 0 &&
                              (i - TIMBRES_AT) / TIMBRE_SIZE < std::size_t(voices.timbreCount());
        if (!waveByte) REQUIRE(v[i] == w[i]);
    }
    for (int t = 0; t < voices.timbreCount(); ++t) {
        const uint8_t old = voicesBefore.timbreWave(t);
        if (old >= SETUP_SLOTS) {
            REQUIRE(voices.timbreWave(t) == old);
        } else if (before.used(old)) {
            REQUIRE(voices.timbreWave(t) == (old + shift) % SETUP_SLOTS);
        } else {
            REQUIRE(!table.used(voices.timbreWave(t)));
        }
    }
}

void checkRename(SetupFile table) {
    const std::vector<uint8_t> before = table.bytes();
    for (int k = 0; k < SETUP_SLOTS; ++k) {
        if (!table.used(k)) continue;
        REQUIRE(table.rename(k, "NEW 1"));
        REQUIRE(table.waveFileName(k) == "NEW 1.W" + std::string(k + 1 < 10 ? "0" : "") + std::to_string(k + 1));
        const std::size_t at = before.size() - 16 * SETUP_SLOTS + 16 * std::size_t(k);
        for (std::size_t i = 0; i < before.size(); ++i)
            if (i < at || i >= at + SETUP_NAME_SIZE) REQUIRE(table.bytes()[i] == before[i]);
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int choice = data[0] & 3;
    const int shift = (data[0] >> 2) % SETUP_SLOTS;
    ++data;
    --size;

    if (choice == 2) {
        PerformanceFile performances;
        if (performances.read(data, size) == SETUP_READ)
            REQUIRE(performances.bytes().size() == size && std::equal(data, data + size, performances.bytes().begin()));
        else
            REQUIRE(performances.bytes().empty());
        return 0;
    }
    VoiceFile voices;
    bool withVoices = false;
    if (choice == 1) {
        if (voices.read(data, size) != SETUP_READ) {
            REQUIRE(voices.bytes().empty());
            return 0;
        }
        checkVoices(voices, data, size);
        return 0;
    }
    std::size_t tableSize = size;
    if (choice == 3) {
        tableSize = size >= SETUP_HEADER_SIZE && setupVersion(data) == 2 ? 1273 : 1271;
        if (size < tableSize) return 0;
        withVoices = voices.read(data + tableSize, size - tableSize) == SETUP_READ;
        if (withVoices) checkVoices(voices, data + tableSize, size - tableSize);
    }
    SetupFile table;
    if (table.read(data, tableSize) != SETUP_READ) {
        REQUIRE(table.bytes().empty());
        return 0;
    }
    checkTable(table, data, tableSize);
    for (const std::string& problem : setupContentProblems(table, withVoices ? &voices : nullptr)) {
        REQUIRE(!problem.empty());
        for (char c : problem) REQUIRE(uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F);
    }
    checkMove(table, voices, withVoices, shift);
    checkRename(table);
    return 0;
}
