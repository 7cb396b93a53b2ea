// WaitUntil: how a test waits for something another thread or process makes
// happen. It looks at the thing itself (a counter, a file, a picture of a
// window) until done() holds or the limit passes, so a passing test never waits
// longer than the event takes, and a loaded machine only makes it look more
// often. The looks start 100 us apart and back off to 20 ms, so the waiting
// thread leaves the cores to the threads it waits for.
//
//   ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 3; }));
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support {

// A minute: generous, since a loaded two-core machine is slow.
inline constexpr std::chrono::milliseconds kWaitLimit{60000};

// True once done() holds; false when the limit passed first.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = kWaitLimit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    std::chrono::microseconds pause{100};
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}

} // namespace test_support
