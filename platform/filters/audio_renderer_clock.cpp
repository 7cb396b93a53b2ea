// The audio renderer's clock: the system clock, pulled along by the audio played.
#include "audio_renderer_clock.h"

#include "audio_renderer_device.h"

#include <algorithm>
#include <platform/com.h>

namespace stockfilters {

// Gives the graph's time as the system clock plus offset_, and steers offset_ by the bytes an
// audio device has consumed. Init has to succeed before time is read or advised, since those calls
// go to system_. Steering happens only inside GetTime, through NowLocked. Follow and StopFollowing
// switch the device under the same lock, so once StopFollowing returns no reader still uses the
// device and its owner may destroy it.
HRESULT AudioClock::Init()
{
    return CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                            system_.OutVoid());
}

REFERENCE_TIME AudioClock::NowLocked(REFERENCE_TIME system)
{
    if (device_) {
        uint64_t consumed = device_->ConsumedBytes();
        if (device_->QueuedBytes() == 0) {
            // Starved: the device plays silence, so its count stands still.
            // Run on with the system clock and count again from here.
            anchorTime_ = std::max(system + offset_, last_);
            anchorBytes_ = consumed;
        } else {
            REFERENCE_TIME audio = anchorTime_ + device_->Format().Duration(consumed - anchorBytes_);
            REFERENCE_TIME error = audio - (system + offset_);
            // An error of 80 ms moves the offset by 10 ms on this call; one of 150 ms is taken
            // whole.
            offset_ += (error > kSnap || error < -kSnap) ? error : error / 8;
        }
    }
    // A negative correction makes the clock stand at last_ until the sum passes it again.
    last_ = std::max(system + offset_, last_);
    return last_;
}

HRESULT AudioClock::GetTime(REFERENCE_TIME* time)
{
    if (!time) return E_POINTER;
    REFERENCE_TIME system = 0;
    HRESULT hr = system_->GetTime(&system);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(lock_);
    *time = NowLocked(system);
    return S_OK;
}

REFERENCE_TIME AudioClock::Offset()
{
    std::lock_guard<std::mutex> guard(lock_);
    return offset_;
}

HRESULT AudioClock::AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event, DWORD_PTR* cookie)
{
    // Clock time is system time plus offset, so the offset comes off once, from base; stream is a
    // distance and stays.
    return system_->AdviseTime(base - Offset(), stream, event, cookie);
}

HRESULT AudioClock::AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                   DWORD_PTR* cookie)
{
    return system_->AdvisePeriodic(start - Offset(), period, semaphore, cookie);
}

HRESULT AudioClock::Unadvise(DWORD_PTR cookie)
{
    return system_->Unadvise(cookie);
}

void AudioClock::Follow(const AudioDevice* device, REFERENCE_TIME at)
{
    std::lock_guard<std::mutex> guard(lock_);
    device_ = device;
    anchorBytes_ = device ? device->ConsumedBytes() : 0;
    anchorTime_ = at;
}

void AudioClock::StopFollowing()
{
    std::lock_guard<std::mutex> guard(lock_);
    device_ = nullptr;
}

} // namespace stockfilters
