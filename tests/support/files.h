#pragma once
// Files and shell commands for tests that build real libraries, archives and
// wave files with the zip tools and SoX.

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// Runs a shell command; true when it exited 0. Its output (standard error
// too) goes to *output when asked for.
bool run(const std::string& command, std::string* output = nullptr);

// What a shell command writes on its standard output, byte for byte.
std::string stdoutOf(const std::string& command);

std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

// A fresh temporary folder made the start directory (drive C:) for one
// test: the drive settings of the environment cleared and the DOS services
// started there. When it goes, the directory before is current again, the
// DOS services are started afresh and the folder is removed.
class TemporaryStartDirectory {
public:
    // The folder is /tmp/tovanel-NAME-XXXXXX.
    explicit TemporaryStartDirectory(const std::string& name);
    ~TemporaryStartDirectory();
    TemporaryStartDirectory(const TemporaryStartDirectory&) = delete;
    TemporaryStartDirectory& operator=(const TemporaryStartDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace support
