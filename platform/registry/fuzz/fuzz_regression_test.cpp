// Every input the registry value fuzzer found crashing (kept in
// platform/registry/tests/fuzz_regressions/), run through the target's exercise.
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <platform/registry.h>

#include "exercise_registry.h"
#include "fuzz_replay.h"

namespace platform::registry::fuzz {
namespace {

TEST(RegistryFuzzRegressionTest, KeptInputsRunWithoutFault)
{
    // A hive of its own, so that the rows written under the table's feet
    // never meet another test's.
    const auto hive = std::filesystem::temp_directory_path() /
                      ("registry-fuzz-regression-" + std::to_string(getpid()));
    std::filesystem::create_directories(hive);
    setenv("CORVANE_REGISTRY", (hive / "registry.db").c_str(), 1);
    RecordProperty("inputs", fuzzing::ReplayKeptInputs(CORVANE_FUZZ_REGRESSIONS, ExerciseRegistryValues));
    PlatformRegistryClose();
    std::filesystem::remove_all(hive);
}

}  // namespace
}  // namespace platform::registry::fuzz
