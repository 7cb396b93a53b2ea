// V4l2Camera: a V4L2 capture device ("/dev/videoN") as a CaptureSource.
//
// Open asks for YUYV (else Motion JPEG) at 176 x 144 and 15 frames a second;
// the driver picks the nearest it has, and that size is what the camera
// offers, as RGB565 or RGB24 (FrameConverter). Streaming uses four mmap
// buffers, taken and given back one frame at a time. A device that another
// program is streaming from refuses the format: Open (and Start) answer
// HRESULT_FROM_WIN32(ERROR_BUSY); a node that is no capture device answers
// VFW_E_NO_CAPTURE_HARDWARE.
#pragma once

#include "video_capture_convert.h"
#include "video_capture_source.h"

#include <memory>
#include <string>

namespace stockfilters {

class V4l2Camera final : public CaptureSource {
public:
    static HRESULT Open(const std::string& path, std::unique_ptr<CaptureSource>* out);
    // Stops streaming and closes the device.
    ~V4l2Camera() override;

    const std::vector<CaptureFormat>& Formats() const override { return formats_; }
    HRESULT Start(const CaptureFormat& format) override;
    HRESULT WaitFrame(HANDLE stop) override;
    HRESULT ReadFrame(BYTE* buffer, LONG size) override;
    void DropFrame() override;
    void Stop() override;

private:
    struct Buffer {
        void* data = nullptr;
        size_t length = 0;
    };

    explicit V4l2Camera(int fd) : fd_(fd) {}
    HRESULT Configure();
    HRESULT MapBuffers();
    void UnmapBuffers();
    void Requeue();

    const int fd_;
    uint32_t pixelFormat_ = 0;
    int width_ = 0, height_ = 0, bytesPerLine_ = 0;
    std::vector<CaptureFormat> formats_;
    std::vector<Buffer> buffers_;
    FrameConverter converter_;
    bool streaming_ = false;
    int ready_ = -1; // index of the dequeued buffer, or -1
    uint32_t readyBytes_ = 0;
};

} // namespace stockfilters
