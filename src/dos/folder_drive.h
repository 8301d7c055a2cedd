#pragma once
// The folder drive: a host folder whose DOS paths are resolved component by
// component, case-insensitively and through aliases, never outside its root.
// folder_paths.cpp resolves paths and names entries, folder_search.cpp
// searches, folder_files.cpp does the file operations, whole files and free
// space. Not for use outside src/dos.
#include <cstdint>
#include <string>

#include "dos/drive_kind.h"

namespace dos::detail {

// A DOS path resolved on a folder drive.
struct Resolved {
    std::string path;   // host path, links followed
    std::string entry;  // host path of the last entry itself (a link stays a link)
    bool exists = false;
};

class FolderDrive final : public DriveKind {
public:
    // root: a real host path, no trailing '/' (except "/"); capacity in
    // bytes, 0 for none.
    FolderDrive(int number, std::string root, uint64_t capacity);

    const std::string& root() const override { return root_; }
    std::string hostDirectory() const override;
    std::string shownRoot() const override { return root_; }
    std::string problem() override;
    bool hasHostFolders() const override { return true; }
    bool enter(const std::string& hostFolder) override;
    std::string tableEntry() const override;
    std::string stateEntry() override;

    // folder_paths.cpp: host names shown by their 8.3 names or aliases
    // (folderNames), a host file's own name its host name.
    bool changeDirectory(const char* path) override;
    std::string currentDirectory() override;
    bool entryName(const char* path, std::string& name) override;
    bool ownName(const char* path, std::string& name) override;
    bool hostPath(const char* path, std::string& host) override;
    bool keepsLongNames() const override { return true; }
    // folder_search.cpp: names sorted as DIR /ON lists them.
    bool findFirst(const char* directory, const std::string& pattern, uint8_t attributes,
                   FindData& found) override;

    // folder_files.cpp: straight onto the host's files; a file written
    // whole goes in by rename.
    bool makeDirectory(const char* path) override;
    bool removeDirectory(const char* path) override;
    bool deleteFile(const char* path) override;
    bool renameFile(const char* from, const char* to) override;
    std::FILE* openFile(const char* path, const char* mode) override;
    int openHandle(const char* path, int flags) override;
    std::unique_ptr<FileReading> openWhole(const char* path, bool named, FileFacts& facts, int& error) override;
    std::unique_ptr<FileWriting> prepareWhole(const char* path, uint64_t size,
                                              std::optional<int64_t> modified) override;

    // folder_space.cpp: the host's, or a capacity less what the files take
    // in whole clusters.
    uint64_t freeBytes() override;
    uint32_t clusterSize() override;
    uint32_t freeEntries() override { return UINT32_MAX; }  // a folder grows as long as there is room
    uint64_t capacity() override { return capacity_; }

    // A path resolved on the drive: false when it can name nothing here (a
    // missing directory on the way, a wildcard, a link that leads out; see
    // dos::resolve). A missing last part gives the host path it would be
    // created at, in UTF-8 (hostNameFor).
    bool resolve(const char* path, Resolved& out) const;
    // The name the search shows for a host entry of the drive.
    bool shownName(const std::string& hostEntry, std::string& name) const;
    // Fails with the reason for a host error on the drive (failHost).
    bool failHere(int error, bool writing) const;

private:
    void setDirectory(const std::string& hostPath);

    int number_;
    std::string root_;
    std::string directory_;           // current directory relative to root, '/' separated, "" at root
    std::string dosDirectory_;        // the same as DOS shows it: "SAMPLES\\DRUMS"
    bool dosDirectoryKnown_ = true;   // worked out when first asked for
    uint64_t capacity_ = 0;
};

}  // namespace dos::detail
