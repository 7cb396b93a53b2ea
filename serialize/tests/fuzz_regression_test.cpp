// Every input the stream file fuzzer ever found crashing (kept in
// fuzz_regressions/), played through the same reader loop as the fuzz target.
#include <gtest/gtest.h>

#include <filesystem>

#include "exercise_reader.h"
#include "test_support.h"

namespace serialize {
namespace {

TEST(StreamFuzzRegressionTest, KeptInputsPlayWithoutFault)
{
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_FUZZ_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        const std::vector<unsigned char> bytes = libs_test::ReadBytes(entry.path().string());
        ExerciseStreamReader(bytes.data(), bytes.size());
        ++inputs;
    }
    RecordProperty("inputs", inputs);
}

}  // namespace
}  // namespace serialize
