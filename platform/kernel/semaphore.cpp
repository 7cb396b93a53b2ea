// Semaphores: a count between 0 and a maximum; each satisfied wait takes one.
#include "kernel/named_objects.h"
#include "kernel/wait.h"
#include "platform/sync.h"

namespace platform::kernel {
namespace {

// The count stays within 0 and the maximum: CreateSemaphoreW checks the starting pair, and Release
// refuses any step past the top.
class SemaphoreObject : public Waitable {
public:
    static constexpr HandleKind kKind = HandleKind::Semaphore;

    SemaphoreObject(LONG initial, LONG maximum) : Waitable(kKind), count_(initial), maximum_(maximum) {}

    bool IsSignalled() const override { return count_ > 0; }
    // Takes one without testing the count, so IsSignalled must have been true under the same hold
    // of the lock.
    void Consume() override { --count_; }

    // False when the count would pass the maximum; the count is then unchanged.
    bool Release(LONG amount, LONG* previous)
    {
        std::lock_guard guard(SyncLock());
        // Subtracting keeps the test free of overflow, which count_ + amount could hit near the
        // top of LONG. With maximum 5 and count 3, an amount of 2 passes and 3 is refused.
        if (amount > maximum_ - count_) return false;
        if (previous) *previous = count_;
        count_ += amount;
        // Comes after the count is raised, with the lock still held, so a waiter that looks again
        // finds the new count.
        Signalled();
        return true;
    }

private:
    LONG count_; // guarded by SyncLock
    const LONG maximum_;
};

} // namespace
} // namespace platform::kernel

using namespace platform::kernel;

PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                     LONG lMaximumCount, LPCWSTR lpName)
{
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NamedObjects::Create(HandleKind::Semaphore, lpName, [&] {
        return std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount);
    });
}

PLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG* lpPreviousCount)
{
    auto semaphore = Lookup<SemaphoreObject>(hSemaphore);
    if (!semaphore) return FALSE;
    // A negative amount would pass the maximum test in Release and lower the count, so it is
    // stopped here.
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!semaphore->Release(lReleaseCount, lpPreviousCount)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}
