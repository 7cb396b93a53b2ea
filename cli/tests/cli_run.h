// Runs corvane-cli as a user does: a child process with arguments and extra
// environment, its standard output and error read to the end, its exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli_test {

struct CliResult {
    int exitCode = -1; // -1 when it was ended by a signal or did not start
    std::string out;
    std::string err;
};

// env entries ("NAME=value") are added to this process's environment.
// stdinText, when given, is written to the child's standard input. watch,
// when given, sees the child's process id and its standard output so far
// after each read of it (to signal the child once it has said something).
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const std::string& stdinText = {},
                 const std::function<void(int pid, const std::string& out)>& watch = {});

} // namespace cli_test
