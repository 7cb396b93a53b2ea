// One run of the log reader over arbitrary bytes taken as a monitor log, as
// `corvane-cli log`, `log summary` and `log diff` read files that anyone may
// have written. The fuzz target calls it for every input and
// log_fuzz_regression_test for every input kept in cli/log/tests/fuzz_regressions/.
//
// Input: the first byte picks where the file is cut for a second reading in
// Follow mode (its share of the rest); every other byte is the file. The two
// readings must agree on every line that ended, and every line must be UTF-8:
// a difference traps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane_log::fuzz {

void ExerciseLog(const uint8_t* data, size_t size);

// Whether s is well-formed UTF-8 (the reader's promise for every line).
bool IsUtf8(std::string_view s);

}  // namespace corvane_log::fuzz
