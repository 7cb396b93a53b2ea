// How the hive's SQLite results become the registry's Win32 error codes, and
// the one-time notes on stderr that tell a user which hive file is bad and how
// to start afresh. Callers hold the registry lock.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

#include <string>

#ifndef ERROR_REGISTRY_IO_FAILED
#define ERROR_REGISTRY_IO_FAILED 1016L
#endif

namespace platform::registry {

// rc is an extended SQLite result code other than SQLITE_OK/ROW/DONE.
[[nodiscard]] LONG Win32FromSqlite(int rc);

// Notes a failure of the hive at path on stderr, once per path and kind:
// damaged or unreadable files, and a lock held past the busy timeout.
void ReportHiveFailure(const std::string& path, int rc, const char* detail);

} // namespace platform::registry
