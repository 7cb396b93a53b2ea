// The COM run time: apartments, class creation, task memory and GUID text.
//
// A thread calls CoInitializeEx before it creates objects and CoUninitialize
// once for every successful CoInitializeEx. CoCreateInstance answers the
// platform's own classes first, then finds an in-process server through
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, loads it once and asks its
// DllGetClassObject for the class factory. Memory that crosses an interface
// (strings, media type records) is task memory: CoTaskMemAlloc by the giver,
// CoTaskMemFree by the receiver. All functions are safe from any thread.
#pragma once

#include <platform/errors.h>
#include <platform/types.h>
#include <platform/unknwn.h>

DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IClassFactory : IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
    STDMETHOD(LockServer)(BOOL fLock) PURE;
};
using LPCLASSFACTORY = IClassFactory*;

struct IPersist : IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};

// Class contexts. Only in-process servers exist on this platform; the other
// contexts are accepted in a mask and never found.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC_SERVER16 0x8
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC_HANDLER16 0x20
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define CO_E_CLASSSTRING _HRC(0x800401F3)
#define CO_E_DLLNOTFOUND _HRC(0x800401F8)
#define CO_E_ERRORINDLL _HRC(0x800401F9)
#define CO_E_IIDSTRING _HRC(0x80040004)

// Characters of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its terminator.
#define CHARS_IN_GUID 39

// Apartments: S_OK for a thread's first initialisation, S_FALSE for every
// further one; each success is balanced by one CoUninitialize.
PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
PLATFORM_API void CoUninitialize();

// Classes. Without CoInitializeEx on the calling thread these answer
// CO_E_NOTINITIALIZED; an unknown class answers REGDB_E_CLASSNOTREG.
PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      LPVOID* ppv);
PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                                      LPVOID* ppv);
// Unloads every cached server module whose DllCanUnloadNow answers S_OK.
PLATFORM_API void CoFreeUnusedLibraries();
// Puts an object into its running state: S_OK for every object (none here
// needs an IRunnableObject step).
PLATFORM_API HRESULT OleRun(LPUNKNOWN pUnknown);
PLATFORM_API HRESULT CoCreateGuid(GUID* pguid);

// Task memory.
PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
PLATFORM_API void CoTaskMemFree(LPVOID pv);

// GUID text, braced and upper case. StringFromGUID2 returns the characters
// written with the terminator (39), or 0 when cchMax is too small.
PLATFORM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// *lplpsz is task memory.
PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
PLATFORM_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// CO_E_CLASSSTRING (CO_E_IIDSTRING for IIDFromString) for text that is not
// a braced GUID; the out GUID is then GUID_NULL.
PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
PLATFORM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);

// Extension for tests: the number of task-memory blocks allocated and not yet
// freed in this process (BSTRs included).
PLATFORM_API long PlatformTaskMemBlockCount();
