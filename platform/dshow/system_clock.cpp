/*
 * Provides a reference clock that reads the performance counter and signals events and semaphores
 * at requested times. AdviseTime and AdvisePeriodic validate their arguments and hand over to Add,
 * which lists the request and starts one worker thread on first use. The worker, in Run,
 * alternates between FireDue and a wait until the next due time. lock_ guards the list and the
 * stop flag, and wake_ tells the worker that either has changed. GetTime uses the same counter
 * without the lock.
 */
#include "dshow/system_clock.h"

#include "com/builtin_classes.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <limits>
#include <new>
#include <platform/kernel.h>

namespace platform::dshow {
namespace {

// CoCreateInstance answers CLSID_SystemClock from the built-in class table.
const com::BuiltinClassRegistrar kRegistrar(CLSID_SystemClock, &SystemClock::Create);

// Doubles as "never": FireDue returns it when nothing is pending, and the advise methods refuse it
// as a due time.
constexpr REFERENCE_TIME kMaxTime = std::numeric_limits<REFERENCE_TIME>::max();
// Also keeps the conversion to nanoseconds in Run within 64 bits.
constexpr REFERENCE_TIME kLongestWait = REFERENCE_TIME(600) * 10000000; // ten minutes

// The monotonic counter in 100-ns units.
REFERENCE_TIME CounterTime()
{
    // Asked once, since the frequency is fixed while the system runs.
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    // The product needs 128 bits: at 10 MHz it would pass 64 bits after about 25 hours. Example:
    // count 4500000 at 3 MHz gives 15000000, or 1.5 s.
    return REFERENCE_TIME(__int128(count.QuadPart) * 10000000 / frequency);
}

} // namespace

HRESULT SystemClock::Create(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* clock = new (std::nothrow) SystemClock;
    if (!clock) return E_OUTOFMEMORY;
    // Held across QueryInterface. After the Release below, the caller's reference is the one left,
    // if the interface was granted.
    clock->AddRef();
    HRESULT hr = clock->QueryInterface(riid, ppv);
    clock->Release();
    return hr;
}

// Runs on the thread of the final Release: stops the worker and joins it.
SystemClock::~SystemClock()
{
    {
        // The worker tests stopping_ under this lock, so the flag cannot change between its test
        // and its wait, where the wake-up would be lost.
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined with the lock released, because the worker must retake it to leave its wait. There is
    // no thread if nothing was ever advised.
    if (worker_.joinable()) worker_.join();
}

STDMETHODIMP SystemClock::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
        *ppv = static_cast<IReferenceClock*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SystemClock::AddRef()
{
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

STDMETHODIMP_(ULONG) SystemClock::Release()
{
    const ULONG before = refs_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before != 0 && "IReferenceClock::Release without references");
    // The object may be gone after this, so the result comes from the local count.
    if (before == 1) delete this;
    return before - 1;
}

// S_FALSE when the time equals the one given last (the clock has not moved).
STDMETHODIMP SystemClock::GetTime(REFERENCE_TIME* pTime)
{
    if (!pTime) return E_POINTER;
    const REFERENCE_TIME now = CounterTime();
    // The last time is shared by all callers, so S_FALSE can refer to a time another thread was
    // given.
    const REFERENCE_TIME before = last_.exchange(now, std::memory_order_relaxed);
    *pTime = now;
    return now == before ? S_FALSE : S_OK;
}

STDMETHODIMP SystemClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                     DWORD_PTR* pdwAdviseCookie)
{
    if (!pdwAdviseCookie) return E_POINTER;
    *pdwAdviseCookie = 0;
    REFERENCE_TIME due;
    // The due time is absolute: base 50000000 plus stream 20000000 gives 70000000. One already
    // past is accepted and fires at once.
    if (__builtin_add_overflow(baseTime, streamTime, &due) || due <= 0 || due == kMaxTime || !hEvent)
        return E_INVALIDARG;
    // Period 0 marks a one-shot advise for FireDue.
    return Add(due, 0, reinterpret_cast<HANDLE>(hEvent), pdwAdviseCookie);
}

STDMETHODIMP SystemClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                         HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie)
{
    if (!pdwAdviseCookie) return E_POINTER;
    *pdwAdviseCookie = 0;
    if (startTime <= 0 || startTime == kMaxTime || periodTime <= 0 || !hSemaphore) return E_INVALIDARG;
    return Add(startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore), pdwAdviseCookie);
}

HRESULT SystemClock::Add(REFERENCE_TIME due, REFERENCE_TIME period, HANDLE handle, DWORD_PTR* cookie)
{
    std::lock_guard lock(lock_);
    try {
        // The new thread blocks on lock_ until Add returns. If the push_back then throws, the idle
        // worker stays for the next advise.
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
        advises_.push_back({nextCookie_, due, period, handle});
    } catch (const std::exception&) { // no memory, or no thread
        return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
    // The new time may be earlier than the one the worker is sleeping towards.
    wake_.notify_one();
    return S_OK;
}

// S_FALSE for a cookie that is not (or no longer) advised.
STDMETHODIMP SystemClock::Unadvise(DWORD_PTR dwAdviseCookie)
{
    std::lock_guard lock(lock_);
    // FireDue runs under the same lock, so the handle is not signalled again once this returns.
    // The worker needs no wake-up: at worst it wakes at the old time and finds nothing due.
    const auto removed = std::erase_if(advises_, [&](const Advise& a) { return a.cookie == dwAdviseCookie; });
    return removed ? S_OK : S_FALSE;
}

// Fires every advise that is due and returns the earliest time still ahead.
REFERENCE_TIME SystemClock::FireDue(REFERENCE_TIME now)
{
    REFERENCE_TIME next = kMaxTime;
    for (auto it = advises_.begin(); it != advises_.end();) {
        if (it->due <= now) {
            if (it->period == 0) {
                SetEvent(it->handle);
                it = advises_.erase(it);
                continue;
            }
            // One count is released however many periods were missed. With due 100, period 30 and
            // now 175, periods is 75 / 30 + 1 = 3 and the next due time is 190, always later than
            // now.
            ReleaseSemaphore(it->handle, 1, nullptr);
            // Next period still ahead; one that cannot be told never comes.
            const REFERENCE_TIME periods = (now - it->due) / it->period + 1;
            REFERENCE_TIME step;
            if (__builtin_mul_overflow(periods, it->period, &step) ||
                __builtin_add_overflow(it->due, step, &it->due))
                it->due = kMaxTime;
        }
        next = std::min(next, it->due);
        ++it;
    }
    return next;
}

// The worker holds lock_ except while it waits, so advises change only between passes.
void SystemClock::Run()
{
    std::unique_lock lock(lock_);
    while (!stopping_) {
        const REFERENCE_TIME now = CounterTime();
        const REFERENCE_TIME next = FireDue(now);
        if (next == kMaxTime) {
            wake_.wait(lock);
        } else {
            // Long waits are cut into slices; the loop looks at the time again.
            const REFERENCE_TIME ahead = std::min<REFERENCE_TIME>(next - now, kLongestWait);
            // ahead is positive, since FireDue leaves only later times. An early or spurious
            // wake-up does no harm: the loop recomputes everything.
            wake_.wait_for(lock, std::chrono::nanoseconds(ahead * 100));
        }
    }
}

} // namespace platform::dshow
