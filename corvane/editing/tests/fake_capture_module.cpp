// A COM server module standing in for the platform's video capture filter in
// the tests of CreateCaptureFilter: its one class is registered by the test
// under CLSID_VideoCapture. Load reads "VCapName" and Save writes back what
// Load saw ("VCapName" and its type as "VCapType"), so the test can check the
// bag through COM alone. Load refuses the name "FAIL:"; with the setting
// CORVANE_FAKE_CAPTURE_NO_BAG the object has no IPersistPropertyBag.
#include <atomic>
#include <cstdlib>
#include <platform/dshow.h>
#include <string>

namespace {

std::atomic<long> g_objects{0};

class FakeCapture final : public IPersistPropertyBag {
public:
    FakeCapture() { ++g_objects; }
    ~FakeCapture() { --g_objects; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        const bool noBag = std::getenv("CORVANE_FAKE_CAPTURE_NO_BAG") != nullptr;
        if (riid == IID_IUnknown || riid == IID_IPersist || (!noBag && riid == IID_IPersistPropertyBag))
            *ppv = static_cast<IPersistPropertyBag*>(this);
        else if (riid == IID_IBaseFilter)
            *ppv = this; // stands in for the filter's IBaseFilter; the tests never call through it
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        *clsid = CLSID_VideoCapture;
        return S_OK;
    }
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override
    {
        VARIANT v;
        VariantInit(&v);
        HRESULT hr = bag->Read(u"VCapName", &v, log);
        if (FAILED(hr)) return hr;
        type_ = v.vt;
        if (v.vt == VT_BSTR && v.bstrVal) name_ = v.bstrVal;
        VariantClear(&v);
        return name_ == u"FAIL:" ? E_FAIL : S_OK;
    }
    STDMETHODIMP Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(name_.c_str());
        bag->Write(u"VCapName", &v);
        VariantClear(&v);
        v.vt = VT_I4;
        v.lVal = type_;
        return bag->Write(u"VCapType", &v);
    }

private:
    std::atomic<ULONG> refs_{0};
    std::u16string name_;
    LONG type_ = VT_EMPTY;
};

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new FakeCapture;
        object->AddRef();
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    if (clsid != CLSID_VideoCapture) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    return g_objects == 0 ? S_OK : S_FALSE;
}
