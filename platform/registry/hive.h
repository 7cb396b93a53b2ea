// The hive: one SQLite connection to the registry file and the operations of
// the registry on key ids. The API layer turns handles and paths into key ids
// and calls these; the hive does no locking of its own (the registry lock
// serialises every use, see registry_state.h).
//
// Schema (UTF-16 database, so names are stored and bound without conversion):
//
//   meta(name PRIMARY KEY, value)     'format' = kFormat, 'seeded' = '1'
//   keys(id INTEGER PRIMARY KEY AUTOINCREMENT,   ids are never reused, so a
//        parent REFERENCES keys(id),             handle to a deleted key stays
//        name, fold, class, UNIQUE(parent, fold)) deleted
//   vals(key REFERENCES keys(id) ON DELETE CASCADE, name, fold, type, data BLOB,
//        PRIMARY KEY(key, fold)) WITHOUT ROWID
//
// `name` keeps the case the key or value was created with; `fold` is the ASCII
// lower-case form that lookups match. Keys 1 to 4 are the four roots. The
// unnamed (default) value has the empty name. `data` holds the bytes exactly as
// the caller passed them. Subkeys and values are listed in `fold` order.
//
// Every call that changes the hive is one SQLite transaction: a single
// statement, or a Transaction around several. The file is in WAL mode with
// synchronous=NORMAL: a commit survives the death of any process at once, and
// survives a system crash once checkpointed (Flush).
#pragma once

#include "platform/types.h"
#include "registry/value_io.h"

#include <array>
#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace platform::registry {

using KeyId = int64_t;

class Statement;

class Hive {
public:
    // Connects to the file at path, creating an empty file when there is none.
    [[nodiscard]] static LONG Connect(const std::string& path, DWORD busyMs, std::unique_ptr<Hive>& hive);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    // Checks that the file is a hive, and only then configures the connection
    // (WAL and the rest); makes a new one, with its schema, roots and the
    // writes of seed, in one transaction when the file is empty. A file that
    // is not a hive is left exactly as it was (ERROR_BADDB).
    [[nodiscard]] LONG Prepare(LONG (*seed)());

    // Keys. A child is found by name without regard to ASCII case.
    [[nodiscard]] LONG FindChild(KeyId parent, std::u16string_view name, KeyId& child);
    [[nodiscard]] LONG AddChild(KeyId parent, std::u16string_view name, std::u16string_view cls,
                                KeyId& child);
    [[nodiscard]] LONG ChildAt(KeyId parent, DWORD index, const NameOut& name, const NameOut* cls);
    [[nodiscard]] LONG DeleteTree(KeyId key);
    [[nodiscard]] LONG Exists(KeyId key); // ERROR_SUCCESS or ERROR_KEY_DELETED

    struct KeyInfo {
        std::u16string cls;
        DWORD subKeys = 0, maxSubKeyName = 0, maxClass = 0;   // lengths in characters
        DWORD values = 0, maxValueName = 0, maxValueData = 0; // data in bytes
    };
    [[nodiscard]] LONG Info(KeyId key, KeyInfo& info);

    // Values.
    [[nodiscard]] LONG ReadValue(KeyId key, std::u16string_view name, const ValueOut& out);
    [[nodiscard]] LONG WriteValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                                  DWORD size);
    [[nodiscard]] LONG DeleteValue(KeyId key, std::u16string_view name);
    [[nodiscard]] LONG ValueAt(KeyId key, DWORD index, const NameOut& name, const ValueOut& out);

    void SetBusyTimeout(DWORD milliseconds)
    {
        busyMs_ = milliseconds;
        sqlite3_busy_timeout(db_, int(milliseconds));
    }

    // Makes every committed change durable on disk.
    [[nodiscard]] LONG Flush();

    // A transaction around several statements; inside another one (a seeder's
    // calls while a hive is being made) it is a savepoint of that one. A write
    // transaction takes the write lock at Begin, so it never fails half-way on
    // a lock; a read transaction gives its statements one snapshot and costs
    // one round of WAL locking instead of one per statement.
    enum class Mode { Read, Write };
    class Transaction {
    public:
        explicit Transaction(Hive& hive, Mode mode = Mode::Write) : hive_(hive), mode_(mode) {}
        ~Transaction(); // rolls back what Commit did not commit
        [[nodiscard]] LONG Begin();
        [[nodiscard]] LONG Commit();

    private:
        Hive& hive_;
        Mode mode_;
        bool open_ = false;
        bool nested_ = false;
    };

private:
    enum class Sql {
        FindChild,
        AddChild,
        ChildAt,
        KeyClass,
        DeleteTree,
        CountChildren,
        ReadValue,
        WriteValue,
        DeleteValue,
        ValueAt,
        CountValues,
        BeginRead,
        BeginWrite,
        Commit,
        Rollback,
        Savepoint,
        Release,
        RollbackTo,
        Count
    };
    enum class Format { Empty, Ours, Foreign };

    Hive(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    // WAL journaling, synchronous=NORMAL, foreign keys: set on a file known
    // to be ours or empty, never before.
    [[nodiscard]] LONG Configure();
    [[nodiscard]] LONG ReadFormat(Format& format);
    [[nodiscard]] LONG Create(LONG (*seed)());
    [[nodiscard]] LONG Run(Sql sql);
    [[nodiscard]] LONG Exec(const char* sql);
    [[nodiscard]] LONG Absent(KeyId key, LONG otherwise);
    // Maps an SQLite failure to a Win32 code and notes a bad, full or locked file once.
    [[nodiscard]] LONG Fail(int rc);
    // A database that is not a hive of this version: ERROR_BADDB, noted once.
    [[nodiscard]] LONG Foreign(const char* why);
    bool PassesIntegrityCheck();
    Statement Use(Sql sql);

    sqlite3* db_;
    std::string path_;
    DWORD busyMs_ = 0; // how long Configure waits for a new file's switch to WAL
    std::array<sqlite3_stmt*, size_t(Sql::Count)> cache_{}; // prepared on first use
};

} // namespace platform::registry
