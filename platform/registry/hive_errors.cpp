/*
 * Translates SQLite result codes twice over: once into the Win32 code a registry caller gets, and
 * once into the kind of failure that picks a note on stderr. Both translations look at the
 * extended code first, for the few cases whose cause matters, then at its low byte. The reporting
 * half remembers each path and kind it has told of, so a call that fails again and again prints
 * one note. That memory is static and has no lock of its own.
 */
#include "registry/hive_errors.h"

#include <cstdio>
#include <set>
#include <sqlite3.h>
#include <utility>

namespace platform::registry {

LONG Win32FromSqlite(int rc)
{
    switch (rc) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return ERROR_KEY_DELETED; // parent key went away
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
        return ERROR_CANTREAD;
    case SQLITE_READONLY_DBMOVED:
        return ERROR_CANTOPEN;
    }
    // The low byte of an extended code is its primary code. SQLITE_IOERR_WRITE, 778, is 3 * 256 +
    // 10, so it lands on SQLITE_IOERR here. SQLITE_CONSTRAINT_FOREIGNKEY, 787, would land on the
    // default as a plain constraint, so it must be caught above.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_TOOBIG:
        return ERROR_INVALID_PARAMETER;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_READONLY:
        return ERROR_CANTWRITE;
    case SQLITE_IOERR:
        return ERROR_REGISTRY_IO_FAILED;
    default:
        return ERROR_BADDB; // corrupt, not a database, schema or constraint damage
    }
}

HiveFailure ClassifyFailure(int rc)
{
    switch (rc) {
    // Writes, syncs and growth of the files that failed: the transaction is
    // rolled back and the hive stays as it was before it.
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_SHMSIZE:
        return HiveFailure::WriteFailed;
    case SQLITE_IOERR_NOMEM:
        return HiveFailure::Quiet;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HiveFailure::Busy;
    case SQLITE_FULL:
        return HiveFailure::WriteFailed;
    case SQLITE_CANTOPEN:
        return HiveFailure::CannotOpen;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
    case SQLITE_CONSTRAINT:
        return HiveFailure::Quiet;
    // Failed reads end up here too, so Damaged is only a suspicion until ReportHiveFailure has
    // asked intact().
    default:
        return HiveFailure::Damaged;
    }
}

void ReportHiveFailure(const std::string& path, HiveFailure kind, const std::string& detail,
                       const std::function<bool()>& intact)
{
    if (kind == HiveFailure::Quiet) return;
    static std::set<std::pair<std::string, HiveFailure>> reported; // guarded by the registry lock
    // The pair goes in before the note is printed. A hive that was busy and later looks damaged
    // gets two notes, a second busy spell none, and entries stay for the life of the process.
    if (!reported.emplace(path, kind).second) return;
    const char* file = path.c_str();
    const char* why = detail.c_str();
    switch (kind) {
    case HiveFailure::Quiet:
        return;
    case HiveFailure::Busy:
        std::fprintf(stderr,
                     "corvane: registry hive %s stayed locked by another process past the time-out; "
                     "registry calls fail with ERROR_BUSY while it is (%s)\n",
                     file, why);
        return;
    case HiveFailure::CannotOpen:
        std::fprintf(stderr,
                     "corvane: registry hive %s cannot be opened (%s); check that its folder exists and that "
                     "you may read and write both\n",
                     file, why);
        return;
    case HiveFailure::WriteFailed:
        std::fprintf(stderr,
                     "corvane: registry hive %s could not be written (%s); that change was not made and the "
                     "hive is unharmed. Make room on the disk (or raise the quota or file size limit) and "
                     "try again; keep the file\n",
                     file, why);
        return;
    case HiveFailure::Foreign:
        std::fprintf(stderr,
                     "corvane: %s is not a registry hive of this version (%s); it is left as it is. Point "
                     "CORVANE_REGISTRY at another file\n",
                     file, why);
        return;
    case HiveFailure::Damaged:
        // Comes after the duplicate test, so the integrity check runs at most once per path.
        // Without an intact function the note falls to the wording that suggests moving the file.
        if (intact && intact())
            std::fprintf(
                stderr,
                "corvane: registry hive %s failed (%s) but passes its integrity check; it is kept as "
                "it is and registry calls fail while the cause lasts\n",
                file, why);
        else
            std::fprintf(stderr,
                         "corvane: registry hive %s cannot be used (%s); registry calls fail until it is "
                         "fixed. To start with a fresh hive, move it away: mv '%s' '%s.bad'\n",
                         file, why, file, file);
        return;
    }
}

} // namespace platform::registry
