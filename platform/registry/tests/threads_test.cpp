// Many threads of one process on the registry at once: every call is
// serialised on the one connection, handles are not mixed up.
#include "temp_hive.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace registry_test;

namespace {

class RegistryThreads : public TempHive {};

TEST_F(RegistryThreads, ConcurrentCallsKeepEveryThreadsKeysApart)
{
    constexpr int kThreads = 8, kRounds = 100;
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized, so each thread can write its own element
    // without a lock. The counts are checked after the join.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // Thread 2 works under "Threads\C", so no two threads share a key.
            std::u16string base = u"Threads\\" + std::u16string(1, char16_t(u'A' + t));
            for (int i = 0; i < kRounds; ++i) {
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, nullptr, 0, 0, nullptr, &key,
                                    nullptr)) {
                    ++failures[t];
                    continue;
                }
                // Differs for each thread and round: thread 3, round 7 writes 3007. Reading back
                // another number means that calls or handles got mixed up.
                DWORD value = DWORD(t * 1000 + i), back = 0, size = 4;
                RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
                RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size);
                if (back != value) ++failures[t];
                if (RegCloseKey(key) != ERROR_SUCCESS) ++failures[t];
                // Deletes in rounds 0, 25, 50 and 75, so the next round has to create the key
                // again. Round 99 does not delete, which is why all 8 keys are there at the end.
                if (i % 25 == 0) RegDeleteKeyW(HKEY_CURRENT_USER, base.c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;

    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Threads", 0, 0, &root), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(root).size(), size_t(kThreads));
    RegCloseKey(root);
}

} // namespace
