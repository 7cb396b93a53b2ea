// The check each hooked platform call makes (see platform/fault_injection.h).
#pragma once

#include <atomic>

#include "platform/fault_injection.h"

namespace platform::fault {

extern std::atomic<bool> g_counting;
bool CountAndCheck(PlatformFaultKind kind);

// True when this call is the one to fail. Off, one relaxed load.
inline bool ShouldFail(PlatformFaultKind kind)
{
    if (!g_counting.load(std::memory_order_relaxed)) [[likely]]
        return false;
    return CountAndCheck(kind);
}

}  // namespace platform::fault
