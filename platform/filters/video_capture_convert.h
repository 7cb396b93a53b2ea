// FrameConverter: turns camera frames (YUYV 4:2:2 or Motion JPEG) into the
// capture filter's pictures, bottom-up DIB rows of RGB565 or RGB24, with
// libswscale (and libavcodec's MJPEG decoder). A decoded picture of another
// size than the camera announced is scaled to the announced one.
//
// One converter per started camera; it is used by the capture thread only.
// Every input is checked: a short YUYV frame or an undecodable JPEG fails
// Convert and leaves the output untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <platform/dshow.h>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace stockfilters {

class FrameConverter {
public:
    enum class Input { Yuyv, Mjpeg };

    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // width x height frames of `input` (YUYV rows of inputStride bytes) to
    // RGB565 or RGB24 of the same size. False when FFmpeg cannot.
    bool Init(Input input, int width, int height, int inputStride, REFGUID outputSubtype);
    // Converts one frame into out (outSize bytes, at least a whole picture).
    bool Convert(const uint8_t* data, size_t size, uint8_t* out, size_t outSize);

private:
    bool ConvertYuyv(const uint8_t* data, size_t size, uint8_t* out);
    bool ConvertJpeg(const uint8_t* data, size_t size, uint8_t* out);
    // Scales planes of the given layout into out, flipping to bottom-up.
    bool Scale(const uint8_t* const planes[], const int strides[], int width, int height, int format,
               uint8_t* out);

    Input input_ = Input::Yuyv;
    int width_ = 0, height_ = 0, inputStride_ = 0;
    int outputFormat_ = -1; // an AVPixelFormat
    int outputStride_ = 0;
    SwsContext* scaler_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

} // namespace stockfilters
