// The Typhoon's files of a group read for their ids and references.
#include "library/typhoon_group.h"

#include <cctype>

#include "dos/dos_scratch.h"
#include "library/group_archive.h"

// Filters names down to the kinds that take part in references, fetches them letter by letter,
// then builds the items in one pass. Items and contents share the order of that filtered list, so
// their indexes match those of names only when nothing was filtered out. With nothing wanted, no
// archiver run is made and the result is true.
bool readTyphoonGroup(const GroupArchive& archive, dos::ScratchFolder& scratch, const std::vector<std::string>& names,
                      std::vector<TyphoonItem>& items, std::vector<std::vector<uint8_t>>* contents) {
    items.clear();
    if (contents) contents->clear();
    std::vector<std::string> wanted;
    for (const std::string& name : names) {
        if (inTyphoonReferences(typhoonKindOfName(name.c_str()))) wanted.push_back(name);
    }
    std::vector<std::vector<uint8_t>> bytes(wanted.size());
    bool all = true;
    // One run for each extension letter the group's files have.
    for (char letter : {'C', 'A', 'O', 'P', 'X'}) {
        std::vector<std::string> these;
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const std::size_t dot = wanted[i].rfind('.');
            if (std::toupper((unsigned char)wanted[i][dot + 1]) != letter) continue;
            these.push_back(wanted[i]);
            // Remembers where each name of this run stands in wanted: if entries 0 and 2 share the
            // letter, at is {0, 2} and got[1] goes to bytes[2].
            at.push_back(i);
        }
        if (these.empty()) continue;
        const char pattern[] = {'*', '.', letter, '?', '?', 0};
        std::vector<std::vector<uint8_t>> got;
        std::vector<bool> had;
        archive.takeOutMatching(scratch, pattern, these, got, had);
        for (std::size_t j = 0; j < these.size(); ++j) {
            if (had[j]) bytes[at[j]] = std::move(got[j]);
            all = all && had[j];
        }
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) items.push_back(typhoonItem(wanted[i], bytes[i]));
    // Moved only after the items are built, since typhoonItem reads these bytes.
    if (contents) *contents = std::move(bytes);
    return all;
}
