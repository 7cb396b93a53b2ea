// Interlocked operations: sequentially consistent atomics on a LONG. A null
// target is refused (0) rather than faulted on.
#include "platform/sync.h"

PLATFORM_API LONG InterlockedIncrement(LONG volatile* lpAddend)
{
    if (!lpAddend) return 0;
    return __atomic_add_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}

PLATFORM_API LONG InterlockedDecrement(LONG volatile* lpAddend)
{
    if (!lpAddend) return 0;
    return __atomic_sub_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}

PLATFORM_API LONG InterlockedExchange(LONG volatile* Target, LONG Value)
{
    if (!Target) return 0;
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}

PLATFORM_API LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand)
{
    if (!Destination) return 0;
    __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comperand; // the value found, whether or not it was replaced
}

PLATFORM_API LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value)
{
    if (!Addend) return 0;
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
