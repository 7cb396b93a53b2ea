// ComSession: COM initialised on the calling thread for the lifetime of one
// subcommand. Commands that build graphs hold one; reading files needs none.
#pragma once

#include <platform/com.h>

namespace cli {

class ComSession {
public:
    ComSession();
    ~ComSession();
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;

    // S_OK or S_FALSE when COM is ready on this thread.
    HRESULT Status() const { return status_; }

private:
    HRESULT status_;
};

} // namespace cli
