#include "kernel/handle_table.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace platform::kernel {

// A handle's bits: the slot index + 1 in the low kIndexBits (so no handle is
// NULL), the slot's generation above it, and the top bit clear (so no handle
// is INVALID_HANDLE_VALUE).
constexpr unsigned kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;
constexpr uintptr_t kMaxSlots = kIndexMask;
constexpr uintptr_t kGenerationMask = ~uintptr_t(0) >> (kIndexBits + 1);

// A slot's word: bit 0 says live, the pins of calls in progress count above
// it, the generation of the slot's current (or last) handle is on top.
constexpr uint64_t kLive = 1;
constexpr unsigned kPinShift = 1, kPinBits = 20;
constexpr uint64_t kPinOne = uint64_t(1) << kPinShift;
constexpr uint64_t kPinMask = ((uint64_t(1) << kPinBits) - 1) << kPinShift;
constexpr unsigned kGenerationShift = kPinShift + kPinBits;
static_assert(kGenerationShift <= kIndexBits + 1, "a handle's generation fits the word");

struct HandleTable::Slot {
    std::atomic<uint64_t> state{0};
    // The object while the slot holds one: raw for pinned calls (written
    // before the word says live, read only by pins), object its owning
    // reference (under the table's lock).
    KernelObject* raw = nullptr;
    std::shared_ptr<KernelObject> object;
    uint32_t index = 0; // the slot's own, for the free list (under the lock)
};

namespace {

using Slot = HandleTable::Slot;

uint64_t Generation(uint64_t state)
{
    return state >> kGenerationShift;
}

// Slots live in chunks that are never moved or freed, so a pin reads a slot
// without the lock while the table grows.
constexpr size_t kChunkSlots = 1024;
constexpr size_t kChunks = (kMaxSlots + kChunkSlots - 1) / kChunkSlots;

struct Table {
    std::mutex lock; // guards used, free, live and the slots' owning references; a leaf lock
    std::atomic<Slot*> chunks[kChunks] = {};
    size_t used = 0; // slots handed out so far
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

// The slot a handle's index names, or null; any thread.
Slot* SlotOf(Table& table, HANDLE handle)
{
    const uintptr_t bits = reinterpret_cast<uintptr_t>(handle);
    if ((bits & kIndexMask) == 0) return nullptr;
    const uintptr_t index = (bits & kIndexMask) - 1;
    Slot* chunk = table.chunks[index / kChunkSlots].load(std::memory_order_acquire);
    return chunk ? &chunk[index % kChunkSlots] : nullptr;
}

bool Names(HANDLE handle, uint64_t state)
{
    return (state & kLive) && Generation(state) == (reinterpret_cast<uintptr_t>(handle) >> kIndexBits);
}

// The slot a handle names while it is live and of one of the kinds; call with
// the lock held.
Slot* LiveSlot(Table& table, HANDLE handle, unsigned kinds)
{
    Slot* slot = SlotOf(table, handle);
    if (!slot || !Names(handle, slot->state.load(std::memory_order_relaxed))) return nullptr;
    if (!(kinds & KindBit(slot->raw->Kind()))) return nullptr;
    return slot;
}

// Gives a closed slot whose last pin is gone back to the free list; returns
// its object, to be destroyed outside the lock. Call with the lock held.
std::shared_ptr<KernelObject> Reclaim(Table& table, Slot* slot)
{
    std::shared_ptr<KernelObject> object = std::move(slot->object);
    table.free.push_back(slot->index);
    return object;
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
    } else if (table.used < kMaxSlots) {
        index = table.used;
        std::atomic<Slot*>& chunk = table.chunks[index / kChunkSlots];
        if (!chunk.load(std::memory_order_relaxed)) {
            Slot* slots = new (std::nothrow) Slot[kChunkSlots];
            if (!slots) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            chunk.store(slots, std::memory_order_release);
        }
        ++table.used;
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Slot& slot = table.chunks[index / kChunkSlots].load(std::memory_order_relaxed)[index % kChunkSlots];
    const uint64_t generation = (Generation(slot.state.load(std::memory_order_relaxed)) + 1) & kGenerationMask;
    slot.index = uint32_t(index);
    slot.raw = object.get();
    slot.object = std::move(object);
    // Free slots have no pins; the release store publishes raw to the pins.
    slot.state.store((generation << kGenerationShift) | kLive, std::memory_order_release);
    ++table.live;
    return MakeHandle(index, generation);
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
            // Pins come and go meanwhile; the word says which side is last.
            const uint64_t before = slot->state.fetch_and(~kLive, std::memory_order_acq_rel);
            if (before & kPinMask)
                object = slot->object; // the last pin reclaims the slot
            else
                object = Reclaim(table, slot);
            --table.live;
        }
    }
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object; // destroyed by the caller, outside the lock
}

KernelObject* HandleTable::Pin(HANDLE handle, unsigned kinds, Slot** pinned)
{
    Slot* slot = SlotOf(TheTable(), handle);
    if (slot) {
        uint64_t state = slot->state.load(std::memory_order_acquire);
        while (Names(handle, state) && (state & kPinMask) != kPinMask) {
            if (slot->state.compare_exchange_weak(state, state + kPinOne, std::memory_order_acquire,
                                                  std::memory_order_acquire)) {
                if (kinds & KindBit(slot->raw->Kind())) {
                    *pinned = slot;
                    return slot->raw;
                }
                Unpin(slot);
                break;
            }
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

void HandleTable::Unpin(Slot* slot)
{
    const uint64_t after = slot->state.fetch_sub(kPinOne, std::memory_order_acq_rel) - kPinOne;
    if ((after & (kLive | kPinMask)) != 0) return;
    // The handle was closed during the call and this was its last pin.
    Table& table = TheTable();
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard guard(table.lock);
        object = Reclaim(table, slot);
    }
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
