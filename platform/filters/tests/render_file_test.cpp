// RenderFile through the platform's graph manager, on a hive seeded with the
// device image and two preferred test renderers: the MP4 becomes splitter →
// video decoder → video renderer and splitter → audio decoder → audio
// renderer, and the graph plays to EC_COMPLETE.
#include "module/test_renderers.h"
#include "stock_fixture.h"

#include <map>

namespace stockfilters::testing {
namespace {

// GUID_NULL stays in place when GetClassID fails, so the comparisons in the test fail instead of
// reading an unset value.
CLSID ClassOf(IBaseFilter* filter)
{
    CLSID clsid = GUID_NULL;
    filter->GetClassID(&clsid);
    return clsid;
}

// The filter whose pin named pin is connected to, or null.
ComRef<IBaseFilter> Downstream(IBaseFilter* filter, const char16_t* pin)
{
    ComRef<IPin> out, peer;
    // A missing pin and an unconnected one both end as a null result, which the test catches with
    // ASSERT_TRUE before it asks for a class.
    if (FAILED(filter->FindPin(pin, out.Out())) || out->ConnectedTo(peer.Out()) != S_OK) return {};
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    // QueryPinInfo hands out a counted reference in pFilter. Attach takes that reference over, so
    // it is released once, by the caller's ComRef.
    return ComRef<IBaseFilter>::Attach(info.pFilter);
}

class RenderFileTest : public StockFilterTest {
protected:
    void SetUp() override
    {
        StockFilterTest::SetUp();
        // A skip here leaves graph_ null and the test body unrun, but TearDown still runs, so it
        // has to cope with an empty graph_.
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    graph_.OutVoid())))
            GTEST_SKIP() << "no filter graph manager in this platform yet";
        HMODULE renderers = LoadLibraryW(u"stockfilters_testrenderers.dll");
        ASSERT_NE(renderers, nullptr);
        using RegisterServer = HRESULT(STDMETHODCALLTYPE*)();
        auto registerServer =
            reinterpret_cast<RegisterServer>(GetProcAddressW(renderers, u"DllRegisterServer"));
        ASSERT_EQ(registerServer ? registerServer() : E_FAIL, S_OK);
        // The module is needed only while it writes its registration. After that COM finds the
        // renderers through the hive and loads the module itself.
        FreeLibrary(renderers);
    }
    void TearDown() override
    {
        // The graph holds the filters, and a module with live objects cannot be unloaded. So the
        // graph goes first, then the idle libraries, then the base fixture.
        graph_.Reset();
        CoFreeUnusedLibraries();
        StockFilterTest::TearDown();
    }
    ComRef<IGraphBuilder> graph_;
};

TEST_F(RenderFileTest, AnMp4BecomesSplitterDecodersAndRenderers)
{
    ASSERT_EQ(graph_->RenderFile(MediaPath("clip.mp4").c_str(), nullptr), S_OK);

    std::map<std::string, int> counts;
    ComRef<IBaseFilter> splitter;
    ComRef<IEnumFilters> filters;
    ASSERT_EQ(graph_->EnumFilters(filters.Out()), S_OK);
    IBaseFilter* filter = nullptr;
    int total = 0;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        ++total;
        // Next returns a counted reference that the loop releases at once, so the splitter needs a
        // reference of its own to outlive the iteration.
        if (ClassOf(filter) == CLSID_StockSplitter) splitter = ComRef<IBaseFilter>::Retain(filter);
        filter->Release();
    }
    // One splitter, two decoders and two renderers make five; a sixth would be a filter left over
    // from a failed attempt to connect.
    EXPECT_EQ(total, 5);
    ASSERT_TRUE(splitter);

    ComRef<IBaseFilter> videoDecoder = Downstream(splitter.get(), u"Video");
    ComRef<IBaseFilter> audioDecoder = Downstream(splitter.get(), u"Audio");
    ASSERT_TRUE(videoDecoder && audioDecoder);
    EXPECT_EQ(ClassOf(videoDecoder.get()), CLSID_StockVideoDecoder);
    EXPECT_EQ(ClassOf(audioDecoder.get()), CLSID_StockAudioDecoder);
    ComRef<IBaseFilter> videoRenderer = Downstream(videoDecoder.get(), u"Output");
    ComRef<IBaseFilter> audioRenderer = Downstream(audioDecoder.get(), u"Output");
    ASSERT_TRUE(videoRenderer && audioRenderer);
    EXPECT_EQ(ClassOf(videoRenderer.get()), CLSID_TestVideoRenderer);
    EXPECT_EQ(ClassOf(audioRenderer.get()), CLSID_TestAudioRenderer);

    ComRef<IMediaControl> control;
    ComRef<IMediaEvent> events;
    ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, control.OutVoid()), S_OK);
    ASSERT_EQ(graph_->QueryInterface(IID_IMediaEvent, events.OutVoid()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    // The wait is in milliseconds. An aborted playback ends it with S_OK too, so the event code
    // has to be checked as well as the result.
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(control->Stop(), S_OK);
}

} // namespace
} // namespace stockfilters::testing
