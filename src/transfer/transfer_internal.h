#pragma once
// What the transfer commands share among themselves (their dialogs, which
// the application's commands use too, are in transfer_dialogs.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/main_view.h"
#include "transfer/transfer_dialogs.h"

namespace transfer {

// True when the disk in the drive holds nothing at all in its root, not
// even a hidden file or a directory.
bool diskIsEmpty(char drive);
// Appends text to buffer (size bytes in all); false, with the buffer left
// as it was, when it does not fit.
bool append(char* buffer, std::size_t size, const char* text);

// The whole of a file, and a file written whole (false when any of it could
// not be written).
bool readWhole(const char* dosPath, std::vector<uint8_t>& bytes);
bool writeWhole(const char* dosPath, const std::vector<uint8_t>& bytes);

}  // namespace transfer
