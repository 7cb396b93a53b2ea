// State control: the order filters change state in, the clock, failing and
// cueing filters, GetState from inside a filter and from other threads, and
// what the graph's last release does to its filters.
#include <atomic>
#include <thread>

#include "graph_fixture.h"

namespace graphtest {
namespace {

// Builds a source, converter and renderer chain in a real graph and drives it through
// IMediaControl, then reads back what the filters saw. SetUp lets Render choose the converter and
// renderer and finds them by walking the pins from the source. The tests change filter behaviour
// through Configure, call Run, Pause or Stop, and compare the graph's own answer with the filters'
// states, sequence stamps and clocks. The fixture holds its own references to the filters, so they
// can still be questioned after the graph is gone. Those references must be dropped before the
// base TearDown runs.
class GraphStateTest : public GraphTest {
protected:
    // source -> converter -> renderer, built by Render.
    void SetUp() override
    {
        // The base fixture comes first because Add and Render need its graph.
        GraphTest::SetUp();
        source_ = Add(CLSID_GraphTestSource);
        ASSERT_EQ(graph_->Render(Out(source_).get()), S_OK);
        // Follows the connection from the source's output to the pin it was joined to, and from
        // that pin to its filter. The next line repeats the step one filter further down.
        converter_ = OwnerOf(PeerOf(Out(source_).get()).get());
        renderer_ = OwnerOf(PeerOf(Out(converter_).get()).get());
        control_ = Graph<IMediaControl>(IID_IMediaControl);
        ASSERT_TRUE(converter_ && renderer_ && control_);
    }
    void TearDown() override
    {
        // The base TearDown expects the filters to be gone, so a reference still held here would
        // make it fail.
        control_.Reset();
        source_.Reset();
        converter_.Reset();
        renderer_.Reset();
        GraphTest::TearDown();
    }

    // Stamps come from one counter shared by the test filter library, so the numbers of different
    // filters can be compared to tell which changed first.
    static LONG Stamp(IBaseFilter* f, FILTER_STATE s)
    {
        return Query<IGraphTestFilter>(f, IID_IGraphTestFilter)->Stamp(s);
    }
    // Every filter changed to s, the renderer first and the source last.
    void ExpectDownstreamFirst(FILTER_STATE s)
    {
        // Only the renderer needs the check against 0, the value for no such call. The two
        // comparisons below then put the converter and the source above 0 as well.
        EXPECT_GT(Stamp(renderer_.get(), s), 0);
        EXPECT_LT(Stamp(renderer_.get(), s), Stamp(converter_.get(), s));
        EXPECT_LT(Stamp(converter_.get(), s), Stamp(source_.get(), s));
    }
    void ExpectAllIn(FILTER_STATE expected)
    {
        // -1 is no filter state, so a GetState that leaves the value untouched fails the
        // comparison. SUCCEEDED also lets through success codes other than S_OK.
        OAFilterState graphState = -1;
        EXPECT_TRUE(SUCCEEDED(control_->GetState(0, &graphState)));
        EXPECT_EQ(graphState, expected);
        for (IBaseFilter* f : {source_.get(), converter_.get(), renderer_.get()}) {
            FILTER_STATE s;
            f->GetState(0, &s);
            EXPECT_EQ(s, expected) << "filter " << ToNarrow(NameOf(f));
        }
    }
    // Narrows each UTF-16 unit to a char, which keeps ASCII names readable. The result is used
    // only in failure messages.
    static std::string ToNarrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
    static IUnknown* Identity(IUnknown* object) { return Query<IUnknown>(object, IID_IUnknown).get(); }
    static ComRef<IReferenceClock> ClockOf(IBaseFilter* f)
    {
        ComRef<IReferenceClock> clock;
        f->GetSyncSource(clock.Out());
        return clock;
    }

    ComRef<IBaseFilter> source_, converter_, renderer_;
    ComRef<IMediaControl> control_;
};

TEST_F(GraphStateTest, RunPausesThenRunsFromTheRendererUpstream)
{
    ASSERT_EQ(control_->Run(), S_OK);
    // Run from stopped passes through paused. A filter keeps one stamp per state, so both passes
    // down the chain can still be read after Run has returned.
    ExpectDownstreamFirst(State_Paused);
    ExpectDownstreamFirst(State_Running);
    ExpectAllIn(State_Running);
    // One start time for all, a little ahead of the clock.
    REFERENCE_TIME now = 0;
    ASSERT_EQ(ClockOf(source_.get())->GetTime(&now), S_OK);
    const REFERENCE_TIME start = Query<IGraphTestFilter>(source_.get(), IID_IGraphTestFilter)->LastStart();
    EXPECT_EQ(Query<IGraphTestFilter>(renderer_.get(), IID_IGraphTestFilter)->LastStart(), start);
    // The clock is read after Run, so the start time may already lie slightly in the past. The
    // allowance is 10 * 10000 units of 100 ns, which is 10 ms.
    EXPECT_GT(start, now - 10 * 10000);

    ASSERT_EQ(control_->Pause(), S_OK);
    ExpectAllIn(State_Paused);
    ASSERT_EQ(control_->Stop(), S_OK);
    ExpectDownstreamFirst(State_Stopped);
    ExpectAllIn(State_Stopped);
    EXPECT_EQ(control_->Stop(), S_OK);
}

TEST_F(GraphStateTest, TheSystemClockGoesToEveryFilterWithoutAClockRenderer)
{
    ASSERT_EQ(control_->Pause(), S_OK);
    ComRef<IReferenceClock> clock = ClockOf(source_.get());
    ASSERT_TRUE(clock);
    EXPECT_EQ(ClockOf(converter_.get()).get(), clock.get());
    EXPECT_EQ(ClockOf(renderer_.get()).get(), clock.get());
    EXPECT_EQ(Query<IBaseFilter>(clock.get(), IID_IBaseFilter).get(), nullptr); // no filter's
}

TEST_F(GraphStateTest, ARendererWithAClockBecomesTheGraphClockAndIsLetGo)
{
    GraphTestBehaviour withClock;
    withClock.clock = TRUE;
    ASSERT_EQ(Configure(renderer_.get(), withClock), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    // The clock and filter interfaces of one object may be different pointers. COM gives an object
    // a single IUnknown, so that is what gets compared.
    for (IBaseFilter* f : {source_.get(), converter_.get(), renderer_.get()})
        EXPECT_EQ(Identity(ClockOf(f).get()), Identity(renderer_.get()));

    // The renderer holds itself as its clock until the graph takes it back;
    // TearDown finds every filter gone only if the graph did.
    graph_.Reset();
    // control_ is a reference to the same graph, so the graph goes only with this second release.
    control_.Reset();
    EXPECT_FALSE(ClockOf(renderer_.get()));
}

TEST_F(GraphStateTest, AFailingFilterLeavesTheGraphWhereItWas)
{
    // Filters change from the renderer upstream, so the renderer has already changed when the
    // converter fails and must be put back. In the third case the whole graph has paused before
    // Run fails, yet it must end stopped; in the fourth it was paused beforehand and stays so.
    struct Case {
        const char* what;
        bool startPaused; // the graph is paused before the call
        bool failRun;     // the converter fails Run (else Pause)
        bool callRun;
        FILTER_STATE after;
    } cases[] = {
        {"pause from stopped", false, false, false, State_Stopped},
        {"run from stopped, pausing", false, false, true, State_Stopped},
        {"run from stopped, running", false, true, true, State_Stopped},
        {"run from paused", true, true, true, State_Paused},
    };
    for (const Case& c : cases) {
        // Clears the failure left by the previous case first, so that the Stop and Pause below
        // bring the graph to a known start.
        ASSERT_EQ(Configure(converter_.get(), GraphTestBehaviour{}), S_OK);
        ASSERT_EQ(control_->Stop(), S_OK);
        if (c.startPaused) {
            ASSERT_EQ(control_->Pause(), S_OK);
        }
        GraphTestBehaviour failing;
        (c.failRun ? failing.run : failing.pause) = E_FAIL;
        ASSERT_EQ(Configure(converter_.get(), failing), S_OK);

        EXPECT_EQ(c.callRun ? control_->Run() : control_->Pause(), E_FAIL) << c.what;
        ExpectAllIn(c.after);
    }
}

TEST_F(GraphStateTest, GetStateWaitsForACueingRendererAndPassesCantCueOn)
{
    GraphTestBehaviour cueing;
    cueing.cue = TRUE;
    ASSERT_EQ(Configure(renderer_.get(), cueing), S_OK);
    ASSERT_EQ(control_->Pause(), S_FALSE); // paused, the renderer still cueing

    OAFilterState state = -1;
    EXPECT_EQ(control_->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(control_->GetState(30, &state), VFW_S_STATE_INTERMEDIATE); // a renderer that never cues

    // The delay normally lets GetState begin waiting before the cue arrives. If the cue comes
    // first, GetState still answers S_OK, so the result does not hang on the timing.
    std::thread cue([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Query<IGraphTestFilter>(renderer_.get(), IID_IGraphTestFilter)->Cue();
    });
    EXPECT_EQ(control_->GetState(10000, &state), S_OK);
    cue.join();

    GraphTestBehaviour cantCue;
    cantCue.cantCue = TRUE;
    // The graph is still paused here. One filter that cannot cue is enough to decide the graph's
    // answer, although the renderer has finished cueing.
    ASSERT_EQ(Configure(converter_.get(), cantCue), S_OK);
    EXPECT_EQ(control_->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(control_->GetState(0, nullptr), E_POINTER);
}

TEST_F(GraphStateTest, AFilterMayAskTheGraphFromInsideItsGetState)
{
    GraphTestBehaviour asking;
    asking.askGraph = TRUE;
    ASSERT_EQ(Configure(converter_.get(), asking), S_OK);
    // While the graph waits for the converter's GetState below, the converter enumerates that same
    // graph and asks the other filters. A graph that could not be entered again at that point
    // would hang or time out.
    ASSERT_EQ(control_->Run(), S_OK);
    OAFilterState state = -1;
    EXPECT_EQ(control_->GetState(1000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
}

TEST_F(GraphStateTest, QueriesFromOtherThreadsDuringStateChangesAreSafe)
{
    std::atomic<bool> done{false};
    auto sink = Graph<IMediaEventSink>(IID_IMediaEventSink);
    std::thread asker([&] {
        // COM is initialised per thread, so the asking thread needs its own call and the matching
        // CoUninitialize.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        while (!done) {
            OAFilterState state;
            control_->GetState(0, &state);
            // State changes neither add nor remove filters, so the count is 3 at whatever moment
            // the question falls.
            EXPECT_EQ(FiltersOf(graph_.get()).size(), 3u);
            sink->Notify(EC_COMPLETE, S_OK, LONG_PTR(renderer_.get()));
        }
        CoUninitialize();
    });
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(control_->Run(), S_OK);
        EXPECT_EQ(control_->Stop(), S_OK);
    }
    // Must come before the join, since the asking thread loops until it sees the flag.
    done = true;
    asker.join();
    ExpectAllIn(State_Stopped);
}

TEST_F(GraphStateTest, TheLastReleaseStopsDisconnectsAndLetsEveryFilterGo)
{
    ASSERT_EQ(control_->Run(), S_OK);
    control_.Reset();
    graph_.Reset();

    for (IBaseFilter* f : {source_.get(), converter_.get(), renderer_.get()}) {
        FILTER_STATE s;
        EXPECT_EQ(f->GetState(0, &s), S_OK);
        EXPECT_EQ(s, State_Stopped);
        EXPECT_FALSE(ClockOf(f));
        // QueryFilterInfo hands out a counted reference in pGraph. The expected null means there
        // is none to release.
        FILTER_INFO info{};
        ASSERT_EQ(f->QueryFilterInfo(&info), S_OK);
        EXPECT_EQ(info.pGraph, nullptr);
    }
    // With the source's output and the renderer's input both without a peer, the two connections
    // of the chain are gone.
    EXPECT_FALSE(PeerOf(Out(source_).get()));
    EXPECT_FALSE(PeerOf(In(renderer_).get()));
}

} // namespace
} // namespace graphtest
