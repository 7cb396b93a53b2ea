/*
 * Creates kernel objects that may carry a name, and gives a later caller with the same name and
 * kind a new handle to the same object. The map holds weak references, so a name does not keep its
 * object alive. One lock covers lookup, creation and entry, so two threads asking for one name
 * cannot make two objects.
 */
#include "kernel/named_objects.h"

#include <map>
#include <mutex>
#include <string>

namespace platform::kernel::NamedObjects {
namespace {

struct Names {
    std::mutex lock; // guards byName; taken before the handle table's lock
    std::map<std::u16string, std::weak_ptr<KernelObject>> byName;
};

Names& TheNames()
{
    static Names* names = new Names; // never destroyed: threads may outlive statics
    return *names;
}

void DropExpired(Names& names)
{
    std::erase_if(names.byName, [](const auto& entry) { return entry.second.expired(); });
}

} // namespace

// The factory of a named object runs with the names lock held, so it must not call Create with a
// name itself.
HANDLE Create(HandleKind kind, LPCWSTR name, const std::function<std::shared_ptr<KernelObject>()>& factory)
{
    if (!name || !*name) {
        HANDLE handle = HandleTable::Insert(factory());
        // Clears the last error so that a caller can tell a new object from ERROR_ALREADY_EXISTS.
        if (handle) SetLastError(ERROR_SUCCESS);
        return handle;
    }
    Names& names = TheNames();
    std::lock_guard guard(names.lock);
    DropExpired(names);
    std::u16string key(name);
    auto found = names.byName.find(key);
    // The last handle may have been closed since DropExpired.
    std::shared_ptr<KernelObject> existing = found != names.byName.end() ? found->second.lock() : nullptr;
    if (existing) {
        if (existing->Kind() != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HANDLE handle = HandleTable::Insert(std::move(existing));
        if (handle) SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    std::shared_ptr<KernelObject> object = factory();
    HANDLE handle = HandleTable::Insert(object);
    // With the handle table full, the name stays unentered and Insert's error stands.
    if (!handle) return nullptr;
    names.byName[std::move(key)] = object;
    SetLastError(ERROR_SUCCESS);
    return handle;
}

} // namespace platform::kernel::NamedObjects
