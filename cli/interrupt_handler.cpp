// InterruptHandler: the SIGINT flag and the handler that sets it.
#include "interrupt_handler.h"

namespace cli {

namespace {

// Set by SIGINT, read by the command's own thread.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

} // namespace

InterruptHandler::InterruptHandler()
{
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    interrupted = 0;
    sigaction(SIGINT, &action, &previous_);
}

InterruptHandler::~InterruptHandler() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptHandler::Interrupted() { return interrupted != 0; }

} // namespace cli
