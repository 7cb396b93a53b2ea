// EventLog under several threads at once: every line arrives whole, with its
// own CR LF, and none is lost.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "event_log.h"
#include "test_support.h"

namespace monitor {
namespace {

// Four threads record 400 numbered lines each into one shared log, and the texts are then read
// back into a set. Torn text would fail the line parser or leave an expected text missing, and a
// lost line would leave fewer than 4 * 400 = 1600 distinct entries.
TEST(EventLogThreadsTest, ConcurrentLinesNeverInterleave)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    libs_test::TempDir dir;
    {
        // The block ends the log's life before the file is read, and the joins inside it come
        // first because the threads hold a reference to it.
        EventLog log;
        log.SetFileName(dir.WidePath("a.log").c_str());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.Record([&](LogText& text) { text.Text(u"thread ").Number(t).Text(u" line ").Number(i); });
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    std::set<std::u16string> seen;
    for (const libs_test::LogLine& line : libs_test::ReadLogLines(dir.Path("a.log"))) seen.insert(line.text);
    ASSERT_EQ(seen.size(), size_t{kThreads * kLines});
    for (int t = 0; t < kThreads; ++t) {
        const std::string text = "thread " + std::to_string(t) + " line " + std::to_string(kLines - 1);
        EXPECT_TRUE(seen.count(libs_test::Wide(text)));
    }
}

}  // namespace
}  // namespace monitor
