// Device paths on the host, and host errors as Win32 error codes.
//
// A device path is UTF-16 with backslashes; HostPath gives its UTF-8 form
// with slashes. SetErrorFromErrno turns an errno of a call on that path into
// the last error, telling a missing file (ERROR_FILE_NOT_FOUND) from a
// missing folder on the way to it (ERROR_PATH_NOT_FOUND).
#pragma once

#include "platform/types.h"

#include <string>

namespace platform::kernel {

// False, with ERROR_INVALID_PARAMETER for a null path or ERROR_PATH_NOT_FOUND
// for an empty one.
bool HostPath(LPCWSTR path, std::string& out);

DWORD Win32ErrorFromErrno(int error, const std::string& path = {});
void SetErrorFromErrno(int error, const std::string& path = {});

} // namespace platform::kernel
