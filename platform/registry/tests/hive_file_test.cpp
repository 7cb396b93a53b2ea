// The hive file: WAL mode, damaged, foreign and unopenable files, a full
// disk, a hive locked by another connection.
#include "temp_hive.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace registry_test;

namespace {

// Adds access to the hive file behind the registry's back, as raw bytes or through a second SQLite
// connection, so a test can damage the file or inspect what the registry really stored.
class RegistryHiveFile : public TempHive {
protected:
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // bytes are out before the next registry call.
    void WriteFile(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string ReadFile()
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs sql on a connection of its own and joins every column of every row without a separator;
    // a NULL adds nothing.
    std::string Pragma(const char* sql)
    {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a missing file is a test failure and not a new empty
        // database.
        EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        std::string result;
        sqlite3_exec(
            db, sql,
            [](void* out, int columns, char** values, char**) {
                for (int i = 0; i < columns; ++i)
                    *static_cast<std::string*>(out) += values[i] ? values[i] : "";
                return 0;
            },
            &result, nullptr);
        sqlite3_close(db);
        return result;
    }
};

TEST_F(RegistryHiveFile, ANewHiveIsAWalDatabaseThatChecksOk)
{
    RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, u"x"));
    EXPECT_EQ(Pragma("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Pragma("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Pragma("PRAGMA foreign_key_check"), "");
}

TEST_F(RegistryHiveFile, DefaultPathIsInTheUsersDataFolder)
{
    unsetenv("CORVANE_REGISTRY");
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    // The path is looked up only when a hive is opened, so the old connection has to go before the
    // changed environment counts.
    Reopen();
    RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, u"x"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/corvane/registry.db"));
    unsetenv("XDG_DATA_HOME");
    setenv("CORVANE_REGISTRY", path_.c_str(), 1);
}

// Every entry point fails with the same code, and none crashes.
void ExpectEveryCallFails(LONG expected)
{
    HKEY key = nullptr;
    DWORD size = 0, dword = 0;
    char16_t name[8], text[8];
    DWORD length = 8;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"x", 0, 0, &key), expected);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"x", 0, nullptr, 0, 0, nullptr, &key, nullptr), expected);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"v", nullptr, nullptr, nullptr, &size), expected);
    EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4),
              expected);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"x"), expected);
    EXPECT_EQ(RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              expected);
    // This helper returns an HRESULT, so the expected Win32 code is wrapped before the comparison.
    EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, nullptr, u"v", text, 8), HRESULT_FROM_WIN32(expected));
}

TEST_F(RegistryHiveFile, GarbageFileFailsEveryCallAndIsLeftAsItWas)
{
    std::string garbage(8192, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) >> 3);
    WriteFile(garbage);

    testing::internal::CaptureStderr();
    // A failed Prepare drops the connection, so each of these calls opens the file afresh and
    // fails afresh. That makes the check for a single note below meaningful.
    ExpectEveryCallFails(ERROR_BADDB);
    std::string note = testing::internal::GetCapturedStderr();
    EXPECT_NE(note.find(path_), std::string::npos) << note;
    EXPECT_NE(note.find("move it away"), std::string::npos) << note;
    // The path also appears in the suggested mv command, so counting it would not do. find gives
    // the first path and rfind the last one followed by " cannot"; they agree when there is one
    // such sentence, and a second note would push rfind further on.
    EXPECT_EQ(note.find(path_), note.rfind(path_ + " cannot")) << "told once:\n" << note;
    EXPECT_EQ(ReadFile(), garbage);

    // Moving it away, as the note says, gives a fresh hive on the next call.
    std::filesystem::rename(path_, path_ + ".bad");
    RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, u"fresh"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"fresh"));
}

TEST_F(RegistryHiveFile, DamagedPagesOfARealHiveFailWithoutACrash)
{
    HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"data");
    std::string big(2000, 'x');
    // The names run from vA to vr. Case is folded, so va to vr overwrite vA to vR and 32 values
    // remain: about 64,000 bytes, well above the four pages of 4096 required below.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(RegSetValueExW(key, (u"v" + std::u16string(1, char16_t(u'A' + i))).c_str(), 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(big.data()), DWORD(big.size())),
                  ERROR_SUCCESS);
    RegCloseKey(key);
    Reopen(); // the last close checkpoints the WAL into the file
    // With a WAL still beside it, SQLite could take intact pages from there and never meet the
    // damage.
    ASSERT_FALSE(std::filesystem::exists(path_ + "-wal"));

    std::string bytes = ReadFile();
    ASSERT_GT(bytes.size(), 4096u * 4);
    // The first page keeps the database header, so the file still passes for SQLite. At each
    // multiple of 4096, i * 31 has a low byte of 0, which is no valid type for a b-tree page.
    for (size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = char(i * 31); // every page past the first
    WriteFile(bytes);

    testing::internal::CaptureStderr();
    HKEY out = nullptr;
    DWORD size = 0;
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"data", 0, 0, &out);
    LONG read = RegQueryValueExW(out ? out : HKEY_LOCAL_MACHINE, u"vA", nullptr, nullptr, nullptr, &size);
    std::string note = testing::internal::GetCapturedStderr();
    // Which call meets a damaged page first depends on the layout of the file, so either may be
    // the one to report it.
    EXPECT_TRUE(opened == ERROR_BADDB || read == ERROR_BADDB) << opened << " " << read;
    EXPECT_NE(note.find(path_), std::string::npos) << note;
    if (out) RegCloseKey(out);
}

// A database of another program, in either journal mode, is read and never
// written: not its journal mode, not its header, not a checkpoint of its WAL.
TEST_F(RegistryHiveFile, AnotherSqliteDatabaseIsLeftByteForByte)
{
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        // Notes are given once per path and kind, so a shared file name would leave the second
        // round without a note to check.
        UseHive(std::string("songs-") + journal + ".db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        std::string setup = std::string("PRAGMA journal_mode = ") + journal +
                            "; CREATE TABLE songs(title TEXT); INSERT INTO songs VALUES('one')";
        ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // Taken after the close, which moves the WAL into the main file; taken earlier, the bytes
        // could still change through the test's own doing.
        const std::string before = ReadFile();

        testing::internal::CaptureStderr();
        ExpectEveryCallFails(ERROR_BADDB);
        // Closing the last connection is when SQLite checkpoints a WAL, so any connection is
        // dropped before the bytes are compared.
        Reopen();
        std::string note = testing::internal::GetCapturedStderr();
        EXPECT_NE(note.find("not a registry hive"), std::string::npos) << note;
        EXPECT_EQ(note.find("move it away"), std::string::npos)
            << "another program's file is not ours to move";
        EXPECT_TRUE(ReadFile() == before) << "the file's bytes changed";
        // Merely reading a WAL database may create these two files, so their absence is required
        // only in DELETE mode.
        if (std::string(journal) == "DELETE") {
            EXPECT_FALSE(std::filesystem::exists(path_ + "-wal"));
            EXPECT_FALSE(std::filesystem::exists(path_ + "-shm"));
        }
        EXPECT_EQ(Pragma("SELECT group_concat(name) FROM sqlite_schema"), "songs");
    }
}

// Child side of the full-disk test: a file-size limit just above the hive's
// files makes a large write fail as a full disk does; the limit raised again,
// the same write succeeds. Returns the step that went wrong, 0 when none did.
int WriteIntoAFileSizeLimit(const std::string& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"full", 0, nullptr, 0, 0, nullptr, &key, nullptr)) return 1;
    const std::string big(1 << 20, 'b');
    auto write = [&] {
        return RegSetValueExW(key, u"big", 0, REG_BINARY, reinterpret_cast<const BYTE*>(big.data()),
                              DWORD(big.size()));
    };
    signal(SIGXFSZ, SIG_IGN); // over the limit, write(2) fails with EFBIG instead of killing us
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered below, so the process may raise it again without privileges.
    const rlimit unlimited = limit;
    struct stat hive {
    }, wal{};
    stat(path.c_str(), &hive);
    stat((path + "-wal").c_str(), &wal);
    // The limit holds for each file, not for their sum. With a hive of 40960 bytes and a WAL of
    // 90112 it is 90112 + 65536 = 155648, so small writes fit and the 1 MiB value does not. A
    // missing WAL counts as 0.
    limit.rlim_cur = rlim_t(std::max(hive.st_size, wal.st_size) + 64 * 1024);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    if (write() != ERROR_REGISTRY_IO_FAILED) return 3; // write(2) failed with EFBIG
    if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) return 4;
    // Uses the same handle and connection as the failed write, which shows that the failure leaves
    // both usable.
    if (write() != ERROR_SUCCESS) return 5;
    RegCloseKey(key);
    return 0;
}

TEST_F(RegistryHiveFile, AFullDiskIsATemporaryFailureOfASoundHive)
{
    HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"kept");
    ASSERT_EQ(SetString(key, u"v", u"registered before"), ERROR_SUCCESS);
    RegCloseKey(key);
    Reopen();

    const std::string note_path = dir_ + "/stderr.txt";
    // The file size limit and the ignored signal belong to a process, so a child takes them and
    // the test runner is unaffected. The fork handlers close the hive first, and each side
    // reconnects by itself.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int note = open(note_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child's notes go to a file because the parent has to read them after the child is
        // gone.
        dup2(note, 2);
        // The failed step becomes the exit status. _exit skips the test framework's exit work and
        // leaves the hive unclosed, so the parent also has to pick up the commits of a process
        // that ended abruptly.
        _exit(WriteIntoAFileSizeLimit(path_));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1 create, 2 limit, 3 write over the limit did not fail as an I/O failure, "
           "4 unlimit, 5 the later write failed";
    std::ifstream in(note_path);
    const std::string note((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(note.find("could not be written"), std::string::npos) << note;
    EXPECT_EQ(note.find("move it away"), std::string::npos) << note;

    // Everything from before is there, with the later write, in a sound file.
    key = CreateKey(HKEY_LOCAL_MACHINE, u"kept");
    EXPECT_EQ(GetString(key, u"v"), u"registered before");
    RegCloseKey(key);
    DWORD size = 0;
    key = CreateKey(HKEY_LOCAL_MACHINE, u"full");
    EXPECT_EQ(RegQueryValueExW(key, u"big", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 1u << 20);
    RegCloseKey(key);
    Reopen();
    EXPECT_EQ(Pragma("PRAGMA integrity_check"), "ok");
}

TEST_F(RegistryHiveFile, AHiveThatCannotBeOpenedFailsWithCantOpen)
{
    // A path that comes from the setting is used as it is, so HivePath makes no folders and SQLite
    // cannot create the file.
    UseHive("no/such/folder/registry.db");
    testing::internal::CaptureStderr();
    ExpectEveryCallFails(ERROR_CANTOPEN);
    std::string note = testing::internal::GetCapturedStderr();
    EXPECT_NE(note.find("no/such/folder"), std::string::npos) << note;
    EXPECT_EQ(note.find("move it away"), std::string::npos) << "nothing there to move: " << note;
}

TEST_F(RegistryHiveFile, ALockedHiveWaitsBoundedThenFailsBusyWhileReadsGoOn)
{
    HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"lock");
    ASSERT_EQ(SetString(key, u"v", u"before"), ERROR_SUCCESS);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // Takes the write lock at once without changing anything, as a busy writer in another process
    // would.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    PlatformRegistrySetBusyTimeout(200);
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SetString(key, u"v", u"during"), ERROR_BUSY);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("locked"), std::string::npos);
    // The lower bound is 150 and not the full 200 to leave slack for timing; a call that failed
    // without waiting would still be caught.
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    // In WAL mode a reader sees the last committed state, so this read needs no lock that the
    // other connection holds.
    EXPECT_EQ(GetString(key, u"v"), u"before") << "readers are not blocked by a writer";

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(SetString(key, u"v", u"after"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, u"v"), u"after");
    RegCloseKey(key);
    // The time-out is kept for the whole process and outlives the connection, so the default is
    // put back for later tests.
    PlatformRegistrySetBusyTimeout(5000);
}

TEST_F(RegistryHiveFile, FlushPutsCommittedChangesIntoTheMainFile)
{
    HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"flushed");
    auto inMainFile = [this] {
        // A copy of the main file alone, without the WAL beside it.
        std::string copy = dir_ + "/copy.db";
        // The helper runs twice, so the second copy has to replace the first.
        std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing);
        std::string saved = path_;
        path_ = copy;
        std::string count = Pragma("SELECT count(*) FROM keys WHERE name = 'flushed'");
        path_ = saved;
        // Compared with "1" and not with "0" because the main file may not even have the keys
        // table before a checkpoint; the query then fails and gives an empty string.
        return count == "1";
    };
    EXPECT_FALSE(inMainFile()) << "a commit lives in the WAL first";
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    // The key and the connection are still open here, so it was the flush and not a close that
    // moved the change.
    EXPECT_TRUE(inMainFile());
    RegCloseKey(key);
}

} // namespace
