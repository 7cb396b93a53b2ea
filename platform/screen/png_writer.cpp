/*
 * Encodes a surface as PNG one row at a time. WritePngFile owns the file and the row buffer while
 * WriteRows handles the libpng structures, so an error jump inside WriteRows passes over no
 * destructor and the file is still closed.
 */
#include "screen/png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace platform::screen {

namespace {

// libpng reports errors by longjmp; keep everything it may skip over plain.
bool WriteRows(FILE* file, const Surface& surface, std::vector<png_byte>& row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in the calls below comes back here with a nonzero result. Both pointers are
    // set before setjmp and not changed until they are destroyed, so they are still valid after
    // the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(surface.width), png_uint_32(surface.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface.height; ++y) {
        const uint32_t* src = surface.Row(y);
        for (int x = 0; x < surface.width; ++x) {
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 becomes the
            // bytes FF 80 00.
            row[size_t(x) * 3] = png_byte(src[x] >> 16);
            row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
            row[size_t(x) * 3 + 2] = png_byte(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePngFile(const Surface& surface, const std::string& path)
{
    if (surface.width <= 0 || surface.height <= 0 || path.empty()) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<png_byte> row(size_t(surface.width) * 3);
    bool ok = WriteRows(file, surface, row);
    // fclose stands first so that it runs after a failure too. It flushes buffered data, so a full
    // disk may show up only here.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

} // namespace platform::screen
