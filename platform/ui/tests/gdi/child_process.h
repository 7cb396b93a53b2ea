// Running a helper program (the screen probe, Xvfb, xdotool, xwd) from a
// test: with extra environment, its output captured, and a time limit.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int out = -1; // the child's stdout (and stderr when merged)

    // Starts argv[0] (looked up on PATH) with env ("NAME=value") over ours;
    // stderr goes with stdout, or is dropped.
    static ChildProcess Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                              bool mergeStderr = true);
    // Reads until the output holds text (true) or timeoutMs passes (false).
    bool ReadUntil(const std::string& text, int timeoutMs, std::string* output);
    // Reads everything until the child closes its output or timeoutMs passes.
    std::string ReadAll(int timeoutMs);
    // Waits for the exit; kills it first when it is still running after
    // timeoutMs. Returns the exit status (-1 when killed).
    int Wait(int timeoutMs);
    void Kill();
};

// Runs a command to the end; its output (stdout, and stderr when merged), ""
// when it could not run. status receives the exit status.
std::string RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       int timeoutMs, int* status = nullptr, bool mergeStderr = true);
bool ProgramExists(const std::string& name);
