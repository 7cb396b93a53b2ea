// libFuzzer entry point of the registry's value readers (built with
// -DCORVANE_FUZZ=ON and clang; scripts/fuzz.sh runs it).
#include "exercise_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::registry::fuzz::ExerciseRegistryValues(data, size);
    return 0;
}
