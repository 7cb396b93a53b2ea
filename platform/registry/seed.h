// Seeders: functions that write the device image into a hive when it is new
// (the stock filters' registration, the media file extensions, ...). Other
// platform areas add theirs at start-up; modules use PlatformRegistryAddSeeder.
//
// When a registry call finds the hive file empty it makes the hive in one
// transaction: schema, roots, then every seeder in the order added, each in a
// savepoint of that transaction, then the mark that the hive is seeded. So a
// hive is seeded exactly once, and a process killed while seeding leaves an
// empty file that the next call makes and seeds again. A seeder runs on the
// thread of that call with the registry lock held: it may call any Reg*
// function on that thread, and must not wait for another thread that uses the
// registry. A seeder that returns an error has its own changes rolled back and
// is reported on stderr; the others still run.
#pragma once

#include "platform/types.h"

namespace platform::registry {

class Hive;

using Seeder = LONG (*)();

// Thread-safe; a seeder added after the hive was made runs with the next new hive.
void AddSeeder(Seeder seeder);

// Runs the seeders inside the open transaction of hive; an error is a failure
// of the hive itself (a seeder's own failure is not).
[[nodiscard]] LONG RunSeeders(Hive& hive);

} // namespace platform::registry
