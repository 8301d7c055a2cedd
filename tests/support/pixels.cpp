/*
 * Reads the host's frame buffer as one byte a pixel, row after row, to count, compare and describe
 * what is on the screen. A FrameCopy keeps its pixels while the host draws on, so frames from two
 * moments can be compared. The last two functions turn a mismatch into text for a failure message.
 */
#include "support/pixels.h"

#include <algorithm>

#include "host/host.h"

namespace support {

namespace {

constexpr int kW = platform::kScreenWidth;
constexpr int kH = platform::kScreenHeight;

}  // namespace

int countPixels(int x, int y, int width, int height, uint8_t colour) {
    const uint8_t* f = platform::host().frameBuffer();
    // The right and bottom edges are exclusive: x = -5 with width 10 counts columns 0 to 4. A
    // rectangle wholly outside gives an empty range and a count of 0.
    const int x0 = std::max(x, 0), x1 = std::min(x + width, kW);
    const int y0 = std::max(y, 0), y1 = std::min(y + height, kH);
    int n = 0;
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
            if (f[std::size_t(py) * kW + px] == colour) ++n;
    return n;
}

uint8_t pixelAt(int x, int y) {
    if (x < 0 || x >= kW || y < 0 || y >= kH) return 0;
    return platform::host().frameBuffer()[std::size_t(y) * kW + x];
}

FrameCopy copyFrame() {
    const uint8_t* f = platform::host().frameBuffer();
    return FrameCopy(f, f + platform::kFrameBytes);
}

uint64_t frameChecksum(const FrameCopy& frame) {
    // The FNV-1a start value, which is also the result for an empty frame. The products wrap
    // modulo 2^64, as the hash requires.
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : frame) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t frameChecksum() { return frameChecksum(copyFrame()); }

int differingPixels(const FrameCopy& a, const FrameCopy& b) {
    if (a.size() != b.size()) return int(std::max(a.size(), b.size()));
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) ++n;
    return n;
}

std::string describeDifference(const FrameCopy& a, const FrameCopy& b) {
    if (a.size() != b.size() || a.size() != platform::kFrameBytes)
        return "frames of different sizes (" + std::to_string(a.size()) + " and " +
               std::to_string(b.size()) + " bytes)";
    // The box starts inside out, so the first differing pixel sets all four edges.
    int n = 0, left = kW, top = kH, right = -1, bottom = -1;
    std::size_t first = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (n++ == 0) first = i;
        // With rows of 640 pixels, index 1285 is x = 5, y = 2.
        const int x = int(i % kW), y = int(i / kW);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    if (n == 0) return "";
    return std::to_string(n) + " pixels differ within (" + std::to_string(left) + ", " +
           std::to_string(top) + ") to (" + std::to_string(right) + ", " + std::to_string(bottom) +
           "); first at (" + std::to_string(first % kW) + ", " + std::to_string(first / kW) +
           "): " + std::to_string(a[first]) + " vs " + std::to_string(b[first]);
}

::testing::AssertionResult screenShowsPicture(int x, int y, const std::vector<std::string>& rows) {
    static const char digits[] = "0123456789ABCDEF";
    bool same = true;
    std::string found;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // Only the low four bits are compared, so colour 0x1F reads as F. Off the screen
            // pixelAt gives 0, which matches a '0' in the picture.
            const uint8_t colour = pixelAt(x + int(c), y + int(r)) & 0x0F;
            line += digits[colour];
            const char want = rows[r][c];
            // A mismatch does not end the loops, since the message shows every row in full.
            // Lower-case digits never match.
            if (want != '.' && want != digits[colour]) same = false;
        }
        found += "  " + rows[r] + "   " + line + "\n";
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the picture at " << x << "," << y
                                         << " is not what must be seen (expected, found):\n"
                                         << found;
}

}  // namespace support
