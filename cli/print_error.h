// How corvane-cli's commands tell an error: one line on standard error, after
// the program's name.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

inline void Error(const std::string& text) { std::fprintf(stderr, "corvane-cli: %s\n", text.c_str()); }

} // namespace cli
