/*
 * Runs shell commands through popen, moves whole files as raw bytes, and gives a test its own
 * start directory. TemporaryStartDirectory changes the current directory, the environment and the
 * DOS services, which the whole process shares, so objects of it must nest. Its destructor uses
 * run() to remove the folder.
 */
#include "support/files.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "dos/dos.h"

namespace support {

bool run(const std::string& command, std::string* output) {
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe)) text += chunk;
    const int status = pclose(pipe);
    if (output) *output = text;
    // pclose gives a wait status, so a command ended by a signal counts as failed too.
    return status == 0;
}

std::string stdoutOf(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TemporaryStartDirectory::TemporaryStartDirectory(const std::string& name) {
    std::string pattern = "/tmp/tovanel-" + name + "-XXXXXX";
    // mkdtemp fills in the X's in place; on failure path_ stays empty and the chdir is skipped.
    if (mkdtemp(pattern.data())) path_ = pattern;
    char previous[4096] = {};
    if (getcwd(previous, sizeof previous)) previous_ = previous;
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
    unsetenv(dos::ENV_DRIVES);
    unsetenv(dos::ENV_STATE);
    dos::init();
}

TemporaryStartDirectory::~TemporaryStartDirectory() {
    if (!previous_.empty()) [[maybe_unused]] const int back = chdir(previous_.c_str());
    // Started again only after the change back, as in the constructor.
    dos::init();
    if (!path_.empty()) run("rm -rf '" + path_ + "'");
}

}  // namespace support
