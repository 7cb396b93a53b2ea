/*
 * Fails a scenario's platform calls one at a time and judges how it copes. Walk first runs the
 * scenario without faults to count its calls of each kind, then runs it again with one call armed
 * to fail. The scenario fills an Outcome through Step, Broken and ExpectNothingLeft, and Report
 * turns its broken entries into test failures. In the armed runs a reported failure is acceptable
 * in itself; a broken rule is not.
 */
#include "fault_walk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <framework/module_state.h>
#include <platform/handles.h>
#include <platform/modules.h>
#include <platform/sync.h>
#include <wait_until.h>

namespace faults {

bool IsPublishedFailure(HRESULT hr)
{
    if (SUCCEEDED(hr)) return false;
    const DWORD code = DWORD(hr);
    // The mask drops the severity bit and the two bits below it: 0x80070070 shifts to 0x8007 and
    // leaves 7, so any Win32 code passes.
    const DWORD facility = (code >> 16) & 0x1FFF;
    if (facility == 7) return true;                               // HRESULT_FROM_WIN32
    // 0x80040154 passes, while 0x80040005 is too low and counts as made up.
    if (facility == 4) return (code & 0xFFFF) >= 0x0100;          // COM class/registry/DirectShow codes
    switch (code) {
    case 0x80004001:   // E_NOTIMPL
    case 0x80004002:   // E_NOINTERFACE
    case 0x80004003:   // E_POINTER
    case 0x80004004:   // E_ABORT
    case 0x80004005:   // E_FAIL
    case 0x8000FFFF:   // E_UNEXPECTED
        return true;
    default:
        return false;
    }
}

// A published failure only marks the run as failed; an unpublished code also lands in broken,
// which fails the test.
bool Outcome::Step(HRESULT hr, const char* what)
{
    if (SUCCEEDED(hr)) return true;
    failureReported = true;
    failures.emplace_back(what, hr);
    if (!IsPublishedFailure(hr)) {
        char text[160];
        std::snprintf(text, sizeof text, "%s answered 0x%08X, not a published failure code", what, unsigned(hr));
        broken.push_back(text);
    }
    return false;
}

Counters Counters::Now()
{
    return {PlatformTaskMemBlockCount(), PlatformKernelHandleCount(), PlatformThreadCount(),
            framework::LiveObjectCount()};
}

std::string Describe(const Counters& c)
{
    std::ostringstream text;
    text << "task memory blocks " << c.taskBlocks << ", kernel handles " << c.handles << ", threads " << c.threads
         << ", test objects " << c.testObjects;
    return text.str();
}

void ExpectNothingLeft(const Counters& start, const char* const* modules, Outcome& run)
{
    // Threads that were told to end may still be on their way out; on a
    // loaded machine that takes a while (a minute is the limit).
    Counters now;
    // Unused libraries are freed again on each poll, because a module may become unloadable only
    // after a thread has ended. The last reading stays in now for the message below.
    test_support::WaitUntil([&] {
        CoFreeUnusedLibraries();
        now = Counters::Now();
        return now == start;
    });
    if (!(now == start)) run.Broken("left behind: " + Describe(now) + " (at start: " + Describe(start) + ")");
    for (const char* const* m = modules; *m; ++m) {
        // Widens byte by byte, so module names must be ASCII; the list ends at a null pointer.
        std::u16string name(*m, *m + std::strlen(*m));
        HMODULE module = GetModuleHandleW(name.c_str());
        if (!module) continue;
        auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(module, u"DllCanUnloadNow"));
        if (canUnload && canUnload() != S_OK) run.Broken(std::string(*m) + " still has live objects");
    }
}

namespace {

// Indexed by fault kind, so the order must follow the platform's constants.
const char* const kKindNames[PLATFORM_FAULT_KIND_COUNT] = {"CoTaskMemAlloc/Realloc", "CreateFileW", "WriteFile",
                                                          "ReadFile", "GetBuffer"};

bool FullWalk()
{
    const char* walk = std::getenv("CORVANE_FAULT_WALK");
    return walk && std::strcmp(walk, "full") == 0;
}

void Report(const char* scenario, const char* what, const Outcome& run)
{
    for (const std::string& b : run.broken) ADD_FAILURE() << scenario << ", " << what << ": " << b;
}

}  // namespace

WalkTotals Walk(const char* scenario, const std::function<Outcome()>& once, DWORD budget)
{
    WalkTotals totals;
    PlatformFaultReset();
    const Outcome clean = once();
    for (int k = 0; k < PLATFORM_FAULT_KIND_COUNT; ++k) totals.calls[k] = PlatformFaultCallCount(DWORD(k));
    PlatformFaultOff();
    Report(scenario, "without faults", clean);
    EXPECT_FALSE(clean.failureReported) << scenario << " fails without a fault";
    // Without a good first run, later failures could not be put down to the injected fault.
    if (clean.failureReported || !clean.broken.empty()) return totals;

    const auto began = std::chrono::steady_clock::now();
    const bool full = FullWalk();
    for (int k = 0; k < PLATFORM_FAULT_KIND_COUNT; ++k) {
        const DWORD count = totals.calls[k];
        // With 90 calls and a budget of 40 the stride is 129 / 40 = 3: calls 1, 4, ... 88 fail,
        // then 90, as the step is cut short to reach the last call. That makes 31 runs; the most
        // is budget + 1. A strided walk needs a budget above zero.
        const DWORD stride = full || count <= budget ? 1 : (count + budget - 1) / budget;
        for (DWORD n = 1; n <= count; n = (n + stride > count && n != count) ? count : n + stride) {
            // Restarts the call numbering, so that n means the same call as in the counting run.
            PlatformFaultReset();
            PlatformFaultArm(PLATFORM_FAULT_MASK(k), n);
            const Outcome run = once();
            const DWORD injected = PlatformFaultInjectedCount();
            PlatformFaultOff();
            totals.injected += injected;
            ++totals.runs;
            char what[96];
            std::snprintf(what, sizeof what, "%s call %lu of %lu failed", kKindNames[k], static_cast<unsigned long>(n),
                          static_cast<unsigned long>(count));
            Report(scenario, what, run);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("[ faults   ] %s (%s walk):", scenario, full ? "full" : "stride");
    for (int k = 0; k < PLATFORM_FAULT_KIND_COUNT; ++k)
        std::printf(" %s %lu;", kKindNames[k], static_cast<unsigned long>(totals.calls[k]));
    std::printf(" %lu runs, %lu faults injected, %.1f s\n", static_cast<unsigned long>(totals.runs),
                static_cast<unsigned long>(totals.injected), seconds);
    std::fflush(stdout);
    return totals;
}

}  // namespace faults
