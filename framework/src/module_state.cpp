// One module's counts and handle; see module_state.h.
#include <framework/module_state.h>

#include <atomic>

namespace framework {
namespace {

// Holds the module's count of live objects, its count of server locks and its handle in atomics,
// so that threads can read and change them without a lock.
std::atomic<LONG> g_liveObjects{0};
std::atomic<LONG> g_serverLocks{0};
std::atomic<HINSTANCE> g_module{nullptr};

}  // namespace

LONG LiveObjectCount() { return g_liveObjects.load(std::memory_order_acquire); }
void CountObjectCreated() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
void CountObjectDestroyed() { g_liveObjects.fetch_sub(1, std::memory_order_acq_rel); }

LONG ServerLockCount() { return g_serverLocks.load(std::memory_order_acquire); }
// Calls must come in pairs: nothing here stops the count at zero.
void ChangeServerLock(bool lock) { g_serverLocks.fetch_add(lock ? 1 : -1, std::memory_order_acq_rel); }

HINSTANCE ModuleHandle() { return g_module.load(std::memory_order_acquire); }
void SetModuleHandle(HINSTANCE module) { g_module.store(module, std::memory_order_release); }

}  // namespace framework
