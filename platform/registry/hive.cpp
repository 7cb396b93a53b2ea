/*
 * Stores registry keys and values in an SQLite database and answers with Win32 error codes.
 * Connect opens the file, and Prepare then decides whether it is empty, ours or foreign, and
 * creates the tables if needed. Key and value methods look names up by their folded form and run
 * statements that Use compiles once and keeps in cache_. SQLite failures go through Fail, which
 * reports and translates them. The connection and its cached statements are shared state without a
 * lock of their own, so calls must not overlap.
 */
#include "registry/hive.h"

#include "platform/errors.h"
#include "registry/hive_errors.h"
#include "registry/key_name.h"
#include "registry/statement.h"

#include <chrono>
#include <iterator>
#include <thread>

namespace platform::registry {

namespace {

// Written into meta when a hive is made; a file without it is not opened.
constexpr const char* kFormat = "corvane registry 1";

// AUTOINCREMENT never hands out a deleted key's id again, so an id still held for a deleted key
// cannot come to mean a new one. UNIQUE(parent, fold) stops siblings whose names fold alike.
// Values go with their key by cascade, but child keys do not, which is why DeleteTree collects
// them itself.
constexpr const char* kSchema = R"sql(
CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id),
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  class TEXT NOT NULL DEFAULT '',
  UNIQUE(parent, fold));
CREATE TABLE vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT INTO keys(id, parent, name, fold) VALUES
  (1, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),
  (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),
  (3, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
  (4, NULL, 'HKEY_USERS', 'hkey_users');
)sql";

// Indexed by Hive::Sql.
constexpr const char* kSql[] = {
    "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2",
    "INSERT INTO keys(parent, name, fold, class) VALUES(?1, ?2, ?3, ?4)",
    "SELECT name, class FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
    "SELECT class FROM keys WHERE id = ?1",
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = "
    "tree.id) "
    "DELETE FROM keys WHERE id IN tree",
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(CAST(class AS "
    "BLOB))), 0) "
    "FROM keys WHERE parent = ?1",
    "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND fold = ?2",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
    "FROM vals WHERE key = ?1",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT nested",
    "RELEASE nested",
    "ROLLBACK TO nested",
};

// The count queries cast names to BLOB to measure bytes, so a name of 10 UTF-16 units arrives as
// 20 and leaves as 10.
constexpr DWORD Chars(int64_t bytes)
{
    return DWORD(bytes / int64_t(sizeof(char16_t)));
}

} // namespace

// ---- connection ----------------------------------------------------------

LONG Hive::Connect(const std::string& path, DWORD busyMs, std::unique_ptr<Hive>& hive)
{
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must keep it to one
    // thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    std::unique_ptr<Hive> made(new Hive(db, path)); // owns db even when the open failed
    if (rc != SQLITE_OK) return made->Fail(rc);
    made->busyMs_ = busyMs;
    sqlite3_busy_timeout(db, int(busyMs));
    // Until the file is known to be ours, closing must not checkpoint a WAL
    // of another program into its database.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Writes nothing: it only chooses the encoding of a file still empty.
    if (LONG e = made->Exec("PRAGMA encoding = 'UTF-16'")) return e;
    // Handed over only after every step has worked; on an earlier return made closes the
    // connection and the caller's hive is untouched.
    hive = std::move(made);
    return ERROR_SUCCESS;
}

// Slots never used are null, which sqlite3_finalize ignores. Statements go before the connection
// they belong to.
Hive::~Hive()
{
    for (sqlite3_stmt* stmt : cache_)
        sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

LONG Hive::Configure()
{
    // Switching a new file to WAL needs a lock that SQLite does not wait for
    // through the busy handler, so processes meeting a new file wait here.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs_);
    int rc;
    while ((rc = sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr)) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (rc != SQLITE_OK) return Fail(rc);
    // Prepare has ruled out a foreign file by now, so the checkpoint on close that Connect
    // switched off may come back.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // SQLite ignores foreign_keys inside a transaction, so this must run before Prepare begins
    // one. The cascade to vals and the refusal of rows under a deleted key depend on it.
    return Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
}

LONG Hive::Prepare(LONG (*seed)())
{
    // The file's format is read before anything is set that writes to it: a
    // database of another program must stay exactly as it was.
    Format format = Format::Empty;
    if (LONG e = ReadFormat(format)) return e;
    if (format == Format::Foreign) return Foreign("an SQLite database without its format mark");
    if (LONG e = Configure()) return e;
    if (format == Format::Ours) return ERROR_SUCCESS;

    // Empty: make it, unless another process got there while we waited.
    Transaction txn(*this);
    if (LONG e = txn.Begin()) return e;
    // The first answer may be out of date, so the format is read again inside the transaction. If
    // another process has made the hive meanwhile, Create is skipped. Any error return before the
    // commit lets txn roll back, so no half-made schema stays behind.
    if (LONG e = ReadFormat(format)) return e;
    if (format == Format::Foreign) return Foreign("an SQLite database without its format mark");
    if (format == Format::Empty)
        if (LONG e = Create(seed)) return e;
    return txn.Commit();
}

LONG Hive::ReadFormat(Format& format)
{
    const char* sql = "SELECT (SELECT count(*) FROM sqlite_schema),"
                      "       (SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'meta')";
    int64_t objects = 0, meta = 0;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        objects = sqlite3_column_int64(stmt, 0);
        meta = sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    // This query of two counts yields exactly one row, so any other result is an error.
    if (rc != SQLITE_ROW) return Fail(rc);
    // A file with objects counts as foreign until its mark proves otherwise: no objects gives
    // Empty, tables without meta give Foreign, and only a format row equal to kFormat gives Ours.
    format = objects == 0 ? Format::Empty : Format::Foreign;
    if (!meta) return ERROR_SUCCESS;

    stmt = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT value FROM meta WHERE name = 'format'", -1, &stmt, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (text && std::string_view(text) == kFormat) format = Format::Ours;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

// Runs inside Prepare's transaction, so the tables, the format mark and the seeded mark appear
// together or not at all. A null seed is allowed and leaves just the four roots.
LONG Hive::Create(LONG (*seed)())
{
    if (LONG e = Exec(kSchema)) return e;
    std::string format = std::string("INSERT INTO meta VALUES('format', '") + kFormat + "')";
    if (LONG e = Exec(format.c_str())) return e;
    if (seed)
        if (LONG e = seed()) return e;
    return Exec("INSERT INTO meta VALUES('seeded', '1')");
}

// ---- statements and errors -------------------------------------------------

Statement Hive::Use(Sql sql)
{
    // Compares only the number of entries. The order of kSql must also follow the Sql enum, and a
    // swapped pair would still compile.
    static_assert(std::size(kSql) == size_t(Sql::Count));
    // A reference into the cache, so that preparing fills the slot for later calls. A failed
    // prepare leaves it null and the next use tries again.
    sqlite3_stmt*& stmt = cache_[size_t(sql)];
    int rc = SQLITE_OK;
    if (!stmt) rc = sqlite3_prepare_v3(db_, kSql[size_t(sql)], -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    return Statement(stmt, rc);
}

LONG Hive::Run(Sql sql)
{
    Statement s = Use(sql);
    int rc = s.Step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : Fail(rc);
}

LONG Hive::Exec(const char* sql)
{
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? ERROR_SUCCESS : Fail(rc);
}

// Meant to be returned directly, as it both reports the failure and gives the Win32 code. The
// integrity check is passed as a callable, so it costs nothing unless the reporter runs it.
LONG Hive::Fail(int rc)
{
    ReportHiveFailure(path_, ClassifyFailure(rc), sqlite3_errstr(rc), [this] { return PassesIntegrityCheck(); });
    return Win32FromSqlite(rc);
}

LONG Hive::Foreign(const char* why)
{
    ReportHiveFailure(path_, HiveFailure::Foreign, why);
    return ERROR_BADDB;
}

// quick_check gives the single row "ok" for a sound file and otherwise rows describing problems,
// so exactly one row is required. Errors here just give false; going through Fail could lead back
// into this check.
bool Hive::PassesIntegrityCheck()
{
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_ROW &&
              std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok" &&
              sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

// Tells "no such item" from "no such key" after a lookup found nothing: otherwise is returned if
// the key still exists, ERROR_KEY_DELETED if not. The extra query is paid only on a miss.
LONG Hive::Absent(KeyId key, LONG otherwise)
{
    LONG e = Exists(key);
    return e == ERROR_SUCCESS ? otherwise : e;
}

// ---- transactions ------------------------------------------------------------

LONG Hive::Transaction::Begin()
{
    // Autocommit is off inside a transaction, where SQLite refuses a second BEGIN, so an inner one
    // becomes a savepoint. Deeper levels can share the name "nested" because SQLite picks the most
    // recent savepoint of that name.
    nested_ = !sqlite3_get_autocommit(hive_.db_);
    Sql begin = mode_ == Mode::Read ? Sql::BeginRead : Sql::BeginWrite;
    LONG e = hive_.Run(nested_ ? Sql::Savepoint : begin);
    open_ = e == ERROR_SUCCESS;
    return e;
}

// A failed commit leaves open_ set, so the destructor still rolls back.
LONG Hive::Transaction::Commit()
{
    LONG e = hive_.Run(nested_ ? Sql::Release : Sql::Commit);
    if (e == ERROR_SUCCESS) open_ = false;
    return e;
}

Hive::Transaction::~Transaction()
{
    if (!open_) return;
    // ROLLBACK TO undoes the work but keeps the savepoint on SQLite's stack, so a RELEASE must
    // follow to remove it.
    if (nested_) {
        (void)hive_.Run(Sql::RollbackTo);
        (void)hive_.Run(Sql::Release);
    } else if (!sqlite3_get_autocommit(hive_.db_)) { // some failures roll back by themselves
        (void)hive_.Run(Sql::Rollback);
    }
}

// ---- keys --------------------------------------------------------------------

LONG Hive::Exists(KeyId key)
{
    // Borrows the class query purely as an existence test; the class itself is not read.
    Statement s = Use(Sql::KeyClass);
    s.Bind(1, key);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
}

LONG Hive::FindChild(KeyId parent, std::u16string_view name, KeyId& child)
{
    std::u16string fold = FoldName(name);
    Statement s = Use(Sql::FindChild);
    s.Bind(1, parent);
    s.Bind(2, fold);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        child = s.Int(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? Absent(parent, ERROR_FILE_NOT_FOUND) : Fail(rc);
}

// Does not look for an existing child: a name that folds like a sibling's breaks the UNIQUE rule
// and comes back as a failure.
LONG Hive::AddChild(KeyId parent, std::u16string_view name, std::u16string_view cls, KeyId& child)
{
    std::u16string fold = FoldName(name);
    Statement s = Use(Sql::AddChild);
    s.Bind(1, parent);
    s.Bind(2, name);
    s.Bind(3, fold);
    s.Bind(4, cls);
    int rc = s.Step();
    if (rc != SQLITE_DONE) return Fail(rc); // a deleted parent fails its foreign key
    child = sqlite3_last_insert_rowid(db_);
    return ERROR_SUCCESS;
}

// The index is a position in fold order, not a lasting id. With children a, b and c, index 1 is b;
// once a is deleted, index 1 is c.
LONG Hive::ChildAt(KeyId parent, DWORD index, const NameOut& name, const NameOut* cls)
{
    Statement s = Use(Sql::ChildAt);
    s.Bind(1, parent);
    s.Bind(2, int64_t(index));
    int rc = s.Step();
    if (rc == SQLITE_DONE) return Absent(parent, ERROR_NO_MORE_ITEMS);
    if (rc != SQLITE_ROW) return Fail(rc);
    LONG e = Deliver(name, s.Text(0));
    if (e == ERROR_SUCCESS && cls) e = Deliver(*cls, s.Text(1));
    return e;
}

// The recursive query starts with the key itself and adds children level by level, and the cascade
// removes their values. A key that is already gone matches no rows and still gives success.
LONG Hive::DeleteTree(KeyId key)
{
    Statement s = Use(Sql::DeleteTree);
    s.Bind(1, key);
    int rc = s.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

LONG Hive::Info(KeyId key, KeyInfo& info)
{
    {
        Statement s = Use(Sql::KeyClass);
        s.Bind(1, key);
        int rc = s.Step();
        // Only this query can reveal a deleted key, since the counts below return a row of zeros
        // for one.
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return Fail(rc);
        info.cls = s.Text(0);
    }
    {
        Statement s = Use(Sql::CountChildren);
        s.Bind(1, key);
        int rc = s.Step();
        if (rc != SQLITE_ROW) return Fail(rc);
        info.subKeys = DWORD(s.Int(0));
        info.maxSubKeyName = Chars(s.Int(1));
        info.maxClass = Chars(s.Int(2));
    }
    Statement s = Use(Sql::CountValues);
    s.Bind(1, key);
    int rc = s.Step();
    if (rc != SQLITE_ROW) return Fail(rc);
    info.values = DWORD(s.Int(0));
    info.maxValueName = Chars(s.Int(1));
    // Data size stays in bytes, unlike the name lengths, which Chars turns into UTF-16 units.
    info.maxValueData = DWORD(s.Int(2));
    return ERROR_SUCCESS;
}

// ---- values ------------------------------------------------------------------

LONG Hive::ReadValue(KeyId key, std::u16string_view name, const ValueOut& out)
{
    std::u16string fold = FoldName(name);
    Statement s = Use(Sql::ReadValue);
    s.Bind(1, key);
    s.Bind(2, fold);
    int rc = s.Step();
    // Delivered while s is still on its row, because SQLite's column pointers end with the next
    // step or reset.
    if (rc == SQLITE_ROW) return Deliver(out, DWORD(s.Int(0)), s.Blob(1), s.Bytes(1));
    return rc == SQLITE_DONE ? Absent(key, ERROR_FILE_NOT_FOUND) : Fail(rc);
}

// Inserts or overwrites in one statement. An overwrite changes only type and data, so the value
// keeps the spelling of the name it was first written with.
LONG Hive::WriteValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size)
{
    std::u16string fold = FoldName(name);
    Statement s = Use(Sql::WriteValue);
    s.Bind(1, key);
    s.Bind(2, name);
    s.Bind(3, fold);
    s.Bind(4, int64_t(type));
    s.BindBlob(5, data, size);
    int rc = s.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc); // a deleted key fails its foreign key
}

LONG Hive::DeleteValue(KeyId key, std::u16string_view name)
{
    std::u16string fold = FoldName(name);
    Statement s = Use(Sql::DeleteValue);
    s.Bind(1, key);
    s.Bind(2, fold);
    int rc = s.Step();
    if (rc != SQLITE_DONE) return Fail(rc);
    // A DELETE finishes normally whether or not it matched, so the change count, 1 or 0 here,
    // tells whether the value existed. It must be read before another statement changes rows.
    return sqlite3_changes(db_) ? ERROR_SUCCESS : Absent(key, ERROR_FILE_NOT_FOUND);
}

LONG Hive::ValueAt(KeyId key, DWORD index, const NameOut& name, const ValueOut& out)
{
    Statement s = Use(Sql::ValueAt);
    s.Bind(1, key);
    s.Bind(2, int64_t(index));
    int rc = s.Step();
    if (rc == SQLITE_DONE) return Absent(key, ERROR_NO_MORE_ITEMS);
    if (rc != SQLITE_ROW) return Fail(rc);
    LONG named = Deliver(name, s.Text(0));
    // Runs even when the name could not be delivered, unlike the class in ChildAt; if both fail,
    // the name's error is the one returned.
    LONG valued = Deliver(out, DWORD(s.Int(1)), s.Blob(2), s.Bytes(2));
    return named ? named : valued;
}

// With synchronous at NORMAL, a commit in WAL mode may not have reached the disk yet. A full
// checkpoint syncs the log and copies it into the database file, and fails if other users keep it
// busy past the timeout.
LONG Hive::Flush()
{
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    return rc == SQLITE_OK ? ERROR_SUCCESS : Fail(rc);
}

} // namespace platform::registry
