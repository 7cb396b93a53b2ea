// Task memory: the allocator for memory that crosses an interface. It is the
// C heap with a count of live blocks, so tests can see what a caller forgot
// to free (BSTRs are task memory too and are counted).
#include "platform/com.h"

#include "kernel/fault_hook.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> g_liveBlocks{0};
}

PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    if (platform::fault::ShouldFail(PLATFORM_FAULT_TASKMEM)) return nullptr;
    void* block = std::malloc(cb ? cb : 1); // a zero-byte block is still a block
    if (block) g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    if (!pv) return CoTaskMemAlloc(cb);
    if (cb == 0) {
        CoTaskMemFree(pv);
        return nullptr;
    }
    if (platform::fault::ShouldFail(PLATFORM_FAULT_TASKMEM)) return nullptr;
    return std::realloc(pv, cb); // on failure the old block stays live and counted
}

PLATFORM_API void CoTaskMemFree(LPVOID pv)
{
    if (!pv) return;
    std::free(pv);
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

PLATFORM_API long PlatformTaskMemBlockCount()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}
