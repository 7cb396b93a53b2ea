/*
 * Keeps a thread-safe reference count and deletes the object when the count reaches zero.
 */
#include <editing/counted_object.h>
#include <platform/sync.h>

namespace corvane {

ULONG CountedObject::AddRefCount()
{
    return ULONG(InterlockedIncrement(&refs_));
}

ULONG CountedObject::ReleaseCount()
{
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) FinalRelease();
    return ULONG(left);
}

void CountedObject::FinalRelease()
{
    // With the count back at 1, a paired AddRef and Release during destruction cannot reach zero
    // and delete twice.
    InterlockedExchange(&refs_, 1);
    delete this;
}

} // namespace corvane
