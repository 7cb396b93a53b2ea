#include "com/builtin_classes.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace platform::com {
namespace {

struct BuiltinClass {
    CLSID clsid;
    BuiltinCreateFunction create;
};

// The table. Filled by registrars while the library loads, read from any
// thread afterwards; the lock orders the two and is held only for the copy
// of one entry.
struct BuiltinTable {
    std::mutex lock;
    std::vector<BuiltinClass> classes; // guarded by lock
};

BuiltinTable& Table()
{
    static BuiltinTable* table = new BuiltinTable; // outlives every static registrar
    return *table;
}

// The factory handed out by CoGetClassObject for a built-in class. The
// platform is never unloaded, so LockServer has nothing to hold.
class BuiltinFactory final : public IClassFactory {
public:
    explicit BuiltinFactory(const CLSID& clsid) : clsid_(clsid) {}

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
    STDMETHODIMP_(ULONG) AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        return CreateBuiltinObject(clsid_, outer, riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    const CLSID clsid_;
    std::atomic<ULONG> refs_{0};
};

} // namespace

BuiltinClassRegistrar::BuiltinClassRegistrar(REFCLSID clsid, BuiltinCreateFunction create)
{
    BuiltinTable& table = Table();
    std::lock_guard guard(table.lock);
    table.classes.push_back({clsid, create});
}

BuiltinCreateFunction FindBuiltinClass(REFCLSID clsid)
{
    BuiltinTable& table = Table();
    std::lock_guard guard(table.lock);
    for (const BuiltinClass& entry : table.classes) {
        if (entry.clsid == clsid) return entry.create;
    }
    return nullptr;
}

HRESULT CreateBuiltinObject(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    const BuiltinCreateFunction create = FindBuiltinClass(clsid);
    if (!create) return REGDB_E_CLASSNOTREG;
    // An aggregated object can only be handed out as its inner IUnknown.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    const HRESULT hr = create(outer, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

HRESULT GetBuiltinClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!FindBuiltinClass(clsid)) return REGDB_E_CLASSNOTREG;
    auto* factory = new (std::nothrow) BuiltinFactory(clsid);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

} // namespace platform::com
