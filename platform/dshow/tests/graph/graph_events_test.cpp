// Events: EC_COMPLETE once every renderer has completed, the events passed
// on, the event handle, WaitForCompletion, the notification window and flags.
#include <thread>

#include <platform/sync.h>
#include <platform/winuser.h>

#include "graph_fixture.h"

namespace graphtest {
namespace {

// Plays the streaming side by hand: control_ moves the graph between states, EndOfStream finishes
// one renderer, and NextEvent and HandleSignalled look at what the graph queued. The indexes into
// renderers_ follow enumeration order and serve only to tell the two renderers apart.
class GraphEventsTest : public GraphTest {
protected:
    // A source with two streams of B, each rendered by a renderer of its own.
    void SetUp() override
    {
        GraphTest::SetUp();
        const std::u16string path = hive_->WriteFile("two.gts", "B1\nB1");
        ASSERT_EQ(graph_->RenderFile(path.c_str(), nullptr), S_OK);
        for (const ComRef<IBaseFilter>& f : FiltersOf(graph_.get()))
            if (ClassOf(f.get()) == CLSID_GraphTestRenderer) renderers_.push_back(f);
        ASSERT_EQ(renderers_.size(), 2u);
        control_ = Graph<IMediaControl>(IID_IMediaControl);
        events_ = Graph<IMediaEventEx>(IID_IMediaEventEx);
    }
    void TearDown() override
    {
        // These go before the base TearDown, which drops graph_ and then requires that no object
        // of the test library is alive; a renderer or graph interface still held here would fail
        // that check.
        renderers_.clear();
        control_.Reset();
        events_.Reset();
        GraphTest::TearDown();
    }

    // The renderer's input reaches the end of its stream, on a thread of its own
    // as a streaming thread would.
    void EndOfStream(size_t renderer)
    {
        std::thread streaming([&] { In(renderers_[renderer])->EndOfStream(); });
        // Joined at once, so the renderer's call has returned before the test looks at the queue,
        // even with a timeout of 0.
        streaming.join();
    }
    // The next event within ms, or 0 (E_ABORT) when there is none.
    LONG NextEvent(LONG ms, LONG_PTR* param1 = nullptr, LONG_PTR* param2 = nullptr)
    {
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        HRESULT hr = events_->GetEvent(&code, &p1, &p2, ms);
        if (hr != S_OK) {
            EXPECT_EQ(hr, E_ABORT);
            return 0;
        }
        if (param1) *param1 = p1;
        if (param2) *param2 = p2;
        // The parameters are given back before the caller sees its copies, so a copied pointer is
        // good for comparing, not for use.
        EXPECT_EQ(events_->FreeEventParams(code, p1, p2), S_OK);
        return code;
    }
    bool HandleSignalled()
    {
        OAEVENT handle = 0;
        EXPECT_EQ(events_->GetEventHandle(&handle), S_OK);
        // A timeout of 0 only probes the state. The handle remains the graph's and is not closed
        // here.
        return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0;
    }

    std::vector<ComRef<IBaseFilter>> renderers_;
    ComRef<IMediaControl> control_;
    ComRef<IMediaEventEx> events_;
};

TEST_F(GraphEventsTest, CompleteComesOnceAfterEveryRenderer)
{
    ASSERT_EQ(control_->Run(), S_OK);
    EndOfStream(0);
    // One of two renderers is done, so there is neither an event nor a signal yet.
    EXPECT_EQ(NextEvent(0), 0);
    EXPECT_FALSE(HandleSignalled());

    EndOfStream(1);
    EXPECT_TRUE(HandleSignalled());
    // Starting from -1 shows that the S_OK and 0 checked below came from the event.
    LONG_PTR result = -1, sender = -1;
    EXPECT_EQ(NextEvent(1000, &result, &sender), EC_COMPLETE);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(sender, 0);
    EXPECT_FALSE(HandleSignalled());
    EndOfStream(1); // a renderer's second completion is no new one
    EXPECT_EQ(NextEvent(0), 0);
}

TEST_F(GraphEventsTest, ARendererThatFinishedWhilePausingCounts)
{
    ASSERT_EQ(control_->Pause(), S_OK);
    EndOfStream(0);
    EndOfStream(1);
    EXPECT_EQ(NextEvent(0), 0); // paused: not yet
    // Both completions were kept during the pause, and Run itself delivers the event: a timeout of
    // 0 already finds it.
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(NextEvent(0), EC_COMPLETE);
}

TEST_F(GraphEventsTest, StopForgetsCompletionsAndStopsWaiting)
{
    LONG code = -1;
    EXPECT_EQ(events_->WaitForCompletion(0, &code), VFW_E_WRONG_STATE); // not running
    ASSERT_EQ(control_->Run(), S_OK);
    // While running, a wait that times out gives E_ABORT, unlike the wrong state of a stopped
    // graph.
    EXPECT_EQ(events_->WaitForCompletion(10, &code), E_ABORT);
    // Had Stop kept the count, renderer 0 from this run and renderer 1 from the next would add up
    // to 2 of 2 and give a false completion.
    EndOfStream(0);
    ASSERT_EQ(control_->Stop(), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    EndOfStream(1);
    EXPECT_EQ(NextEvent(0), 0); // renderer 0 completed in the earlier run only

    // The delay lets the wait below begin first, so that Stop has to wake it long before its 10
    // seconds are over. Should Stop come first after all, the answer is the same, as a stopped
    // graph refuses the wait with that code too.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        control_->Stop();
    });
    EXPECT_EQ(events_->WaitForCompletion(10000, &code), VFW_E_WRONG_STATE);
    stopper.join();

    // Renderer 1's earlier completion went with the stop, so both renderers have to finish again
    // in this run.
    ASSERT_EQ(control_->Run(), S_OK);
    std::thread streaming([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        In(renderers_[0])->EndOfStream();
        In(renderers_[1])->EndOfStream();
    });
    EXPECT_EQ(events_->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    streaming.join();
    EXPECT_EQ(events_->WaitForCompletion(0, nullptr), E_POINTER);
}

TEST_F(GraphEventsTest, WithoutDefaultHandlingEachRendererIsPassedOn)
{
    // Cancelling is accepted for EC_COMPLETE, whereas EC_REPAINT has to be refused.
    EXPECT_EQ(events_->CancelDefaultHandling(EC_REPAINT), E_INVALIDARG);
    ASSERT_EQ(events_->CancelDefaultHandling(EC_COMPLETE), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    LONG_PTR sender = 0;
    EndOfStream(1);
    // One renderer of two is enough now, and the event names it by its IBaseFilter address. The
    // graph's own completion has sender 0 instead.
    EXPECT_EQ(NextEvent(0, nullptr, &sender), EC_COMPLETE);
    EXPECT_EQ(sender, LONG_PTR(renderers_[1].get()));

    ASSERT_EQ(events_->RestoreDefaultHandling(EC_COMPLETE), S_OK);
    EndOfStream(0); // with renderer 1 already complete, this completes the graph
    EXPECT_EQ(NextEvent(0, nullptr, &sender), EC_COMPLETE);
    EXPECT_EQ(sender, 0);
}

TEST_F(GraphEventsTest, FiltersEventsArePassedOnInOrder)
{
    // The test stands in for a filter here by calling the sink directly.
    auto sink = Graph<IMediaEventSink>(IID_IMediaEventSink);
    ASSERT_EQ(sink->Notify(EC_QUALITY_CHANGE, 0, 0), S_OK);
    ASSERT_EQ(sink->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);
    ASSERT_EQ(sink->Notify(EC_COMPLETE, S_OK, 0), S_OK); // stopped: no completion to count
    LONG_PTR param1 = 0;
    EXPECT_EQ(NextEvent(0), EC_QUALITY_CHANGE);
    EXPECT_EQ(NextEvent(0, &param1), EC_ERRORABORT);
    EXPECT_EQ(param1, E_FAIL);
    // Empty after two reads: the EC_COMPLETE sent to the stopped graph was swallowed, not queued.
    EXPECT_EQ(NextEvent(0), 0);

    LONG code;
    LONG_PTR p;
    EXPECT_EQ(events_->GetEvent(&code, &p, nullptr, 0), E_POINTER);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sink->Notify(EC_USER, 7, 8);
    });
    // The event comes after about 20 ms; the 10 seconds only limit how long a failure takes.
    EXPECT_EQ(NextEvent(10000, &param1), EC_USER); // GetEvent waits for it
    EXPECT_EQ(param1, 7);
    late.join();
}

TEST_F(GraphEventsTest, TheNotifyWindowGetsAMessagePerEvent)
{
    WNDCLASSW wc{};
    // The window procedure does nothing special because the posted messages are taken straight
    // from the queue and not dispatched.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GraphEventsTestWindow";
    RegisterClassW(&wc);
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto sink = Graph<IMediaEventSink>(IID_IMediaEventSink);
    sink->Notify(EC_USER, 1, 0); // queued before the window is set: announced when it is

    ASSERT_EQ(events_->SetNotifyWindow(OAHWND(window), WM_APP + 5, 42), S_OK);
    sink->Notify(EC_USER, 2, 0);
    MSG msg{};
    int posted = 0;
    // Using WM_APP + 5 as both ends of the range leaves the window's other messages out of the
    // count.
    while (PeekMessageW(&msg, window, WM_APP + 5, WM_APP + 5, PM_REMOVE)) {
        EXPECT_EQ(msg.lParam, 42);
        ++posted;
    }
    // One message for the event queued earlier and one for the event sent after; neither event has
    // been read with GetEvent.
    EXPECT_EQ(posted, 2);

    // A null window ends the notification, so event 3 must post nothing.
    ASSERT_EQ(events_->SetNotifyWindow(0, 0, 0), S_OK);
    sink->Notify(EC_USER, 3, 0);
    EXPECT_FALSE(PeekMessageW(&msg, window, WM_APP + 5, WM_APP + 5, PM_REMOVE));
    // The window goes first, since a class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClassW(wc.lpszClassName, nullptr);
}

TEST_F(GraphEventsTest, NotifyFlagsTurnTheQueueOff)
{
    auto sink = Graph<IMediaEventSink>(IID_IMediaEventSink);
    sink->Notify(EC_USER, 1, 0);
    ASSERT_EQ(events_->SetNotifyFlags(AM_MEDIAEVENT_NONOTIFY), S_OK);
    LONG flags = 0;
    EXPECT_EQ(events_->GetNotifyFlags(&flags), S_OK);
    EXPECT_EQ(flags, AM_MEDIAEVENT_NONOTIFY);
    EXPECT_FALSE(HandleSignalled()); // what was queued is gone
    sink->Notify(EC_USER, 2, 0);
    EXPECT_EQ(NextEvent(0), 0);

    // AM_MEDIAEVENT_NONOTIFY is 1; the value 2 is no flag and must be refused.
    EXPECT_EQ(events_->SetNotifyFlags(2), E_INVALIDARG);
    ASSERT_EQ(events_->SetNotifyFlags(0), S_OK);
    sink->Notify(EC_USER, 3, 0);
    LONG_PTR param1 = 0;
    EXPECT_EQ(NextEvent(0, &param1), EC_USER);
    // Reading 3 first shows that event 2 was dropped while the queue was off, not held back until
    // it came on again.
    EXPECT_EQ(param1, 3);
}

} // namespace
} // namespace graphtest
