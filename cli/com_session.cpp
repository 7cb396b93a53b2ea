// ComSession: COM initialisation of corvane-cli's one thread.
#include "com_session.h"

namespace cli {

ComSession::ComSession() : status_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}

ComSession::~ComSession()
{
    if (SUCCEEDED(status_)) CoUninitialize();
}

} // namespace cli
