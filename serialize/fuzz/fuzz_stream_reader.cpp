// libFuzzer entry point of the stream file reader (built with -DCORVANE_FUZZ=ON
// and clang; scripts/fuzz.sh runs it).
#include <cstddef>
#include <cstdint>

#include "exercise_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    serialize::ExerciseStreamReader(data, size);
    return 0;
}
