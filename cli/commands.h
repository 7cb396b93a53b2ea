// The subcommand groups of corvane-cli. Each group adds its subcommands to the
// program's parser; a subcommand's callback does its work and leaves the
// process's exit code in the context (0 success; each command documents the
// others in its --help).
#pragma once

#include <CLI/CLI.hpp>

namespace cli {

struct CommandContext {
    int exitCode = 0;
};

// Usage errors (unknown option, missing argument) exit with this code, as
// CLI11's own parse errors do.
inline constexpr int kUsageExitCode = 2;

// `filters [NAME] [--json]`: the registered filters (filters_command.cpp).
void AddFiltersCommand(CLI::App& app, CommandContext& context);

} // namespace cli
