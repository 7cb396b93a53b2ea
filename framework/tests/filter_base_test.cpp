// FilterBase: the state machine and its pin calls, the clock and stream
// time, pin lookup, graph membership and events.
#include <gtest/gtest.h>

#include <framework/pin_base.h>

#include "fake_graph.h"
#include "test_filter.h"
#include "test_types.h"

namespace framework::testing {
namespace {

// Drives a filter through its states and checks three things: which pins are called and in what
// order, what a failing pin does to the transition, and how stream time follows the clock. The
// fixture links source, filter and sink, and the test pins record their calls in filter->calls,
// which TakeCalls empties between steps. FakeClock supplies a time set by hand and a visible
// reference count. The tests without the fixture cover pin lookup, graph membership and COM
// identity on an unconnected filter.
class FakeClock final : public IReferenceClock {
public:
    REFERENCE_TIME now = 0;
    HRESULT fail = S_OK;
    // Starts at 1 for the test's own stack object; Release only counts and deletes nothing.
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* t) override
    {
        if (FAILED(fail)) return fail;
        *t = now;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

// A filter with two connected pins, one from a source and one to a sink, and
// one free pin. Two peers, not one on both sides: a filter both upstream and
// downstream of another makes a lock cycle of the two filters' connections
// that no graph builds.
class FilterStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        in = filter->AddInput(u"In");
        // Never connected, so a call recorded for it would show that a transition visits
        // unconnected pins.
        free = filter->AddInput(u"Free");
        out = filter->AddOutput(u"Out");
        upstream = source->AddOutput(u"Up");
        downstream = sink->AddInput(u"Down");
        const AM_MEDIA_TYPE mt = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);
        ASSERT_EQ(upstream->Connect(in->AsPin(), &mt), S_OK);
        ASSERT_EQ(out->Connect(downstream->AsPin(), &mt), S_OK);
        // Drops whatever the setup recorded, so that each test sees only its own calls.
        filter->calls.clear();
    }
    // Connected pins hold their peers: break the connections as a graph does.
    void TearDown() override { DisconnectAll(); }
    void DisconnectAll()
    {
        // A test may disconnect early and release the filters; the second call from TearDown must
        // then not touch the pins.
        if (std::exchange(disconnected, true)) return;
        // Only this filter needs stopping, as the tests never start source or sink.
        filter->Stop();
        // Both ends of each connection are disconnected, because each pin holds its own peer.
        for (PinBase* pin : {static_cast<PinBase*>(in), static_cast<PinBase*>(out),
                             static_cast<PinBase*>(upstream), static_cast<PinBase*>(downstream)})
            pin->Disconnect();
    }
    std::vector<std::u16string> TakeCalls() { return std::exchange(filter->calls, {}); }
    FILTER_STATE State()
    {
        FILTER_STATE s;
        EXPECT_EQ(filter->GetState(0, &s), S_OK);
        return s;
    }

    // Declared first and therefore destroyed last, after the filters below.
    ComScope com;
    TestFilter::Made filter = TestFilter::Make();
    TestFilter::Made source = TestFilter::Make();
    TestFilter::Made sink = TestFilter::Make();
    TestInputPin *in = nullptr, *free = nullptr, *downstream = nullptr;
    TestOutputPin *out = nullptr, *upstream = nullptr;
    bool disconnected = false;
};

using Calls = std::vector<std::u16string>;

TEST_F(FilterStateTest, TransitionsCallConnectedPinsOnly)
{
    EXPECT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(TakeCalls(), (Calls{u"Activate In", u"Activate Out"}));
    // From Paused, Run does not activate the pins again; it only starts them.
    EXPECT_EQ(filter->Run(10), S_OK);
    EXPECT_EQ(TakeCalls(), (Calls{u"StartRunning In", u"StartRunning Out"}));
    EXPECT_EQ(State(), State_Running);
    EXPECT_EQ(filter->Pause(), S_OK);   // Running -> Paused calls no pin
    EXPECT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(TakeCalls(), Calls{});
    EXPECT_EQ(State(), State_Paused);
    EXPECT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(TakeCalls(), (Calls{u"Deactivate In", u"Deactivate Out"}));
    EXPECT_EQ(filter->Stop(), S_OK);    // Stopped -> Stopped calls no pin
    EXPECT_EQ(TakeCalls(), Calls{});
    EXPECT_EQ(State(), State_Stopped);
}

TEST_F(FilterStateTest, RunFromStoppedPausesFirstAndRunAgainOnlyMovesStartTime)
{
    FakeClock clock;
    ASSERT_EQ(filter->SetSyncSource(&clock), S_OK);
    clock.now = 1000;
    // Stream time is the clock minus the start time: 1000 - 400 = 600.
    EXPECT_EQ(filter->Run(400), S_OK);
    EXPECT_EQ(TakeCalls(), (Calls{u"Activate In", u"Activate Out", u"StartRunning In", u"StartRunning Out"}));
    REFERENCE_TIME t = 0;
    EXPECT_EQ(filter->GetStreamTime(t), S_OK);
    EXPECT_EQ(t, 600);
    // Already running, so no pin is called; only the start time moves, giving 1000 - 900 = 100.
    EXPECT_EQ(filter->Run(900), S_OK);
    EXPECT_EQ(TakeCalls(), Calls{});
    EXPECT_EQ(filter->GetStreamTime(t), S_OK);
    EXPECT_EQ(t, 100);
    // The clock's own error must come back unchanged, not as a missing clock.
    clock.fail = E_UNEXPECTED;
    EXPECT_EQ(filter->GetStreamTime(t), E_UNEXPECTED);
    EXPECT_EQ(filter->Stop(), S_OK);
    // The clock is a local of this test, so the filter has to give up its reference before the
    // test ends.
    ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(clock.refs, 1);
    EXPECT_EQ(filter->GetStreamTime(t), VFW_E_NO_CLOCK);
}

TEST_F(FilterStateTest, FailingActivateOrStartRunningAbortsAtThatPin)
{
    // In is activated before Out fails, yet the filter still reports Stopped.
    out->state.activate = E_ACCESSDENIED;
    EXPECT_EQ(filter->Pause(), E_ACCESSDENIED);
    EXPECT_EQ(State(), State_Stopped);
    out->state.activate = S_OK;
    TakeCalls();
    // Run first pauses, which succeeds, and then fails at the first pin. Out is never started and
    // the filter stays Paused, the last state it reached in full.
    in->state.startRunning = E_ABORT;
    EXPECT_EQ(filter->Run(0), E_ABORT);
    EXPECT_EQ(TakeCalls(), (Calls{u"Activate In", u"Activate Out", u"StartRunning In"}));
    EXPECT_EQ(State(), State_Paused);
    EXPECT_EQ(filter->Stop(), S_OK);
}

TEST_F(FilterStateTest, FailingDeactivateVisitsEveryPinAndStops)
{
    ASSERT_EQ(filter->Pause(), S_OK);
    TakeCalls();
    // Both pins fail with different codes, which shows that the first error is returned, that Out
    // is still visited and that the state becomes Stopped regardless.
    in->state.deactivate = E_ABORT;
    out->state.deactivate = E_ACCESSDENIED;
    EXPECT_EQ(filter->Stop(), E_ABORT);
    EXPECT_EQ(TakeCalls(), (Calls{u"Deactivate In", u"Deactivate Out"}));
    EXPECT_EQ(State(), State_Stopped);
}

TEST_F(FilterStateTest, SyncSourceIsCountedAndHandedBack)
{
    FakeClock clock;
    ASSERT_EQ(filter->SetSyncSource(&clock), S_OK);
    EXPECT_EQ(clock.refs, 2);
    IReferenceClock* got = nullptr;
    ASSERT_EQ(filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, &clock);
    // GetSyncSource handed out a counted reference; without this release the final count would be
    // 2, not 1.
    got->Release();
    EXPECT_EQ(filter->GetSyncSource(nullptr), E_POINTER);
    // The connections must go before the references: a peer pin still holding a pin of this filter
    // could keep it alive, and the clock would not be released.
    DisconnectAll();
    filter.ref.Reset();
    source.ref.Reset();
    sink.ref.Reset();
    EXPECT_EQ(clock.refs, 1);   // the destructor released it
}

TEST(FilterBaseTest, FindPinComparesNamesExactly)
{
    TestFilter::Made filter = TestFilter::Make();
    TestInputPin* pin = filter->AddInput(u"Input");
    // A non-null start value, so the null found after the failed lookup must have been written by
    // FindPin.
    IPin* found = reinterpret_cast<IPin*>(1);
    // Differs from the pin's name only in the case of one letter.
    EXPECT_EQ(filter->FindPin(u"input", &found), VFW_E_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(filter->FindPin(u"Input", &found), S_OK);
    EXPECT_EQ(found, pin->AsPin());
    found->Release();
    EXPECT_EQ(filter->FindPin(u"Input", nullptr), E_POINTER);
}

TEST(FilterBaseTest, FilterInfoFollowsGraphMembership)
{
    TestFilter::Made filter = TestFilter::Make();
    FILTER_INFO info;
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.achName[0], 0);
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_POINTER);

    FakeGraph graph;
    // Longer than the 128-character achName, so the copy keeps 127 characters and the terminator.
    std::u16string longName(200, u'n');
    ASSERT_EQ(graph.AddFilter(filter.ref.get(), longName.c_str()), S_OK);
    EXPECT_EQ(graph.refs(), 0);   // the filter does not count the graph or its sink
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), longName.substr(0, 127));
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(&graph));
    // The graph pointer in FILTER_INFO is counted for the caller, unlike the filter's own pointer
    // to the graph.
    info.pGraph->Release();

    EXPECT_EQ(filter->NotifyGraph(EC_COMPLETE, 1, 2), S_OK);
    EXPECT_EQ(graph.Events(), (std::vector<GraphEvent>{{EC_COMPLETE, 1, 2}}));
    ASSERT_EQ(graph.RemoveFilter(filter.ref.get()), S_OK);
    // After removal the filter has no event sink left, so the event is refused and not sent to the
    // old graph.
    EXPECT_EQ(filter->NotifyGraph(EC_COMPLETE, 0, 0), E_NOTIMPL);
}

TEST(FilterBaseTest, IdentityAndInterfaces)
{
    TestFilter::Made filter = TestFilter::Make();
    CLSID clsid;
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(filter->GetClassID(nullptr), E_POINTER);
    for (const IID* iid : {&IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup}) {
        ComRef<IUnknown> itf;
        EXPECT_EQ(filter.ref->QueryInterface(*iid, itf.OutVoid()), S_OK);
    }
    ComRef<IUnknown> a, b;
    filter.ref->QueryInterface(IID_IUnknown, a.OutVoid());
    filter.ref->QueryInterface(IID_IAMovieSetup, b.OutVoid());
    ComRef<IUnknown> c;
    // COM requires that asking any interface of an object for IUnknown yields the same pointer, so
    // the route through IAMovieSetup must match the direct one.
    b->QueryInterface(IID_IUnknown, c.OutVoid());
    EXPECT_EQ(a.get(), c.get());   // one COM identity
    EXPECT_EQ(filter->QueryVendorInfo(nullptr), E_NOTIMPL);
    // No setup data: nothing to register.
    ComRef<IAMovieSetup> setup;
    filter.ref->QueryInterface(IID_IAMovieSetup, setup.OutVoid());
    EXPECT_EQ(setup->Register(), S_FALSE);
}

}  // namespace
}  // namespace framework::testing
