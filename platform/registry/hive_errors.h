// How the hive's SQLite results become the registry's Win32 error codes, and
// the one-time notes on stderr that tell a user which hive file failed, why,
// and what to do about it. Only a hive that is damaged (it fails its integrity
// check, or is no database at all) is ever said to need moving away: a disk
// that is full, a file-size limit or a failed write leave a sound hive, and a
// database of another program is not ours to move. Callers hold the registry
// lock.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

#include <functional>
#include <string>

namespace platform::registry {

// What a failure says about the hive file, and so which note it gets.
enum class HiveFailure {
    Quiet,       // not the file's doing (memory, a too large value, a constraint): no note
    Busy,        // another process held the lock past the time-out
    CannotOpen,  // the file or its folder cannot be opened
    WriteFailed, // a write did not reach the disk (full, quota, size limit, I/O error); the hive is unharmed
    Foreign,     // a database, but not a hive of this version: left alone
    Damaged,     // looks damaged; said only once the integrity check agrees
};

// rc is an extended SQLite result code other than SQLITE_OK/ROW/DONE. A
// write refused for want of room is ERROR_DISK_FULL when SQLite saw a short
// write (SQLITE_FULL), ERROR_REGISTRY_IO_FAILED when write(2) failed outright
// (ENOSPC after a partial write, EDQUOT, EFBIG, EIO: SQLite does not keep
// which).
[[nodiscard]] LONG Win32FromSqlite(int rc);
[[nodiscard]] HiveFailure ClassifyFailure(int rc);

// Notes a failure of the hive at path on stderr, once per path and kind. For
// Damaged, intact() runs the file's integrity check first (when given): a
// hive that passes it is told to be kept, never to be moved away.
void ReportHiveFailure(const std::string& path, HiveFailure kind, const std::string& detail,
                       const std::function<bool()>& intact = {});

} // namespace platform::registry
