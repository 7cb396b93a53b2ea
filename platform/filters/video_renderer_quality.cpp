// RenderQuality: the video renderer's figures (IQualProp).
#include "video_renderer_quality.h"

#include <climits>
#include <cmath>

namespace stockfilters {

// Updates the mean and the sum of squared deviations in place, so no values are stored. Adding 10
// then 14 gives mean 12 and squares 4 * 2 = 8; Deviation is then sqrt(8 / 1), about 2.83.
void RenderQuality::Series::Add(double value)
{
    ++count;
    const double delta = value - mean;
    mean += delta / static_cast<double>(count);
    // One factor uses the old mean, the other the new one; the update of mean must stay between
    // them.
    squares += delta * (value - mean);
}

double RenderQuality::Series::Deviation() const
{
    // A single value would divide by zero.
    return count < 2 ? 0.0 : std::sqrt(squares / static_cast<double>(count - 1));
}

void RenderQuality::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    drawn_ = dropped_ = 0;
    // first_ and last_ may stay stale: drawn_ at 0 makes the next frame set both.
    interval_ = sync_ = Series{};
}

void RenderQuality::FrameDrawn(bool synced, REFERENCE_TIME syncOffset)
{
    // Read before locking, so a wait for the lock does not delay the timestamp.
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(lock_);
    if (drawn_ == 0) first_ = now;
    else interval_.Add(std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
    if (drawn_ < INT_MAX) ++drawn_;
    // From 100 ns units to ms: 50000 becomes 5.0.
    if (synced) sync_.Add(static_cast<double>(syncOffset) / 10000.0);
}

void RenderQuality::FrameDropped()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (dropped_ < INT_MAX) ++dropped_;
}

HRESULT RenderQuality::QueryInterface(REFIID riid, void** ppv)
{
    return owner_->QueryInterface(riid, ppv);
}
ULONG RenderQuality::AddRef()
{
    return owner_->AddRef();
}
ULONG RenderQuality::Release()
{
    return owner_->Release();
}

// Runs read under lock_, so read must not lock again. The value is clamped to int range before the
// cast, then rounded to nearest: 2.83 is answered as 3.
template <class Read> HRESULT RenderQuality::Answer(int* out, Read read)
{
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    const double value = read();
    *out = static_cast<int>(std::lround(std::fmin(std::fmax(value, INT_MIN), INT_MAX)));
    return S_OK;
}

HRESULT RenderQuality::get_FramesDroppedInRenderer(int* pcFrames)
{
    return Answer(pcFrames, [this] { return dropped_; });
}

HRESULT RenderQuality::get_FramesDrawn(int* pcFramesDrawn)
{
    return Answer(pcFramesDrawn, [this] { return drawn_; });
}

// Frames a second times 100 over the frames drawn: 0 until two were drawn.
HRESULT RenderQuality::get_AvgFrameRate(int* piAvgFrameRate)
{
    return Answer(piAvgFrameRate, [this] {
        const double seconds = std::chrono::duration<double>(last_ - first_).count();
        // n frames span n - 1 intervals: 31 frames over one second give 3000.
        return drawn_ < 2 || seconds <= 0 ? 0.0 : (drawn_ - 1) * 100.0 / seconds;
    });
}

HRESULT RenderQuality::get_Jitter(int* iJitter)
{
    return Answer(iJitter, [this] { return interval_.Deviation(); });
}

HRESULT RenderQuality::get_AvgSyncOffset(int* piAvg)
{
    return Answer(piAvg, [this] { return sync_.mean; });
}

HRESULT RenderQuality::get_DevSyncOffset(int* piDev)
{
    return Answer(piDev, [this] { return sync_.Deviation(); });
}

} // namespace stockfilters
