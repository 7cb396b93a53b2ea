// Threads, waits, events, semaphores, critical sections, interlocked
// operations and the clocks.
//
// A thread handle from CreateThread is signalled when the thread's routine has
// returned; its exit code is STILL_ACTIVE until then. Events (manual or
// automatic reset) are changed with EventModify; SetEvent, ResetEvent and
// PulseEvent are that call, as on the device. WaitForSingleObject and
// WaitForMultipleObjects wait on threads, events and semaphores; a satisfied
// wait consumes an automatic-reset event's signal or one semaphore count.
// Critical sections are recursive and live in the caller's CRITICAL_SECTION
// record. Everything here is safe from any thread.
#pragma once

#include "platform/handles.h"

// Waits.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits for any one (bWaitAll FALSE: returns WAIT_OBJECT_0 + the lowest
// signalled index) or for all of the objects at once (nothing is consumed
// until all are signalled together).
PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds);
PLATFORM_API void Sleep(DWORD dwMilliseconds);

// Extension for tests: the waits blocked on an event, semaphore or thread now
// (0 with ERROR_INVALID_HANDLE for a bad handle).
PLATFORM_API DWORD PlatformWaiterCount(HANDLE hObject);

// Threads.
#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

// Starts lpStartAddress(lpParameter) at once; the handle must be closed with
// CloseHandle (the thread runs on whether or not it is). CREATE_SUSPENDED is
// not supported (ERROR_NOT_SUPPORTED).
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId);
PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
PLATFORM_API DWORD GetCurrentThreadId();
PLATFORM_API DWORD GetCurrentProcessId();

// Extension for tests: threads started by CreateThread whose routine has not
// returned yet.
PLATFORM_API DWORD PlatformThreadCount();

// Events. A name makes the event shared within the process: a second create
// with the same name opens the first and sets ERROR_ALREADY_EXISTS.
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3

PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                 BOOL bInitialState, LPCWSTR lpName);
PLATFORM_API BOOL EventModify(HANDLE hEvent, DWORD func);
PLATFORM_API BOOL SetEvent(HANDLE hEvent);
PLATFORM_API BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting at this moment (a manual-reset event) or one of
// them (automatic reset), then leaves the event non-signalled.
PLATFORM_API BOOL PulseEvent(HANDLE hEvent);

// Semaphores.
PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                     LONG lMaximumCount, LPCWSTR lpName);
PLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG* lpPreviousCount);

// Critical sections: recursive; the record holds the host lock itself, so it
// must not be copied or moved while initialised.
struct CRITICAL_SECTION {
    alignas(16) BYTE opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Interlocked operations: full barriers; each returns what its published form
// returns (the new value for increment and decrement, the old one otherwise).
PLATFORM_API LONG InterlockedIncrement(LONG volatile* lpAddend);
PLATFORM_API LONG InterlockedDecrement(LONG volatile* lpAddend);
PLATFORM_API LONG InterlockedExchange(LONG volatile* Target, LONG Value);
PLATFORM_API LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
PLATFORM_API LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);

// Clocks: the counter is the host's monotonic clock in nanoseconds
// (frequency 1e9); GetTickCount is milliseconds on the same clock.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
PLATFORM_API DWORD GetTickCount();
