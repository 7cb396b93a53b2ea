// Every input the registry value fuzzer found crashing (kept in
// platform/registry/tests/fuzz_regressions/), run through the target's exercise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include <platform/registry.h>

#include "exercise_registry.h"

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
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_FUZZ_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().string());
        ExerciseRegistryValues(bytes.data(), bytes.size());
        ++inputs;
    }
    RecordProperty("inputs", inputs);
    PlatformRegistryClose();
    std::filesystem::remove_all(hive);
}

}  // namespace
}  // namespace platform::registry::fuzz
