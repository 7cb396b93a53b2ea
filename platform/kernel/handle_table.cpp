#include "kernel/handle_table.h"

#include <mutex>
#include <vector>

namespace platform::kernel {
namespace {

// A handle's bits: the slot index + 1 in the low kIndexBits (so no handle is
// NULL), the slot's generation above it, and the top bit clear (so no handle
// is INVALID_HANDLE_VALUE).
constexpr unsigned kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;
constexpr uintptr_t kMaxSlots = kIndexMask;
constexpr uintptr_t kGenerationMask = ~uintptr_t(0) >> (kIndexBits + 1);

struct Slot {
    uintptr_t generation = 0;
    std::shared_ptr<KernelObject> object;
};

struct Table {
    std::mutex lock; // guards slots, free and live; a leaf lock
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
    DWORD live = 0;
};

Table& TheTable()
{
    static Table* table = new Table; // never destroyed: threads may outlive static destruction
    return *table;
}

HANDLE MakeHandle(size_t index, uintptr_t generation)
{
    return reinterpret_cast<HANDLE>((generation << kIndexBits) | (uintptr_t(index) + 1));
}

// The slot a handle names while it is live and of one of the kinds; call with
// the lock held.
Slot* LiveSlot(Table& table, HANDLE handle, unsigned kinds)
{
    uintptr_t bits = reinterpret_cast<uintptr_t>(handle);
    uintptr_t index = (bits & kIndexMask) - 1;
    if ((bits & kIndexMask) == 0 || index >= table.slots.size()) return nullptr;
    Slot& slot = table.slots[index];
    if (!slot.object || (bits >> kIndexBits) != slot.generation) return nullptr;
    if (!(kinds & KindBit(slot.object->Kind()))) return nullptr;
    return &slot;
}

} // namespace

HANDLE HandleTable::Insert(std::shared_ptr<KernelObject> object)
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    size_t index;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else if (table.slots.size() < kMaxSlots) {
        index = table.slots.size();
        table.slots.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Slot& slot = table.slots[index];
    slot.generation = (slot.generation + 1) & kGenerationMask;
    slot.object = std::move(object);
    ++table.live;
    return MakeHandle(index, slot.generation);
}

std::shared_ptr<KernelObject> HandleTable::Find(HANDLE handle, unsigned kinds)
{
    Table& table = TheTable();
    {
        std::lock_guard guard(table.lock);
        if (Slot* slot = LiveSlot(table, handle, kinds)) return slot->object;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

std::shared_ptr<KernelObject> HandleTable::Remove(HANDLE handle, unsigned kinds)
{
    Table& table = TheTable();
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard guard(table.lock);
        if (Slot* slot = LiveSlot(table, handle, kinds)) {
            object = std::move(slot->object);
            table.free.push_back(uint32_t(slot - table.slots.data()));
            --table.live;
        }
    }
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object; // destroyed by the caller, outside the lock
}

DWORD HandleTable::Count()
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    return table.live;
}

} // namespace platform::kernel

using namespace platform::kernel;

PLATFORM_API BOOL CloseHandle(HANDLE hObject)
{
    constexpr unsigned kinds = KindBit(HandleKind::File) | KindBit(HandleKind::Event) |
                               KindBit(HandleKind::Semaphore) | KindBit(HandleKind::Thread);
    return HandleTable::Remove(hObject, kinds) ? TRUE : FALSE;
}

PLATFORM_API BOOL FindClose(HANDLE hFindFile)
{
    constexpr unsigned kinds = KindBit(HandleKind::FileSearch) | KindBit(HandleKind::DeviceSearch);
    return HandleTable::Remove(hFindFile, kinds) ? TRUE : FALSE;
}

PLATFORM_API DWORD PlatformKernelHandleCount()
{
    return HandleTable::Count();
}
