/*
 * The whole text loses its comments first, then is cut into lines, and each line is walked from
 * header to opcode. A pointer to the map of the last header decides where an opcode lands. What
 * cannot be read is noted in problems and reading goes on, so a caller checks problems as well as
 * regions.
 */
#pragma once
// A reader of SFZ files as the tests check them: headers in angle brackets,
// opcodes name=value (a value runs up to the next opcode or header on its
// line, so a sample's name may hold blanks), line and block comments; the
// opcodes of <control>, <global> and <group> carried into the regions that
// follow them.

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace sfztest {

using Opcodes = std::map<std::string, std::string>;

struct Parsed {
    std::vector<Opcodes> regions;
    std::vector<std::string> problems;  // what did not read
};

// The newline after a line comment stays, so the next line remains separate; a block comment goes
// with its newlines, which joins the text around it.
inline std::string withoutComments(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

inline Parsed parseSfz(const std::string& text) {
    Parsed parsed;
    Opcodes control, global, group, *current = nullptr;
    std::string header;
    const std::string body = withoutComments(text);
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(start, end - start);
        start = end + 1;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            if (i >= line.size()) break;
            if (line[i] == '<') {
                const std::size_t close = line.find('>', i);
                if (close == std::string::npos) {
                    parsed.problems.push_back("unclosed header: " + line);
                    break;
                }
                header = line.substr(i + 1, close - i - 1);
                i = close + 1;
                if (header == "control") current = &(control = {});
                else if (header == "global") current = &(global = {});
                else if (header == "group") current = &(group = {});
                else if (header == "region") {
                    // A region starts as a copy, later maps overriding earlier ones: control,
                    // global, group, then its own opcodes. Opcodes read later under those headers
                    // do not reach it.
                    Opcodes region = control;
                    for (const auto& [k, v] : global) region[k] = v;
                    for (const auto& [k, v] : group) region[k] = v;
                    parsed.regions.push_back(region);
                    // This pointer holds only until the vector grows; the next region's push_back
                    // is followed at once by a new pointer.
                    current = &parsed.regions.back();
                } else {
                    parsed.problems.push_back("unknown header <" + header + ">");
                    // Opcodes under an unknown header are then reported, not added to the header
                    // before it.
                    current = nullptr;
                }
                continue;
            }
            const std::size_t equals = line.find('=', i);
            if (equals == std::string::npos) {
                parsed.problems.push_back("no opcode: " + line.substr(i));
                break;
            }
            const std::string name = line.substr(i, equals - i);
            // The value ends where the next "word=" or "<" begins after a blank.
            std::size_t valueEnd = equals + 1;
            for (std::size_t j = equals + 1; j <= line.size(); ++j) {
                if (j == line.size()) {
                    valueEnd = j;
                    break;
                }
                if (!std::isspace(static_cast<unsigned char>(line[j]))) continue;
                std::size_t k = j;
                while (k < line.size() && std::isspace(static_cast<unsigned char>(line[k]))) ++k;
                std::size_t w = k;
                while (w < line.size() && (std::isalnum(static_cast<unsigned char>(line[w])) || line[w] == '_')) ++w;
                // In "sample=HIGH KEY.WAV lokey=60" the word after the first blank stops at "."
                // and the value goes on; "lokey" meets "=", so the value ends before it. Trailing
                // blanks are dropped.
                if (k == line.size() || line[k] == '<' || (w > k && w < line.size() && line[w] == '=')) {
                    valueEnd = j;
                    break;
                }
            }
            std::string value = line.substr(equals + 1, valueEnd - equals - 1);
            if (!current) parsed.problems.push_back("opcode outside a header: " + name);
            else (*current)[name] = value;
            i = valueEnd;
        }
    }
    return parsed;
}

}  // namespace sfztest
