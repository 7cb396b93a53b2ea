// The filter catalogue over a real hive: the mapper's registered filters in
// its order without the video capture filter, then the cameras of the device
// search, and the end values the choosing code tells apart.
#include "com_ptr.h"
#include "hive_fixture.h"

#include <editing/capture_source.h>
#include <editing/catalogue.h>
#include <platform/dshow.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

// These classes serve as identities only: no COM server is registered for them, so their entries
// can be listed but not created.
DEFINE_GUID(CLSID_First, 0x10000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
DEFINE_GUID(CLSID_Second, 0x20000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2);
DEFINE_GUID(CLSID_Third, 0x30000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3);

// Each test gets a filter graph and the mapper queried from it. Register adds filters through that
// mapper and Open builds a catalogue over the same graph, so a test registers first, then opens
// and walks.
class Catalogue : public test::FreshHive {
protected:
    void SetUp() override
    {
        FreshHive::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.OutVoid()),
                  S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IFilterMapper, mapper_.OutVoid()), S_OK);
    }
    void TearDown() override
    {
        // Both interfaces are dropped before the base class takes down the hive they work on.
        mapper_.Reset();
        graph_.Reset();
        FreshHive::TearDown();
    }
    void Register(const CLSID& clsid, const char16_t* name, DWORD merit)
    {
        ASSERT_EQ(mapper_->RegisterFilter(clsid, name, merit), S_OK);
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
    // failure the caller may get a null pointer.
    ComPtr<IItemEnumerator> Open()
    {
        ComPtr<IItemEnumerator> catalogue;
        EXPECT_EQ(OpenCatalogue(graph_.get(), catalogue.Out()), S_OK);
        return catalogue;
    }
    // Names up to the end, and the end value.
    static std::vector<std::u16string> Walk(IItemEnumerator* catalogue, HRESULT* end)
    {
        std::vector<std::u16string> names;
        ComPtr<INamedItem> item;
        HRESULT hr;
        // The loop stops at any value but S_OK and keeps it, so the caller can tell S_FALSE from
        // E_FAIL.
        while ((hr = catalogue->Next(item.Out())) == S_OK)
            names.push_back(item->GetName());
        EXPECT_FALSE(item) << "an end hands out no item";
        *end = hr;
        return names;
    }

    ComPtr<IGraphBuilder> graph_;
    ComPtr<IFilterMapper> mapper_;
};

TEST_F(Catalogue, ListsRegisteredFiltersInMapperOrderWithoutTheCaptureFilter)
{
    // Registration runs Second, Third, First, while merit puts First (0x800000) before Third
    // (0x400000) and Second (0x200000), so a list in registration order would fail.
    Register(CLSID_Second, u"Second", 0x200000);
    // Its merit lies between those of the twins, so leaving it out must also work in the middle of
    // the list.
    Register(CLSID_VideoCapture, u"Video Capture Filter", 0x600000);
    Register(CLSID_Third, u"Twin", 0x400000);
    Register(CLSID_First, u"Twin", 0x800000);

    ComPtr<IItemEnumerator> catalogue = Open();
    ASSERT_TRUE(catalogue);
    ASSERT_EQ(catalogue->Reset(), S_OK);
    HRESULT end;
    // Highest merit first; the two filters of one name are both kept.
    EXPECT_EQ(Walk(catalogue.get(), &end), (std::vector<std::u16string>{u"Twin", u"Twin", u"Second"}));
    EXPECT_EQ(end, S_FALSE) << "without a camera the catalogue ends with the mapper's value";
}

TEST_F(Catalogue, EntriesKeepTheirClassAndFailToCreateAnUnregisteredServer)
{
    Register(CLSID_First, u"First", 0x200000);
    ComPtr<IItemEnumerator> catalogue = Open();
    ComPtr<INamedItem> item;
    ASSERT_EQ(catalogue->Next(item.Out()), S_OK);
    // The cast is unchecked and holds only for entries of registered filters; camera entries are
    // of another class.
    EXPECT_EQ(static_cast<RegisteredFilterItem*>(item.get())->ClassId(), CLSID_First);
    // The mapper knows the filter but no COM server is registered for it.
    ComPtr<IUnknown> object;
    EXPECT_EQ(item->GetItemObject(object.Out()), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(object);
}

TEST_F(Catalogue, CamerasFollowTheRegisteredFiltersAndEndWithEFail)
{
    SetCameras(2);
    Register(CLSID_First, u"First", 0x200000);
    Register(CLSID_VideoCapture, u"Video Capture Filter", 0x200000);
    ComPtr<IItemEnumerator> catalogue = Open();
    HRESULT end;
    const std::vector<std::u16string> expected{u"First", u"Video Capture CAM1:", u"Video Capture CAM2:"};
    EXPECT_EQ(Walk(catalogue.get(), &end), expected);
    EXPECT_EQ(end, E_FAIL);
    // One more call after the end must not start the camera search again. The temporary pointer
    // lives until the call has returned, so its output address stays valid.
    EXPECT_EQ(catalogue->Next(ComPtr<INamedItem>().Out()), E_FAIL) << "the end stays the end";
}

TEST_F(Catalogue, OnlyCamerasOrNothingAtAll)
{
    HRESULT end;
    // With neither filters nor cameras the end is S_FALSE, and the single camera below turns it
    // into E_FAIL: the value tells whether cameras were listed, not whether the list was empty.
    EXPECT_TRUE(Walk(Open().get(), &end).empty());
    EXPECT_EQ(end, S_FALSE);

    SetCameras(1);
    EXPECT_EQ(Walk(Open().get(), &end), std::vector<std::u16string>{u"Video Capture CAM1:"});
    EXPECT_EQ(end, E_FAIL);
}

TEST_F(Catalogue, ResetClosesTheCameraSearchAndStartsAgain)
{
    SetCameras(2);
    Register(CLSID_First, u"First", 0x200000);
    ComPtr<IItemEnumerator> catalogue = Open();
    ComPtr<INamedItem> item;
    ASSERT_EQ(catalogue->Next(item.Out()), S_OK);
    // The second call passes the only registered filter and reaches the first camera.
    ASSERT_EQ(catalogue->Next(item.Out()), S_OK);
    ASSERT_EQ(std::u16string(item->GetName()), u"Video Capture CAM1:");

    // A camera search is open now; a third camera appears before the reset.
    SetCameras(3);
    // CAM3: can show up below only if Reset drops the open search and a new one is made.
    EXPECT_EQ(catalogue->Reset(), S_OK);
    HRESULT end;
    EXPECT_EQ(Walk(catalogue.get(), &end),
              (std::vector<std::u16string>{u"First", u"Video Capture CAM1:", u"Video Capture CAM2:",
                                           u"Video Capture CAM3:"}));
    EXPECT_EQ(end, E_FAIL);
}

TEST_F(Catalogue, CameraEntryCarriesItsDeviceAndReportsACaptureFilterThatCannotBeMade)
{
    SetCameras(1);
    ComPtr<IItemEnumerator> catalogue = Open();
    ComPtr<INamedItem> item;
    ASSERT_EQ(catalogue->Next(item.Out()), S_OK);
    // The device name is kept apart from the display name, Video Capture CAM1:, because the
    // capture filter is loaded with the bare device name.
    EXPECT_EQ(std::u16string(static_cast<CaptureDeviceItem*>(item.get())->DeviceName()), u"CAM1:");
    // No capture filter is registered in this hive.
    ComPtr<IUnknown> filter;
    EXPECT_EQ(item->GetItemObject(filter.Out()), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(filter);
    // The entry above and the direct call report the same code, so the cause of the failure is not
    // lost on the way.
    EXPECT_EQ(CreateCaptureFilter(u"CAM1:", filter.Out()), REGDB_E_CLASSNOTREG);
}

// A graph that offers no mapper: no catalogue.
struct NoMapper : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the stack and must not be deleted, so the counts are constants that
    // never reach zero.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

TEST_F(Catalogue, AGraphWithoutMapperGivesNoCatalogue)
{
    NoMapper graph;
    ComPtr<IItemEnumerator> catalogue;
    // The cast works only as long as OpenCatalogue calls nothing but IUnknown methods on the
    // graph, since NoMapper implements just those three.
    EXPECT_EQ(OpenCatalogue(reinterpret_cast<IGraphBuilder*>(&graph), catalogue.Out()), E_NOINTERFACE);
    EXPECT_FALSE(catalogue);
}

} // namespace
} // namespace corvane
