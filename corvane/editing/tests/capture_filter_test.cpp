// CreateCaptureFilter against a stand-in capture filter registered under
// CLSID_VideoCapture: the filter is loaded with "VCapName" as a VT_BSTR, a
// refusal of Load or a missing IPersistPropertyBag is reported, and each
// camera entry of the catalogue binds its own device.
#include "com_ptr.h"
#include "hive_fixture.h"

#include <editing/capture_source.h>
#include <editing/catalogue.h>
#include <editing/memory_property_bag.h>
#include <platform/dshow.h>
#include <platform/registry.h>
#include <string>

namespace corvane {
namespace {

class CaptureFilter : public test::FreshHive {
protected:
    void SetUp() override
    {
        FreshHive::SetUp();
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                                  u"CLSID\\{F80B6E95-B55A-4619-AEC4-A10EAEDE980C}\\InprocServer32", 0,
                                  nullptr, 0, 0, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string narrow = FAKE_CAPTURE_MODULE;
        // Widening char by char gives the right path only while it is plain ASCII.
        const std::u16string path(narrow.begin(), narrow.end());
        // The size is in bytes and counts the terminating null, as REG_SZ data requires: a path of
        // 10 characters gives 22.
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       DWORD((path.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
        // The environment belongs to the whole process, so a value set by one test would otherwise
        // reach the next.
        unsetenv("CORVANE_FAKE_CAPTURE_NO_BAG");
    }
    void TearDown() override { unsetenv("CORVANE_FAKE_CAPTURE_NO_BAG"); }

    // What the filter read in Load: its name and the VARIANT type it got.
    static std::pair<std::u16string, LONG> Loaded(IUnknown* filter)
    {
        ComPtr<IPersistPropertyBag> persist;
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(filter->QueryInterface(IID_IPersistPropertyBag, persist.OutVoid()), S_OK);
        EXPECT_EQ(MemoryPropertyBag::Create(bag.Out()), S_OK);
        if (!persist || !bag) return {};
        // Save writes the filter's own record into the empty bag, from which both values are read
        // by name.
        persist->Save(bag.get(), FALSE, TRUE);
        VARIANT name, type;
        VariantInit(&name);
        VariantInit(&type);
        bag->Read(u"VCapName", &name, nullptr);
        bag->Read(u"VCapType", &type, nullptr);
        std::pair<std::u16string, LONG> loaded{name.bstrVal ? name.bstrVal : u"", type.lVal};
        // Read gave out a copy, so the string belongs to this function; it is freed only after the
        // pair has taken the text.
        VariantClear(&name);
        return loaded;
    }
};

TEST_F(CaptureFilter, IsLoadedWithTheDeviceNameAsBstr)
{
    ComPtr<IUnknown> filter;
    ASSERT_EQ(CreateCaptureFilter(u"CAM2:", filter.Out()), S_OK);
    ASSERT_TRUE(filter);
    EXPECT_EQ(Loaded(filter.get()), (std::pair<std::u16string, LONG>{u"CAM2:", VT_BSTR}));
    ComPtr<IUnknown> second;
    ASSERT_EQ(CreateCaptureFilter(u"CAM2:", second.Out()), S_OK);
    // Both filters are still held here, so different addresses cannot come from freed memory being
    // used again.
    EXPECT_NE(second.get(), filter.get()) << "every call makes a new filter";
}

TEST_F(CaptureFilter, RefusedLoadAndMissingPersistenceAreReported)
{
    ComPtr<IUnknown> filter;
    // With this device name Load fails; the error has to come through and no half-loaded filter
    // may be handed out.
    EXPECT_EQ(CreateCaptureFilter(u"FAIL:", filter.Out()), E_FAIL);
    EXPECT_FALSE(filter);
    setenv("CORVANE_FAKE_CAPTURE_NO_BAG", "1", 1);
    EXPECT_EQ(CreateCaptureFilter(u"CAM1:", filter.Out()), E_NOINTERFACE);
    EXPECT_FALSE(filter);
}

TEST_F(CaptureFilter, EachCameraEntryBindsItsOwnDevice)
{
    SetCameras(2);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.OutVoid()),
              S_OK);
    ComPtr<IItemEnumerator> catalogue;
    ASSERT_EQ(OpenCatalogue(graph.get(), catalogue.Out()), S_OK);
    // Nothing was registered with the mapper, so the catalogue starts with the cameras.
    for (const char16_t* device : {u"CAM1:", u"CAM2:"}) {
        ComPtr<INamedItem> item;
        ASSERT_EQ(catalogue->Next(item.Out()), S_OK);
        EXPECT_EQ(std::u16string(item->GetName()), u"Video Capture " + std::u16string(device));
        ComPtr<IUnknown> filter;
        ASSERT_EQ(item->GetItemObject(filter.Out()), S_OK);
        // The name comes from the loaded filter, not from the entry, so a second entry bound to
        // CAM1: would be noticed.
        EXPECT_EQ(Loaded(filter.get()).first, device);
    }
}

} // namespace
} // namespace corvane
