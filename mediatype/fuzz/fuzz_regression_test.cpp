// Every input the media type fuzzer found crashing (kept in
// mediatype/tests/fuzz_regressions/), run through the fuzz target's exercise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "exercise_media_type.h"

namespace mediatype::fuzz {
namespace {

TEST(MediaTypeFuzzRegressionTest, KeptInputsRunWithoutFault)
{
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_FUZZ_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().string());
        ExerciseMediaType(bytes.data(), bytes.size());
        ++inputs;
    }
    RecordProperty("inputs", inputs);
}

}  // namespace
}  // namespace mediatype::fuzz
