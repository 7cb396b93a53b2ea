#include "registry/seed.h"

#include "platform/errors.h"
#include "platform/registry.h"
#include "registry/hive.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace platform::registry {

namespace {

struct SeederList {
    std::mutex lock; // guards seeders; taken alone or inside the registry lock, never around it
    std::vector<Seeder> seeders;
};

SeederList& Seeders()
{
    static SeederList* list = new SeederList; // outlives every static destructor that might register
    return *list;
}

} // namespace

void AddSeeder(Seeder seeder)
{
    if (!seeder) return;
    SeederList& list = Seeders();
    std::lock_guard guard(list.lock);
    list.seeders.push_back(seeder);
}

LONG RunSeeders(Hive& hive)
{
    std::vector<Seeder> seeders;
    {
        SeederList& list = Seeders();
        std::lock_guard guard(list.lock);
        seeders = list.seeders;
    }
    for (size_t i = 0; i < seeders.size(); ++i) {
        Hive::Transaction savepoint(hive);
        if (LONG e = savepoint.Begin()) return e;
        if (LONG e = seeders[i]()) {
            std::fprintf(stderr,
                         "corvane: registry seeder %zu failed with error %d; its entries are left out\n",
                         i + 1, int(e));
            continue; // the savepoint rolls its changes back
        }
        if (LONG e = savepoint.Commit()) return e;
    }
    return ERROR_SUCCESS;
}

} // namespace platform::registry

PLATFORM_API void PlatformRegistryAddSeeder(LONG (*seeder)())
{
    platform::registry::AddSeeder(seeder);
}
