// The one table of kernel objects behind every HANDLE of the kernel services.
//
// An object is entered with HandleTable::Insert, which hands out its HANDLE,
// and looked up by every call with Lookup<T>, which checks that the handle is
// live and of T's kind and hands back a counted reference: a call in progress
// keeps its object alive even if another thread closes the handle meanwhile.
// A HANDLE encodes a slot index and the slot's generation, so a closed handle
// stays invalid after its slot is reused. The table's lock guards only the
// slots; it is a leaf lock, held for no call outside this file.
#pragma once

#include "platform/handles.h"

#include <memory>

namespace platform::kernel {

enum class HandleKind { File, Event, Semaphore, Thread, FileSearch, DeviceSearch };

// Base of every object a HANDLE stands for; destroyed when the last handle is
// closed and the last call using it has returned.
class KernelObject {
public:
    explicit KernelObject(HandleKind kind) : kind_(kind) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    HandleKind Kind() const { return kind_; }

private:
    const HandleKind kind_;
};

namespace HandleTable {

// Enters the object and returns its new handle; NULL with
// ERROR_NOT_ENOUGH_MEMORY when the table is full.
HANDLE Insert(std::shared_ptr<KernelObject> object);

// The object of a live handle whose kind is one of `kinds` (a bit set of
// 1 << HandleKind), or null with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> Find(HANDLE handle, unsigned kinds);

// Removes a live handle of one of `kinds` and returns its object, or null with
// ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> Remove(HANDLE handle, unsigned kinds);

DWORD Count();

} // namespace HandleTable

constexpr unsigned KindBit(HandleKind kind)
{
    return 1u << unsigned(kind);
}

// The object of a live handle of T's kind, or null with ERROR_INVALID_HANDLE.
template <class T> std::shared_ptr<T> Lookup(HANDLE handle)
{
    return std::static_pointer_cast<T>(HandleTable::Find(handle, KindBit(T::kKind)));
}

} // namespace platform::kernel
