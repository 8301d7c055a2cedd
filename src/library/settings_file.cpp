/*
 * Loads the settings file whole, then goes over the same text twice: driveLinesOf gathers the
 * lines after the first, and readConfigurationFrom takes the library path from the very beginning.
 * The path lands in the shared libraryPath, which is emptied before anything can fail, so a result
 * other than CONFIGURATION_READ leaves it empty. Drive lines are handed over even when the path is
 * refused.
 */
#include "library/settings_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "library/program_state.h"

namespace {

constexpr const char* FILE_NAME = "voka.ini";

// Tries the exact name first and scans the current directory only when that fails. The iterator
// reports through error instead of throwing, so an unreadable directory ends the loop and gives
// nullptr. The caller closes the file.
std::FILE* openSettings() {
    if (std::FILE* file = std::fopen(FILE_NAME, "rb")) return file;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(".", error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (dos::sameName(name.c_str(), FILE_NAME)) return std::fopen(name.c_str(), "rb");
    }
    return nullptr;
}

}  // namespace

ConfigurationResult readConfigurationFrom(const char* text) {
    libraryPath[0] = '\0';
    static const char key[] = "LibraryPath=";
    // sizeof counts the terminating null, so the - 1 compares just the 12 characters of the key.
    if (std::strncmp(text, key, sizeof key - 1) != 0) return CONFIGURATION_NO_KEY;
    const char* p = text + sizeof key - 1;
    // "%s" skips leading white space, then takes everything up to the next.
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    std::size_t length = 0;
    while (p[length] && !std::isspace(static_cast<unsigned char>(p[length]))) ++length;
    // A longer path cut to the buffer would name another directory: take none.
    if (length == 0) return CONFIGURATION_NO_KEY;
    if (length >= sizeof libraryPath) return CONFIGURATION_TOO_LONG;
    std::memcpy(libraryPath, p, length);
    libraryPath[length] = '\0';
    // The catalogue run selects the drive from the first character.
    if (length >= 2 && libraryPath[1] == ':' && std::islower(static_cast<unsigned char>(libraryPath[0])))
        libraryPath[0] = char(std::toupper(static_cast<unsigned char>(libraryPath[0])));
    return CONFIGURATION_READ;
}

std::vector<dos::DriveLine> driveLinesOf(const std::string& text) {
    std::vector<dos::DriveLine> lines;
    int number = 1;
    for (std::size_t start = 0; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (number == 1) continue;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
        std::string source = FILE_NAME;
        source += " line ";
        source += std::to_string(number);
        lines.push_back({line.substr(first), source});
    }
    return lines;
}

ConfigurationResult readConfiguration(std::vector<dos::DriveLine>* drives) {
    libraryPath[0] = '\0';
    if (drives) drives->clear();
    std::FILE* file = openSettings();
    if (!file) return CONFIGURATION_MISSING;
    std::string text;
    char chunk[16384];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
    if (drives) *drives = driveLinesOf(text);
    return readConfigurationFrom(text.c_str());
}
