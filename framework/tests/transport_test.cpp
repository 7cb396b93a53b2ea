// Sample transport of the input and output pin bases: allocator choice and
// fallback, the checks on every received sample, the recorded properties,
// ReceiveMultiple and ReceiveCanBlock, delivery downstream and quality
// messages upstream.
#include <gtest/gtest.h>

#include <framework/module_state.h>

#include "fake_graph.h"
#include "fake_sample.h"
#include "test_filter.h"
#include "test_types.h"

namespace framework::testing {
namespace {

const AM_MEDIA_TYPE kA1 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);

// Reads the count from what Release returns after a matching AddRef, so the net change is zero.
// The caller's own reference is included, so tests compare counts before and after instead of
// expecting fixed values.
LONG RefsOf(IUnknown* object)
{
    object->AddRef();
    return static_cast<LONG>(object->Release());
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = source->AddOutput(u"Out");
        in = sink->AddInput(u"In");
        // Only the sink joins the graph, and the abort event of a refused type change is read back
        // from there.
        graph.AddFilter(sink.ref.get(), u"sink");
    }
    // Filters are stopped before their pins are disconnected, and their references are dropped
    // before the counts are compared with the baselines, so a leaked object or task memory block
    // fails the test that caused it.
    void TearDown() override
    {
        source->Stop();
        sink->Stop();
        out->Disconnect();
        in->Disconnect();
        graph.RemoveFilter(sink.ref.get());
        source.ref.Reset();
        sink.ref.Reset();
        EXPECT_EQ(LiveObjectCount(), objects);
        EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
    }
    void Connect() { ASSERT_EQ(out->Connect(in->AsPin(), &kA1), S_OK); }
    // The sink goes first: a stopped input answers VFW_E_WRONG_STATE to samples, so downstream has
    // to be ready before the source sends.
    void Start()
    {
        ASSERT_EQ(sink->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
    }

    // Declaration order matters here. COM is initialised first and both baselines are taken before
    // the graph and filters exist; destruction runs in reverse, so COM is uninitialised last.
    ComScope com;
    LONG objects = LiveObjectCount();
    long blocks = PlatformTaskMemBlockCount();
    FakeGraph graph;
    TestFilter::Made source = TestFilter::Make();
    TestFilter::Made sink = TestFilter::Make();
    TestOutputPin* out = nullptr;
    TestInputPin* in = nullptr;
};

TEST_F(TransportTest, GetAllocatorMakesOneAndKeepsIt)
{
    ComRef<IMemAllocator> first, second;
    ASSERT_EQ(in->GetAllocator(first.Out()), S_OK);
    ASSERT_EQ(in->GetAllocator(second.Out()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    // With the second reference gone, the count is a stable baseline. Notifying the pin of the
    // allocator it already holds must leave it unchanged, which catches both an extra AddRef and a
    // missing Release.
    second.Reset();
    LONG refs = RefsOf(first.get());
    EXPECT_EQ(in->NotifyAllocator(first.get(), FALSE), S_OK);   // the one it holds
    EXPECT_EQ(RefsOf(first.get()), refs);
    EXPECT_EQ(in->NotifyAllocator(nullptr, FALSE), E_POINTER);
    EXPECT_EQ(in->GetAllocator(nullptr), E_POINTER);
}

TEST_F(TransportTest, DownstreamAllocatorIsPreferred)
{
    Connect();
    // A single entry equal to the input's allocator means the offered one was sized at the first
    // try, with no fallback.
    ASSERT_EQ(out->sized.size(), 1u);
    EXPECT_EQ(out->Allocator(), in->Allocator());
    EXPECT_EQ(out->sized[0], in->Allocator());
    EXPECT_FALSE(in->IsReadOnly());
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(out->Allocator()->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 2);
    EXPECT_GE(props.cbBuffer, 1024);
}

TEST_F(TransportTest, AllocatorThatCannotBeSizedFallsBackToOwn)
{
    ComRef<IMemAllocator> downstream;
    ASSERT_EQ(in->GetAllocator(downstream.Out()), S_OK);
    IMemAllocator* refused = downstream.get();
    // The pin keeps handing out the allocator it made above, so comparing addresses refuses
    // exactly that one. sized then reaches two: the refused try and the fallback.
    out->sizeFails = [refused](IMemAllocator* a) { return a == refused; };
    Connect();
    ASSERT_EQ(out->sized.size(), 2u);
    EXPECT_NE(out->Allocator(), refused);
    EXPECT_EQ(out->Allocator(), in->Allocator());   // notified with our own
}

TEST_F(TransportTest, ReceiveChecksStateAndFlushing)
{
    Connect();
    ASSERT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(out->Deliver(16), VFW_E_WRONG_STATE);   // the sink is still stopped
    ASSERT_EQ(sink->Pause(), S_OK);
    EXPECT_EQ(out->Deliver(16), S_OK);
    ASSERT_EQ(in->BeginFlush(), S_OK);
    EXPECT_EQ(out->Deliver(16), S_FALSE);
    ASSERT_EQ(in->EndFlush(), S_OK);
    EXPECT_EQ(out->Deliver(16), S_OK);
    // Four deliveries were made but only the second and fourth count; the ones sent while stopped
    // and while flushing never get as far as the sample hook.
    EXPECT_EQ(in->seen().samples, 2);
    EXPECT_EQ(in->Receive(nullptr), E_POINTER);
}

TEST_F(TransportTest, RefusedTypeChangeAbortsTheStreamUntilStopped)
{
    in->types.accept = [](const AM_MEDIA_TYPE& mt) { return mt.subtype == MEDIASUBTYPE_Test1 ? S_OK : S_FALSE; };
    Connect();   // Stop deactivates connected pins only
    ASSERT_EQ(sink->Pause(), S_OK);
    auto changed = ComRef<FakeSample>::Attach(new FakeSample(8));
    changed->hasType = true;
    changed->type.CopyFrom(MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test2));
    auto plain = ComRef<FakeSample>::Attach(new FakeSample(8));

    // One refused change has three effects: an error to the caller, one end of stream on the pin
    // and one EC_ERRORABORT in the graph. After that even a sample without a type is turned away,
    // until Stop and Pause clear the condition.
    EXPECT_EQ(in->Receive(changed.get()), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(in->seen().endOfStream, 1);
    EXPECT_EQ(graph.Events(), (std::vector<GraphEvent>{{EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0}}));
    EXPECT_EQ(in->Receive(plain.get()), VFW_E_RUNTIME_ERROR);
    EXPECT_EQ(in->seen().samples, 0);

    sink->Stop();
    ASSERT_EQ(sink->Pause(), S_OK);
    EXPECT_EQ(in->Receive(plain.get()), S_OK);
    changed->type.subtype = MEDIASUBTYPE_Test1;   // an accepted change passes
    EXPECT_EQ(in->Receive(changed.get()), S_OK);
}

TEST_F(TransportTest, PropertiesAreBuiltForSamplesWithoutIMediaSample2)
{
    ASSERT_EQ(sink->Pause(), S_OK);
    auto sample = ComRef<FakeSample>::Attach(new FakeSample(32));
    sample->SetActualDataLength(20);
    sample->sync = sample->preroll = sample->discontinuity = true;
    sample->hasTime = sample->startOnly = true;   // a start time alone counts
    sample->start = 500;
    sample->hasType = true;
    sample->type.CopyFrom(kA1);
    ASSERT_EQ(in->Receive(sample.get()), S_OK);
    const AM_SAMPLE2_PROPERTIES& p = in->SampleProperties();
    EXPECT_EQ(p.cbData, sizeof(AM_SAMPLE2_PROPERTIES));
    // Both TIMEVALID and STOPVALID are expected although the sample carries only a start time.
    EXPECT_EQ(p.dwSampleFlags, AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY |
                                   AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_TYPECHANGED);
    EXPECT_EQ(p.dwStreamId, AM_STREAM_MEDIA);
    EXPECT_EQ(p.tStart, 500);
    EXPECT_EQ(p.lActual, 20);
    EXPECT_EQ(p.cbBuffer, 32);
    EXPECT_EQ(p.pbBuffer, sample->data());
    ASSERT_NE(p.pMediaType, nullptr);
    EXPECT_EQ(p.pMediaType->subtype, MEDIASUBTYPE_Test1);

    // A second sample with nothing set shows that the properties are rebuilt per sample: the flags
    // fall to 0 and the type pointer to null instead of keeping the earlier values.
    auto bare = ComRef<FakeSample>::Attach(new FakeSample(4));
    ASSERT_EQ(in->Receive(bare.get()), S_OK);
    EXPECT_EQ(in->SampleProperties().dwSampleFlags, 0u);
    EXPECT_EQ(in->SampleProperties().pMediaType, nullptr);
}

TEST_F(TransportTest, PlatformSamplesGiveTheirOwnProperties)
{
    Connect();
    // Buffers can be had only while the allocator is committed, so the filters are paused before
    // one is requested.
    Start();
    IMediaSample* sample = nullptr;
    ASSERT_EQ(out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = 10, stop = 20;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(100);
    EXPECT_EQ(out->Send(sample), S_OK);
    const AM_SAMPLE2_PROPERTIES& p = in->SampleProperties();
    EXPECT_EQ(p.tStart, 10);
    EXPECT_EQ(p.tStop, 20);
    EXPECT_EQ(p.lActual, 100);
    EXPECT_TRUE(p.dwSampleFlags & AM_SAMPLE_SPLICEPOINT);
    EXPECT_TRUE(p.dwSampleFlags & AM_SAMPLE_TIMEVALID);
    // The reference from GetOutputBuffer still belongs to the test after Send, so it is dropped
    // here.
    sample->Release();
}

TEST_F(TransportTest, ReceiveMultipleStopsAtTheFirstSampleNotTaken)
{
    ASSERT_EQ(sink->Pause(), S_OK);
    int n = 0;
    // n counts calls: sample 1 is taken, sample 2 answers S_FALSE and sample 3 is never offered.
    // So n ends at 2 while processed, which counts accepted samples only, ends at 1.
    in->onSample = [&n](IMediaSample*) { return ++n == 2 ? S_FALSE : S_OK; };
    FakeSample* samples[3] = {new FakeSample(1), new FakeSample(1), new FakeSample(1)};
    // Starts at -1 so that a count that was never written would show.
    LONG processed = -1;
    EXPECT_EQ(in->ReceiveMultiple(reinterpret_cast<IMediaSample**>(samples), 3, &processed), S_FALSE);
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(in->ReceiveMultiple(nullptr, 1, &processed), E_POINTER);
    for (FakeSample* s : samples) s->Release();
}

TEST_F(TransportTest, ReceiveCanBlockLooksDownstream)
{
    EXPECT_EQ(in->ReceiveCanBlock(), S_OK);   // a sink without outputs may block
    // A middle filter: in -> [mid] -> down.
    TestFilter::Made mid = TestFilter::Make();
    TestInputPin* midIn = mid->AddInput(u"In");
    TestOutputPin* midOut = mid->AddOutput(u"Out");
    EXPECT_EQ(midIn->ReceiveCanBlock(), S_OK);   // no connected output
    ASSERT_EQ(midOut->Connect(in->AsPin(), &kA1), S_OK);
    // The middle filter has no fixed answer once its output is connected: it repeats what the pin
    // below says, so changing canBlock must show through without a reconnect.
    in->canBlock = S_FALSE;
    EXPECT_EQ(midIn->ReceiveCanBlock(), S_FALSE);
    in->canBlock = S_OK;
    EXPECT_EQ(midIn->ReceiveCanBlock(), S_OK);
    // mid is local and ends before TearDown runs, so both ends of its connection are undone here.
    midOut->Disconnect();
    in->Disconnect();
}

TEST_F(TransportTest, OutputPinWithoutPeerReportsInsteadOfFailing)
{
    // No Connect was made, so the pins have neither allocator nor peer. Activation and
    // deactivation report the missing allocator, the senders the missing peer.
    EXPECT_EQ(out->Activate(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(out->Deactivate(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(in->Deactivate(), VFW_E_NO_ALLOCATOR);
    IMediaSample* sample = nullptr;
    EXPECT_EQ(out->GetOutputBuffer(&sample, nullptr, nullptr, 0), E_NOINTERFACE);
    // The peer is checked before the sample, so even a null sample gives VFW_E_NOT_CONNECTED.
    EXPECT_EQ(out->Send(nullptr), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->SendEndOfStream(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->SendBeginFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->SendEndFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->SendNewSegment(0, 1, 1.0), VFW_E_NOT_CONNECTED);
}

TEST_F(TransportTest, StreamControlReachesTheConnectedPin)
{
    // Neither filter is paused, so these signals must pass in the stopped state too. The segment
    // values 5, 50 and 2.0 all differ, so swapped arguments would be noticed.
    Connect();
    EXPECT_EQ(out->SendEndOfStream(), S_OK);
    EXPECT_EQ(in->seen().endOfStream, 1);
    EXPECT_EQ(out->SendNewSegment(5, 50, 2.0), S_OK);
    EXPECT_EQ(in->SegmentStart(), 5);
    EXPECT_EQ(in->SegmentStop(), 50);
    EXPECT_EQ(in->SegmentRate(), 2.0);
    EXPECT_EQ(out->SendBeginFlush(), S_OK);
    EXPECT_TRUE(in->IsFlushing());
    EXPECT_EQ(out->SendEndFlush(), S_OK);
    EXPECT_FALSE(in->IsFlushing());
}

TEST_F(TransportTest, QualityGoesToTheSinkOrUpstream)
{
    // Late is the third field: 30000 units of 100 ns, which is 3 ms.
    Quality q{Famine, 900, 30000, 100};
    EXPECT_EQ(in->PassQualityUpstream(q), VFW_E_NOT_FOUND);   // nowhere to go
    Connect();
    EXPECT_EQ(in->PassQualityUpstream(q), S_OK);
    ASSERT_EQ(out->qualities.size(), 1u);
    EXPECT_EQ(out->qualities[0].Late, 30000);
    TestFilter::Made other = TestFilter::Make();
    TestOutputPin* sinkPin = other->AddOutput(u"Q");
    // An explicit sink takes precedence over the connected output: the next message reaches
    // sinkPin, while out stays at the one it already had.
    ASSERT_EQ(in->SetSink(sinkPin), S_OK);
    EXPECT_EQ(in->PassQualityUpstream(q), S_OK);
    EXPECT_EQ(sinkPin->qualities.size(), 1u);
    EXPECT_EQ(out->qualities.size(), 1u);
    // Cleared while other is still alive, so the input does not keep a sink whose filter is about
    // to go.
    in->SetSink(nullptr);
}

TEST_F(TransportTest, DisconnectReleasesTheInputAllocator)
{
    Connect();
    // The test's own reference keeps the allocator alive past the disconnect so that its count can
    // be read. It must fall by exactly one, the input's share; the output is not disconnected yet.
    ComRef<IMemAllocator> allocator = ComRef<IMemAllocator>::Retain(in->Allocator());
    LONG refs = RefsOf(allocator.get());
    ASSERT_EQ(in->Disconnect(), S_OK);
    EXPECT_EQ(in->Allocator(), nullptr);
    EXPECT_EQ(RefsOf(allocator.get()), refs - 1);
}

}  // namespace
}  // namespace framework::testing
