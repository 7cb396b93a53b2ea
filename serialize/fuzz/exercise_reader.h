// One run of the stream file reader over arbitrary bytes, exactly as "Serial
// from file" drives it: the load check, then playback into buffers of the
// stored size until the stream ends. The fuzz target calls it for every input
// and the regression test for every input the fuzzer ever found crashing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace serialize {

// Returns the number of samples that would have been delivered.
int ExerciseStreamReader(const uint8_t* data, size_t size);

}  // namespace serialize
