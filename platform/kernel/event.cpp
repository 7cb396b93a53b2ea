// Events: manual and automatic reset, changed only through EventModify.
#include "kernel/named_objects.h"
#include "kernel/wait.h"
#include "platform/sync.h"

namespace platform::kernel {
namespace {

// Implements events as waitable objects with one flag guarded by SyncLock. Creation goes through
// NamedObjects, while SetEvent, ResetEvent and PulseEvent reach the flag through EventModify,
// which checks the operation and calls Modify. IsSignalled and Consume are the overrides that show
// and take the signal.
class EventObject : public Waitable {
public:
    static constexpr HandleKind kKind = HandleKind::Event;

    EventObject(bool manual_reset, bool initial_state)
        : Waitable(kKind), manual_reset_(manual_reset), signalled_(initial_state)
    {
    }

    bool IsSignalled() const override { return signalled_; }
    void Consume() override
    {
        // A manual-reset event stays signalled until it is reset; an automatic one is used up
        // here.
        if (!manual_reset_) signalled_ = false;
    }

    void Modify(DWORD func)
    {
        std::lock_guard guard(SyncLock());
        if (func == EVENT_RESET) {
            signalled_ = false;
            return;
        }
        signalled_ = true;
        // The flag is raised before this call, and a pulse drops it only afterwards, with SyncLock
        // taken once for the whole sequence.
        Signalled();
        if (func == EVENT_PULSE) signalled_ = false;
    }

private:
    const bool manual_reset_;
    bool signalled_; // guarded by SyncLock
};

} // namespace
} // namespace platform::kernel

using namespace platform::kernel;

PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                 BOOL bInitialState, LPCWSTR lpName)
{
    return NamedObjects::Create(HandleKind::Event, lpName, [&] {
        return std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    });
}

PLATFORM_API BOOL EventModify(HANDLE hEvent, DWORD func)
{
    // Modify treats whatever is not a reset as a set, so unknown values have to be stopped here.
    if (func != EVENT_PULSE && func != EVENT_RESET && func != EVENT_SET) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto event = Lookup<EventObject>(hEvent);
    if (!event) return FALSE;
    event->Modify(func);
    return TRUE;
}

PLATFORM_API BOOL SetEvent(HANDLE hEvent)
{
    return EventModify(hEvent, EVENT_SET);
}
PLATFORM_API BOOL ResetEvent(HANDLE hEvent)
{
    return EventModify(hEvent, EVENT_RESET);
}
PLATFORM_API BOOL PulseEvent(HANDLE hEvent)
{
    return EventModify(hEvent, EVENT_PULSE);
}
