// Share modes of CreateFileW between handles of one process and between
// processes, as a log that one process writes and another reads needs.
#include "kernel_test_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using kernel_test::KernelTest;
using kernel_test::TempFolder;

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The access one CreateFileW call asks for and the share mode it grants to others, as raw DWORDs
// that OpenHere() takes directly and Helper turns into decimal arguments.
struct Open {
    DWORD access, share;
};

// One row of the table. The first open is held while the second is tried, and allowed says whether
// the second must succeed. The first must succeed in every row, since the tests assert that before
// they go on.
struct ShareCase {
    const char* name;
    Open first, second;
    bool allowed;
};
// GoogleTest finds this through the argument's type and prints the row's name in a failure instead
// of the bytes of the struct.
void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two opens agree when each one's access is covered by the other's share mode. {W, SR} then {R,
// SRW} passes: the writer shares read, and the reader shares write. With {R, SR} as the second
// open it fails, because that reader does not share the write access already held.
const ShareCase kCases[] = {
    {"LogReaderBesideWriter", {W, SR}, {R, SRW}, true},
    {"SecondWriterRefused", {W, SR}, {W, SRW}, false},
    {"ReaderDenyingWriteRefusedWhileWritten", {W, SR}, {R, SR}, false},
    {"TwoReadersSharingRead", {R, SR}, {R, SR}, true},
    {"WriterRefusedByReaderDenyingWrite", {R, SR}, {W, SRW}, false},
    {"WriterBesideReaderSharingWrite", {R, SRW}, {W, SRW}, true},
    {"TwoWritersSharingWrite", {W, SW}, {W, SW}, true},
    {"ExclusiveWriterRefusesReader", {W, 0}, {R, SRW}, false},
    {"ReaderDenyingReadRefusesReader", {R, SW}, {R, SRW}, false},
    {"ReadWriteRefusesReaderDenyingWrite", {RW, SRW}, {R, SR}, false},
    {"NoDataAccessConflictsWithNothing", {0, 0}, {W, 0}, true},
};

// A second process that opens the file and holds it until it is told to stop.
class Helper {
public:
    // Starts the helper with its standard input and output on two pipes and returns without
    // waiting for its open; Result() does that waiting.
    Helper(const std::string& path, Open open)
    {
        int to_child[2], from_child[2];
        EXPECT_EQ(pipe(to_child), 0);
        EXPECT_EQ(pipe(from_child), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        // The child must drop the parent's ends. If it kept a write end of its own input, closing
        // stdin_ would never give it the end of input it waits for.
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::string access = std::to_string(open.access), share = std::to_string(open.share);
        // The file is created if it is not there yet, so the helper can also make the first open
        // in an empty folder.
        std::string disposition = std::to_string(OPEN_ALWAYS);
        char* argv[] = {const_cast<char*>(KERNEL_SHARE_HELPER),
                        const_cast<char*>(path.c_str()),
                        access.data(),
                        share.data(),
                        disposition.data(),
                        nullptr};
        EXPECT_EQ(posix_spawn(&pid_, KERNEL_SHARE_HELPER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Once the parent has given up its copy of the child's write end, a read from stdout_ ends
        // when the helper is gone instead of blocking.
        close(to_child[0]);
        close(from_child[1]);
        stdin_ = to_child[1];
        stdout_ = from_child[0];
    }

    ~Helper()
    {
        // Closing its input tells the helper to close the file and exit. This has to come before
        // waitpid, or each process would wait for the other.
        close(stdin_);
        close(stdout_);
        int status;
        waitpid(pid_, &status, 0);
    }

    // "OK" or "ERR <code>", once the helper has tried its open.
    std::string Result()
    {
        // Reads up to the newline, which is dropped. A helper that ends without printing gives an
        // empty string, which matches neither expected text.
        std::string line;
        char c;
        while (read(stdout_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    void Kill()
    {
        // SIGKILL gives the helper no chance to run its own CloseHandle, so its open can end only
        // through the death of the process. Waiting here makes sure it is gone before the caller
        // tries the file again.
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
};

std::string Expected(bool allowed)
{
    return allowed ? "OK" : "ERR " + std::to_string(ERROR_SHARING_VIOLATION);
}

HANDLE OpenHere(const std::u16string& path, Open open)
{
    // OPEN_ALWAYS serves both roles: the first open creates the file and a later one finds it.
    return CreateFileW(path.c_str(), open.access, open.share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The result of an open in this process, in the helper's words.
std::string Outcome(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) return "ERR " + std::to_string(GetLastError());
    // Closed at once, so a trial open leaves no claim behind for the next one and no handle for
    // KernelTest to count.
    CloseHandle(handle);
    return "OK";
}

// Runs each row three ways: both opens here, the second in the helper, and the first in the
// helper. Every test gets a fresh folder, so no file carries over.
class ShareModes : public KernelTest, public ::testing::WithParamInterface<ShareCase> {
protected:
    TempFolder folder_;
};

TEST_P(ShareModes, WithinOneProcess)
{
    const ShareCase& c = GetParam();
    auto path = folder_.WidePath("shared.log");
    HANDLE first = OpenHere(path, c.first);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Outcome(OpenHere(path, c.second)), Expected(c.allowed));
    CloseHandle(first);
    // Closing the first open lifts its claims.
    EXPECT_EQ(Outcome(OpenHere(path, c.second)), "OK");
}

TEST_P(ShareModes, SecondOpenInAnotherProcess)
{
    const ShareCase& c = GetParam();
    HANDLE first = OpenHere(folder_.WidePath("shared.log"), c.first);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    Helper second(folder_.Path("shared.log"), c.second);
    // Result() returns only after the helper has tried its open, so the first handle is certain to
    // be still held at that moment and may be closed afterwards.
    EXPECT_EQ(second.Result(), Expected(c.allowed));
    CloseHandle(first);
}

TEST_P(ShareModes, FirstOpenInAnotherProcess)
{
    const ShareCase& c = GetParam();
    Helper first(folder_.Path("shared.log"), c.first);
    // Waiting for "OK" proves that the helper holds the file before this process tries; it keeps
    // it until the destructor runs.
    ASSERT_EQ(first.Result(), "OK");
    EXPECT_EQ(Outcome(OpenHere(folder_.WidePath("shared.log"), c.second)), Expected(c.allowed));
}

// The row's name becomes the last part of the test's name, so it must be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Table, ShareModes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ShareModeLifetime : public KernelTest {
protected:
    TempFolder folder_;
};

TEST_F(ShareModeLifetime, ProcessThatDiesReleasesItsOpen)
{
    Helper writer(folder_.Path("log"), {W, SR});
    ASSERT_EQ(writer.Result(), "OK");
    // While the helper lives, a second writer is refused because the first shares only read.
    EXPECT_EQ(Outcome(OpenHere(folder_.WidePath("log"), {W, SR})), Expected(false));
    writer.Kill();
    EXPECT_EQ(Outcome(OpenHere(folder_.WidePath("log"), {W, SR})), "OK");
}

TEST_F(ShareModeLifetime, RefusedCreateAlwaysKeepsTheData)
{
    auto path = folder_.WidePath("data");
    HANDLE holder = CreateFileW(path.c_str(), W, SR, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(holder, "keep", 4, nullptr, nullptr));

    // CREATE_ALWAYS empties an existing file, so the share check has to come before the
    // truncation. The second open shares read and write, but the holder does not share write, and
    // its four bytes must survive the refusal.
    HANDLE truncating = CreateFileW(path.c_str(), W, SRW, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(truncating, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(GetFileSize(holder, nullptr), 4u);
    CloseHandle(holder);
}

} // namespace
