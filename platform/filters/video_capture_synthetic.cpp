// The synthetic camera's pacing and test pattern.
#include "video_capture_synthetic.h"

#include <algorithm>

namespace stockfilters {
namespace {

constexpr int64_t kFrameNs = SyntheticCamera::kFrameDuration * 100;
constexpr LONG kBlock = 24; // side of the bouncing block

int64_t CounterNs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart; // the counter runs at 1 GHz
}

constexpr uint16_t Rgb565(int r, int g, int b)
{
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

constexpr uint16_t kBars[8] = {
    Rgb565(255, 255, 255), Rgb565(255, 255, 0), Rgb565(0, 255, 255), Rgb565(0, 255, 0),
    Rgb565(255, 0, 255),   Rgb565(255, 0, 0),   Rgb565(0, 0, 255),   Rgb565(16, 16, 16),
};

// Position along a side of `range` that bounces back at both ends.
LONG Bounce(uint32_t step, LONG range)
{
    LONG period = 2 * range;
    LONG at = static_cast<LONG>(step % static_cast<uint32_t>(period));
    return at < range ? at : period - at;
}

} // namespace

SyntheticCamera::SyntheticCamera(int number) : number_(number)
{
    formats_.push_back(CaptureFormat{MEDIASUBTYPE_RGB565, kWidth, kHeight, kFrameDuration});
}

HRESULT SyntheticCamera::Start(const CaptureFormat& format)
{
    if (format.subtype != MEDIASUBTYPE_RGB565 || format.width != kWidth || format.height != kHeight)
        return VFW_E_TYPE_NOT_ACCEPTED;
    frame_ = 0;
    nextDue_ = CounterNs();
    return S_OK;
}

HRESULT SyntheticCamera::WaitFrame(HANDLE stop)
{
    int64_t wait = std::max<int64_t>(0, nextDue_ - CounterNs());
    if (WaitForSingleObject(stop, static_cast<DWORD>(wait / 1000000)) == WAIT_OBJECT_0) return S_FALSE;
    // A thread that fell behind (by more than a frame) starts afresh rather
    // than catching up with a burst.
    int64_t now = CounterNs();
    missed_ = static_cast<LONG>(std::min<int64_t>((now - nextDue_) / kFrameNs, INT32_MAX));
    nextDue_ = std::max(nextDue_ + kFrameNs, now);
    ++frame_;
    return S_OK;
}

HRESULT SyntheticCamera::ReadFrame(BYTE* buffer, LONG size)
{
    if (size < formats_[0].ImageSize()) return VFW_E_BUFFER_OVERFLOW;
    DrawPattern(number_, frame_, buffer);
    return S_OK;
}

void SyntheticCamera::DrawPattern(int number, uint32_t frame, BYTE* buffer)
{
    constexpr LONG kStride = kWidth * 2; // already a multiple of 4
    const LONG shift = static_cast<LONG>((frame * 2) % kWidth);
    const LONG blockX = Bounce(frame * 3, kWidth - kBlock);
    const LONG blockY = Bounce(frame * 2, kHeight - kBlock);
    for (LONG y = 0; y < kHeight; ++y) {
        // Row y from the top is row (height - 1 - y) of a bottom-up picture.
        auto* row = reinterpret_cast<uint16_t*>(buffer + (kHeight - 1 - y) * kStride);
        bool inBlockRows = y >= blockY && y < blockY + kBlock;
        for (LONG x = 0; x < kWidth; ++x) {
            int bar = ((x + shift) % kWidth) * 8 / kWidth;
            uint16_t pixel = kBars[(bar + number) % 8];
            if (inBlockRows && x >= blockX && x < blockX + kBlock) pixel = 0x0000;
            row[x] = pixel;
        }
    }
}

} // namespace stockfilters
