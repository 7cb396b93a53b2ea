// Per-thread COM initialisation. Every thread of the process shares one
// free-threaded apartment: the concurrency model asked for is accepted and not
// enforced (objects here are all "Both"), so a thread may initialise with
// either model, any number of times.
#pragma once

namespace platform::com {

// True while the calling thread has more CoInitializeEx than CoUninitialize.
bool IsThreadInitialised();

} // namespace platform::com
