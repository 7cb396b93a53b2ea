// Fault injection: the counts and the one pending fault. The arm is one
// 64-bit word (kinds in the top byte, calls left in the rest) changed by
// compare-and-swap, so concurrent calls fire it exactly once.
#include "kernel/fault_hook.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::fault {

// Counts hooked platform calls by kind and makes one chosen call fail. ShouldFail leads here only
// while g_counting is on; CountAndCheck then raises the kind's count and steps the armed word down
// until it fires. PlatformFaultArm sets that word, for a caller or at start-up for CORVANE_FAULT.
// Firing clears the word but leaves counting on.
std::atomic<bool> g_counting{false};

namespace {

constexpr int kMaskShift = 56;
constexpr unsigned long long kLeftMask = (1ull << kMaskShift) - 1;

std::atomic<DWORD> g_calls[PLATFORM_FAULT_KIND_COUNT];
std::atomic<DWORD> g_injected{0};
std::atomic<unsigned long long> g_arm{0};
std::atomic<bool> g_announce{false};   // armed from the environment: say when it fires

constexpr const char* kNames[PLATFORM_FAULT_KIND_COUNT] = {"taskmem", "createfile", "writefile", "readfile",
                                                          "getbuffer"};

// CORVANE_FAULT=KIND[+KIND...]:N
void ArmFromEnvironment()
{
    const char* text = std::getenv("CORVANE_FAULT");
    if (!text || !*text) return;
    std::string_view spec(text);
    // "createfile+writefile:3" yields two kind bits and n = 3: the third call fails, counting both
    // kinds together.
    const size_t colon = spec.rfind(':');
    DWORD kinds = 0;
    unsigned long n = 0;
    bool ok = colon != std::string_view::npos && colon + 1 < spec.size();
    if (ok) {
        std::string_view names = spec.substr(0, colon);
        while (ok && !names.empty()) {
            const size_t plus = names.find('+');
            const std::string_view name = names.substr(0, plus);
            DWORD bit = 0;
            if (name == "any") bit = PLATFORM_FAULT_ALL;
            for (int k = 0; k < int(PLATFORM_FAULT_KIND_COUNT); ++k)
                if (name == kNames[k]) bit = PLATFORM_FAULT_MASK(k);
            // One unknown name rejects the whole setting, so a misspelt list is not armed in part.
            ok = bit != 0;
            kinds |= bit;
            names = plus == std::string_view::npos ? std::string_view() : names.substr(plus + 1);
        }
        char* end = nullptr;
        n = std::strtoul(text + colon + 1, &end, 10);
        // The number must run to the end of the text, so "3x" is refused; the upper bound lets the
        // cast to DWORD below keep the value.
        ok = ok && end && *end == '\0' && n > 0 && n <= 0xFFFFFFFFul;
    }
    if (!ok) {
        std::fprintf(stderr,
                     "corvane: CORVANE_FAULT=%s ignored; the form is KIND[+KIND...]:N with KIND taskmem, "
                     "createfile, writefile, readfile, getbuffer or any, and N >= 1\n",
                     text);
        return;
    }
    g_announce.store(true, std::memory_order_relaxed);
    PlatformFaultArm(kinds, DWORD(n));
}

// Exists for its initialiser, which reads the environment during static initialisation. The
// atomics it touches are constant-initialised and so ready by then.
[[maybe_unused]] const bool g_armedFromEnvironment = (ArmFromEnvironment(), true);

}  // namespace

bool CountAndCheck(PlatformFaultKind kind)
{
    // This count is for one kind, while the calls left in the arm are shared by the armed kinds,
    // so the number in the message can differ from N.
    const DWORD call = g_calls[kind].fetch_add(1, std::memory_order_relaxed) + 1;
    unsigned long long arm = g_arm.load(std::memory_order_acquire);
    for (;;) {
        if (!((arm >> kMaskShift) & PLATFORM_FAULT_MASK(kind))) return false;
        const unsigned long long left = arm & kLeftMask;
        // Subtracting 1 while more than one call is left changes only the low 56 bits. The last
        // call swaps in 0, which drops the kinds together with the count.
        const unsigned long long next = left <= 1 ? 0 : arm - 1;
        // A failed exchange reloads arm and the loop tests the kind again, so a thread that loses
        // the race for the last call finds 0 and does not fail.
        if (g_arm.compare_exchange_weak(arm, next, std::memory_order_acq_rel)) {
            if (left > 1) return false;
            g_injected.fetch_add(1, std::memory_order_relaxed);
            if (g_announce.load(std::memory_order_relaxed))
                std::fprintf(stderr, "corvane: fault injected: %s call %lu fails\n", kNames[kind],
                             static_cast<unsigned long>(call));
            return true;
        }
    }
}

}  // namespace platform::fault

using namespace platform::fault;

PLATFORM_API void PlatformFaultReset()
{
    g_arm.store(0, std::memory_order_release);
    for (auto& calls : g_calls) calls.store(0, std::memory_order_relaxed);
    g_injected.store(0, std::memory_order_relaxed);
    g_counting.store(true, std::memory_order_release);
}

PLATFORM_API BOOL PlatformFaultArm(DWORD kinds, DWORD n)
{
    // A count of 0 must be refused: CountAndCheck would treat it like 1 and fire on the next call.
    if (n == 0 || kinds == 0 || (kinds & ~DWORD(PLATFORM_FAULT_ALL))) return FALSE;
    g_arm.store((static_cast<unsigned long long>(kinds) << kMaskShift) | n, std::memory_order_release);
    g_counting.store(true, std::memory_order_release);
    return TRUE;
}

PLATFORM_API void PlatformFaultDisarm() { g_arm.store(0, std::memory_order_release); }

PLATFORM_API void PlatformFaultOff()
{
    // The counts are kept and can still be read; PlatformFaultReset is what clears them.
    g_arm.store(0, std::memory_order_release);
    g_counting.store(false, std::memory_order_release);
}

PLATFORM_API DWORD PlatformFaultCallCount(DWORD kind)
{
    return kind < PLATFORM_FAULT_KIND_COUNT ? g_calls[kind].load(std::memory_order_relaxed) : 0;
}

PLATFORM_API DWORD PlatformFaultInjectedCount() { return g_injected.load(std::memory_order_relaxed); }
