/*
 * Packs a slot number and that slot's generation into one handle, so a lookup needs only
 * arithmetic and a comparison. Add takes the most recently freed slot before it grows the vector,
 * and Remove bumps the generation, which makes SlotOf reject older handles to that slot even after
 * it is reused. Find, Remove and Clear all depend on that check.
 */
#include "registry/handle_table.h"

namespace platform::registry {

static_assert(sizeof(HKEY) >= 8, "handles carry a 32-bit generation above a 32-bit slot number");

namespace {

HKEY Encode(uint32_t index, uint32_t generation)
{
    // Slot 0 with generation 1 becomes 0x100000001. The added one keeps the low half nonzero, so
    // SlotOf can take a zero there as naming no slot.
    return reinterpret_cast<HKEY>((uint64_t(generation) << 32) | (uint64_t(index) + 1));
}

} // namespace

HKEY HandleTable::Add(KeyId key)
{
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.key = key;
    slot.used = true;
    return Encode(index, slot.generation);
}

const HandleTable::Slot* HandleTable::SlotOf(HKEY handle) const
{
    uint64_t value = reinterpret_cast<uint64_t>(handle);
    uint64_t index = (value & 0xFFFFFFFFu) - 1;
    uint32_t generation = uint32_t(value >> 32);
    if ((value & 0xFFFFFFFFu) == 0 || index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    return slot.used && slot.generation == generation ? &slot : nullptr;
}

bool HandleTable::Find(HKEY handle, KeyId& key) const
{
    const Slot* slot = SlotOf(handle);
    if (slot) key = slot->key;
    return slot != nullptr;
}

bool HandleTable::Remove(HKEY handle)
{
    Slot* slot = const_cast<Slot*>(SlotOf(handle));
    if (!slot) return false;
    slot->used = false;
    if (++slot->generation == 0) slot->generation = 1;
    free_.push_back(uint32_t(slot - slots_.data()));
    return true;
}

void HandleTable::Clear()
{
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].used) (void)Remove(Encode(uint32_t(i), slots_[i].generation));
}

} // namespace platform::registry
