// SyntheticCamera: the camera "synthetic:N" of the device search: a moving
// test pattern in RGB565, 176 x 144, 15 frames a second, paced by the
// high-resolution counter. Colour bars scroll sideways and a black block
// bounces across them, so consecutive frames always differ; the camera's
// number shifts the bars' colours, so two cameras differ too.
#pragma once

#include "video_capture_source.h"

#include <cstdint>

namespace stockfilters {

class SyntheticCamera final : public CaptureSource {
public:
    static constexpr LONG kWidth = 176;
    static constexpr LONG kHeight = 144;
    static constexpr REFERENCE_TIME kFrameDuration = 10000000 / 15;

    explicit SyntheticCamera(int number);

    const std::vector<CaptureFormat>& Formats() const override { return formats_; }
    HRESULT Start(const CaptureFormat& format) override;
    HRESULT WaitFrame(HANDLE stop) override;
    HRESULT ReadFrame(BYTE* buffer, LONG size) override;
    void DropFrame() override {}
    LONG FramesMissed() const override { return missed_; }
    void Stop() override {}

    // Draws frame `frame` of camera `number` (bottom-up RGB565 rows).
    static void DrawPattern(int number, uint32_t frame, BYTE* buffer);

private:
    const int number_;
    std::vector<CaptureFormat> formats_;
    uint32_t frame_ = 0;
    int64_t nextDue_ = 0; // counter time (ns) of the next frame
    LONG missed_ = 0;     // frames that fell due while the thread was late, before the ready one
};

} // namespace stockfilters
