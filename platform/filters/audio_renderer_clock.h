// AudioClock: the audio renderer's reference clock, in 100-ns units.
//
// It runs on the platform's system clock (CLSID_SystemClock) plus an offset.
// While the renderer plays through a device, the clock follows the audio
// played: the bytes the device has consumed since Follow, turned into time
// from the moment Follow named, pull the offset towards them (smoothly, since
// SDL takes data a block at a time; at once when they differ by more than
// kSnap). When the device starves, or without a device, the clock runs on
// with the system clock. GetTime never goes backwards. Advises are the
// system clock's, set at the system time that matches the due clock time
// when they are made; a renderer checks the time again when they fire.
// Every method is safe from any thread.
#pragma once

#include <cstdint>
#include <framework/com_ref.h>
#include <mutex>
#include <platform/dshow.h>

namespace stockfilters {

class AudioDevice;

class AudioClock {
public:
    static constexpr REFERENCE_TIME kSnap = 100 * 10000; // 100 ms

    // Makes the system clock it runs on.
    HRESULT Init();

    HRESULT GetTime(REFERENCE_TIME* time);
    HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event, DWORD_PTR* cookie);
    HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                           DWORD_PTR* cookie);
    HRESULT Unadvise(DWORD_PTR cookie);

    // From now the clock follows device (borrowed until StopFollowing): the
    // next byte it plays sounds at clock time `at`.
    void Follow(const AudioDevice* device, REFERENCE_TIME at);
    void StopFollowing();

private:
    REFERENCE_TIME NowLocked(REFERENCE_TIME system);
    REFERENCE_TIME Offset();

    framework::ComRef<IReferenceClock> system_;
    // Innermost lock; guards the fields below.
    std::mutex lock_;
    const AudioDevice* device_ = nullptr;
    uint64_t anchorBytes_ = 0;        // consumed when following (re)started
    REFERENCE_TIME anchorTime_ = 0;   // clock time of that byte
    REFERENCE_TIME offset_ = 0;       // clock time minus system time
    REFERENCE_TIME last_ = INT64_MIN; // the last time handed out
};

} // namespace stockfilters
