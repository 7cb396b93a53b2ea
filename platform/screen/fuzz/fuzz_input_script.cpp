// libFuzzer entry point of the input-script reader (built with
// -DCORVANE_FUZZ=ON and clang; scripts/fuzz.sh runs it).
#include "exercise_input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::screen::fuzz::ExerciseInputScript(data, size);
    return 0;
}
