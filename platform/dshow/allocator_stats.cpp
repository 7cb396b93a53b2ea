// PlatformGetAllocatorStats: the per-connection counters' reader. Only the
// platform's own allocators are counted; any other answers E_NOINTERFACE.
#include <platform/connection_stats.h>

#include "dshow/memory_allocator.h"

PLATFORM_API HRESULT PlatformGetAllocatorStats(IMemAllocator* allocator, PLATFORM_ALLOCATOR_STATS* stats)
{
    if (!allocator || !stats) return E_POINTER;
    if (stats->cbSize != sizeof(PLATFORM_ALLOCATOR_STATS)) return E_INVALIDARG;
    // Known by its address among the allocators alive: an outside object is
    // never called nor read, so it cannot pass for one (see FromInterface).
    auto* own = platform::dshow::MemoryAllocator::FromInterface(allocator);
    if (!own) return E_NOINTERFACE;
    own->ReadStats(*stats);
    return S_OK;
}
