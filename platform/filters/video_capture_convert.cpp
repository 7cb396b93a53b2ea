// Camera frames to DIB pictures with FFmpeg.
#include "video_capture_convert.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace stockfilters {

// Turns one camera frame at a time into a bottom-up DIB picture. Init must succeed first: it fixes
// the output layout and, for Motion JPEG, opens a decoder. Convert checks the output size and
// picks a path: YUYV bytes go straight to Scale, while a JPEG is decoded into frame_ before it
// reaches Scale. Both paths share one cached scaler, and the destructor frees what Init and Scale
// made, each free call accepting null.
FrameConverter::~FrameConverter()
{
    sws_freeContext(scaler_);
    avcodec_free_context(&decoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool FrameConverter::Init(Input input, int width, int height, int inputStride, REFGUID outputSubtype)
{
    if (width <= 0 || height <= 0) return false;
    int bits = 0;
    if (outputSubtype == MEDIASUBTYPE_RGB565) {
        outputFormat_ = AV_PIX_FMT_RGB565LE;
        bits = 16;
    } else if (outputSubtype == MEDIASUBTYPE_RGB24) {
        outputFormat_ = AV_PIX_FMT_BGR24; // DIB order: blue, green, red
        bits = 24;
    } else {
        return false;
    }
    input_ = input;
    width_ = width;
    height_ = height;
    inputStride_ = inputStride;
    // Rounds each row up to a multiple of 4 bytes, as CaptureFormat::Stride does: 175 pixels of 24
    // bits are 4200 bits, or 525 bytes, and give 528.
    outputStride_ = ((width * bits + 31) / 32) * 4;
    // YUYV packs 2 bytes a pixel, so a shorter stride cannot hold a row; this path opens no
    // decoder.
    if (input == Input::Yuyv) return inputStride >= width * 2;

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) return false;
    decoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    return decoder_ && frame_ && packet_ && avcodec_open2(decoder_, codec, nullptr) == 0;
}

bool FrameConverter::Convert(const uint8_t* data, size_t size, uint8_t* out, size_t outSize)
{
    if (!data || !out || outSize < static_cast<size_t>(outputStride_) * static_cast<size_t>(height_))
        return false;
    return input_ == Input::Yuyv ? ConvertYuyv(data, size, out) : ConvertJpeg(data, size, out);
}

bool FrameConverter::ConvertYuyv(const uint8_t* data, size_t size, uint8_t* out)
{
    if (size < static_cast<size_t>(inputStride_) * static_cast<size_t>(height_)) return false;
    const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
    const int strides[4] = {inputStride_, 0, 0, 0};
    return Scale(planes, strides, width_, height_, AV_PIX_FMT_YUYV422, out);
}

bool FrameConverter::ConvertJpeg(const uint8_t* data, size_t size, uint8_t* out)
{
    // The decoder may read a little past the end: it gets a padded copy.
    if (size == 0 || size > INT32_MAX || av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    int sent = avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
    // One packet must yield one picture here: a decoder that asks for more input counts as a
    // failure too.
    if (sent < 0 || avcodec_receive_frame(decoder_, frame_) < 0) return false;
    const uint8_t* planes[4] = {frame_->data[0], frame_->data[1], frame_->data[2], frame_->data[3]};
    bool ok = Scale(planes, frame_->linesize, frame_->width, frame_->height, frame_->format, out);
    av_frame_unref(frame_);
    return ok;
}

bool FrameConverter::Scale(const uint8_t* const planes[], const int strides[], int width, int height,
                           int format, uint8_t* out)
{
    if (width <= 0 || height <= 0 || format < 0) return false;
    // Reuses the context while the source size and format stay the same; otherwise the old one is
    // freed and a new one returned, so the result must replace scaler_.
    scaler_ = sws_getCachedContext(scaler_, width, height, static_cast<AVPixelFormat>(format), width_,
                                   height_, static_cast<AVPixelFormat>(outputFormat_), SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
    if (!scaler_) return false;
    // The last row first with a negative stride: bottom-up rows.
    uint8_t* target[4] = {out + static_cast<size_t>(outputStride_) * static_cast<size_t>(height_ - 1),
                          nullptr, nullptr, nullptr};
    // With 144 rows of 352 bytes, writing starts at byte 50336 and each next row lands 352 bytes
    // lower.
    const int targetStrides[4] = {-outputStride_, 0, 0, 0};
    return sws_scale(scaler_, planes, strides, 0, height, target, targetStrides) == height_;
}

} // namespace stockfilters
