// InnerUnknown<Object>: the non-delegating IUnknown of an object that can be
// aggregated, and the one place its reference count lives.
//
// The object's interfaces delegate QueryInterface, AddRef and Release to its
// controlling unknown: the outer object when it is aggregated, else this inner
// unknown. The inner unknown answers IID_IUnknown with itself and every other
// IID with Object::Interface(riid), the object's interface for that IID as an
// IUnknown pointer (the interface's own address), or null. A new object has a
// count of 0; Create takes the creator's reference with its QueryInterface.
#pragma once

#include <atomic>
#include <cassert>
#include <new>
#include <platform/unknwn.h>

namespace platform::dshow {

template <class Object> class InnerUnknown final : public IUnknown {
public:
    explicit InnerUnknown(Object* self) : self_(self) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        IUnknown* itf = riid == IID_IUnknown ? this : self_->Interface(riid);
        *ppv = itf;
        if (!itf) return E_NOINTERFACE;
        itf->AddRef(); // for all but the inner unknown this reaches the controlling unknown
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

    // The final Release deletes the object on the releasing thread.
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG before = refs_.fetch_sub(1, std::memory_order_acq_rel);
        assert(before != 0 && "inner unknown released without references");
        if (before == 1) delete self_;
        return before - 1;
    }

    // Makes an Object(outer) and hands out its riid. With an outer object only
    // IID_IUnknown, the inner unknown, may be asked for.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer && riid != IID_IUnknown) return E_NOINTERFACE;
        Object* object = new (std::nothrow) Object(outer);
        if (!object) return E_OUTOFMEMORY;
        InnerUnknown& inner = object->inner_;
        inner.AddRef();
        HRESULT hr = inner.QueryInterface(riid, ppv);
        inner.Release();
        return hr;
    }

private:
    Object* const self_;
    std::atomic<ULONG> refs_{0};
};

} // namespace platform::dshow
