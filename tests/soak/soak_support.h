// Helpers of the soak tests: the cycle count, the platform's resource counts,
// the heap in use and the resident set, a module's unload answer, and the one
// line of figures each test prints.
//
// Counts are compared only once the platform has settled: a streaming thread
// that was told to end may still be returning from its routine when Stop
// returns, so a comparison polls (bounded) until the counts match or the
// bound passes, and then compares what it read last. That bound is a
// safeguard against waiting for ever, never a measured time.
#pragma once

#include <gtest/gtest.h>

#include <platform/com.h>
#include <platform/handles.h>
#include <platform/modules.h>
#include <platform/sync.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator replaces malloc, so mallinfo2 would see nothing;
// their run time answers for its own heap (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define SOAK_SANITIZER_HEAP 1
#endif

namespace soak {

// CORVANE_SOAK_CYCLES, else a few for the everyday run.
inline int Cycles()
{
    const char* text = std::getenv("CORVANE_SOAK_CYCLES");
    const int cycles = text ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : 30;
}

// Cycles before the first reading: long enough for caches (the registry's
// statements and pages, the codecs' pools, the screen's glyphs) to fill.
inline int WarmUpCycles(int cycles) { return cycles < 30 ? (cycles + 2) / 3 : 10; }

// Growth of the heap that the tests accept. The heap is read after every
// cycle from the warm-up on. Some of what it holds between cycles fills up
// to a bound at a pace set by the threads' timing (under ThreadSanitizer the
// graph's rose by up to 1 MiB and then stayed level; glibc's per-thread chunk
// caches count as in use), so the end is compared with the peak of the first
// half of the readings: what rises beyond that is growth. More than about a
// kilobyte a cycle over 1,000 cycles exceeds the margin.
inline constexpr size_t kHeapMargin = 512u << 10;

struct Counts {
    long taskMemory = 0;
    DWORD handles = 0;
    DWORD threads = 0;
    bool operator==(const Counts&) const = default;
};

inline Counts Now() { return {PlatformTaskMemBlockCount(), PlatformKernelHandleCount(), PlatformThreadCount()}; }

// Polls until the counts equal expected (at most a minute: a loaded machine
// is slow to end threads); the last reading.
inline Counts Settled(const Counts& expected)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Counts now = Now();
    while (!(now == expected) && std::chrono::steady_clock::now() < bound) {
        Sleep(2);
        now = Now();
    }
    return now;
}

inline void ExpectCounts(const Counts& now, const Counts& start, const char* when)
{
    EXPECT_EQ(now.taskMemory, start.taskMemory) << "task memory blocks " << when;
    EXPECT_EQ(now.handles, start.handles) << "kernel handles " << when;
    EXPECT_EQ(now.threads, start.threads) << "threads " << when;
}

// Bytes of heap the program has allocated and not freed.
inline size_t HeapInUse()
{
#ifdef SOAK_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

inline size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// The heap after each measured cycle, and the resident set at the first and
// the last reading.
class MemoryTrend {
public:
    // Room for every reading up front, so that the readings are not growth.
    explicit MemoryTrend(int readings) { heap_.reserve(size_t(readings > 0 ? readings : 0)); }
    void Add()
    {
        heap_.push_back(HeapInUse());
        resident_[heap_.size() == 1 ? 0 : 1] = ResidentBytes();
    }
    size_t First() const { return heap_.empty() ? 0 : heap_.front(); }
    size_t Last() const { return heap_.empty() ? 0 : heap_.back(); }
    size_t FirstHalfPeak() const
    {
        size_t peak = 0;
        for (size_t i = 0; i < (heap_.size() + 1) / 2; ++i) peak = std::max(peak, heap_[i]);
        return peak;
    }
    size_t FirstResident() const { return resident_[0]; }
    size_t LastResident() const { return heap_.size() > 1 ? resident_[1] : resident_[0]; }

private:
    std::vector<size_t> heap_;
    size_t resident_[2] = {};
};

inline void ExpectNoGrowth(const MemoryTrend& memory)
{
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer's figure counts its per-thread caches as allocated and
    // wanders by a megabyte either way; the heap is checked in the ASan and
    // plain builds (which run the same cycles) and only printed here.
    (void)memory;
    return;
#endif
    EXPECT_LE(memory.Last(), memory.FirstHalfPeak() + kHeapMargin)
        << "the heap in use rose by " << (memory.Last() - memory.FirstHalfPeak())
        << " bytes over the peak of the first half of the cycles";
}

// The module's DllCanUnloadNow: S_OK when none of its objects is alive.
inline HRESULT ModuleCanUnload(const char16_t* module)
{
    HMODULE library = LoadLibraryW(module);
    if (!library) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(library, u"DllCanUnloadNow"));
    const HRESULT hr = entry ? entry() : E_NOINTERFACE;
    FreeLibrary(library);
    return hr;
}

// One line that soak.sh collects: cycles, time, counts, memory.
inline void Report(const char* name, int cycles, double seconds, const Counts& start, const Counts& end,
                   const MemoryTrend& memory)
{
    auto kib = [](size_t bytes) { return static_cast<long long>(bytes / 1024); };
    std::printf("soak %s: %d cycles in %.1f s; task memory %ld -> %ld blocks, handles %u -> %u, threads %u -> %u; "
                "heap %lld KiB after the warm-up, %lld KiB at the end (first-half peak %lld, margin %lld); "
                "resident %lld -> %lld KiB\n",
                name, cycles, seconds, start.taskMemory, end.taskMemory, start.handles, end.handles, start.threads,
                end.threads, kib(memory.First()), kib(memory.Last()), kib(memory.FirstHalfPeak()), kib(kHeapMargin),
                kib(memory.FirstResident()), kib(memory.LastResident()));
    std::fflush(stdout);
}

}  // namespace soak
