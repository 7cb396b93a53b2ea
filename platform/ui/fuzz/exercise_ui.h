// The window system's readers of module resources, run over arbitrary bytes
// as a module's resource section would present them. The fuzz targets call
// these for every input and ui_fuzz_regression_test for every input kept in
// platform/ui/tests/fuzz_regressions/<target>/. Both run headless, on the
// calling thread, and leave no window, menu or resource behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <platform/resources.h>

namespace platform::ui::fuzz {

// The bytes as an RT_DIALOG resource: registration (the template check), the
// published look-up, then a modeless and a modal dialog made from it.
void ExerciseDialogTemplate(const uint8_t* data, size_t size);

// Input of ExerciseMenuBar:
//   WORD n, then n bytes: the RT_RCDATA menu-bar record;
//   one byte: SHCMBF_ flags for SHCreateMenuBar;
//   then RT_MENU entries to the end, each: DWORD flags, WORD id, one byte
//   length (0xFF: no text) and that many UTF-16 characters.
// The menu is registered under the number the record names (its first word)
// and the bar is asked for with the record's number, or the menu's with
// SHCMBF_HMENU.
void ExerciseMenuBar(const uint8_t* data, size_t size);

constexpr UINT kFuzzRecordId = 200;
constexpr uint8_t kNoText = 0xFF;

// The input that ExerciseMenuBar reads as this record, flags and menu.
std::vector<uint8_t> EncodeMenuBar(const void* record, size_t recordSize, uint8_t flags,
                                   const PLATFORM_MENU_ENTRY* entries, size_t count);

}  // namespace platform::ui::fuzz
