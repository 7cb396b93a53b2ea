// CriticalSection and LockGuard: the platform's recursive critical section as
// an owned object, and a scope that holds it.
//
// Filters own their locks as CriticalSection members and hand pointers to
// the bases (FilterBase, PinBase), which lock them with LockGuard. The lock is
// recursive: a pass-through filter reconnects its other pin from inside a
// connection while it already holds its filter lock.
#pragma once

#include <platform/sync.h>

namespace framework {

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&cs_); }
    void Unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class LockGuard {
public:
    explicit LockGuard(CriticalSection* cs) : cs_(cs) { cs_->Lock(); }
    ~LockGuard() { cs_->Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CriticalSection* cs_;
};

}  // namespace framework
