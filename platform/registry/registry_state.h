// The registry of this process: the hive connection (opened on first use),
// the table of open handles, and the lock that serialises every registry call.
// Each exported function starts with a RegistryCall, which holds the lock for
// the length of the call and gives the hive and the handle table.
//
// The lock is recursive for one purpose only: a seeder that runs while a new
// hive is being made calls back into the registry on the same thread. Across
// fork() the connection is closed first (an SQLite connection must not cross
// into a child), so parent and child each reconnect on their next call; open
// handles stay valid in both, as they name keys, not connections.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"
#include "registry/handle_table.h"
#include "registry/hive.h"

namespace platform::registry {

class RegistryCall {
public:
    // Takes the registry lock; with needsHive, opens the hive if it is closed.
    explicit RegistryCall(bool needsHive = true);
    ~RegistryCall();
    RegistryCall(const RegistryCall&) = delete;
    RegistryCall& operator=(const RegistryCall&) = delete;

    // Why the hive could not be opened (ERROR_SUCCESS when it is open).
    LONG Error() const { return error_; }
    Hive& hive();
    HandleTable& handles();

    // The key a handle names: a predefined root or an open handle of the table.
    [[nodiscard]] LONG Resolve(HKEY handle, KeyId& key);

private:
    LONG error_ = ERROR_SUCCESS;
};

// PlatformRegistryClose: drops the connection; every open handle becomes stale.
void CloseRegistry();
void SetBusyTimeout(DWORD milliseconds);

} // namespace platform::registry
