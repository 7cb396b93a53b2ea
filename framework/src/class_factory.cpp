// The class factory of one class table row.
#include <framework/class_factory.h>

#include <framework/com_object_base.h>
#include <framework/module_state.h>

namespace framework {

ClassFactory::ClassFactory(const ClassTemplate& row) : row_(row) { CountObjectCreated(); }

ClassFactory::~ClassFactory() = default;

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG ClassFactory::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ClassFactory::Release()
{
    LONG count = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        CountObjectDestroyed();
        delete this;
    }
    return count;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object can only be handed out as its inner IUnknown.
    if (outer && riid != IID_IUnknown) return E_NOINTERFACE;
    if (!row_.create) return CLASS_E_CLASSNOTAVAILABLE;
    HRESULT hr = S_OK;
    ComObjectBase* object = row_.create(outer, &hr);
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        object->DestroyUnreferenced();   // its count is still 0
        return hr;
    }
    // 0 -> 1 -> 2 -> 1 on success; a refused interface takes it back to 0.
    object->InnerAddRef();
    hr = object->InnerQueryInterface(riid, ppv);
    object->InnerRelease();
    return hr;
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    ChangeServerLock(lock != FALSE);
    return S_OK;
}

}  // namespace framework
