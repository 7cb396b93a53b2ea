// Parses an xwd window dump into pixels for the screenshot checks.
#include "xwd_image.h"

namespace {

// The header is 25 big-endian 32-bit fields, then the window name.
enum Field {
    // These are field indexes, not byte offsets: Parse multiplies them by 4, so kWidth is read at
    // byte 16.
    kHeaderSize = 0,
    kVersion = 1,
    kFormat = 2,
    kWidth = 4,
    kHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kRedMask = 14,
    kGreenMask = 15,
    kBlueMask = 16,
    kColors = 19,
    kFieldCount = 25
};

// The cast through unsigned char keeps a byte such as 0xFF from being sign-extended into the
// higher bytes. The caller must have checked that four bytes exist at the offset.
uint32_t BigEndian(const std::string& d, size_t at)
{
    auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(d[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    // The zero test must come first, since counting the zero bits of 0 is undefined.
    if (!mask) return 0;
    uint32_t v = (pixel & mask) >> __builtin_ctz(mask);
    int bits = 32 - __builtin_clz(mask) - __builtin_ctz(mask);
    // Wide channels keep their top 8 bits and narrow ones are stretched to 0..255: with a 5-bit
    // mask, 31 becomes 31 * 255 / 31 = 255.
    return bits >= 8 ? v >> (bits - 8) : v * 255 / ((1u << bits) - 1);
}

} // namespace

bool XwdImage::Parse(const std::string& data)
{
    if (data.size() < kFieldCount * 4) return false;
    auto field = [&](int i) { return BigEndian(data, size_t(i) * 4); };
    if (field(kVersion) != 7 || field(kFormat) != 2) return false; // ZPixmap
    width_ = int(field(kWidth));
    height_ = int(field(kHeight));
    bitsPerPixel_ = field(kBitsPerPixel);
    bytesPerLine_ = field(kBytesPerLine);
    byteOrder_ = field(kByteOrder);
    masks_[0] = field(kRedMask), masks_[1] = field(kGreenMask), masks_[2] = field(kBlueMask);
    // The pixels follow the header and the colour table, whose entries take 12 bytes each.
    offset_ = size_t(field(kHeaderSize)) + size_t(field(kColors)) * 12;
    if ((bitsPerPixel_ != 32 && bitsPerPixel_ != 24) || width_ <= 0 || height_ <= 0) return false;
    if (data.size() < offset_ + size_t(bytesPerLine_) * size_t(height_)) return false;
    data_ = data;
    return true;
}

uint32_t XwdImage::Pixel(int x, int y) const
{
    // Outside the image the answer has its top byte set, so it can't equal a real 0x00RRGGBB
    // colour.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
    size_t at = offset_ + size_t(y) * bytesPerLine_ + size_t(x) * (bitsPerPixel_ / 8);
    uint32_t p = 0;
    int bytes = int(bitsPerPixel_ / 8);
    for (int i = 0; i < bytes; ++i) {
        uint32_t b = static_cast<unsigned char>(data_[at + size_t(i)]);
        p |= byteOrder_ == 0 ? b << (8 * i) : b << (8 * (bytes - 1 - i)); // 0: least significant byte first
    }
    return Channel(p, masks_[0]) << 16 | Channel(p, masks_[1]) << 8 | Channel(p, masks_[2]);
}
