// Several processes on one hive: concurrent writers lose nothing, and a writer
// killed in the middle of its changes leaves a sound hive with every change it
// had committed.
#include "temp_hive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace registry_test;

namespace {

// Gives both tests TempHive's fresh file. Children made by fork inherit the environment, so they
// reach the same hive through CORVANE_REGISTRY.
class RegistryProcesses : public TempHive {};

// Copying char by char into UTF-16 is exact because digits and the backslash are ASCII: prefix
// "Writers\", 2 and 7 give "Writers\2\7".
std::u16string Numbered(const char16_t* prefix, int a, int b)
{
    std::string text = std::to_string(a) + "\\" + std::to_string(b);
    return prefix + std::u16string(text.begin(), text.end());
}

// Child side: returns the exit status.
int WriteKeys(int writer, int count)
{
    for (int i = 0; i < count; ++i) {
        std::u16string path = Numbered(u"Writers\\", writer, i);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr))
            return 1;
        // Stays unique while i is below 100000: writer 3, key 7 stores 300007, so a value that
        // landed under another writer's key would be noticed.
        DWORD value = DWORD(writer * 100000 + i);
        LONG e = RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
        RegCloseKey(key);
        if (e) return 2;
    }
    return 0;
}

// Returns 0xFFFFFFFF when the key does not open. That is far above 400149, the largest value the
// concurrent test stores, so a lost key cannot pass for a stored one.
DWORD ReadDword(const std::u16string& path)
{
    HKEY key = nullptr;
    DWORD value = 0xFFFFFFFF, size = 4;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return value;
    RegQueryValueExW(key, u"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

TEST_F(RegistryProcesses, ConcurrentWritersLoseNothing)
{
    constexpr int kWriters = 4, kKeys = 150;
    RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, u"Writers")); // the parent has the hive open across fork
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit keeps the child from returning into gtest, where it would run TearDown and remove
        // the folder the others still use. The status is WriteKeys's result.
        if (pid == 0) _exit(WriteKeys(w, kKeys));
        children.push_back(pid);
    }
    // The parent takes writer number 4, after the children's 0 to 3, so its keys do not overlap
    // theirs.
    ASSERT_EQ(WriteKeys(kWriters, kKeys), 0) << "the parent writes at the same time";
    for (pid_t pid : children) {
        int status = 0;
        // Waiting for the children first means the reads below see finished work.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    HKEY writers = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Writers", 0, 0, &writers), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(writers).size(), size_t(kWriters + 1));
    RegCloseKey(writers);
    // The bound is inclusive to cover the parent's keys too: 5 writers of 150 keys, 750 values.
    for (int w = 0; w <= kWriters; ++w)
        for (int i = 0; i < kKeys; ++i)
            ASSERT_EQ(ReadDword(Numbered(u"Writers\\", w, i)), DWORD(w * 100000 + i)) << w << " " << i;
}

TEST_F(RegistryProcesses, AKilledWriterLeavesEveryCommittedChange)
{
    // Carries the index of each finished step from the writer to the parent, which then knows what
    // has to survive the kill.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(report[0]);
        // Each step is several calls, each its own transaction: a key with a
        // value, and every tenth step a whole tree made and deleted.
        for (int i = 0;; ++i) {
            // Puts at most 100 subkeys under one key: step 257 goes to "Killed\2\57".
            std::u16string path = Numbered(u"Killed\\", i / 100, i % 100);
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr))
                _exit(1);
            DWORD value = DWORD(i);
            if (RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4)) _exit(2);
            RegCloseKey(key);
            if (i % 10 == 0) {
                RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, u"Scratch\\a\\b\\c"));
                RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Scratch");
            }
            // Sent only after the step's calls have returned, so an index the parent reads stands
            // for a finished change. A write this small to a pipe is atomic, so a kill cannot
            // leave half an int.
            if (write(report[1], &i, sizeof(i)) != sizeof(i)) _exit(3);
        }
    }
    // The parent must drop its own write end, or the draining loop below would wait for ever
    // instead of reaching end of file.
    close(report[1]);
    int last = -1, committed = -1;
    // Lets the writer get through step 400, then stops reading while it is still at work.
    while (last < 400 && read(report[0], &committed, sizeof(committed)) == sizeof(committed))
        last = committed;
    kill(pid, SIGKILL);
    // Steps reported before the kill took effect are still in the pipe. Reading to end of file
    // moves last up to the final reported one.
    while (read(report[0], &committed, sizeof(committed)) == sizeof(committed))
        last = committed;
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The endless loop leaves only through _exit, so an ordinary exit means that a call failed;
    // the status tells which.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    ASSERT_GE(last, 400);

    Reopen();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    std::string check;
    // SQLite answers with the single row "ok", or with rows that describe the damage. They are
    // joined so that a failure shows them; if the query itself fails, check stays empty and the
    // comparison fails too.
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0];
            return 0;
        },
        &check, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(check, "ok");

    // Ends at last, inclusive. The step under way at the kill may be partly there and is not
    // judged.
    for (int i = 0; i <= last; ++i)
        ASSERT_EQ(ReadDword(Numbered(u"Killed\\", i / 100, i % 100)), DWORD(i))
            << "change " << i << " was lost";
}

} // namespace
