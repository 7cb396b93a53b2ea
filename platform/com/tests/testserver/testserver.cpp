// A minimal in-process server for the COM run time's tests.
#include "testserver.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <platform/modules.h>
#include <platform/registry.h>
#include <string>

namespace {

// Implements a small in-process COM server with one object class, its factory and the module's
// entry points. A request for the class object creates a Factory, and its CreateInstance makes the
// TestObjects. Both kinds raise g_live while they exist and LockServer moves g_locks;
// DllCanUnloadNow answers from these two counts. The attach must come before registration, because
// it stores the instance from which the server finds its own path. Attach and detach each append a
// letter to a log file named by the environment.
std::atomic<LONG> g_live{0};
std::atomic<LONG> g_locks{0};
HINSTANCE g_module = nullptr;

// The reference count starts at zero, so whoever creates an object must call AddRef before
// anything that may release it.
class TestObject final : public ITestCounter {
public:
    TestObject() { g_live.fetch_add(1); }
    ~TestObject() { g_live.fetch_sub(1); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITestCounter) {
            *ppv = static_cast<ITestCounter*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because no member may be read after the delete.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP_(LONG) Increment() override { return ++counter_; }

private:
    std::atomic<ULONG> refs_{0};
    // Starts at zero, so the first Increment on a new object returns 1, which tells a fresh object
    // from a used one.
    LONG counter_ = 0;
};

// Counted in g_live like the objects, so a client that holds only the class object still keeps the
// server from reporting that it can unload.
class Factory final : public IClassFactory {
public:
    Factory() { g_live.fetch_add(1); }
    ~Factory() { g_live.fetch_sub(1); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) TestObject;
        if (!object) return E_OUTOFMEMORY;
        // A temporary reference guards the object. On success QueryInterface raises the count from
        // 1 to 2 and the Release leaves 1 for the caller; on failure the Release takes it from 1
        // to 0 and deletes the object.
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        // Each unlock must match an earlier lock, since any count other than zero makes
        // DllCanUnloadNow answer S_FALSE.
        g_locks.fetch_add(lock ? 1 : -1);
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{0};
};

// Opens in append mode and closes after each letter, so events from successive loads collect in
// one file and are written out before DllMain returns. Without a path it does nothing.
void LogDllMain(char event)
{
    const char* path = std::getenv("TESTSERVER_LOG");
    if (!path || !*path) return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fputc(event, log);
        std::fclose(log);
    }
}

// The stored size is in bytes and includes the terminator: "Both" is 4 characters plus a null, or
// 10 bytes.
LONG SetString(HKEY key, LPCWSTR name, LPCWSTR text)
{
    DWORD chars = 0;
    while (text[chars])
        ++chars;
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          (chars + 1) * sizeof(WCHAR));
}

} // namespace

MODULE_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Logged before the refusal is decided, so a refused attach leaves its letter too.
        LogDllMain('A');
        g_module = instance;
        DisableThreadLibraryCalls(instance);
        // Only the exact text "1" refuses; an unset variable or another value lets the load
        // succeed.
        const char* refuse = std::getenv("TESTSERVER_REFUSE_ATTACH");
        return refuse && std::strcmp(refuse, "1") == 0 ? FALSE : TRUE;
    }
    if (reason == DLL_PROCESS_DETACH) LogDllMain('D');
    return TRUE;
}

MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_TestObject) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (!factory) return E_OUTOFMEMORY;
    // The same temporary reference as in CreateInstance: an unsupported interface id deletes the
    // factory on Release, and success leaves the caller one reference.
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    return g_live.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

MODULE_EXPORT LONG TestServerLiveObjects()
{
    return g_live.load();
}

MODULE_EXPORT HRESULT DllRegisterServer()
{
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A truncated path returns the full buffer size, so a length of MAX_PATH is refused rather
    // than registered as a cut-off path.
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    WCHAR clsid[CHARS_IN_GUID];
    StringFromGUID2(CLSID_TestObject, clsid, CHARS_IN_GUID);
    std::u16string keyName = u"CLSID\\" + std::u16string(clsid) + u"\\InprocServer32";
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, 0,
                                  nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = SetString(key, u"", path);
        // Written only once the path is stored; the first error is kept as the result, and the key
        // is closed either way.
        if (result == ERROR_SUCCESS) result = SetString(key, u"ThreadingModel", u"Both");
        RegCloseKey(key);
    }
    return HRESULT_FROM_WIN32(static_cast<uint32_t>(result));
}

MODULE_EXPORT HRESULT DllUnregisterServer()
{
    WCHAR clsid[CHARS_IN_GUID];
    StringFromGUID2(CLSID_TestObject, clsid, CHARS_IN_GUID);
    const std::u16string keyName = u"CLSID\\" + std::u16string(clsid);
    const LONG result = RegDeleteKeyW(HKEY_CLASSES_ROOT, keyName.c_str());
    // A key that is already absent counts as success, so unregistering twice does not fail.
    return result == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(static_cast<uint32_t>(result));
}
