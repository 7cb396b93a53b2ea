/*
 * Keeps the last error per thread, so threads cannot overwrite each other's code.
 */
#include "platform/handles.h"

namespace {
thread_local DWORD g_last_error = ERROR_SUCCESS;
}

PLATFORM_API DWORD GetLastError()
{
    return g_last_error;
}
PLATFORM_API void SetLastError(DWORD dwErrCode)
{
    g_last_error = dwErrCode;
}
