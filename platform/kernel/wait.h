// The waiting machinery shared by events, semaphores and threads.
//
// A Waitable is a kernel object with a signal state. All signal states and all
// waiter lists are guarded by one lock, SyncLock(), so that a wait for several
// objects sees and consumes them at one instant. A waiting thread registers a
// Waiter on each object it waits for; whoever signals an object (Signalled)
// walks that object's waiters in arrival order and completes every one whose
// wait is now satisfied, consuming what the wait takes (an automatic-reset
// event's signal, one semaphore count). A completed waiter is handed its
// result directly, so a pulse that is set and reset under the lock still
// releases the threads that were waiting. SyncLock is a leaf lock: no other
// lock is taken while it is held.
#pragma once

#include "kernel/handle_table.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::kernel {

std::mutex& SyncLock();

struct Waiter;

class Waitable : public KernelObject {
public:
    using KernelObject::KernelObject;

    // Called with SyncLock held.
    virtual bool IsSignalled() const = 0;
    virtual void Consume() = 0; // a satisfied wait takes its share

    // Completes the waiters this object's new signal satisfies; call with
    // SyncLock held after making the object signalled.
    void Signalled();

    // Waits blocked on this object now; takes SyncLock.
    size_t WaiterCount();

private:
    friend struct WaitOperation;
    std::vector<Waiter*> waiters_; // guarded by SyncLock; in arrival order
};

// Waits for one or all of the objects; the result is WAIT_OBJECT_0 + index,
// WAIT_TIMEOUT or WAIT_FAILED (with the last error set).
DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all, DWORD timeout_ms);

} // namespace platform::kernel
