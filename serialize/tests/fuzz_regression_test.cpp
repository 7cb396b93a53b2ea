// Every input the stream file fuzzer ever found crashing (kept in
// fuzz_regressions/), played through the same reader loop as the fuzz target.
#include "exercise_reader.h"
#include "fuzz_replay.h"

namespace serialize {
namespace {

TEST(StreamFuzzRegressionTest, KeptInputsPlayWithoutFault)
{
    RecordProperty("inputs", fuzzing::ReplayKeptInputs(CORVANE_FUZZ_REGRESSIONS, ExerciseStreamReader));
}

}  // namespace
}  // namespace serialize
