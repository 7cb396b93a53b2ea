// libFuzzer entry point of the menu-bar record and menu resource readers
// (built with -DCORVANE_FUZZ=ON and clang; scripts/fuzz.sh runs it).
#include "exercise_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::ui::fuzz::ExerciseMenuBar(data, size);
    return 0;
}
