// Replacements of the nothrow operator new forms that fail on request. They
// allocate through the ordinary operator new, so that delete matches.
#include "alloc_faults.h"

#include <atomic>
#include <new>

namespace libs_test {
namespace {

std::atomic<int> g_countdown{0};
std::atomic<bool> g_failed{false};

bool FailNow()
{
    int left = g_countdown.load();
    while (left > 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) return false;
    g_failed = true;
    return true;
}

}  // namespace

void FailNthNothrowAllocation(int n)
{
    g_failed = false;
    g_countdown = n;
}

bool NothrowFailureHappened() { return g_failed; }

}  // namespace libs_test

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (libs_test::FailNow()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (libs_test::FailNow()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
