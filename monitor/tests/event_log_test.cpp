// EventLog: the line format, appending, which file gets which lines, the
// share modes that let others read a growing log and keep a second writer out,
// and GetCurFile.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <platform/kernel.h>

#include "event_log.h"
#include "test_support.h"

// POSIX leaves this declaration to the program. The spawned child receives this environment,
// including the variables set just before.
extern char** environ;

namespace monitor {
namespace {

using libs_test::ReadBytes;
using libs_test::ReadLogLines;
using libs_test::TempDir;
using libs_test::Texts;

void Line(EventLog& log, const char16_t* text)
{
    log.Record([&](LogText& t) { t.Text(text); });
}

TEST(EventLogTest, LinesAreTimeColonTextCrLfInUtf16WithoutBom)
{
    TempDir dir;
    EventLog log;
    log.SetFileName(dir.WidePath("a.log").c_str());
    // One event covers lower-case hexadecimal without prefix, a negative decimal and a character
    // outside ASCII.
    log.Record([](LogText& t) { t.Hex(0x1c2a40).Text(u" Sample ").Number(-4096).Text(u" \u00e9"); });

    const std::vector<unsigned char> bytes = ReadBytes(dir.Path("a.log"));
    // Guards both the fixed indexes and the end() - 4 below, which would be out of range in a
    // shorter file.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_NE(bytes[0], 0xFF);   // no byte-order mark: the file starts with the time's digits
    // The first digit is ASCII, so in little-endian UTF-16 its second byte is zero.
    EXPECT_EQ(bytes[1], 0);
    const std::vector<unsigned char> tail(bytes.end() - 4, bytes.end());
    EXPECT_EQ(tail, (std::vector<unsigned char>{'\r', 0, '\n', 0}));
    const auto lines = ReadLogLines(dir.Path("a.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"1c2a40 Sample -4096 \u00e9");
    EXPECT_GE(lines[0].ms, 0);
    EXPECT_LT(lines[0].ms, 10000);
}

TEST(EventLogTest, TimeColumnCountsFromTheLogsCreation)
{
    TempDir dir;
    EventLog log;   // the filter object's birth
    // The wait falls between making the log and naming its file. If time counted from the opening
    // of the file, the column would be near 0 instead of at least 120.
    Sleep(120);
    log.SetFileName(dir.WidePath("a.log").c_str());
    Line(log, u"late");
    const auto lines = ReadLogLines(dir.Path("a.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(lines[0].ms, 120);
}

TEST(EventLogTest, NewLinesFollowExistingContentDirectly)
{
    TempDir dir;
    // Three UTF-16 units without a line end, so the next write lands right behind them.
    libs_test::WriteBytes(dir.Path("a.log"), {'o', 0, 'l', 0, 'd', 0});   // no CR LF at its end
    {
        // The scope ends before the next log is made: its destructor closes the file, which
        // otherwise would refuse a second writer.
        EventLog log;
        log.SetFileName(dir.WidePath("a.log").c_str());
        Line(log, u"first");
    }
    EventLog again;
    again.SetFileName(dir.WidePath("a.log").c_str());
    Line(again, u"second");
    const std::u16string text = libs_test::ReadLogText(dir.Path("a.log"));
    ASSERT_TRUE(text.starts_with(u"old"));   // the old line continues with the first new one
    // Dropping the three units of "old" leaves text that starts with a time column and parses as
    // whole lines.
    EXPECT_EQ(Texts(libs_test::ParseLogLines(text.substr(3))), (std::vector<std::u16string>{u"first", u"second"}));
}

TEST(EventLogTest, LinesGoToTheFileNamedLastAndNowhereWithoutOne)
{
    TempDir dir;
    EventLog log;
    // Nothing is queued while no file is open, so neither this line nor the one for the missing
    // folder may turn up later in one.log.
    Line(log, u"before any name");
    log.SetFileName(dir.WidePath("missing/a.log").c_str());
    Line(log, u"into a missing folder");
    log.SetFileName(dir.WidePath("one.log").c_str());
    Line(log, u"one");
    log.SetFileName(dir.WidePath("two.log").c_str());
    Line(log, u"two");

    // Opening creates a missing file but not a missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
    EXPECT_EQ(Texts(ReadLogLines(dir.Path("one.log"))), std::vector<std::u16string>{u"one"});
    EXPECT_EQ(Texts(ReadLogLines(dir.Path("two.log"))), std::vector<std::u16string>{u"two"});
}

TEST(EventLogTest, ASecondLogOnTheSameFileWritesNothing)
{
    TempDir dir;
    EventLog first, second;
    // The order decides who writes: the first log opens with FILE_SHARE_READ only, so the second
    // open for writing fails and that log stays without a file.
    first.SetFileName(dir.WidePath("a.log").c_str());
    second.SetFileName(dir.WidePath("a.log").c_str());   // refused: the first holds it for writing
    Line(first, u"first");
    Line(second, u"second");
    EXPECT_EQ(Texts(ReadLogLines(dir.Path("a.log"))), std::vector<std::u16string>{u"first"});

    LPOLESTR name = nullptr;
    ASSERT_EQ(second.GetCurFile(&name, nullptr), S_OK);   // the name is kept all the same
    EXPECT_EQ(std::u16string(name), dir.WidePath("a.log"));
    CoTaskMemFree(name);
}

TEST(EventLogTest, GetCurFileReportsTheNameAndAStreamType)
{
    TempDir dir;
    // Taken before any call, so the comparison at the end shows that each name handed out was one
    // task-memory block and that nothing else was left allocated.
    const long blocks = PlatformTaskMemBlockCount();
    EventLog log;
    EXPECT_EQ(log.GetCurFile(nullptr, nullptr), E_POINTER);

    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt;
    // The filler makes the later memcmp meaningful: a field that GetCurFile did not reset would
    // still hold 0xAB.
    std::memset(&mt, 0xAB, sizeof mt);
    ASSERT_EQ(log.GetCurFile(&name, &mt), S_OK);
    EXPECT_EQ(std::u16string(name), u"");
    // Even the empty name is an allocated copy that the caller frees.
    CoTaskMemFree(name);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
    AM_MEDIA_TYPE expected{};
    expected.majortype = MEDIATYPE_Stream;
    EXPECT_EQ(std::memcmp(&mt, &expected, sizeof mt), 0);

    log.SetFileName(dir.WidePath("a.log").c_str());
    ASSERT_EQ(log.GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name), dir.WidePath("a.log"));
    CoTaskMemFree(name);
    EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
}

// Another process reads the log while this one writes it, through the share
// modes: it may open it for reading, never for writing.
constexpr const char* kChildLog = "CORVANE_TEST_CHILD_LOG";
constexpr const char* kChildLines = "CORVANE_TEST_CHILD_LINES";

// Runs this same test program again with only the child test selected, and waits for it. The
// result is the child's exit code, 0 when its checks passed, or -1 when it could not be started or
// did not exit normally. The log path and the expected line count travel in environment variables.
int RunReaderChild(const std::string& log, int lines)
{
    setenv(kChildLog, log.c_str(), 1);
    setenv(kChildLines, std::to_string(lines).c_str(), 1);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=EventLogChild.DISABLED_ReadsTheGrowingLog";
    // GoogleTest skips tests with the DISABLED_ prefix, so the child test stays out of ordinary
    // runs and needs this switch as well as the filter.
    std::string disabled = "--gtest_also_run_disabled_tests";
    // argv wants writable strings, so it points into the three locals, which outlive the spawn
    // call.
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    unsetenv(kChildLog);
    unsetenv(kChildLines);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EventLogTest, AnotherProcessReadsTheLogWhileItGrowsButCannotWriteIt)
{
    TempDir dir;
    EventLog log;
    log.SetFileName(dir.WidePath("a.log").c_str());
    Line(log, u"one");
    // The log is still open during both child runs. The count rises from 1 to 2, which shows that
    // each line can be read as soon as Record returns.
    EXPECT_EQ(RunReaderChild(dir.Path("a.log"), 1), 0);
    Line(log, u"two");
    EXPECT_EQ(RunReaderChild(dir.Path("a.log"), 2), 0);
}

TEST(EventLogChild, DISABLED_ReadsTheGrowingLog)
{
    const char* path = std::getenv(kChildLog);
    ASSERT_NE(path, nullptr);
    const std::u16string name = libs_test::Wide(path);
    // A reader must itself share writing, since the log already holds the file with write access;
    // with FILE_SHARE_READ alone this open would be refused.
    HANDLE reader =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(ReadLogLines(path).size(), static_cast<size_t>(std::atoi(std::getenv(kChildLines))));

    // This request shares both reading and writing, so a refusal can only come from the share mode
    // of the log's own handle.
    HANDLE writer =
        CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

}  // namespace
}  // namespace monitor
