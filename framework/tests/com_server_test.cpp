// The COM server core: object lifetime and aggregation, the class factory,
// DllGetClassObject and DllCanUnloadNow over a table of this test program.
#include <gtest/gtest.h>

#include <framework/class_factory.h>
#include <framework/com_object_base.h>
#include <framework/com_ref.h>
#include <framework/com_server.h>
#include <framework/module_state.h>
#include <platform/modules.h>

namespace framework {
namespace {

// Exercises object lifetime from creation to last release, first on bare objects, then through
// class factories obtained from a two-row class table, and finally through the library entry
// point. TestObject counts its destructions in g_destroyed and CountingOuter shows which
// references reach an aggregate's outer object. The module's object and lock counts are
// process-wide, so the fixture demands that each test starts and ends with no live objects. The
// typed tests at the end check ComRef separately with a counter of their own.
DEFINE_GUID(CLSID_TestObject, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
DEFINE_GUID(CLSID_Failing, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56);
// Has no row in kRows, so looking it up takes the unknown-class path.
DEFINE_GUID(CLSID_Missing, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x57);

int g_destroyed = 0;

// A minimal object exposing IPersist; its destructor takes and drops a
// reference, which must not destroy it a second time.
class TestObject final : public ComObjectBase, public IPersist {
public:
    explicit TestObject(IUnknown* outer) : ComObjectBase(outer) {}
    ~TestObject() override
    {
        // InnerRelease sets the count to 1 before deleting, so this pair goes 1 -> 2 -> 1.
        // Starting from 0 it would return to 0 and delete the object again.
        InnerAddRef();
        InnerRelease();
        ++g_destroyed;
    }
    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IPersist) return ReturnInterface(static_cast<IPersist*>(this), ppv);
        return ComObjectBase::InnerQueryInterface(riid, ppv);
    }
    FRAMEWORK_DELEGATE_UNKNOWN
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        *clsid = CLSID_TestObject;
        return S_OK;
    }

    // Leaves the result parameter alone, so the S_OK that CreateInstance put there stands.
    static ComObjectBase* Create(IUnknown* outer, HRESULT*) { return new TestObject(outer); }
    // Reports a failure and still returns an object, which leaves CreateInstance to destroy it
    // while its count is 0.
    static ComObjectBase* CreateFailing(IUnknown* outer, HRESULT* hr)
    {
        *hr = E_ACCESSDENIED;
        return new TestObject(outer);
    }
};

std::vector<std::pair<BOOL, const CLSID*>> g_loads;
void RecordLoad(BOOL loading, const CLSID* clsid) { g_loads.emplace_back(loading, clsid); }

const ClassTemplate kRows[] = {
    {u"Test Object", &CLSID_TestObject, &TestObject::Create, &RecordLoad, nullptr},
    {u"Failing", &CLSID_Failing, &TestObject::CreateFailing, &RecordLoad, nullptr},
};
const ClassTable kTable = MakeClassTable(kRows);

// An outer object that counts the references reaching it.
struct CountingOuter final : IUnknown {
    // Lives on the test's stack: it starts with one reference of its own, and Release does not
    // delete it at 0.
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

ComRef<IClassFactory> Factory(REFCLSID clsid)
{
    // The caller owns the returned reference. In Factory(x)->Call() it is a temporary, so the
    // factory is released at the end of that statement.
    ComRef<IClassFactory> factory;
    EXPECT_EQ(GetClassObject(kTable, clsid, IID_IClassFactory, factory.OutVoid()), S_OK);
    return factory;
}

class ComServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_destroyed = 0;
        ASSERT_EQ(LiveObjectCount(), 0);
        // Also catches a server lock left behind by an earlier test, which the object count would
        // not show.
        ASSERT_EQ(CanUnloadNow(), S_OK);
    }
    void TearDown() override { EXPECT_EQ(LiveObjectCount(), 0); }
};

TEST_F(ComServerTest, FreshObjectCountsFromZeroAndDiesOnceAtLastRelease)
{
    auto* object = new TestObject(nullptr);
    // The module counts the object from its construction, before anyone holds a reference.
    EXPECT_EQ(LiveObjectCount(), 1);
    EXPECT_EQ(object->InnerAddRef(), 1u);
    EXPECT_EQ(object->InnerAddRef(), 2u);
    EXPECT_EQ(object->InnerRelease(), 1u);
    EXPECT_EQ(object->InnerRelease(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComServerTest, QueryInterfaceAnswersOwnInterfacesAndIUnknown)
{
    auto* object = new TestObject(nullptr);
    ComRef<IPersist> persist;
    ASSERT_EQ(object->InnerQueryInterface(IID_IPersist, persist.OutVoid()), S_OK);
    ComRef<IUnknown> unknown;
    ASSERT_EQ(persist->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    // Without an outer object the owner is the object's own inner IUnknown, so asking through
    // IPersist leads back to it.
    EXPECT_EQ(unknown.get(), object->Inner());
    // Starts non-null so that the check below proves the refusal wrote null.
    void* none = &none;
    EXPECT_EQ(persist->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(persist->QueryInterface(IID_IPersist, nullptr), E_POINTER);
    // Two references are held here; dropping the first leaves 1, and the object dies only with the
    // second.
    persist.Reset();
    EXPECT_EQ(g_destroyed, 0);
    unknown.Reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComServerTest, AggregatedObjectCountsReferencesOnItsOuter)
{
    CountingOuter outer;
    auto* object = new TestObject(&outer);
    object->InnerAddRef();   // what the aggregate holds
    ComRef<IPersist> persist;
    ASSERT_EQ(object->InnerQueryInterface(IID_IPersist, persist.OutVoid()), S_OK);
    // The IPersist reference raised the outer count from 1 to 2, while the object's own count
    // stayed at 1.
    EXPECT_EQ(outer.refs, 2);
    persist.Reset();
    EXPECT_EQ(outer.refs, 1);
    EXPECT_EQ(object->Owner(), &outer);
    object->InnerRelease();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComServerTest, FactoryKeepsModuleLoadedUntilReleased)
{
    ComRef<IClassFactory> factory = Factory(CLSID_TestObject);
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    // The factory counts as a live object itself, so holding it is enough to keep the module
    // loaded.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    factory.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(ComServerTest, LockServerHoldsModuleWithoutObjects)
{
    ComRef<IClassFactory> factory = Factory(CLSID_TestObject);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    // The lock belongs to the module and not to the factory that took it, so a different factory
    // can undo it.
    Factory(CLSID_TestObject)->LockServer(FALSE);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(ComServerTest, GetClassObjectRefusals)
{
    void* out = &out;
    EXPECT_EQ(GetClassObject(kTable, CLSID_TestObject, IID_IPersist, &out), E_NOINTERFACE);
    EXPECT_EQ(GetClassObject(kTable, CLSID_Missing, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GetClassObject(kTable, CLSID_TestObject, IID_IClassFactory, nullptr), E_POINTER);
    ComRef<IUnknown> unknown;
    EXPECT_EQ(GetClassObject(kTable, CLSID_TestObject, IID_IUnknown, unknown.OutVoid()), S_OK);
    // Only the last factory is alive: the one refused for IID_IPersist did not stay behind.
    EXPECT_EQ(LiveObjectCount(), 1);
}

TEST_F(ComServerTest, CreateInstanceHandsOutTheOnlyReference)
{
    ComRef<IPersist> persist;
    ASSERT_EQ(Factory(CLSID_TestObject)->CreateInstance(nullptr, IID_IPersist, persist.OutVoid()), S_OK);
    // The temporary factory is already gone, so the one live object is the created one.
    EXPECT_EQ(LiveObjectCount(), 1);
    EXPECT_EQ(persist->AddRef(), 2u);
    EXPECT_EQ(persist->Release(), 1u);
    persist.Reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComServerTest, CreateInstanceFailuresLeaveNoObject)
{
    ComRef<IClassFactory> factory = Factory(CLSID_TestObject);
    CountingOuter outer;
    void* out = &out;
    // Aggregation asks for IUnknown only; nothing is created.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersist, &out), E_NOINTERFACE);
    EXPECT_EQ(g_destroyed, 0);
    // A refused interface destroys the new object.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_destroyed, 1);
    // The null pointer is refused before anything is created, so the destruction count is still 1
    // here and reaches 2 only with the failing class below.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
    // A creation function that reports a failure with an object.
    EXPECT_EQ(Factory(CLSID_Failing)->CreateInstance(nullptr, IID_IPersist, &out), E_ACCESSDENIED);
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(LiveObjectCount(), 1);   // the factory
}

TEST_F(ComServerTest, AggregatedCreationGivesTheInnerUnknown)
{
    CountingOuter outer;
    ComRef<IUnknown> inner;
    ASSERT_EQ(Factory(CLSID_TestObject)->CreateInstance(&outer, IID_IUnknown, inner.OutVoid()), S_OK);
    EXPECT_EQ(outer.refs, 1);   // the inner IUnknown counts on the object itself
    ComRef<IPersist> persist;
    // IPersist counts on the outer object even when it is asked for through the inner IUnknown.
    ASSERT_EQ(inner->QueryInterface(IID_IPersist, persist.OutVoid()), S_OK);
    EXPECT_EQ(outer.refs, 2);
    // IPersist goes first: its reference is on the outer object and does not keep this one alive,
    // so dropping inner first would leave persist dangling.
    persist.Reset();
    inner.Reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComServerTest, LibraryEntryStoresModuleAndRunsLoadRoutinesInOrder)
{
    // The fixture does not reset this list.
    g_loads.clear();
    // An arbitrary value that the test only compares.
    auto* module = reinterpret_cast<HINSTANCE>(0x1234);
    EXPECT_TRUE(LibraryEntry(kTable, module, DLL_PROCESS_ATTACH));
    EXPECT_EQ(ModuleHandle(), module);
    EXPECT_TRUE(LibraryEntry(kTable, module, DLL_THREAD_ATTACH));
    EXPECT_TRUE(LibraryEntry(kTable, module, DLL_PROCESS_DETACH));
    // Thread attach adds no entry, and detach visits the rows in table order, not in reverse.
    std::vector<std::pair<BOOL, const CLSID*>> expected = {
        {TRUE, &CLSID_TestObject}, {TRUE, &CLSID_Failing}, {FALSE, &CLSID_TestObject}, {FALSE, &CLSID_Failing}};
    EXPECT_EQ(g_loads, expected);
    // The handle is process-wide, so it is put back to null for later tests.
    SetModuleHandle(nullptr);
}

// ComRef over any interface: a typed test with a live-instance counter.
int g_liveCounted = 0;
// Tag only makes distinct types, so the suite runs ComRef over two interfaces; both share
// g_liveCounted.
template <int Tag>
struct Counted final : IUnknown {
    LONG refs = 1;
    Counted() { ++g_liveCounted; }
    ~Counted() { --g_liveCounted; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because refs is gone once the object has been deleted.
        LONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
};

template <class T>
class ComRefTest : public ::testing::Test {};
using CountedTypes = ::testing::Types<Counted<0>, Counted<1>>;
TYPED_TEST_SUITE(ComRefTest, CountedTypes);

TYPED_TEST(ComRefTest, EveryReferenceComesBack)
{
    g_liveCounted = 0;
    {
        // Attach takes over the reference the object was born with, so the count stays at 1.
        auto a = ComRef<TypeParam>::Attach(new TypeParam);
        ComRef<TypeParam> b = a;                                 // copy adds one
        ComRef<TypeParam> c = std::move(b);                      // move adds none
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refs, 2);
        auto d = ComRef<TypeParam>::Retain(c.get());
        EXPECT_EQ(a->refs, 3);
        // Both sides hold the same object: one reference is added and one dropped, so 3 remains.
        d = a;                                                   // self-family assignment
        EXPECT_EQ(a->refs, 3);
        {
            ComRef<TypeParam> e(a.get());                        // the constructor retains
            EXPECT_EQ(a->refs, 4);
        }
        EXPECT_EQ(a->refs, 3);
        // Detach gives up the pointer without releasing it, so the explicit Release is needed to
        // take the count from 3 to 2.
        TypeParam* raw = d.Detach();
        raw->Release();
        *c.Out() = new TypeParam;                                // Out drops the old one
        EXPECT_EQ(a->refs, 1);
        // One object is held by a, the other by c.
        EXPECT_EQ(g_liveCounted, 2);
    }
    EXPECT_EQ(g_liveCounted, 0);
}

}  // namespace
}  // namespace framework
