// Runs corvane-cli as a user does: a child process with arguments and extra
// environment, its standard output and error read to the end, its exit code;
// or a child that runs beside the test (CliChild) while the test looks at
// what it prints.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cli_test {

struct CliResult {
    int exitCode = -1; // -1 when it was ended by a signal or did not start
    std::string out;
    std::string err;
};

// env entries ("NAME=value") are added to this process's environment, in
// place of a variable of the same name. stdinText, when given, is written to
// the child's standard input. watch, when given, sees the child's process id
// and its standard output so far after each read of it (to signal the child
// once it has said something).
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const std::string& stdinText = {},
                 const std::function<void(int pid, const std::string& out)>& watch = {});

// corvane-cli started with args and env as RunCli starts it, its output read
// by a thread of its own until the child closes it.
class CliChild {
public:
    CliChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    // A child still running is killed (SIGKILL) and reaped: none outlives its test.
    ~CliChild();
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Out() const;
    std::string Err() const;
    // True once standard output holds text; false after test_support's limit.
    bool WaitForOutput(const std::string& text) const;
    void Signal(int signal) const;
    // Waits for the child's end and its output's; its exit code as CliResult's.
    int Wait();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int exitCode_ = -1;
    std::thread reader_;
    mutable std::mutex lock_;  // guards out_ and err_: the reader appends, the test reads
    std::string out_;
    std::string err_;
};

} // namespace cli_test
