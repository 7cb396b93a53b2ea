// The COM server of the editing tests' filters: one class factory per class
// of kEditClasses. The test registers the module in its hive.
#include "edit_filters.h"

using namespace corvane::test;

namespace {

class Factory final : public IClassFactory {
public:
    explicit Factory(const EditFilterKind& kind) : kind_(kind) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return MakeEditFilter(kind_)->QueryInterface(iid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    ULONG refs_ = 0;
    EditFilterKind kind_;
};

} // namespace

MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const EditClass& c : kEditClasses)
        if (*c.clsid == clsid) return (new Factory(c.kind))->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Edit filters stay alive in the test's graphs; never unload.
MODULE_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }
