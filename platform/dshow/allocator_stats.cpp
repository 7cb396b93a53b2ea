// PlatformGetAllocatorStats: the per-connection counters' reader. The counters
// themselves are not kept yet; every allocator answers as uncounted.
#include <platform/connection_stats.h>

PLATFORM_API HRESULT PlatformGetAllocatorStats(IMemAllocator* allocator, PLATFORM_ALLOCATOR_STATS* stats)
{
    if (!allocator || !stats) return E_POINTER;
    if (stats->cbSize != sizeof(PLATFORM_ALLOCATOR_STATS)) return E_INVALIDARG;
    return E_NOINTERFACE;
}
