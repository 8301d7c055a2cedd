// What the transfer commands share: small questions of the disk, whole
// files, the scratch folder.

#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "library/group_archive.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"

namespace transfer {

bool diskIsEmpty(char drive) {
    const char pattern[] = {drive, ':', '\\', '*', '.', '*', 0};
    dos::FindData found;
    const bool any = dos::findFirst(pattern, dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, found);
    dos::findClose(found);
    return !any;
}

bool fileExists(const char* dosPath) {
    dos::FindData found;
    const bool exists = dos::findFirst(dosPath, 0, found);
    dos::findClose(found);
    return exists;
}

bool append(char* buffer, std::size_t size, const char* text) {
    std::size_t length = std::strlen(buffer);
    std::size_t extra = std::strlen(text);
    if (length + extra + 1 > size) return false;
    std::memcpy(buffer + length, text, extra + 1);
    return true;
}

bool readWhole(const char* dosPath, std::vector<uint8_t>& bytes) { return dos::readWholeFile(dosPath, bytes) == 0; }

bool writeWhole(const char* dosPath, const std::vector<uint8_t>& bytes) {
    return dos::writeWholeFile(dosPath, bytes.data(), bytes.size()) == 0;
}

int16_t ScratchFolder::takeOut(const GroupArchive& archive, const char* name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    char extracted[16];
    if (!open() || !path(name, extracted, sizeof extracted)) return -1;
    int16_t status = enter() ? archive.extract(name) : int16_t(-1);
    leave();
    if (status == 0 && !readWhole(extracted, bytes)) status = -1;
    dos::deleteFile(extracted);
    return status;
}

}  // namespace transfer
