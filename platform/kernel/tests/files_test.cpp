// CreateFileW dispositions and errors, reading, writing, positioning, and the
// validation of handles.
#include "kernel_test_support.h"

#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using kernel_test::KernelTest;
using kernel_test::TempFolder;
using kernel_test::Wide;

// Fixture for tests of file calls: each test gets an empty scratch folder of its own, and the
// helpers take names relative to it. The base class compares handle counts in TearDown, so a test
// has to close what it opens on every path that succeeds.
class Files : public KernelTest {
protected:
    // Writes through the host's own stream, so the setup does not depend on the calls under test.
    // The stream is a temporary, closed and flushed at the end of the statement, before a later
    // open can look at the file.
    void WriteHostFile(const std::string& name, const std::string& content)
    {
        std::ofstream(folder_.Path(name), std::ios::binary) << content;
    }
    // A missing file reads as an empty string here, because a stream that failed to open yields no
    // characters. A test that must tell the two apart has to check existence as well.
    std::string ReadHostFile(const std::string& name)
    {
        std::ifstream in(folder_.Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The name may contain a folder, as in "missing/f"; nothing here creates it.
    HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition)
    {
        return CreateFileW(folder_.WidePath(name).c_str(), access, share, nullptr, disposition, 0, nullptr);
    }

    TempFolder folder_;
};

// One row of the disposition table: the state before the open, and the result, last error and
// content expected after it.
struct DispositionCase {
    const char* name;
    DWORD disposition;
    bool exists;
    bool opens;
    // Checked for successful opens too, since some of them report ERROR_ALREADY_EXISTS.
    DWORD last_error;
    const char* content_after; // the file afterwards; null: no file
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures;
// without it the struct would appear as raw bytes.
void PrintTo(const DispositionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each disposition appears twice, with and without the file. "old" is what the test wrote
// beforehand, so it means the content was kept, while "" means a new or emptied file.
// CREATE_ALWAYS and OPEN_ALWAYS report the same error on an existing file and differ only in that
// content.
const DispositionCase kDispositions[] = {
    {"CreateNewOnExisting", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
    {"CreateNewOnMissing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
    {"CreateAlwaysOnExisting", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
    {"CreateAlwaysOnMissing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
    {"OpenExistingOnExisting", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
    {"OpenExistingOnMissing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    {"OpenAlwaysOnExisting", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
    {"OpenAlwaysOnMissing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
    {"TruncateExistingOnExisting", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    {"TruncateExistingOnMissing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
};

// Takes the parameter through WithParamInterface because Files already derives from Test;
// TestWithParam would bring in a second Test base.
class Dispositions : public Files, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(Dispositions, OpenResultLastErrorAndContent)
{
    const DispositionCase& c = GetParam();
    if (c.exists) WriteHostFile("f", "old");
    // A value no row expects, so the rows with ERROR_SUCCESS prove that a successful open resets
    // the last error and does not just leave it alone.
    SetLastError(12345);
    HANDLE file = Open("f", GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    // Read before CloseHandle, which may set the last error itself.
    EXPECT_EQ(GetLastError(), c.last_error);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (c.content_after)
        EXPECT_EQ(ReadHostFile("f"), c.content_after);
    else
        EXPECT_FALSE(std::filesystem::exists(folder_.Path("f")));
}

// The row's name becomes the test's suffix, as in CreateNewOnMissing, so names must be unique and
// contain only characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Table, Dispositions, ::testing::ValuesIn(kDispositions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, OpenFailuresReportTheirCause)
{
    std::filesystem::create_directory(folder_.Path("dir"));
    // Expects the open to fail and returns the last error straight away, before another call can
    // replace it.
    auto open = [&](const std::string& name, DWORD access, DWORD disposition) {
        HANDLE file = Open(name, access, 0, disposition);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << name;
        return GetLastError();
    };
    // OPEN_ALWAYS may create the file but not the folder leading to it, so the error names the
    // path and not the file.
    EXPECT_EQ(open("missing/f", GENERIC_WRITE, OPEN_ALWAYS), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(open("dir", GENERIC_READ, OPEN_EXISTING), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(open("dir", GENERIC_WRITE, OPEN_EXISTING), DWORD(ERROR_ACCESS_DENIED));
    // The file does not exist at this point, yet neither this call nor the next reports
    // ERROR_FILE_NOT_FOUND: the arguments are checked first. Zero is no disposition, and
    // TRUNCATE_EXISTING needs write access.
    EXPECT_EQ(open("f", GENERIC_READ, 0), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(open("f", GENERIC_READ, TRUNCATE_EXISTING), DWORD(ERROR_INVALID_PARAMETER));
    // A null path is a bad argument, while the empty one below counts as a path that leads
    // nowhere.
    EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateFileW(u"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    if (geteuid() != 0) { // the superuser may write anything
        WriteHostFile("readonly", "x");
        chmod(folder_.Path("readonly").c_str(), 0444);
        EXPECT_EQ(open("readonly", GENERIC_WRITE, OPEN_EXISTING), DWORD(ERROR_ACCESS_DENIED));
    }
}

// A pipe with no writer, a socket and a device would block or misbehave as a
// file; every open of them, with each access the tool set's readers and
// writers use, must be refused at once. A hang here is the fault.
TEST_F(Files, PipesSocketsAndDevicesAreRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(folder_.Path("fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(folder_.Path("write-only-fifo").c_str(), 0222), 0); // O_RDWR refused: opened O_WRONLY
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_path = folder_.Path("sock");
    // Strictly less, so that at least one zero byte of the cleared address remains after the
    // copied path as its terminator.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // Binding is what creates the socket's node in the folder; nobody needs to listen on it for
    // the open to be tried.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string nodes[] = {folder_.Path("fifo"), folder_.Path("write-only-fifo"), socket_path,
                                 "/dev/null"};
    const struct {
        DWORD access, disposition;
    } opens[] = {{GENERIC_READ, OPEN_EXISTING},
                 {GENERIC_WRITE, OPEN_ALWAYS},
                 {GENERIC_WRITE, CREATE_ALWAYS},
                 {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING}};
    for (const std::string& node : nodes) {
        for (const auto& open : opens) {
            // Sixteen combinations run through the same expectations, so the trace tells which
            // node and access failed.
            SCOPED_TRACE(node + " access " + std::to_string(open.access) + " disposition " +
                         std::to_string(open.disposition));
            // Clears the error of the previous round, which would otherwise satisfy the check
            // below even if this call set none.
            SetLastError(0);
            HANDLE file = CreateFileW(Wide(node).c_str(), open.access, FILE_SHARE_READ, nullptr,
                                      open.disposition, 0, nullptr);
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_OPEN_FAILED));
        }
    }
    close(sock);
}

TEST_F(Files, BackslashesSeparateFolders)
{
    std::filesystem::create_directory(folder_.Path("sub"));
    // The root keeps the host's slashes and only the tail has backslashes, so both kinds occur in
    // one path. Were backslashes passed through, they would become part of a file name and
    // sub/f.txt would not exist.
    std::u16string path = Wide(folder_.Root()) + u"\\sub\\f.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(std::filesystem::exists(folder_.Path("sub/f.txt")));
}

TEST_F(Files, WriteIsVisibleToAReaderAtOnce)
{
    HANDLE writer = Open("log", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    // The reader has to share writing, because the writer's handle is already open for it; the
    // writer in turn shares reading.
    HANDLE reader = Open("log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buffer[16];
    DWORD count = 99;
    // Each handle has its own position: the reader gets 6 bytes, then continues at offset 6 and
    // gets the next 7. The buffer is larger than either line, so the reads also show that a short
    // read returns at once.
    for (const char* line : {"first\n", "second\n"}) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writer, line, DWORD(strlen(line)), &written, nullptr));
        EXPECT_EQ(written, strlen(line));
        ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(std::string(buffer, count), line);
    }
    // At the end a read succeeds with nothing.
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 0u);
    CloseHandle(reader);
    CloseHandle(writer);
}

TEST_F(Files, AppendingAfterSeekingToTheEnd)
{
    WriteHostFile("log", "old");
    HANDLE log = Open("log", GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS keeps the three bytes but leaves the pointer at the start; without this seek
    // "new" would overwrite "old".
    EXPECT_EQ(SetFilePointer(log, 0, nullptr, FILE_END), 3u);
    EXPECT_TRUE(WriteFile(log, "new", 3, nullptr, nullptr));
    CloseHandle(log);
    EXPECT_EQ(ReadHostFile("log"), "oldnew");
}

TEST_F(Files, AccessIsEnforcedPerHandle)
{
    HANDLE writer = Open("f", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
    HANDLE reader = Open("f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    char c;
    // Nonzero, so the check below shows that a refused read sets the count to 0.
    DWORD count = 7;
    EXPECT_FALSE(ReadFile(writer, &c, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetEndOfFile(reader));
    // A null buffer is refused only when there are bytes to write; the zero-byte write further
    // down succeeds with one.
    EXPECT_FALSE(WriteFile(writer, nullptr, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    OVERLAPPED overlapped = {};
    EXPECT_FALSE(WriteFile(writer, "x", 1, &count, &overlapped));
    EXPECT_TRUE(WriteFile(writer, nullptr, 0, &count, nullptr));
    CloseHandle(reader);
    CloseHandle(writer);
}

TEST_F(Files, FilePointerSizeAndEndOfFile)
{
    HANDLE file = Open("f", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, nullptr, nullptr));

    // The moves trace as 2, 2+3=5, 10-1=9 and 9-4=5. Reading one byte there gives '5' and leaves
    // the pointer at 6, which the checks after the refused seek rely on.
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    EXPECT_EQ(SetFilePointer(file, 3, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_END), 9u);
    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_CURRENT), 5u);
    char c;
    ASSERT_TRUE(ReadFile(file, &c, 1, nullptr, nullptr));
    EXPECT_EQ(c, '5');

    // Before the start: refused, the pointer stays.
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // The high part: 5 GiB is low 1 GiB, high 1. Without it, the position must fit 32 bits.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file, 0x40000000, &high, FILE_BEGIN), 0x40000000u);
    EXPECT_EQ(high, 1);
    // The pointer is still at 5 GiB, which the low part alone cannot express, so even a move by
    // zero fails without a high part.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    high = 0;
    // With a high part given, the low part is unsigned, so -1 means 0xFFFFFFFF. The result equals
    // INVALID_SET_FILE_POINTER, and only the last error tells success from failure.
    EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_BEGIN), 0xFFFFFFFFu); // 4 GiB - 1, not a failure
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(high, 0);

    // SetEndOfFile cuts at the current pointer, so the ten bytes become "0123". The seeks past the
    // end wrote nothing.
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_TRUE(SetEndOfFile(file));
    DWORD size_high = 9;
    EXPECT_EQ(GetFileSize(file, &size_high), 4u);
    EXPECT_EQ(size_high, 0u);
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
    EXPECT_EQ(ReadHostFile("f"), "0123");
}

TEST_F(Files, StaleForeignAndWrongKindHandlesFail)
{
    HANDLE file = Open("f", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_TRUE(CloseHandle(file));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE reused = Open("g", GENERIC_WRITE, 0, CREATE_ALWAYS); // may take the closed handle's slot
    // A closed handle, null, the invalid value, an invented number and a live handle of another
    // kind must all be refused alike.
    HANDLE bogus[] = {file, nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(uintptr_t(0x12345678)),
                      event};
    for (HANDLE h : bogus) {
        SetLastError(0);
        EXPECT_FALSE(WriteFile(h, "x", 1, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_FALSE(FindClose(h));
    }
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The reverse case: a live file handle is neither an event nor something to wait on.
    EXPECT_FALSE(SetEvent(reused));
    EXPECT_EQ(WaitForSingleObject(reused, 0), WAIT_FAILED);
    // The second close of the old handle must not have closed this one, even if both used the same
    // slot.
    EXPECT_TRUE(WriteFile(reused, "x", 1, nullptr, nullptr));
    EXPECT_TRUE(CloseHandle(reused));
    EXPECT_TRUE(CloseHandle(event));
}

} // namespace
