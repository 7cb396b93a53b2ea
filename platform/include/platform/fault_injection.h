// Fault injection: makes the n-th call of a chosen kind of platform call fail
// the way the real call fails, so tests can walk every failure point of an
// operation and see that nothing crashes, leaks or reports success.
//
//   kind                    fails with
//   PLATFORM_FAULT_TASKMEM  CoTaskMemAlloc / CoTaskMemRealloc answer NULL
//                           (a failed realloc keeps the old block)
//   PLATFORM_FAULT_CREATEFILE  CreateFileW: INVALID_HANDLE_VALUE,
//                           last error ERROR_TOO_MANY_OPEN_FILES
//   PLATFORM_FAULT_WRITEFILE   WriteFile: FALSE, ERROR_DISK_FULL, nothing written
//   PLATFORM_FAULT_READFILE    ReadFile: FALSE, ERROR_READ_FAULT, nothing read
//   PLATFORM_FAULT_GETBUFFER   the platform allocator's IMemAllocator::GetBuffer:
//                           E_OUTOFMEMORY, no sample
//
// Calls are counted only while the switch is on (after PlatformFaultReset or
// PlatformFaultArm); off, each hooked call costs one relaxed atomic load.
// Only calls that got past their argument checks count (a WriteFile on a bad
// handle still fails as it always did, and is not a point of failure).
// Every function is thread-safe; a fault fires once, on exactly one thread.
//
// The environment switch CORVANE_FAULT=KIND[+KIND...]:N, read when the
// platform is loaded, arms "fail the N-th call of these kinds" for the whole
// program and says on stderr when the fault fires. KIND is taskmem,
// createfile, writefile, readfile, getbuffer or any.
#pragma once

#include "platform/types.h"

enum PlatformFaultKind {
    PLATFORM_FAULT_TASKMEM = 0,
    PLATFORM_FAULT_CREATEFILE = 1,
    PLATFORM_FAULT_WRITEFILE = 2,
    PLATFORM_FAULT_READFILE = 3,
    PLATFORM_FAULT_GETBUFFER = 4,
    PLATFORM_FAULT_KIND_COUNT = 5,
};

// A set of kinds for PlatformFaultArm.
#define PLATFORM_FAULT_MASK(kind) (DWORD(1) << (kind))
#define PLATFORM_FAULT_ALL ((DWORD(1) << PLATFORM_FAULT_KIND_COUNT) - 1)

// Zeroes the counts of calls and faults, disarms, and turns counting on.
PLATFORM_API void PlatformFaultReset();
// Fails the n-th call (n >= 1) from now whose kind is in kinds (a mask of
// PLATFORM_FAULT_MASK bits); the calls are counted across those kinds
// together. Turns counting on; the counts go on from where they are. Arming
// again replaces an earlier arm that has not fired. FALSE for n == 0 or an
// empty or unknown mask.
PLATFORM_API BOOL PlatformFaultArm(DWORD kinds, DWORD n);
// Drops an arm that has not fired; counting stays on.
PLATFORM_API void PlatformFaultDisarm();
// Disarms and turns counting off (the hooked calls are back to one load).
PLATFORM_API void PlatformFaultOff();
// Calls of the kind made since the last reset (while counting was on).
PLATFORM_API DWORD PlatformFaultCallCount(DWORD kind);
// Faults injected since the last reset.
PLATFORM_API DWORD PlatformFaultInjectedCount();
