/*
 * Blocks threads until kernel objects are signalled. A wait first tries to satisfy itself under
 * SyncLock; failing that, it registers a Waiter with its objects and sleeps on that Waiter's
 * condition variable. The thread that later signals an object retries the registered waits,
 * consumes on their behalf, unregisters them and wakes them. The exported calls turn handles into
 * shared_ptrs, which keep the objects alive for the whole wait.
 */
#include "kernel/wait.h"

#include "platform/sync.h"

#include <algorithm>
#include <chrono>

namespace platform::kernel {

std::mutex& SyncLock()
{
    static std::mutex* lock = new std::mutex; // never destroyed: threads may outlive statics
    return *lock;
}

// Lives on the waiting thread's stack, so it must be off all waiter lists before WaitForObjects
// returns. The object pointers are borrowed from the caller's shared_ptrs.
struct Waiter {
    std::vector<Waitable*> objects;
    bool wait_all = false;
    DWORD result = WAIT_TIMEOUT; // set when completed
    bool done = false;
    std::condition_variable wake;
};

// The steps of a wait on a Waiter's objects; every function is called with
// SyncLock held.
struct WaitOperation {
    // Consumes and returns true when the waiter's wait is satisfied now.
    static bool TrySatisfy(Waiter& w)
    {
        if (w.wait_all) {
            // Checks them all before consuming any, so a wait that cannot finish yet takes
            // nothing.
            for (Waitable* object : w.objects)
                if (!object->IsSignalled()) return false;
            for (Waitable* object : w.objects)
                object->Consume();
            w.result = WAIT_OBJECT_0;
            return true;
        }
        // The lowest signalled index wins: with objects 1 and 2 both signalled, only object 1 is
        // consumed and the result is WAIT_OBJECT_0 + 1.
        for (size_t i = 0; i < w.objects.size(); ++i) {
            if (w.objects[i]->IsSignalled()) {
                w.objects[i]->Consume();
                w.result = WAIT_OBJECT_0 + DWORD(i);
                return true;
            }
        }
        return false;
    }

    static void Register(Waiter& w)
    {
        for (Waitable* object : w.objects)
            object->waiters_.push_back(&w);
    }

    static void Unregister(Waiter& w)
    {
        // Removes every entry, including the second one of an object listed twice.
        for (Waitable* object : w.objects)
            std::erase(object->waiters_, &w);
    }

    static void SignalWalk(Waitable& object)
    {
        // Completing a waiter removes it from this list, so walk a copy.
        std::vector<Waiter*> waiters = object.waiters_;
        for (Waiter* w : waiters) {
            // Checked again each round because the waiter just completed may have consumed the
            // signal; the rest then stay queued.
            if (!object.IsSignalled()) return;
            if (w->done || !TrySatisfy(*w)) continue; // done: listed twice
            Unregister(*w);
            w->done = true;
            // The Waiter cannot vanish during the walk: its thread needs SyncLock to leave the
            // wait.
            w->wake.notify_one();
        }
    }
};

void Waitable::Signalled()
{
    WaitOperation::SignalWalk(*this);
}

size_t Waitable::WaiterCount()
{
    std::lock_guard guard(SyncLock());
    return waiters_.size();
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all, DWORD timeout_ms)
{
    Waiter w;
    w.wait_all = wait_all;
    for (const auto& object : objects)
        w.objects.push_back(object.get());

    std::unique_lock lock(SyncLock());
    if (WaitOperation::TrySatisfy(w)) return w.result;
    // A zero timeout only polls and never joins a list.
    if (timeout_ms == 0) return WAIT_TIMEOUT;

    WaitOperation::Register(w);
    if (timeout_ms == INFINITE) {
        w.wake.wait(lock, [&] { return w.done; });
    } else {
        // A fixed point on the steady clock, so spurious wakes do not lengthen the wait and wall
        // clock changes do not affect it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // The predicate is tested once more at the deadline, so a wait completed just then returns
        // its result rather than losing what was consumed for it.
        if (!w.wake.wait_until(lock, deadline, [&] { return w.done; })) {
            WaitOperation::Unregister(w);
            return WAIT_TIMEOUT;
        }
    }
    return w.result;
}

} // namespace platform::kernel

using namespace platform::kernel;

namespace {

// The cast in FindWaitable is unchecked, so a kind belongs here only if its class derives from
// Waitable.
constexpr unsigned kWaitableKinds =
    KindBit(HandleKind::Event) | KindBit(HandleKind::Semaphore) | KindBit(HandleKind::Thread);

std::shared_ptr<Waitable> FindWaitable(HANDLE handle)
{
    return std::static_pointer_cast<Waitable>(HandleTable::Find(handle, kWaitableKinds));
}

} // namespace

PLATFORM_API DWORD PlatformWaiterCount(HANDLE hObject)
{
    std::shared_ptr<Waitable> object = FindWaitable(hObject);
    return object ? DWORD(object->WaiterCount()) : 0;
}

PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    std::shared_ptr<Waitable> object = FindWaitable(hHandle);
    if (!object) return WAIT_FAILED;
    return WaitForObjects({object}, false, dwMilliseconds);
}

PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<Waitable> object = FindWaitable(lpHandles[i]);
        if (!object) return WAIT_FAILED;
        // Waiting for all of one object twice would consume it twice.
        if (bWaitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return WaitForObjects(objects, bWaitAll != FALSE, dwMilliseconds);
}
