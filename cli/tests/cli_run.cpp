// RunCli and CliChild: corvane-cli in a child process, output collected
// through pipes.
#include "cli_run.h"

#include <wait_until.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// POSIX leaves it to the program to declare this; Environment walks it up to its null end.
extern char** environ;

namespace cli_test {
namespace {

// Reads both pipes until each is closed, handing each piece to sink with
// its stream (0 output, 1 error).
void ReadAll(int outFd, int errFd, const std::function<void(int stream, const char* data, size_t size)>& sink)
{
    // Both pipes are served in one loop because a child that fills one pipe blocks until it is
    // read; emptying them one after the other could leave both sides waiting. The descriptors are
    // closed here, so the caller must not close them.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative descriptor, which is how a finished pipe drops out. POLLHUP
            // has to be accepted too, since it can be the only event reported once the child has
            // closed its end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sink(i, buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// This process's environment with env's entries in place of the variables
// they name (getenv finds the first of two entries of one name).
std::vector<std::string> Environment(const std::vector<std::string>& env)
{
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its equals sign, so an entry for PATH= replaces PATH but leaves a
        // variable called PATHS alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& given : env) replaced = replaced || given.compare(0, name.size(), name) == 0;
        if (!replaced) all.push_back(entry);
    }
    all.insert(all.end(), env.begin(), env.end());
    return all;
}

// A pid of -1 means that nothing was started; callers check it before using the descriptors.
struct Spawned {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;  // the parent's ends of the pipes
};

Spawned Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    Spawned child;
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) return child;

    // The pointer arrays refer to the strings' own storage, so these strings must not change until
    // execve. All of it is prepared before fork because another thread may hold the allocator's
    // lock at that moment, and the child must not allocate.
    std::vector<std::string> envStore = Environment(env);
    std::vector<char*> envp, argv;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = CORVANE_CLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> argStore(args);
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    child.pid = fork();
    if (child.pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The originals go once they are duplicated. If the child kept the writing end of its own
        // input pipe, it would never see the end of its input.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit leaves out the exit handlers and buffered output
        // copied from the test process; 127 is the shell's code for a command that was not found.
        _exit(127);
    }
    // The parent must drop the child's ends, or ReadAll would wait forever on pipes that it holds
    // open itself.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    child.in = inPipe[1];
    child.out = outPipe[0];
    child.err = errPipe[0];
    return child;
}

// Waits for the child to end and gives its exit code, or -1 when it was ended by a signal or there
// was no child.
int Reap(pid_t pid)
{
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

} // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& stdinText, const std::function<void(int pid, const std::string& out)>& watch)
{
    CliResult result;
    const Spawned child = Spawn(args, env);
    if (child.pid < 0) return result;
    if (!stdinText.empty()) {
        ssize_t ignored = write(child.in, stdinText.data(), stdinText.size());
        (void)ignored;
    }
    // Tells the child that its input is complete, also when no text was given.
    close(child.in);
    ReadAll(child.out, child.err, [&](int stream, const char* data, size_t size) {
        (stream == 0 ? result.out : result.err).append(data, size);
        // Runs on the caller's thread between two reads and gets all the output so far, not just
        // the new piece. It may send the child a signal, as the child is reaped only after the
        // reading ends.
        if (stream == 0 && watch) watch(child.pid, result.out);
    });
    result.exitCode = Reap(child.pid);
    return result;
}

CliChild::CliChild(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    const Spawned child = Spawn(args, env);
    pid_ = child.pid;
    if (pid_ < 0) return;
    close(child.in);
    // The descriptors are copied into the thread, but the buffers are reached through this, so the
    // object must stay in place until the thread is joined.
    reader_ = std::thread([this, child] {
        ReadAll(child.out, child.err, [this](int stream, const char* data, size_t size) {
            std::lock_guard<std::mutex> hold(lock_);
            (stream == 0 ? out_ : err_).append(data, size);
        });
    });
}

CliChild::~CliChild()
{
    // A child still running is killed first, since Wait would otherwise block until it ended by
    // itself. Wait must follow in any case: destroying a thread that is still joinable terminates
    // the process.
    if (pid_ > 0 && !reaped_) kill(pid_, SIGKILL);
    Wait();
}

std::string CliChild::Out() const
{
    // The reader thread may be appending at this moment, so a copy is made under the lock.
    std::lock_guard<std::mutex> hold(lock_);
    return out_;
}

std::string CliChild::Err() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return err_;
}

bool CliChild::WaitForOutput(const std::string& text) const
{
    return test_support::WaitUntil([&] { return Out().find(text) != std::string::npos; });
}

void CliChild::Signal(int signal) const
{
    // Once the child has been reaped its pid may belong to another process, so no signal is sent
    // any more.
    if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

int CliChild::Wait()
{
    if (pid_ > 0 && !reaped_) {
        exitCode_ = Reap(pid_);
        reaped_ = true;
    }
    // The join lets the reader take in what is left in the pipes, so Out and Err are complete
    // after Wait. A second call skips both steps and returns the stored code.
    if (reader_.joinable()) reader_.join();
    return exitCode_;
}

} // namespace cli_test
