// What the subcommands of `corvane-cli log` share: opening a log, its
// warnings on standard error, and one loop over its lines.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "commands.h"
#include "log/log_event.h"

namespace cli {

// Exit code of every log command when a file cannot be read.
inline constexpr int kLogUnreadable = 2;

// Prints "corvane-cli log: <file>: <message>" on standard error.
void LogWarning(const std::string& file, const std::string& message);

// One line of a log: its number, its UTF-8 text and what it says.
struct LogLineView {
    uint64_t number;
    std::string_view line;
    const corvane_log::LogEvent& event;
};

// Calls each line of the whole file in order. False (with the reason on
// standard error) when the file cannot be opened or read.
bool ForEachLogLine(const std::string& file, const std::function<void(const LogLineView&)>& each);

// The subcommands of the group, each adding itself under `log`.
void AddLogSummaryCommand(CLI::App& log, CommandContext& context);
void AddLogDiffCommand(CLI::App& log, CommandContext& context);

}  // namespace cli
