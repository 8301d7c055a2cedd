#include "library/search.h"

#include <array>
#include <cstring>

#include "library/library.h"

namespace {

// Each character to its lower-case form: ASCII, and the code page 437
// capitals that have a small letter beside them (Ç ü é ä å æ ö ñ).
constexpr std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[std::size_t(c)] = (unsigned char)c;
    for (int c = 'A'; c <= 'Z'; ++c) table[std::size_t(c)] = (unsigned char)(c - 'A' + 'a');
    constexpr unsigned char pairs[][2] = {{0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84},
                                          {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
    for (const auto& pair : pairs) table[pair[0]] = pair[1];
    return table;
}
constexpr std::array<unsigned char, 256> FOLD = makeFoldTable();

unsigned char fold(char c) { return FOLD[(unsigned char)c]; }

// Walks the catalogue in the lists' order with each node's lines; visit
// returns true to stop the walk. Returns false when it was stopped.
template <typename Visit>
bool walk(LibraryNode* first, int16_t& line, int16_t lastLine, Visit& visit) {
    for (LibraryNode* node = first; node; node = node->next) {
        if (line >= lastLine) return false;
        ++line;
        const uint16_t kind = node->kind();
        if (kind == NODE_GROUP) {
            auto* group = static_cast<GroupNode*>(node);
            if (visit(node, group, line, int16_t(0))) return false;
            int16_t fileLine = 0;
            for (LibraryNode* file = node->child; file && fileLine < LIBRARY_MAX_LINES; file = file->next)
                if (visit(file, group, line, ++fileLine)) return false;
        } else {
            if (visit(node, static_cast<GroupNode*>(nullptr), line, int16_t(0))) return false;
            if (!walk(node->child, line, lastLine, visit)) return false;
        }
    }
    return true;
}

// The searched texts of a node: its name and its comment.
bool nodeHolds(const LibraryNode* node, const SearchText& text) {
    if (text.foundIn(node->name)) return true;
    switch (node->kind()) {
        case NODE_GROUP: return text.foundIn(static_cast<const GroupNode*>(node)->comment);
        case NODE_FILE: return text.foundIn(static_cast<const FileNode*>(node)->comment);
        default: return false;
    }
}

}  // namespace

SearchText::SearchText(const char* text) {
    if (!text) return;
    while (text[length_] && length_ < SIZE - 1) {
        folded_[length_] = char(fold(text[length_]));
        ++length_;
    }
    folded_[length_] = 0;
}

bool SearchText::foundIn(const char* text) const {
    if (length_ == 0 || !text) return false;
    const char first = folded_[0];
    for (; *text; ++text) {
        if (char(fold(*text)) != first) continue;
        std::size_t i = 1;
        while (i < length_ && text[i] && char(fold(text[i])) == folded_[i]) ++i;
        if (i == length_) return true;
        // The rest of the text is shorter than what is looked for.
        if (!text[i]) return false;
    }
    return false;
}

std::vector<SearchHit> findAll(const Library& library, const SearchText& text, std::size_t limit) {
    std::vector<SearchHit> hits;
    if (text.empty() || limit == 0) return hits;
    auto visit = [&](LibraryNode* node, GroupNode* group, int16_t line, int16_t fileLine) {
        if (nodeHolds(node, text)) hits.push_back(SearchHit{node, group, line, fileLine});
        return hits.size() >= limit;
    };
    // Line 1 is "Root".
    int16_t line = 1;
    walk(library.firstNode, line, library.directoryLineCount, visit);
    return hits;
}

bool findNext(const Library& library, const SearchText& text, int line, int fileLine,
              SearchHit& hit) {
    if (text.empty()) return false;
    bool haveFirst = false;
    SearchHit first;
    bool found = false;
    auto visit = [&](LibraryNode* node, GroupNode* group, int16_t nodeLine, int16_t nodeFileLine) {
        const bool after = nodeLine > line || (nodeLine == line && nodeFileLine > fileLine);
        // Before the position only the first hit counts: it is where the
        // search goes round to.
        if (!after && haveFirst) return false;
        if (!nodeHolds(node, text)) return false;
        const SearchHit here{node, group, nodeLine, nodeFileLine};
        if (after) {
            hit = here;
            found = true;
            return true;
        }
        first = here;
        haveFirst = true;
        return false;
    };
    int16_t start = 1;
    walk(library.firstNode, start, library.directoryLineCount, visit);
    if (found) return true;
    if (haveFirst) hit = first;
    return haveFirst;
}
