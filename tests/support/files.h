#pragma once
// Files and shell commands for tests that build real libraries, archives and
// wave files with the zip tools and SoX.

#include <filesystem>
#include <string>

namespace support {

// Runs a shell command; true when it exited 0. Its output (standard error
// too) goes to *output when asked for.
bool run(const std::string& command, std::string* output = nullptr);

// What a shell command writes on its standard output, byte for byte.
std::string stdoutOf(const std::string& command);

std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace support
