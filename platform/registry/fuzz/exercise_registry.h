// The registry's value readers over values as a damaged or foreign hive file
// could hold them: rows written straight into the hive's table with SQLite,
// of any type, size and storage class, then read back through every public
// reader with small, exact and large buffers. The fuzz target calls it for
// every input and registry_fuzz_regression_test for every input kept in
// platform/registry/tests/fuzz_regressions/.
//
// Input: up to kMaxRows rows to the end, each:
//   one byte of storage classes: bits 0-1 the name (0 UTF-16 text, 1 blob,
//     2 integer, 3 UTF-16 text with a fold column of its own), bits 2-3 the
//     type (0 a 32-bit integer, 1 a 64-bit integer, 2 text, 3 a real), bits
//     4-6 the data (0-3 blob, 4 UTF-16 text, 5 integer, 6 real, 7 empty blob);
//   one byte n, then n bytes of name;
//   the type: 4 or 8 bytes (integer), one byte n and n bytes (text), 8 (real);
//   a WORD n, then n bytes of data.
// Uses the hive CORVANE_REGISTRY names (a temporary one when unset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <platform/types.h>

namespace platform::registry::fuzz {

constexpr size_t kMaxRows = 16;

void ExerciseRegistryValues(const uint8_t* data, size_t size);

// One row as the seed maker writes it: UTF-16 name, 32-bit type, blob data.
void EncodeValue(std::vector<uint8_t>& out, const std::u16string& name, DWORD type, const void* data,
                 size_t size);

}  // namespace platform::registry::fuzz
