#pragma once
// Pixel helpers over the installed host's frame buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace support {

using FrameCopy = std::vector<uint8_t>;  // 640 x 480 colour indices

// Pixels of the colour in the rectangle (clipped to the screen).
int countPixels(int x, int y, int width, int height, uint8_t colour);
// The colour of one pixel (0 outside the screen).
uint8_t pixelAt(int x, int y);

FrameCopy copyFrame();
uint64_t frameChecksum();  // FNV-1a of the frame buffer
uint64_t frameChecksum(const FrameCopy& frame);
// How many pixels differ (frames of another size count as all different).
int differingPixels(const FrameCopy& a, const FrameCopy& b);
// "" when equal, else the count, the bounding box of the differences and the
// first differing pixel, for failure messages.
std::string describeDifference(const FrameCopy& a, const FrameCopy& b);

// A picture of what must be seen, written out by the test: rows of colour
// digits (0-9, A-F) or '.' for a pixel that may be anything, laid on the
// screen with its top left at (x, y). Success, or a failure that shows the
// rows as expected and as found.
::testing::AssertionResult screenShowsPicture(int x, int y, const std::vector<std::string>& rows);

}  // namespace support
