/*
 * Translates SQLite result codes into Win32 errors and prints a note for failures that concern the
 * hive file itself. The two jobs group the codes separately: Win32FromSqlite picks what the caller
 * sees, while Classify decides whether ReportHiveFailure speaks and with which text. A code can
 * therefore return an error and print nothing, as running out of memory does.
 */
#include "registry/hive_errors.h"

#include <cstdio>
#include <set>
#include <sqlite3.h>
#include <utility>

namespace platform::registry {

LONG Win32FromSqlite(int rc)
{
    // Extended codes with an answer of their own must be tested before the low byte is masked out.
    // SQLITE_CONSTRAINT_FOREIGNKEY is 787, and 787 & 0xff is 19, plain SQLITE_CONSTRAINT, which
    // would end in the default below.
    switch (rc) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return ERROR_KEY_DELETED; // parent key went away
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
        return ERROR_CANTREAD;
    case SQLITE_READONLY_DBMOVED:
        return ERROR_CANTOPEN;
    }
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

namespace {

enum class Failure { Busy, Damage, Other };

Failure Classify(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::Busy;
    case SQLITE_NOMEM:
    case SQLITE_FULL:
    case SQLITE_TOOBIG:
    case SQLITE_CONSTRAINT:
        return Failure::Other; // not the file's fault
    default:
        return Failure::Damage;
    }
}

} // namespace

void ReportHiveFailure(const std::string& path, int rc, const char* detail)
{
    Failure failure = Classify(rc);
    if (failure == Failure::Other) return;
    static std::set<std::pair<std::string, Failure>> reported; // guarded by the registry lock
    // The insertion fails when this path and kind were noted before, so a hive that was first busy
    // and later damaged gets two notes, one of each.
    if (!reported.emplace(path, failure).second) return;
    if (failure == Failure::Busy)
        std::fprintf(stderr,
                     "corvane: registry hive %s stayed locked by another process past the time-out; "
                     "registry calls fail with ERROR_BUSY while it is (%s)\n",
                     path.c_str(), detail);
    else
        std::fprintf(stderr,
                     "corvane: registry hive %s cannot be used (%s); registry calls fail until it is "
                     "fixed. To start with a fresh hive, move it away: mv '%s' '%s.bad'\n",
                     path.c_str(), detail, path.c_str(), path.c_str());
}

} // namespace platform::registry
