#include "screen/video.h"

#include <cstring>
#include <new>

#include "host/host.h"

const uint8_t PALETTE[16][3] = {
    {0, 0, 0},    {63, 63, 0},  {0, 0, 32},   {15, 15, 15}, {36, 42, 36}, {0, 0, 63},
    {33, 12, 13}, {32, 32, 32}, {0, 32, 63},  {38, 38, 49}, {62, 0, 0},   {48, 48, 48},
    {13, 48, 2},  {0, 0, 62},   {39, 39, 39}, {63, 63, 63},
};

namespace {

// Any address that no allocation can return will do; the restore checks for it.
uint8_t notSavedMarker;

bool savedGraphicsMode = false;
uint8_t currentRasterOp = RASTER_REPLACE;
bool failNextSave = false;

// The longest row a saved area can have: a whole screen row.
constexpr int kMaxRowBytes = SCREEN_WIDTH / 8;
// A literal byte followed by a pair costs 4 bytes for 3: rows can grow.
constexpr int kMaxEncodedRow = 2 * (kMaxRowBytes + 1);

inline uint8_t* frame() { return platform::host().frameBuffer(); }

inline bool onScreen(int x, int y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

// One pixel write through the raster operation. Coordinates the frame buffer
// does not hold are dropped rather than written into foreign memory.
inline void plot(int x, int y, uint8_t colour) {
    if (!onScreen(x, y)) return;
    uint8_t& p = frame()[y * SCREEN_WIDTH + x];
    p = currentRasterOp == RASTER_XOR ? uint8_t((p ^ colour) & 0x0F) : uint8_t(colour & 0x0F);
}

struct ByteRect {
    int firstByte;  // byte column of the left edge
    int bytes;      // bytes per row
    int top;
    int rows;
};

ByteRect byteRect(int x, int y, int width, int height) {
    ByteRect r;
    const int right = x + width;
    r.firstByte = x / 8;
    r.bytes = right / 8 - x / 8 + (right % 8 != 0 ? 1 : 0);
    if (r.bytes < 0) r.bytes = 0;
    if (r.bytes > kMaxRowBytes + 1) r.bytes = kMaxRowBytes + 1;
    r.top = y;
    r.rows = height > 0 ? height : 0;
    return r;
}

// The pixels of one screen row, or null for a row the screen does not have.
inline uint8_t* frameRow(int y) { return y >= 0 && y < SCREEN_HEIGHT ? frame() + y * SCREEN_WIDTH : nullptr; }

// The bytes of one plane in one pixel row, as display memory holds them.
void readPlaneRow(int plane, const ByteRect& r, int row, uint8_t* out) {
    const uint8_t* line = frameRow(r.top + row);
    for (int b = 0; b < r.bytes; ++b) {
        uint8_t value = 0;
        const int x0 = (r.firstByte + b) * 8;
        if (line) {
            for (int bit = 0; bit < 8; ++bit) {
                const int x = x0 + bit;
                if (x >= 0 && x < SCREEN_WIDTH && (line[x] >> plane) & 1) value |= uint8_t(0x80 >> bit);
            }
        }
        out[b] = value;
    }
}

void writePlaneRow(int plane, const ByteRect& r, int row, const uint8_t* in) {
    uint8_t* line = frameRow(r.top + row);
    if (!line) return;
    const uint8_t bitOfPlane = uint8_t(1 << plane);
    for (int b = 0; b < r.bytes; ++b) {
        const int x0 = (r.firstByte + b) * 8;
        for (int bit = 0; bit < 8; ++bit) {
            const int x = x0 + bit;
            if (x < 0 || x >= SCREEN_WIDTH) continue;
            uint8_t& p = line[x];
            p = (in[b] & (0x80 >> bit)) ? uint8_t(p | bitOfPlane) : uint8_t(p & ~bitOfPlane);
        }
    }
}

// Walks every row of every plane, encoding it; appends to block when given.
long encodeArea(const ByteRect& r, uint8_t* block) {
    uint8_t row[kMaxRowBytes + 8];
    uint8_t encoded[kMaxEncodedRow + 8];
    long total = 0;
    for (int plane = 0; plane < 4; ++plane) {
        for (int i = 0; i < r.rows; ++i) {
            readPlaneRow(plane, r, i, row);
            const int n = encodeAreaRow(row, r.bytes, encoded);
            if (block) std::memcpy(block + total, encoded, std::size_t(n));
            total += n;
        }
    }
    return total;
}

void fillPixels(int x, int y, int width, int height, uint8_t colour) {
    // Only what lies on the screen: the frame buffer holds nothing else.
    const int left = x < 0 ? 0 : x;
    const int right = x + width > SCREEN_WIDTH ? SCREEN_WIDTH : x + width;
    const int top = y < 0 ? 0 : y;
    const int bottom = y + height > SCREEN_HEIGHT ? SCREEN_HEIGHT : y + height;
    if (left >= right || top >= bottom) return;
    uint8_t* fb = frame();
    const uint8_t c = colour & 0x0F;
    for (int row = top; row < bottom; ++row) {
        uint8_t* p = fb + row * SCREEN_WIDTH;
        if (currentRasterOp == RASTER_XOR) {
            for (int col = left; col < right; ++col) p[col] ^= c;
        } else {
            std::memset(p + left, c, std::size_t(right - left));
        }
    }
}

}  // namespace

const AreaHandle AREA_NOT_SAVED = &notSavedMarker;

void enterGraphicsMode() {
    platform::Host& h = platform::host();
    savedGraphicsMode = h.graphicsMode();
    h.setGraphicsMode(true);
    // The mode set resets the graphics controller: replace mode again.
    currentRasterOp = RASTER_REPLACE;
    platform::DacColor dac[16];
    for (int i = 0; i < 16; ++i) dac[i] = {PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]};
    h.setPalette(dac);
}

void restoreVideoMode() { platform::host().setGraphicsMode(savedGraphicsMode); }

void setRasterOp(uint8_t op) { currentRasterOp = op == RASTER_XOR ? RASTER_XOR : RASTER_REPLACE; }

uint8_t rasterOp() { return currentRasterOp; }

void putPixel(int16_t x, int16_t y, uint8_t colour) { plot(x, y, colour); }

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t pattern) {
    const int32_t dx = int32_t(x2) - x1;
    const int32_t dy = int32_t(y2) - y1;
    const uint32_t adx = uint32_t(dx < 0 ? -dx : dx);
    const uint32_t ady = uint32_t(dy < 0 ? -dy : dy);

    // 16.16 fixed point, held unsigned so that the walk wraps instead of
    // overflowing; only the integer parts, read as 16 bits, are drawn.
    uint32_t fx, fy, stepX, stepY, n;
    bool startAtEnd;
    if (adx < ady) {
        int32_t sy = dy >= 0 ? 1 : -1;
        startAtEnd = dx < 0;
        if (startAtEnd) sy = -sy;
        stepY = uint32_t(sy) << 16;
        stepX = (adx << 16) / ady;
        n = ady;
    } else {
        int32_t sx = dx >= 0 ? 1 : -1;
        startAtEnd = dy < 0;
        if (startAtEnd) sx = -sx;
        stepX = uint32_t(sx) << 16;
        stepY = adx != 0 ? (ady << 16) / adx : 0;
        n = adx;
    }
    fx = uint32_t(int32_t(startAtEnd ? x2 : x1)) << 16;
    fy = uint32_t(int32_t(startAtEnd ? y2 : y1)) << 16;

    for (uint32_t remaining = n + 1; remaining > 0; --remaining) {
        const uint16_t px = uint16_t(fx >> 16);
        const uint16_t py = uint16_t(fy >> 16);
        if ((pattern & remaining) != 0 && px < SCREEN_WIDTH && py < SCREEN_HEIGHT)
            plot(px, py, colour);
        fx += stepX;
        fy += stepY;
    }
}

void drawRect(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour, uint16_t pattern) {
    const int16_t w = int16_t(width - 1);
    const int16_t h = int16_t(height - 1);
    drawLine(x, y, int16_t(x + w), y, colour, pattern);
    drawLine(x, int16_t(y + h), int16_t(x + w), int16_t(y + h), colour, pattern);
    drawLine(x, y, x, int16_t(y + h), colour, pattern);
    drawLine(int16_t(x + w), y, int16_t(x + w), int16_t(y + h), colour, pattern);
}

void fillRect(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour) {
    // The byte masks of the edge bytes select exactly the pixels x .. x + width - 1.
    if (width < 1 || height < 1) return;
    fillPixels(x, y, width, height, colour);
}

void fillCells(uint8_t column, uint8_t row, uint8_t columns, uint8_t rows, uint8_t colour) {
    fillRect(int16_t(CELL_WIDTH * column), int16_t(CELL_HEIGHT * row), int16_t(CELL_WIDTH * columns),
             int16_t(CELL_HEIGHT * rows), colour);
}

void putPicture(int16_t x, int16_t y, const uint8_t* picture, const uint8_t* map) {
    if (!picture) return;
    const int w = picture[0];
    const int h = picture[1];
    const uint8_t* pixels = picture + 2;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const uint8_t c = pixels[row * w + col];
            plot(x + col, y + row, map ? map[c & 0x0F] : c);
        }
    }
}

int encodeAreaRow(const uint8_t* row, int count, uint8_t* out) {
    int in = 0;
    int len = 0;
    while (in < count) {
        int run = 1;
        while (in + run < count && run < 127 && row[in + run] == row[in]) ++run;
        if (run >= 2) {
            out[len++] = uint8_t(run);
            out[len++] = row[in];
            in += run;
            continue;
        }
        const int start = in;
        int gathered = 0;
        while (count - in >= 2 && gathered < 127 && row[in + 1] != row[in]) {
            ++in;
            ++gathered;
        }
        if (count - in == 1 && gathered < 127) {
            ++in;
            ++gathered;
        }
        out[len++] = uint8_t(-gathered);
        std::memcpy(out + len, row + start, std::size_t(gathered));
        len += gathered;
    }
    return len;
}

AreaHandle saveArea(int16_t x, int16_t y, int16_t width, int16_t height) {
    const ByteRect r = byteRect(x, y, width, height);
    const long total = encodeArea(r, nullptr);
    if (failNextSave) {
        failNextSave = false;
        return AREA_NOT_SAVED;
    }
    uint8_t* block = new (std::nothrow) uint8_t[std::size_t(total)];
    if (!block) return AREA_NOT_SAVED;
    encodeArea(r, block);
    return block;
}

void restoreArea(int16_t x, int16_t y, int16_t width, int16_t height, AreaHandle handle) {
    if (!handle) return;
    if (handle == AREA_NOT_SAVED) {
        // Only the requested pixels, not the widened bytes, and always black.
        const uint8_t op = currentRasterOp;
        currentRasterOp = RASTER_REPLACE;
        if (width >= 1 && height >= 1) fillPixels(x, y, width, height, 0);
        currentRasterOp = op;
        return;
    }
    const ByteRect r = byteRect(x, y, width, height);
    const uint8_t* code = handle;
    uint8_t row[kMaxRowBytes + 8];
    for (int plane = 0; plane < 4; ++plane) {
        for (int i = 0; i < r.rows; ++i) {
            int written = 0;
            while (written < r.bytes) {
                const int8_t c = int8_t(*code++);
                if (c >= 0) {
                    // A run never crosses a row end; a damaged one is cut at it.
                    const uint8_t value = *code++;
                    for (int k = 0; k < c && written < r.bytes; ++k) row[written++] = value;
                } else {
                    const int literal = -c;
                    for (int k = 0; k < literal; ++k) {
                        const uint8_t value = *code++;
                        if (written < r.bytes) row[written++] = value;
                    }
                }
            }
            writePlaneRow(plane, r, i, row);
        }
    }
    delete[] handle;
}

void failNextAreaSave() { failNextSave = true; }
