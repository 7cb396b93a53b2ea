// Critical sections: a recursive host mutex kept inside the caller's record.
#include "platform/sync.h"

#include <new>
#include <pthread.h>

namespace {

// Provides recursive locks by building a pthread mutex inside the opaque bytes of the caller's
// CRITICAL_SECTION; these assertions stop the build if it would not fit or be misaligned. The
// record must therefore stay at its address from initialisation to deletion, and the other calls
// are valid only between those two. Null sections are ignored.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section)
{
    // The mutex was created in storage declared as another type, so the pointer is laundered
    // before use.
    return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque));
}

} // namespace

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (!lpCriticalSection) return;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(lpCriticalSection->opaque), &attr);
    pthread_mutexattr_destroy(&attr);
}

PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (lpCriticalSection) pthread_mutex_destroy(MutexOf(lpCriticalSection));
}

PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (lpCriticalSection) pthread_mutex_lock(MutexOf(lpCriticalSection));
}

PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (lpCriticalSection) pthread_mutex_unlock(MutexOf(lpCriticalSection));
}

PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (!lpCriticalSection) return FALSE;
    // Also succeeds when the calling thread already owns the section; that entry then needs its
    // own LeaveCriticalSection.
    return pthread_mutex_trylock(MutexOf(lpCriticalSection)) == 0 ? TRUE : FALSE;
}
