// The graph's IMediaSeeking, forwarded through the renderers' chains to the
// source, and its IVideoWindow, offered only while a filter has one.
#include "graph_fixture.h"

namespace graphtest {
namespace {

using GraphForwardingTest = GraphTest;

TEST_F(GraphForwardingTest, SeekingGoesUpstreamFromTheRenderers)
{
    auto seeking = Graph<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(seeking);
    LONGLONG duration = 0;
    // The interface is there even for an empty graph, but with no renderer to ask, the call itself
    // reports E_NOTIMPL.
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL); // nothing rendered yet

    ComRef<IBaseFilter> source = Add(CLSID_GraphTestSource);
    ASSERT_EQ(graph_->Render(Out(source).get()), S_OK);
    // renderer -> its input's peer (the converter's output, a seeking
    // pass-through) -> the converter's input's peer (the source).
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, kSourceDuration);
    DWORD caps = 0;
    ASSERT_EQ(seeking->GetCapabilities(&caps), S_OK);
    // The capabilities are a bit mask, so only the one bit is tested and others may be set as
    // well.
    EXPECT_TRUE(caps & AM_SEEKING_CanGetDuration);

    // Half the duration differs from both the start and the end, so a position that was not passed
    // on would be noticed.
    LONGLONG position = kSourceDuration / 2;
    ASSERT_EQ(
        seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    LONGLONG current = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, kSourceDuration / 2);
    LONGLONG atSource = 0;
    // Asks the source's pin directly: the new position must have arrived there and not merely be
    // remembered by the graph.
    Query<IMediaSeeking>(Out(source).get(), IID_IMediaSeeking)->GetCurrentPosition(&atSource);
    EXPECT_EQ(atSource, kSourceDuration / 2);
    EXPECT_EQ(seeking->GetDuration(nullptr), E_POINTER);
}

TEST_F(GraphForwardingTest, VideoWindowIsOfferedOnlyWhileAFilterHasOne)
{
    ComRef<IVideoWindow> window;
    EXPECT_EQ(graph_->QueryInterface(IID_IVideoWindow, window.OutVoid()), E_NOINTERFACE);
    ComRef<IBaseFilter> plain = Add(CLSID_GraphTestRenderer);
    // A renderer without a video window must not change the answer.
    EXPECT_EQ(graph_->QueryInterface(IID_IVideoWindow, window.OutVoid()), E_NOINTERFACE);

    ComRef<IBaseFilter> video = CreateFilter(CLSID_GraphTestRenderer);
    // Configured before it joins the graph, so the graph meets a filter that already offers the
    // window.
    GraphTestBehaviour withWindow;
    withWindow.videoWindow = TRUE;
    ASSERT_EQ(Configure(video.get(), withWindow), S_OK);
    ASSERT_EQ(graph_->AddFilter(video.get(), u"Video"), S_OK);
    ASSERT_EQ(graph_->QueryInterface(IID_IVideoWindow, window.OutVoid()), S_OK);

    // The owner is just a number to be carried through; no such window exists.
    ASSERT_EQ(window->put_Owner(OAHWND(0x1234)), S_OK);
    ASSERT_EQ(window->SetWindowPosition(0, 0, 240, 268), S_OK);
    auto own = Query<IVideoWindow>(video.get(), IID_IVideoWindow);
    OAHWND owner = 0;
    LONG left, top, width, height;
    // Read from the filter's own interface, which shows that the graph's put_Owner reached it. The
    // position below is read back through the graph and so tests the other way.
    EXPECT_EQ(own->get_Owner(&owner), S_OK);
    EXPECT_EQ(owner, OAHWND(0x1234));
    EXPECT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(height, 268);
    // By COM's identity rule the window interface must lead to the graph's IUnknown, not to that
    // of the filter behind it.
    EXPECT_EQ(Query<IUnknown>(window.get(), IID_IUnknown).get(), Graph<IUnknown>(IID_IUnknown).get());

    // The interface held in window outlives the filter's membership: calls on it still work but
    // find no filter to go to.
    ASSERT_EQ(graph_->RemoveFilter(video.get()), S_OK);
    EXPECT_EQ(window->put_Visible(OATRUE), E_NOINTERFACE); // the one held answers for nobody now
    ComRef<IVideoWindow> again;
    EXPECT_EQ(graph_->QueryInterface(IID_IVideoWindow, again.OutVoid()), E_NOINTERFACE);
}

} // namespace
} // namespace graphtest
