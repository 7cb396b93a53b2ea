// Reading a window dump written by xwd (the X11 window dump format): enough
// to check pixels of a screenshot of a 24- or 32-bit TrueColor window.
#pragma once

#include <cstdint>
#include <string>

class XwdImage {
public:
    // False when data is not a dump this reader understands.
    bool Parse(const std::string& data);
    int width() const { return width_; }
    int height() const { return height_; }
    // 0x00RRGGBB.
    uint32_t Pixel(int x, int y) const;

private:
    std::string data_;
    size_t offset_ = 0;
    int width_ = 0, height_ = 0;
    uint32_t bytesPerLine_ = 0, bitsPerPixel_ = 0, byteOrder_ = 0;
    uint32_t masks_[3] = {};
};
