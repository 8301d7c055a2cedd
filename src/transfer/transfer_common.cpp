// What the transfer commands share: small questions of the disk, text
// that must fit, whole files.

#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos.h"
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

}  // namespace transfer
