// The fault hook for the benchmark's second build of the memory allocator
// (the one without counters, PLATFORM_ALLOCATOR_UNCOUNTED): the platform's
// own hook is internal to libplatform, and this copy is never failed on
// purpose, so its check stays the one relaxed load that the product makes.
#include "kernel/fault_hook.h"

namespace platform::fault {

std::atomic<bool> g_counting{false};

bool CountAndCheck(PlatformFaultKind)
{
    return false;
}

}  // namespace platform::fault
