// Reference counting and the base IUnknown of ComObjectBase.
#include <framework/com_object_base.h>

#include <cassert>

#include <framework/module_state.h>

namespace framework {

ComObjectBase::ComObjectBase(IUnknown* outer) : outer_(outer ? outer : &inner_) { CountObjectCreated(); }

ComObjectBase::~ComObjectBase()
{
    // 1 is what InnerRelease leaves while it destroys; 0 is a failed creation.
    assert(refs_.load(std::memory_order_relaxed) <= 1 && "destroyed with references left");
    CountObjectDestroyed();
}

HRESULT ComObjectBase::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) return ReturnInterface(&inner_, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ComObjectBase::InnerAddRef()
{
    LONG count = refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    assert(count > 0 && "reference count overflow");
    return count < 2 ? 1 : static_cast<ULONG>(count);
}

ULONG ComObjectBase::InnerRelease()
{
    LONG count = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    assert(count >= 0 && "released at zero");
    if (count != 0) return count < 2 ? 1 : static_cast<ULONG>(count);
    // References the destructor takes and drops must not destroy us again.
    refs_.store(1, std::memory_order_relaxed);
    delete this;
    return 0;
}

void ComObjectBase::DestroyUnreferenced()
{
    assert(refs_.load(std::memory_order_relaxed) == 0 && "destroying an object that was handed out");
    refs_.store(1, std::memory_order_relaxed);
    delete this;
}

HRESULT ComObjectBase::ReturnInterface(IUnknown* itf, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = itf;
    itf->AddRef();
    return S_OK;
}

}  // namespace framework
