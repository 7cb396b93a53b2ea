// SystemClock: the platform's reference clock (CLSID_SystemClock) on the
// host's monotonic counter, in 100-ns units.
//
// GetTime never goes backwards. AdviseTime sets an event once the clock
// reaches baseTime + streamTime; AdvisePeriodic releases a semaphore at
// startTime and every periodTime after it; Unadvise cancels either. Times
// already passed fire at once. A periodic advise that falls behind (its
// thread was not scheduled for several periods) fires once and goes on at the
// next period still ahead, rather than releasing a burst.
//
// One worker thread per clock fires the advises. It starts with the first
// advise and runs until the clock's final Release, which stops and joins it on
// the releasing thread (never the worker itself: it holds no reference).
// Every method is safe from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <platform/dshow.h>
#include <thread>
#include <vector>

namespace platform::dshow {

class SystemClock final : public IReferenceClock {
public:
    // The creation function of the COM class table (no aggregation).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IReferenceClock
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
    STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                            DWORD_PTR* pdwAdviseCookie) override;
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                DWORD_PTR* pdwAdviseCookie) override;
    STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

private:
    struct Advise {
        DWORD_PTR cookie;
        REFERENCE_TIME due;
        REFERENCE_TIME period; // 0 for a one-shot advise
        HANDLE handle;         // event (one-shot) or semaphore (periodic)
    };

    SystemClock() = default;
    ~SystemClock();
    [[nodiscard]] HRESULT Add(REFERENCE_TIME due, REFERENCE_TIME period, HANDLE handle, DWORD_PTR* cookie);
    void Run();
    REFERENCE_TIME FireDue(REFERENCE_TIME now); // called with lock_ held

    std::atomic<ULONG> refs_{0};
    std::atomic<REFERENCE_TIME> last_{0}; // the last time GetTime gave

    // lock_ guards the advise list, the cookie counter and the worker's state.
    // The worker fires events and semaphores with it held, so that no advise
    // fires after its Unadvise has returned; those kernel calls never call
    // back into the clock. wake_ tells the worker that the list changed.
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace platform::dshow
