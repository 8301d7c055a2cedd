/*
 * Builds the text of an instrument in memory and makes names fit for files; nothing here touches
 * the disk, and neither path calls the other.
 */
#include "transfer/sfz.h"

#include <cctype>
#include <cstdio>

namespace {

// Line breaks become '.' too, so a title cannot run out of its comment line nor a sample name into
// the next opcode.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '.';
    return out;
}

}  // namespace

std::string sfzText(const SfzInstrument& instrument) {
    std::string text = "// " + printable(instrument.title) + "\n";
    char line[160];
    for (const SfzRegion& region : instrument.regions) {
        // The sample's name stands alone on its line, where a reader takes
        // it up to the line's end.
        text += "\n<region>\nsample=" + printable(region.sample) + "\n";
        std::snprintf(line, sizeof line, "lokey=%d hikey=%d pitch_keycenter=%d\n", region.lowKey, region.highKey,
                      region.rootKey);
        text += line;
        // Tests whether a tune is present, not its value: a tune of 0 is still written.
        if (region.tune) {
            std::snprintf(line, sizeof line, "tune=%d\n", *region.tune);
            text += line;
        }
        if (region.looped)
            std::snprintf(line, sizeof line, "loop_mode=loop_continuous loop_start=%u loop_end=%u\n",
                          unsigned(region.loopStart), unsigned(region.loopEnd));
        else
            std::snprintf(line, sizeof line, "loop_mode=one_shot\n");
        text += line;
    }
    return text;
}

std::string sfzNamePart(const std::string& name, const char* fallback) {
    std::string part;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Each byte outside ASCII gives its own '_', whatever the locale. "Bass 1 " becomes
        // "BASS_1"; "A B" and "A_B" both give "A_B", so results are not unique.
        part += (u < 0x80 && (std::isalnum(u) || c == '-' || c == '_')) ? char(std::toupper(u)) : '_';
    }
    while (!part.empty() && part.back() == '_') part.pop_back();
    return part.empty() ? std::string(fallback) : part;
}
