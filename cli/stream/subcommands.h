// The subcommands of `corvane-cli stream`, each adding itself to the group.
#pragma once

#include "commands.h"

namespace cli::stream {

void AddDumpCommand(CLI::App& group, CommandContext& context);     // dump, with --summary
void AddVerifyCommand(CLI::App& group, CommandContext& context);
void AddDiffCommand(CLI::App& group, CommandContext& context);
void AddExportCommand(CLI::App& group, CommandContext& context);

} // namespace cli::stream
