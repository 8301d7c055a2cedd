#pragma once
// Writes an image of colour indices as an RGB PNG through a 16-entry palette of
// 6-bit DAC levels (scaled to 8 bits as the DAC does: level * 255 / 63).

#include <cstdint>

#include "host/host.h"

namespace platform {

bool writePng(const char* path, const uint8_t* indices, int width, int height,
              const DacColor* palette16);

}  // namespace platform
