// libFuzzer entry point of the monitor log reader (built with -DCORVANE_FUZZ=ON
// and clang; scripts/fuzz.sh runs it).
#include "exercise_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    corvane_log::fuzz::ExerciseLog(data, size);
    return 0;
}
