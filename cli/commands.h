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

// `log`: reading, summing up and comparing the monitor's logs (log_command*.cpp).
void AddLogCommands(CLI::App& app, CommandContext& context);
// `stream`: dump, verify, diff and export stream files (cli/stream_command*.cpp).
void AddStreamCommands(CLI::App& app, CommandContext& context);
// graph save | check | show | dot | picture (graph_command.cpp).
void AddGraphCommands(CLI::App& app, CommandContext& context);
// `filters [NAME] [--json]`: the registered filters (filters_command.cpp).
void AddFiltersCommand(CLI::App& app, CommandContext& context);
// `run INPUT...`: run a graph headless, its events and counters (run_command*.cpp).
void AddRunCommand(CLI::App& app, CommandContext& context);
// `graphs` and `control PID[:N] run|pause|stop`: the graphs other programs
// publish (attach_command.cpp; `graph show --attach` is in graph_command.cpp).
void AddAttachCommands(CLI::App& app, CommandContext& context);

} // namespace cli
