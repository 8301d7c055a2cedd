/*
 * Streams the picture through libpng one row at a time, converting each into a single reused RGB
 * buffer.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace platform {

bool writePng(const char* path, const uint8_t* indices, int width, int height,
              const DacColor* palette16) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    std::vector<uint8_t> row(std::size_t(width) * 3);
    // libpng reports errors by a longjmp to here; row is built before this point, so the jump
    // skips no constructor or destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mask keeps the index within the 16 entries: 0x12 selects entry 2.
            const DacColor& c = palette16[indices[std::size_t(y) * width + x] & 15];
            row[std::size_t(x) * 3 + 0] = dacTo8(c.red);
            row[std::size_t(x) * 3 + 1] = dacTo8(c.green);
            row[std::size_t(x) * 3 + 2] = dacTo8(c.blue);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a late write error such as a full disk still yields
    // false.
    return std::fclose(f) == 0;
}

}  // namespace platform
