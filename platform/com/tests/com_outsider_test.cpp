// A client written from the published declarations alone, as a third party
// would write it: its own GUID, IUnknown and function declarations, no
// platform header. It must link against libplatform.so and work.
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace outsider {

// Passed by reference across the library boundary, so the layout must match the platform's: 4 + 2
// + 2 + 8 bytes, 16 without padding.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using HRESULT = int32_t;
using ULONG = uint32_t;
using HMODULE = void*;

// The order of the virtual functions is the binary contract. Reordering them, or adding one such
// as a virtual destructor, would send calls to the wrong slot.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// The test server's counter interface, as its documentation gives it.
struct ICounter : IUnknown {
    // Takes the fourth slot, directly after the three of IUnknown.
    virtual int32_t Increment() = 0;
};

constexpr GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kTestObject = {0x6E1D2C3B, 0x4A59, 0x4F68, {0x8B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B}};
constexpr GUID kICounter = {0x9F8E7D6C, 0x5B4A, 0x4392, {0x81, 0x70, 0x6F, 0x5E, 0x4D, 0x3C, 0x2B, 0x1A}};

} // namespace outsider

using namespace outsider;

extern "C" {
// C linkage carries no parameter types, so a declaration here that disagrees with the library
// would still link and go wrong only at run time.
HRESULT CoInitializeEx(void* reserved, uint32_t model);
void CoUninitialize();
HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, uint32_t context, const GUID& iid,
                         void** object);
void CoFreeUnusedLibraries();
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* block);
int StringFromGUID2(const GUID& guid, char16_t* text, int chars);
HMODULE LoadLibraryW(const char16_t* name);
void* GetProcAddressW(HMODULE module, const char16_t* name);
int32_t FreeLibrary(HMODULE module);
void PlatformRegistryClose();
}

TEST(Outsider, CreatesAnObjectThroughThePublishedFunctions)
{
    char folder[] = "/tmp/com-outsider-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("CORVANE_REGISTRY", (std::string(folder) + "/registry.db").c_str(), 1);
    PlatformRegistryClose();
    ASSERT_EQ(CoInitializeEx(nullptr, 0), 0);

    HMODULE server = LoadLibraryW(u"testserver.dll");
    ASSERT_NE(server, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(server, u"DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    // Puts the class into the temporary registry, where CoCreateInstance can look it up by its
    // CLSID.
    EXPECT_EQ(registerServer(), 0);
    // Drops the test's own load, so the creation below has to bring in the server through COM.
    EXPECT_EQ(FreeLibrary(server), 1);

    IUnknown* object = nullptr;
    // Context 1 is CLSCTX_INPROC_SERVER, and a result of 0 is S_OK.
    ASSERT_EQ(CoCreateInstance(kTestObject, nullptr, 1, kIUnknown, reinterpret_cast<void**>(&object)), 0);
    ICounter* counter = nullptr;
    ASSERT_EQ(object->QueryInterface(kICounter, reinterpret_cast<void**>(&counter)), 0);
    EXPECT_EQ(counter->Increment(), 1);
    // Both pointers refer to one object with two references, so the releases report 1 and then 0.
    EXPECT_EQ(counter->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);

    // 38 characters of text plus the terminator.
    char16_t* text = static_cast<char16_t*>(CoTaskMemAlloc(39 * sizeof(char16_t)));
    ASSERT_EQ(StringFromGUID2(kTestObject, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{6E1D2C3B-4A59-4F68-8B7A-1C2D3E4F5A6B}");
    CoTaskMemFree(text);

    // The last object is gone, so the server can be unloaded before COM is shut down and the
    // folder removed.
    CoFreeUnusedLibraries();
    CoUninitialize();
    PlatformRegistryClose();
    std::filesystem::remove_all(folder);
}
