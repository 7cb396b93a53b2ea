// The table of built-in classes, compiled into this test: registration at
// load time, creation with and without an outer object, and the factory.
#include "com/builtin_classes.h"

#include <gtest/gtest.h>

namespace {

// {5A5A5A5A-0000-4000-8000-000000000001}
constexpr CLSID kClass = {0x5A5A5A5A, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// Differs from kClass in the last byte only and is never registered, so finding nothing for it
// shows that the whole CLSID is compared.
constexpr CLSID kOtherClass = {0x5A5A5A5A, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

// Raised and lowered by the constructor and destructor of Object; zero at the end of a test means
// that no object leaked.
int g_live = 0;
// The outer object of the latest CreateObject call. Resetting it before a call shows whether the
// creation function was reached.
IUnknown* g_lastOuter = nullptr;

// Starts with no references, so its creator must take one before calling QueryInterface. The plain
// counter is enough because the tests use it on one thread.
class Object final : public IPersist {
public:
    Object() { ++g_live; }
    ~Object() { --g_live; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IPersist) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IPersist*>(this);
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
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        *clsid = kClass;
        return S_OK;
    }

private:
    ULONG refs_ = 0;
};

// Holds a reference of its own across QueryInterface. On success the count goes 1, 2, 1 and the
// caller keeps the last one; on refusal it drops from 1 to 0 and the object is deleted.
HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv)
{
    g_lastOuter = outer;
    auto* object = new Object;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

const platform::com::BuiltinClassRegistrar kRegistrar(kClass, &CreateObject);

// Lives on the stack, so its counts are fixed and no Release can destroy it.
struct FakeOuter : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

} // namespace

using platform::com::CreateBuiltinObject;
using platform::com::FindBuiltinClass;
using platform::com::GetBuiltinClassObject;

TEST(BuiltinClasses, RegistrarAddsTheClassAtLoadTime)
{
    EXPECT_EQ(FindBuiltinClass(kClass), &CreateObject);
    EXPECT_EQ(FindBuiltinClass(kOtherClass), nullptr);
    // Starts non-null so that a null afterwards proves the call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateBuiltinObject(kOtherClass, nullptr, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST(BuiltinClasses, CreatesObjectsAndPassesTheOuterObject)
{
    IPersist* persist = nullptr;
    ASSERT_EQ(CreateBuiltinObject(kClass, nullptr, IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    CLSID clsid;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kClass);
    EXPECT_EQ(g_lastOuter, nullptr);
    persist->Release();

    FakeOuter outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(CreateBuiltinObject(kClass, &outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(g_lastOuter, &outer);
    inner->Release();

    void* refused = reinterpret_cast<void*>(1);
    // The previous creation left the address of outer here; without the reset the check below
    // could not tell a refusal from a call.
    g_lastOuter = nullptr;
    EXPECT_EQ(CreateBuiltinObject(kClass, &outer, IID_IPersist, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(g_lastOuter, nullptr) << "refused before the class is asked";
    // Here the class itself is asked and refuses, and CreateObject's own Release destroys the
    // object before returning.
    EXPECT_EQ(CreateBuiltinObject(kClass, nullptr, IID_IClassFactory, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(g_live, 0);
    EXPECT_EQ(CreateBuiltinObject(kClass, nullptr, IID_IUnknown, nullptr), E_POINTER);
}

TEST(BuiltinClasses, FactoryCreatesTheClass)
{
    IClassFactory* factory = nullptr;
    ASSERT_EQ(GetBuiltinClassObject(kClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    IPersist* persist = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(g_live, 1);
    persist->Release();
    // GetBuiltinClassObject takes the factory's count through 1, 2 and back to 1, so this is the
    // last reference and zero is expected.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(g_live, 0);

    void* none = reinterpret_cast<void*>(1);
    // IPersist belongs to the object and not to its factory, so the factory refuses it.
    EXPECT_EQ(GetBuiltinClassObject(kClass, IID_IPersist, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(GetBuiltinClassObject(kOtherClass, IID_IClassFactory, &none), REGDB_E_CLASSNOTREG);
}
