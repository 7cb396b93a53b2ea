// The open key handles of the process. An HKEY names a slot of this table and
// the slot's generation, so a closed, stale or made-up handle is recognised by
// a bounds and generation check and never dereferenced. Each slot holds the
// key's id in the hive. The predefined roots are not in the table.
// Used under the registry lock.
#pragma once

#include "platform/types.h"
#include "registry/hive.h"

#include <cstdint>
#include <vector>

namespace platform::registry {

class HandleTable {
public:
    HKEY Add(KeyId key);
    [[nodiscard]] bool Find(HKEY handle, KeyId& key) const;
    [[nodiscard]] bool Remove(HKEY handle);
    void Clear(); // every open handle becomes stale
    size_t Count() const { return slots_.size() - free_.size(); }

private:
    struct Slot {
        KeyId key = 0;
        uint32_t generation = 1; // never 0, so no handle collides with a predefined root
        bool used = false;
    };
    const Slot* SlotOf(HKEY handle) const;

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

} // namespace platform::registry
