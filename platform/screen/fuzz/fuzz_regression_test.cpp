// Every input the input-script fuzzer found failing (kept in
// platform/screen/tests/fuzz_regressions/), and its seeds, run through the
// target's exercise.
#include "exercise_input_script.h"
#include "fuzz_replay.h"

namespace platform::screen::fuzz {
namespace {

TEST(ScreenFuzzRegressionTest, KeptInputScriptsAndSeedsRunWithoutFault)
{
    RecordProperty("inputs", fuzzing::ReplayKeptInputs(CORVANE_FUZZ_REGRESSIONS, ExerciseInputScript));
    EXPECT_GT(fuzzing::ReplayKeptInputs(CORVANE_FUZZ_SEEDS, ExerciseInputScript), 0);
}

} // namespace
} // namespace platform::screen::fuzz
