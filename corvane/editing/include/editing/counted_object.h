// CountedObject: the reference count behind every object of the item model
// (and the in-memory property bag). Counted<Itf, iid> joins it to one COM
// interface: QueryInterface answers IUnknown and that interface.
//
//   class ObjectItem : public Counted<INamedItem, IID_INamedItem> { ... };
//   auto* item = new ObjectItem(...);          // count 0
//   item->QueryInterface(IID_INamedItem, out); // the creator's reference: 1
//
// The count changes with interlocked operations only, so references may be
// added and dropped on any thread; nothing else of these objects is guarded.
// The last Release pins the count at 1 before destroying, so an AddRef and
// Release pair made during destruction cannot destroy the object again.
#pragma once

#include <platform/unknwn.h>

namespace corvane {

class CountedObject {
public:
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

protected:
    CountedObject() = default;
    virtual ~CountedObject() = default;
    virtual ULONG AddRefCount();
    virtual ULONG ReleaseCount();
    // Pins the count at 1 and destroys the object.
    virtual void FinalRelease();

private:
    volatile LONG refs_ = 0;
};

template <class Itf, const IID& iid> class Counted : public Itf, public CountedObject {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != iid) return E_NOINTERFACE;
        *ppv = static_cast<Itf*>(this);
        AddRefCount();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefCount(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseCount(); }
};

// Takes the creator's reference on a new counted object: out receives it as Itf.
template <class Obj, class Itf> HRESULT HandOut(Obj* object, Itf** out)
{
    Itf* itf = object;
    itf->AddRef();
    *out = itf;
    return S_OK;
}

// HandOut for the result of new (std::nothrow): E_OUTOFMEMORY when it is null.
template <class Obj, class Itf> HRESULT HandOutNew(Obj* made, Itf** out)
{
    *out = nullptr;
    return made ? HandOut(made, out) : E_OUTOFMEMORY;
}

} // namespace corvane
