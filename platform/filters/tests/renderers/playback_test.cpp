// The whole road: the graph manager renders the sample clip through the
// splitter and decoders into both renderers and plays it to EC_COMPLETE,
// headless and without an audio device; the video renderer's IQualProp
// accounts for every frame.
#include "renderer_harness.h"
#include "stock_fixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <platform/screen_ext.h>
#include <set>

namespace renderers::testing {
namespace {

class PlaybackTest : public stockfilters::testing::StockFilterTest {};

// The class identifiers of the graph's filters.
std::vector<CLSID> FilterClasses(IGraphBuilder* graph)
{
    std::vector<CLSID> classes;
    ComRef<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Out()))) return classes;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        CLSID clsid{};
        filter->GetClassID(&clsid);
        classes.push_back(clsid);
        filter->Release();
    }
    return classes;
}

// A few pixels across the work area, where the renderer's own window shows
// the video when nobody owns it.
uint64_t ScreenSignature()
{
    uint64_t signature = 1469598103934665603ull;
    for (int y = 40; y < 300; y += 37)
        for (int x = 10; x < 240; x += 29)
            signature = (signature ^ PlatformScreenPixel(x, y)) * 1099511628211ull;
    return signature;
}

// Interface I of the graph's filter of class clsid.
template <class I> ComRef<I> FilterInterface(IGraphBuilder* graph, REFCLSID clsid, REFIID iid)
{
    ComRef<IEnumFilters> filters;
    ComRef<I> found;
    if (FAILED(graph->EnumFilters(filters.Out()))) return found;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        CLSID clsidOf{};
        filter->GetClassID(&clsidOf);
        if (clsidOf == clsid) filter->QueryInterface(iid, found.OutVoid());
        filter->Release();
    }
    return found;
}

ComRef<IMediaSeeking> RendererSeeking(IGraphBuilder* graph, REFCLSID clsid)
{
    return FilterInterface<IMediaSeeking>(graph, clsid, IID_IMediaSeeking);
}

// The video renderer's figures, in the order IQualProp lists them.
struct Quality {
    int dropped = -1, drawn = -1, rate = -1, jitter = -1, syncAverage = -1, syncDeviation = -1;
};

Quality ReadQuality(IQualProp* q)
{
    Quality v;
    EXPECT_EQ(q->get_FramesDroppedInRenderer(&v.dropped), S_OK);
    EXPECT_EQ(q->get_FramesDrawn(&v.drawn), S_OK);
    EXPECT_EQ(q->get_AvgFrameRate(&v.rate), S_OK);
    EXPECT_EQ(q->get_Jitter(&v.jitter), S_OK);
    EXPECT_EQ(q->get_AvgSyncOffset(&v.syncAverage), S_OK);
    EXPECT_EQ(q->get_DevSyncOffset(&v.syncDeviation), S_OK);
    return v;
}

bool Has(const std::vector<CLSID>& classes, REFCLSID clsid)
{
    return std::find(classes.begin(), classes.end(), clsid) != classes.end();
}

TEST_F(PlaybackTest, PlaysTheClipToCompletionWithBothRenderers)
{
    ComRef<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.OutVoid()),
              S_OK);
    ASSERT_EQ(graph->RenderFile(stockfilters::testing::MediaPath("clip.mp4").c_str(), nullptr), S_OK);
    std::vector<CLSID> classes = FilterClasses(graph.get());
    EXPECT_TRUE(Has(classes, CLSID_VideoRenderer));
    EXPECT_TRUE(Has(classes, CLSID_AudioRender));
    // Each renderer answers seeking by asking upstream: the clip's two seconds.
    for (REFCLSID renderer : {CLSID_VideoRenderer, CLSID_AudioRender}) {
        ComRef<IMediaSeeking> seeking = RendererSeeking(graph.get(), renderer);
        ASSERT_TRUE(seeking);
        LONGLONG duration = 0;
        EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
        EXPECT_NEAR(static_cast<double>(duration), 2e7, 2e6);
    }

    ComRef<IMediaControl> control;
    ComRef<IMediaEvent> events;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.OutVoid()), S_OK);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.OutVoid()), S_OK);
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The video window belongs to this thread: keep its messages moving.
    std::set<uint64_t> pictures;
    bool complete = PumpUntil(
        [&] {
            pictures.insert(ScreenSignature());
            LONG code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
                events->FreeEventParams(code, p1, p2);
                EXPECT_NE(code, EC_ERRORABORT);
                if (code == EC_COMPLETE) return true;
            }
            return false;
        },
        kLimitMs);
    EXPECT_TRUE(complete);
    EXPECT_GE(pictures.size(), 5u) << "the video did not move on the screen";
    // The clip lasts two seconds and is played at its pace.
    EXPECT_GT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));

    // Every one of the clip's 50 frames was drawn or dropped, once each;
    // drawn frames were at most the drop limit (50 ms) late, at about the
    // clip's 25 frames a second (how many are late depends on the machine).
    auto quality = FilterInterface<IQualProp>(graph.get(), CLSID_VideoRenderer, IID_IQualProp);
    ASSERT_TRUE(quality);
    Quality played = ReadQuality(quality.get());
    EXPECT_EQ(played.drawn + played.dropped, 50);
    EXPECT_GT(played.drawn, 1);
    EXPECT_GT(played.rate, 0);
    EXPECT_LE(played.rate, 3000);
    EXPECT_GE(played.jitter, 0);
    EXPECT_GE(played.syncAverage, 0);
    EXPECT_LE(played.syncAverage, 50);
    EXPECT_GE(played.syncDeviation, 0);
    EXPECT_EQ(quality->get_FramesDrawn(nullptr), E_POINTER);
    // A new run starts the figures afresh (the stream has ended: nothing comes).
    ASSERT_EQ(control->Pause(), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Quality rerun = ReadQuality(quality.get());
    EXPECT_EQ(rerun.drawn + rerun.dropped + rerun.rate + rerun.jitter, 0);
    EXPECT_EQ(control->Stop(), S_OK);
}

} // namespace
} // namespace renderers::testing
