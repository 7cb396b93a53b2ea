// Starts a helper program with extra environment, captures its output and enforces a time limit.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a helper program with its output on a pipe and puts a deadline on reading from it and
// waiting for it. Start hands back the process id and the pipe's read end; Wait and Kill reap the
// process and close that end. RunCommand chains these steps, reading before it waits, while
// ProgramExists merely searches PATH.
extern char** environ;

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as wait forever.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

ChildProcess ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 bool mergeStderr)
{
    ChildProcess child;
    int fds[2];
    // Close-on-exec drops both pipe ends in the new program; the dup2 copies on 1 and 2 do not
    // carry the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) return child;
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> merged = env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The key keeps its '=', so an override of PATH= does not also drop a variable such as
        // PATHEXT.
        std::string key = entry.substr(0, entry.find('=') + 1);
        bool overridden = false;
        for (const std::string& o : env)
            overridden |= o.compare(0, key.size(), key) == 0;
        if (!overridden) merged.push_back(entry);
    }
    // Pointers are taken only once merged is complete, as growing it could move the strings.
    std::vector<char*> envp;
    for (std::string& e : merged)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    child.pid = fork();
    if (child.pid == 0) {
        dup2(fds[1], 1);
        if (mergeStderr) {
            dup2(fds[1], 2);
        } else if (int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, 2);
        }
        execvpe(args[0], args.data(), envp.data());
        // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, and Wait then reports 127.
        _exit(127);
    }
    // While the parent held a write end, its reads would never see end of file.
    close(fds[1]);
    child.out = fds[0];
    return child;
}

// Searches all output gathered so far, so text split between two reads is found, and text already
// present returns true at once. Bytes read past the text stay in output.
bool ChildProcess::ReadUntil(const std::string& text, int timeoutMs, std::string* output)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output->find(text) == std::string::npos) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, MsLeft(deadline)) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) return output->find(text) != std::string::npos;
        output->append(buffer, size_t(n));
    }
    return true;
}

// Returns what has arrived at end of file, error or timeout alike; the caller cannot tell which.
std::string ChildProcess::ReadAll(int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string output;
    for (;;) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, MsLeft(deadline)) <= 0) return output;
        char buffer[4096];
        ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) return output;
        output.append(buffer, size_t(n));
    }
}

// Checks every 10 ms. A timeout kills the child and gives -1, as does death by a signal. The pipe
// is not drained here, so a child blocked on a full pipe would run into the timeout.
int ChildProcess::Wait(int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (MsLeft(deadline) == 0) {
            Kill();
            return -1;
        }
        usleep(10000);
    }
    if (out >= 0) close(out), out = -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Kill()
{
    // Also guards kill itself, where 0 or -1 would signal a whole group of processes.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    if (out >= 0) close(out), out = -1;
}

std::string RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       int timeoutMs, int* status, bool mergeStderr)
{
    ChildProcess child = ChildProcess::Start(argv, env, mergeStderr);
    if (child.pid < 0) return "";
    std::string output = child.ReadAll(timeoutMs);
    // A child still running after ReadAll gets one more second before it is killed.
    int code = child.Wait(1000);
    if (status) *status = code;
    return output;
}

bool ProgramExists(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin", start goes 0, 9, 14 and passes the length of 13, which ends the search.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}
