// The in-process servers that COM has loaded: each module once, found by the
// name its InprocServer32 value gives, kept loaded until
// CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK.
//
// A call into a server pins it for the length of the call, so that
// CoFreeUnusedLibraries on another thread cannot unload the code a call is
// running in (between DllGetClassObject and the first live object the
// server may well say it can be unloaded).
#pragma once

#include "platform/com.h"
#include "platform/modules.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::com {

class ServerCache {
public:
    static ServerCache& Instance();

    // DllGetClassObject of the server named moduleName, loading it first
    // when it is not cached.
    HRESULT GetClassObject(const std::u16string& moduleName, REFCLSID clsid, REFIID riid, void** ppv);
    // Asks the server's class factory for one object and releases it again.
    HRESULT CreateInstance(const std::u16string& moduleName, REFCLSID clsid, IUnknown* outer, REFIID riid,
                           void** ppv);
    // Unloads every server that no call pins and whose DllCanUnloadNow
    // answers S_OK; a server without DllCanUnloadNow stays loaded.
    void FreeUnused();

private:
    using GetClassObjectFunction = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);
    using CanUnloadNowFunction = HRESULT(STDMETHODCALLTYPE*)();

    struct Server {
        HMODULE module = nullptr;
        GetClassObjectFunction getClassObject = nullptr;
        CanUnloadNowFunction canUnloadNow = nullptr;
        int pins = 0; // calls running in the server; guarded by lock_
    };
    class Pin;

    ServerCache() = default;
    HRESULT Acquire(const std::u16string& moduleName, Server*& server);
    void Unpin(Server* server);
    Server* FindLocked(const std::u16string& moduleName);

    // The cache lock: guards the two maps and every Server's pins. Held only
    // for lookups and updates, and around DllCanUnloadNow (so that no call
    // pins a server between that answer and its removal); never while a
    // module is loaded or freed. Taken before the loader lock.
    std::mutex lock_;
    std::vector<std::unique_ptr<Server>> servers_;       // one per module
    std::unordered_map<std::u16string, Server*> byName_; // every name a server was asked for by
};

} // namespace platform::com
