// InterruptHandler: Ctrl-C (SIGINT) noted for a command that waits, so that it
// can end what it runs cleanly and exit 130 instead of dying mid-call.
#pragma once

#include <csignal>

namespace cli {

// Installed for the handler's lifetime; the previous handler comes back after it.
class InterruptHandler {
public:
    InterruptHandler();
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

    // Whether SIGINT came since the handler was installed. The signal only
    // sets a flag; the waiting loop looks at it between its short waits.
    static bool Interrupted();

private:
    struct sigaction previous_{};
};

} // namespace cli
