// libFuzzer entry point of the media type text (built with -DCORVANE_FUZZ=ON
// and clang; scripts/fuzz.sh runs it).
#include "exercise_media_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mediatype::fuzz::ExerciseMediaType(data, size);
    return 0;
}
