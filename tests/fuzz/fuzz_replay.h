// The regression tests of the fuzz targets: every input kept in a folder
// (inputs a fuzzer once found crashing) run through the target's exercise.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzzing {

// Runs exercise(data, size) on every file of folder (dot files left out),
// each under a trace of its path; returns how many ran.
template <class Exercise> int ReplayKeptInputs(const std::string& folder, Exercise exercise)
{
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().string());
        exercise(bytes.data(), bytes.size());
        ++inputs;
    }
    return inputs;
}

} // namespace fuzzing
