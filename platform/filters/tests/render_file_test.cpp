// RenderFile through the platform's graph manager, on a hive seeded with the
// device image and two preferred test renderers: the MP4 becomes splitter →
// video decoder → video renderer and splitter → audio decoder → audio
// renderer, and the graph plays to EC_COMPLETE; and clips of codecs from
// FFmpeg's own encoders each end in one renderer per stream and play out.
#include "module/test_renderers.h"
#include "stock_fixture.h"

#include <filesystem>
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

    void PlayToCompletion()
    {
        ComRef<IMediaControl> control;
        ComRef<IMediaEvent> events;
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, control.OutVoid()), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaEvent, events.OutVoid()), S_OK);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        LONG code = 0;
        EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        EXPECT_EQ(control->Stop(), S_OK);
    }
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
        if (ClassOf(filter) == CLSID_StockSplitter) splitter = ComRef<IBaseFilter>::Retain(filter);
        filter->Release();
    }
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

    PlayToCompletion();
}

// A clip made by one of FFmpeg's encoders (scripts/make-media.sh), with the
// streams it holds. make-media.sh leaves out a clip whose encoder the
// installed FFmpeg lacks; its row is then skipped.
struct CodecClip {
    const char* file;
    int videos;
    int audios;
};

class CodecClipTest : public RenderFileTest, public ::testing::WithParamInterface<CodecClip> {};

// The renderer at the end of the chain from a splitter output pin, or null
// when the pin or a filter on the way is left unconnected.
ComRef<IBaseFilter> RendererOf(IPin* splitterPin)
{
    ComRef<IPin> peer;
    if (splitterPin->ConnectedTo(peer.Out()) != S_OK) return {};
    for (int depth = 0; depth < 4; ++depth) {
        PIN_INFO info{};
        peer->QueryPinInfo(&info);
        auto filter = ComRef<IBaseFilter>::Attach(info.pFilter);
        ComRef<IPin> next;
        for (ComRef<IPin>& pin : PinsOf(filter.get())) {
            PIN_DIRECTION dir{};
            pin->QueryDirection(&dir);
            if (dir == PINDIR_OUTPUT && pin->ConnectedTo(next.Out()) == S_OK) break;
        }
        if (!next) return filter;
        peer = next;
    }
    return {};
}

TEST_P(CodecClipTest, RendersEveryStreamAndPlaysToCompletion)
{
    const CodecClip& clip = GetParam();
    if (!std::filesystem::exists(MediaFolder() + "/" + clip.file))
        GTEST_SKIP() << clip.file << ": this FFmpeg has no encoder for it";
    ASSERT_EQ(graph_->RenderFile(MediaPath(clip.file).c_str(), nullptr), S_OK);

    ComRef<IBaseFilter> splitter;
    ComRef<IEnumFilters> filters;
    ASSERT_EQ(graph_->EnumFilters(filters.Out()), S_OK);
    for (IBaseFilter* filter = nullptr; filters->Next(1, &filter, nullptr) == S_OK; filter->Release())
        if (ClassOf(filter) == CLSID_StockSplitter) splitter = ComRef<IBaseFilter>::Retain(filter);
    ASSERT_TRUE(splitter);
    int videos = 0, audios = 0;
    for (ComRef<IPin>& pin : PinsOf(splitter.get())) {
        PIN_DIRECTION dir{};
        pin->QueryDirection(&dir);
        if (dir != PINDIR_OUTPUT) continue;
        ComRef<IBaseFilter> renderer = RendererOf(pin.get());
        ASSERT_TRUE(renderer) << "pin left unrendered";
        videos += ClassOf(renderer.get()) == CLSID_TestVideoRenderer;
        audios += ClassOf(renderer.get()) == CLSID_TestAudioRenderer;
    }
    EXPECT_EQ(videos, clip.videos);
    EXPECT_EQ(audios, clip.audios);
    PlayToCompletion();
}

INSTANTIATE_TEST_SUITE_P(Encoders, CodecClipTest,
                         ::testing::Values(CodecClip{"codec-cinepak.avi", 1, 1},
                                           CodecClip{"codec-msvideo1.avi", 1, 1},
                                           CodecClip{"codec-ffv1.avi", 1, 0},
                                           CodecClip{"codec-mjpeg.avi", 1, 1},
                                           CodecClip{"codec-theora.mkv", 1, 1},
                                           CodecClip{"codec-flac.avi", 0, 1}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(6, name.find('.') - 6);
                             return name;
                         });

} // namespace
} // namespace stockfilters::testing
