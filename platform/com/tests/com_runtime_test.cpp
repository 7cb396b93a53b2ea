// Class creation through the registry and the server cache, unloading, and
// the per-thread initialisation counts.
#include "com_fixture.h"

#include <platform/modules.h>
#include <platform/registry.h>
#include <thread>

namespace {

// Leaves the references to the caller, who must release the object. On failure the pointer is null
// because CoCreateInstance clears it, and result, when given, tells why.
ITestCounter* CreateCounter(HRESULT* result = nullptr)
{
    ITestCounter* counter = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                        reinterpret_cast<void**>(&counter));
    if (result) *result = hr;
    return counter;
}

// {0B0B0B0B-1111-4222-8333-444455556666}: never registered.
DEFINE_GUID(CLSID_Unregistered, 0x0B0B0B0B, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

} // namespace

// Follows the count of one thread up to 3 and back to 0, using the answers of other calls to see
// where it stands.
TEST(ComApartment, CountsInitialisationsPerThread)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Asking for the other threading model on an initialised thread is counted like a repeat and
    // also answers S_FALSE.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    HRESULT other = E_FAIL;
    // The join completes before other is read, so the variable needs no lock.
    std::thread([&] {
        other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
    }).join();
    EXPECT_EQ(other, S_OK) << "another thread starts its own count";
    // These two calls take the count from 3 to 1.
    CoUninitialize();
    CoUninitialize();
    void* object = nullptr;
    // The thread check comes before the class lookup, so "not registered" proves that the thread
    // still counts as initialised.
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG)
        << "still initialised once";
    CoUninitialize();
    // The same call with the count at 0 stops at the thread check and gives a different code.
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoGetClassObject(CLSID_Unregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
              CO_E_NOTINITIALIZED);
    CoUninitialize(); // unbalanced: ignored
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "the count did not go below zero";
    CoUninitialize();
}

TEST(ComApartment, RefusesReservedPointerAndUnknownFlags)
{
    int reserved = 0;
    EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
    // A counted refusal would have turned this first success into S_FALSE.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "refusals were not counted";
    CoUninitialize();
}

TEST_F(ComTest, CreatesClassRegisteredByDllName)
{
    RegisterServer(CLSID_TestObject, u"testserver.dll");
    ITestCounter* counter = CreateCounter();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->Increment(), 1);
    EXPECT_EQ(counter->Increment(), 2);
    // Only the counter is alive: the factory that made it was released inside the cache's
    // CreateInstance.
    EXPECT_EQ(ServerLiveObjects(), 1);
    ITestCounter* second = CreateCounter();
    ASSERT_NE(second, nullptr);
    // A single 'A' after two creations shows that the second one found the server by name in the
    // cache.
    EXPECT_EQ(DllMainLog(), "A") << "the server is loaded once and cached";
    second->Release();
    counter->Release();
}

// Walks one server through refusal, unload and reload, reading the DllMain log after each stage.
TEST_F(ComTest, FreeUnusedLibrariesUnloadsOnlyServersWithoutLiveObjects)
{
    RegisterServer(CLSID_TestObject, u"testserver.dll");
    ITestCounter* counter = CreateCounter();
    ASSERT_NE(counter, nullptr);
    // No call is running, so no pin protects the server; only its own DllCanUnloadNow keeps it
    // loaded.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded()) << "an object lives";
    EXPECT_EQ(counter->Increment(), 1) << "and its code is still there";
    EXPECT_EQ(DllMainLog(), "A");
    counter->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
    EXPECT_EQ(DllMainLog(), "AD");
    // The unload removed the server's names from the cache as well, so this request has to load
    // the module again.
    counter = CreateCounter();
    ASSERT_NE(counter, nullptr) << "a later creation loads the server again";
    EXPECT_EQ(DllMainLog(), "ADA");
    counter->Release();
}

// Checks that a server lock outlives the factory it was taken through and holds the module with no
// object alive.
TEST_F(ComTest, ClassFactoryAndServerLockKeepTheServerLoaded)
{
    RegisterServer(CLSID_TestObject, u"testserver.dll");
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    ITestCounter* counter = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestCounter, reinterpret_cast<void**>(&counter)), S_OK);
    counter->Release();
    // With counter and factory both released, the lock is the only thing left to keep the server
    // loaded.
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded()) << "the lock holds the server";
    // The lock is the server's own count; take the factory again to drop it.
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // Undoes the lock taken through the earlier factory; it works because both factories act on
    // the same count in the server.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

// Lets the server write and remove its own registry entry, in place of the fixture's
// RegisterServer.
TEST_F(ComTest, ServerRegisteredByItsOwnFullPath)
{
    HMODULE module = LoadLibraryW(u"testserver.dll");
    ASSERT_NE(module, nullptr);
    using Register = HRESULT (*)();
    auto registerServer = reinterpret_cast<Register>(GetProcAddressW(module, u"DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    // This was the only load, so the module detaches, and the creation below depends on what the
    // registry now says.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(DllMainLog(), "AD");

    ITestCounter* counter = CreateCounter();
    ASSERT_NE(counter, nullptr);
    counter->Release();

    // Pairs its load with a FreeLibrary, so calling the export leaves no extra reference to the
    // module.
    auto unregisterServer = [] {
        HMODULE m = LoadLibraryW(u"testserver.dll");
        auto call = reinterpret_cast<Register>(GetProcAddressW(m, u"DllUnregisterServer"));
        const HRESULT hr = call ? call() : E_FAIL;
        FreeLibrary(m);
        return hr;
    };
    EXPECT_EQ(unregisterServer(), S_OK);
    HRESULT hr = S_OK;
    // No unused servers were freed in between, so the module is still cached. Creation fails all
    // the same, because the registry is asked each time before the cache.
    EXPECT_EQ(CreateCounter(&hr), nullptr);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

// Drives each failure through the same checks: the expected code, a cleared output pointer and, at
// the end, no object left in the server.
TEST_F(ComTest, CreationFailuresAreReportedAndLeaveNothingAlive)
{
    RegisterServer(CLSID_TestObject, u"testserver.dll");
    // {0C0C0C0C-...}: registered, its module missing.
    static constexpr GUID kMissingModule = {
        0x0C0C0C0C, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    RegisterServer(kMissingModule, u"no-such-module.dll");
    // {0D0D0D0D-...}: registered to the test server, which does not serve it.
    static constexpr GUID kNotServed = {
        0x0D0D0D0D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    RegisterServer(kNotServed, u"testserver.dll");

    struct : IUnknown { // never called: the server refuses aggregation first
        STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
    } outer;
    // The GUIDs are held by reference, so they must be named constants that live as long as the
    // table.
    struct Case {
        const char* what;
        const GUID& clsid;
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"unregistered class", CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"missing module", kMissingModule, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"class the server lacks", kNotServed, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CLASS_E_CLASSNOTAVAILABLE},
        {"local server only", CLSID_TestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"interface the object lacks", CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
         E_NOINTERFACE},
        {"aggregation refused", CLSID_TestObject, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        // A non-null start value makes the null check below meaningful for failures that return
        // before any server is called.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    // The server was loaded by earlier cases and nothing has unloaded it, so 0 here is a real
    // count and not the -1 of a missing module.
    EXPECT_EQ(ServerLiveObjects(), 0) << "refused objects and the factories are gone";
    // With no place to store a result, the call is refused before the registry or the server is
    // touched.
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr),
              E_POINTER);
}

TEST_F(ComTest, ClassContextWithInprocServerAmongOthersFindsTheClass)
{
    RegisterServer(CLSID_TestObject, u"testserver.dll");
    IUnknown* object = nullptr;
    // 0x17 combines the in-process server (0x1), in-process handler (0x2), local server (0x4) and
    // remote server (0x10) bits; the in-process ones suffice.
    ASSERT_EQ(
        CoCreateInstance(CLSID_TestObject, nullptr, 0x17, IID_IUnknown, reinterpret_cast<void**>(&object)),
        S_OK);
    EXPECT_EQ(OleRun(object), S_OK);
    object->Release();
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}
