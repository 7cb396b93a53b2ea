// The table of resources that modules register (resources.h): typed copies
// of their data tables, found by (instance, type, number).
//
// Lookups hand out pointers into the table; an entry lives until its
// (instance, type, id) is registered again or the instance's resources are
// dropped, so callers use what they find at once and keep copies. The table's
// lock is a leaf.
#pragma once

#include <platform/resources.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

// A copy of the resource's bytes (empty and false when there is none).
bool FindResourceBytes(HINSTANCE instance, UINT type, UINT id, std::vector<uint8_t>* out);
bool FindResourceString(HINSTANCE instance, UINT id, std::u16string* out);
// The menu entries of an RT_MENU resource, texts included.
struct MenuEntry {
    UINT flags;
    UINT id;
    std::u16string text;
};
bool FindResourceMenu(HINSTANCE instance, UINT id, std::vector<MenuEntry>* out);

}  // namespace platform::ui
