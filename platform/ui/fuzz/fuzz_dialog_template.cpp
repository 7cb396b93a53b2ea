// libFuzzer entry point of the dialog template reader (built with
// -DCORVANE_FUZZ=ON and clang; scripts/fuzz.sh runs it).
#include "exercise_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::ui::fuzz::ExerciseDialogTemplate(data, size);
    return 0;
}
