// Every input the log fuzzer found crashing (kept in
// cli/log/tests/fuzz_regressions/), run through the fuzz target's exercise.
#include "exercise_log.h"
#include "fuzz_replay.h"

namespace corvane_log::fuzz {
namespace {

TEST(LogFuzzRegressionTest, KeptInputsRunWithoutFault)
{
    RecordProperty("inputs", fuzzing::ReplayKeptInputs(CORVANE_FUZZ_REGRESSIONS, ExerciseLog));
}

}  // namespace
}  // namespace corvane_log::fuzz
