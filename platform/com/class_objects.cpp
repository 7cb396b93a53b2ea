// Class creation: the built-in classes first, then the in-process server that
// the registry names, through the server cache.
#include "com/apartment.h"
#include "com/builtin_classes.h"
#include "com/class_registry.h"
#include "com/server_cache.h"
#include "platform/com.h"

#include <string>

using platform::com::FindBuiltinClass;
using platform::com::FindInprocServer;
using platform::com::ServerCache;

namespace {

// Only in-process servers exist: a context without them finds no class.
bool WantsInproc(DWORD context)
{
    // One matching bit is enough. A mask of 0x17 also asks for local and remote servers, but it
    // holds 0x1 and 0x2 and passes; CLSCTX_LOCAL_SERVER alone (0x4) gives 0 and is refused.
    return (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) != 0;
}

} // namespace

PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Checked before the context and the class, so an uninitialised thread gets this code even for
    // a class that does not exist. The output is already null, which covers each early return
    // below.
    if (!platform::com::IsThreadInitialised()) return CO_E_NOTINITIALIZED;
    if (!WantsInproc(dwClsContext)) return REGDB_E_CLASSNOTREG;
    // A built-in class never reaches the registry or the server cache, so an InprocServer32 key
    // for the same CLSID has no effect.
    if (FindBuiltinClass(rclsid)) return platform::com::CreateBuiltinObject(rclsid, pUnkOuter, riid, ppv);
    std::u16string server;
    if (const HRESULT hr = FindInprocServer(rclsid, server); FAILED(hr)) return hr;
    const HRESULT hr = ServerCache::Instance().CreateInstance(server, rclsid, pUnkOuter, riid, ppv);
    // The server's own code filled this pointer; clearing it keeps the rule that a failed call
    // leaves null.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!platform::com::IsThreadInitialised()) return CO_E_NOTINITIALIZED;
    if (!WantsInproc(dwClsContext)) return REGDB_E_CLASSNOTREG;
    if (FindBuiltinClass(rclsid)) return platform::com::GetBuiltinClassObject(rclsid, riid, ppv);
    std::u16string server;
    if (const HRESULT hr = FindInprocServer(rclsid, server); FAILED(hr)) return hr;
    const HRESULT hr = ServerCache::Instance().GetClassObject(server, rclsid, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

PLATFORM_API void CoFreeUnusedLibraries()
{
    ServerCache::Instance().FreeUnused();
}

PLATFORM_API HRESULT OleRun(LPUNKNOWN pUnknown)
{
    // No server is started here: a non-null object is simply reported as running.
    return pUnknown ? S_OK : E_INVALIDARG;
}
