/*
 * Loads in-process servers on demand and forwards class requests to their DllGetClassObject. A
 * request gets a pinned entry from Acquire, and a Pin object gives that pin back when the call
 * ends. FreeUnused removes idle entries under the lock and frees their modules after it. Because
 * loading also happens outside the lock, Acquire must look again afterwards and settle who keeps
 * the module reference.
 */
#include "com/server_cache.h"

#include "platform/kernel.h"

#include <algorithm>

namespace platform::com {

// Keeps a server pinned for the life of one call into it.
class ServerCache::Pin {
public:
    // Adopts the pin that Acquire has taken and adds none, so it must follow a successful Acquire
    // exactly once.
    Pin(ServerCache& cache, Server* server) : cache_(cache), server_(server) {}
    ~Pin() { cache_.Unpin(server_); }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

private:
    ServerCache& cache_;
    Server* server_;
};

ServerCache& ServerCache::Instance()
{
    // Never destroyed: objects of cached servers may outlive static destruction.
    static ServerCache* cache = new ServerCache;
    return *cache;
}

// The caller must hold lock_, and must pin the result before letting go of it if it is to be used
// afterwards.
ServerCache::Server* ServerCache::FindLocked(const std::u16string& moduleName)
{
    auto it = byName_.find(moduleName);
    return it == byName_.end() ? nullptr : it->second;
}

// Finds or loads the server and pins it; the caller unpins.
HRESULT ServerCache::Acquire(const std::u16string& moduleName, Server*& server)
{
    {
        std::lock_guard guard(lock_);
        if ((server = FindLocked(moduleName))) {
            ++server->pins;
            return S_OK;
        }
    }
    const HMODULE module = LoadLibraryW(moduleName.c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    auto get = reinterpret_cast<GetClassObjectFunction>(GetProcAddressW(module, u"DllGetClassObject"));
    if (!get) {
        // Gives the load back and caches nothing, so the next request tries the module afresh.
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    bool known = true; // our load is one too many when the module is cached already
    {
        std::lock_guard guard(lock_);
        // Another thread may have added this name while the lock was free.
        server = FindLocked(moduleName);
        if (!server) {
            // One module can be asked for by a bare name and by a full path. Both names must share
            // an entry, or its pins would be split over two counts.
            auto same = std::find_if(servers_.begin(), servers_.end(),
                                     [module](const auto& s) { return s->module == module; });
            if (same != servers_.end()) {
                server = same->get();
            } else {
                auto fresh = std::make_unique<Server>();
                fresh->module = module;
                fresh->getClassObject = get;
                fresh->canUnloadNow =
                    reinterpret_cast<CanUnloadNowFunction>(GetProcAddressW(module, u"DllCanUnloadNow"));
                server = fresh.get();
                servers_.push_back(std::move(fresh));
                known = false;
            }
            byName_.emplace(moduleName, server);
        }
        ++server->pins;
    }
    // An entry owns one module reference. If two threads load the same server at once, the second
    // finds the first one's entry and drops its own load here.
    if (known) FreeLibrary(module);
    return S_OK;
}

void ServerCache::Unpin(Server* server)
{
    std::lock_guard guard(lock_);
    --server->pins;
}

HRESULT ServerCache::GetClassObject(const std::u16string& moduleName, REFCLSID clsid, REFIID riid, void** ppv)
{
    Server* server = nullptr;
    if (const HRESULT hr = Acquire(moduleName, server); FAILED(hr)) return hr;
    Pin pin(*this, server);
    return server->getClassObject(clsid, riid, ppv);
}

HRESULT ServerCache::CreateInstance(const std::u16string& moduleName, REFCLSID clsid, IUnknown* outer,
                                    REFIID riid, void** ppv)
{
    Server* server = nullptr;
    if (const HRESULT hr = Acquire(moduleName, server); FAILED(hr)) return hr;
    Pin pin(*this, server);
    IClassFactory* factory = nullptr;
    HRESULT hr = server->getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, riid, ppv);
    // The pin is still held at this point, so the factory's Release runs in loaded code.
    factory->Release();
    return hr;
}

void ServerCache::FreeUnused()
{
    std::vector<HMODULE> unload;
    {
        std::lock_guard guard(lock_);
        auto idle = [&](const std::unique_ptr<Server>& s) {
            if (s->pins > 0 || !s->canUnloadNow || s->canUnloadNow() != S_OK) return false;
            unload.push_back(s->module);
            // Every name of the entry must go with it, or byName_ would point to a destroyed
            // Server.
            std::erase_if(byName_, [&](const auto& entry) { return entry.second == s.get(); });
            return true;
        };
        std::erase_if(servers_, idle);
    }
    for (HMODULE module : unload)
        FreeLibrary(module);
}

} // namespace platform::com
