// Kernel handles and the thread-local last error.
//
// Files, events, semaphores, threads and searches are HANDLEs of one table
// inside libplatform.so. Every call validates its handle: a closed, stale or
// foreign value, or a handle of the wrong kind, fails with
// ERROR_INVALID_HANDLE and never crashes. CloseHandle closes files, events,
// semaphores and threads; FindClose closes file and device searches. A
// function that fails leaves the reason in the calling thread's last error.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

// Win32 error codes the kernel reports that errors.h does not list.
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// The calling thread's last error code.
PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD dwErrCode);

// Closes a file, event, semaphore or thread handle. An object lives on while
// a call still uses it (a thread still waiting on an event keeps the event).
PLATFORM_API BOOL CloseHandle(HANDLE hObject);

// Closes a search of FindFirstFileW or of FindFirstDevice.
PLATFORM_API BOOL FindClose(HANDLE hFindFile);

// Extension for tests: the number of open kernel handles of this process.
PLATFORM_API DWORD PlatformKernelHandleCount();
