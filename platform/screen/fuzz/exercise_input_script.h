// The input-script reader run over arbitrary bytes as a script file could
// hold them: read, and when it is accepted, walked step by step as the player
// walks it (without the waits), checking what every step may be. The fuzz
// target calls it for every input and screen_fuzz_regression_test for every
// input kept in platform/screen/tests/fuzz_regressions/. A broken rule aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::screen::fuzz {

// Steps walked at most per input: an hour-long drag alone has 360,000.
constexpr size_t kMaxWalkedSteps = size_t(1) << 16;

void ExerciseInputScript(const uint8_t* data, size_t size);

} // namespace platform::screen::fuzz
