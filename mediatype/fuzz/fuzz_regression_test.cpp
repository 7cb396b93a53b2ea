// Every input the media type fuzzer found crashing (kept in
// mediatype/tests/fuzz_regressions/), run through the fuzz target's exercise.
#include "exercise_media_type.h"
#include "fuzz_replay.h"

namespace mediatype::fuzz {
namespace {

TEST(MediaTypeFuzzRegressionTest, KeptInputsRunWithoutFault)
{
    RecordProperty("inputs", fuzzing::ReplayKeptInputs(CORVANE_FUZZ_REGRESSIONS, ExerciseMediaType));
}

}  // namespace
}  // namespace mediatype::fuzz
