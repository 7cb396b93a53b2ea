#include "registry/registry_state.h"

#include "platform/errors.h"
#include "platform/registry.h"
#include "registry/hive_errors.h"
#include "registry/hive_path.h"
#include "registry/seed.h"

#include <memory>
#include <mutex>
#include <pthread.h>

namespace platform::registry {

namespace {

struct RegistryState {
    // The registry lock: serialises every registry call of the process, and so
    // every use of the one SQLite connection, its cached statements and the
    // handle table. Outermost of the registry's locks (the seeder list lock may
    // be taken inside it). Never held across a call into another area, except
    // the seeders that run while a new hive is made.
    std::mutex lock;
    std::unique_ptr<Hive> hive; // null until the first call, after CloseRegistry and across fork
    HandleTable handles;
    DWORD busyMs = 5000;
    bool lockedForFork = false;
};

// Leaked on purpose: registry calls from static destructors of other units
// must still find it. The WAL keeps every commit if the process ends open.
RegistryState& State()
{
    static RegistryState* state = new RegistryState;
    return *state;
}

// How deep this thread is in registry calls; only the outermost takes the lock.
thread_local int t_depth = 0;

void BeforeFork()
{
    if (t_depth) return; // fork from inside a registry call (a seeder): nothing safe to do
    RegistryState& state = State();
    state.lock.lock();
    state.hive.reset();
    state.lockedForFork = true;
}

void AfterFork()
{
    RegistryState& state = State();
    if (!state.lockedForFork) return;
    state.lockedForFork = false;
    state.lock.unlock();
}

LONG SeedNewHive()
{
    return RunSeeders(*State().hive);
}

LONG OpenHive(RegistryState& state)
{
    static std::once_flag forkHandlers;
    std::call_once(forkHandlers, [] { pthread_atfork(BeforeFork, AfterFork, AfterFork); });

    std::string path = HivePath();
    if (path.empty()) {
        ReportHiveFailure("(no home folder)", HiveFailure::CannotOpen, "set CORVANE_REGISTRY or HOME");
        return ERROR_CANTOPEN;
    }
    if (LONG e = Hive::Connect(path, state.busyMs, state.hive)) return e;
    // Installed before Prepare, so that seeders calling back find it.
    LONG e = state.hive->Prepare(SeedNewHive);
    if (e) state.hive.reset();
    return e;
}

} // namespace

RegistryCall::RegistryCall(bool needsHive)
{
    RegistryState& state = State();
    if (t_depth++ == 0) state.lock.lock();
    if (needsHive && !state.hive) error_ = OpenHive(state);
}

RegistryCall::~RegistryCall()
{
    if (--t_depth == 0) State().lock.unlock();
}

Hive& RegistryCall::hive()
{
    return *State().hive;
}

HandleTable& RegistryCall::handles()
{
    return State().handles;
}

LONG RegistryCall::Resolve(HKEY handle, KeyId& key)
{
    auto value = reinterpret_cast<uintptr_t>(handle);
    if (value >= 0x80000000u && value <= 0x80000003u) {
        key = KeyId(value - 0x80000000u + 1); // the roots are keys 1 to 4
        return ERROR_SUCCESS;
    }
    return State().handles.Find(handle, key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void CloseRegistry()
{
    RegistryCall call(false);
    if (t_depth > 1) return; // a seeder must not pull the hive from under its own creation
    State().hive.reset();
    State().handles.Clear();
}

void SetBusyTimeout(DWORD milliseconds)
{
    RegistryCall call(false);
    State().busyMs = milliseconds;
    if (State().hive) State().hive->SetBusyTimeout(milliseconds);
}

} // namespace platform::registry
