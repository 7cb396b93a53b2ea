/*
 * Counts COM initialisations for each thread, and IsThreadInitialised reports whether the calling
 * thread's count is above zero. Threads do not affect one another.
 */
#include "com/apartment.h"

#include "platform/com.h"

namespace platform::com {
namespace {

thread_local int t_initCount = 0;

constexpr DWORD kKnownFlags =
    COINIT_MULTITHREADED | COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

} // namespace

bool IsThreadInitialised()
{
    return t_initCount > 0;
}

} // namespace platform::com

using platform::com::kKnownFlags;
using platform::com::t_initCount;

PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved || (dwCoInit & ~kKnownFlags)) return E_INVALIDARG;
    // The first call on a thread returns S_OK, later ones S_FALSE. Both count and need their own
    // CoUninitialize; a rejected call does not.
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

PLATFORM_API void CoUninitialize()
{
    // An unbalanced call is ignored rather than letting the count go negative.
    if (t_initCount > 0) --t_initCount;
}
