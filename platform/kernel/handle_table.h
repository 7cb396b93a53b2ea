// The one table of kernel objects behind every HANDLE of the kernel services.
//
// An object is entered with HandleTable::Insert, which hands out its HANDLE,
// and looked up by every call with Lookup<T>, which checks that the handle is
// live and of T's kind and hands back a counted reference: a call in progress
// keeps its object alive even if another thread closes the handle meanwhile.
// The calls made once a sample (ReadFile, WriteFile) use Pinned<T> instead: it
// pins the handle's slot with one compare-and-swap on the slot's own word, no
// lock and no reference count, and a CloseHandle meanwhile still takes the
// handle away at once but leaves the object to the last pin, which destroys it.
// A HANDLE encodes a slot index and the slot's generation, so a closed handle
// stays invalid after its slot is reused. The table's lock guards the slots'
// owning references and the free list; it is a leaf lock, held for no call
// outside this file.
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

struct Slot;

// Pins a live handle of one of `kinds`: its object, and in *slot what to give
// Unpin; null with ERROR_INVALID_HANDLE (also past 2^20 - 1 calls in progress
// on one handle, the pin count's room). No lock, no reference count.
KernelObject* Pin(HANDLE handle, unsigned kinds, Slot** slot);
void Unpin(Slot* slot);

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

// The object of a live handle of T's kind, pinned for the scope of one call;
// empty (ERROR_INVALID_HANDLE set) when the handle is not.
template <class T> class Pinned {
public:
    explicit Pinned(HANDLE handle)
        : object_(static_cast<T*>(HandleTable::Pin(handle, KindBit(T::kKind), &slot_)))
    {
    }
    ~Pinned()
    {
        if (object_) HandleTable::Unpin(slot_);
    }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    T* operator->() const { return object_; }
    T* get() const { return object_; }

private:
    HandleTable::Slot* slot_ = nullptr;
    T* const object_;
};

} // namespace platform::kernel
