// The pass-through filter between a test source and a test sink in a fake
// graph: connection order and reconnection, allocator sharing and the copy
// path, the hook's answers, end of stream, flushes, segments, quality and
// seeking. Every test ends with all objects, task memory and sample buffers
// returned (checked in TearDown).
#include <gtest/gtest.h>

#include <cstring>

#include <framework/module_state.h>

#include "dshow/dshow_extensions.h"
#include "fake_graph.h"
#include "fake_sample.h"
#include "test_filter.h"
#include "test_pass_through.h"
#include "test_types.h"

namespace framework::testing {
namespace {

// The tests drive a chain of three filters, a source, the pass-through and a sink, which the
// fixture places in one fake graph. A test connects the pins, sets the filters running, pushes
// samples from the source's output pin with Send, and then reads what the sink's input pin
// recorded. Side effects are read from counters on the pass-through, such as hook calls and
// streaming starts, and from the graph's counts of events and reconnections. Behaviour is varied
// by setting fields and callbacks on the test pins, the pass-through or the graph, and several of
// these must be set before connecting because they steer the allocator or type negotiation.
const AM_MEDIA_TYPE kA1 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);
const AM_MEDIA_TYPE kA2 = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test2);

// Answers GetDuration and nothing else, to show where seeking calls land.
class FakeSeeking final : public IMediaSeeking {
public:
    // The value the seeking test expects to come back through the pass-through, which proves that
    // the call reached this object.
    LONGLONG duration = 123456;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IMediaSeeking) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    // The counts are constants because the object lives on a test's stack: no Release may delete
    // it, and it has to outlive the references that tests take.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* d) override
    {
        *d = duration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRate(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRate(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG*) override { return E_NOTIMPL; }
};

// Holds the chain and the baselines for the leak check. Members are initialised in declaration
// order, so the counts of objects, memory blocks and sample buffers are taken before the graph and
// the filters exist.
class PassThroughTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = source->AddOutput(u"Out");
        // The source offers only kA1 while the sink's list is left as made, so a test can tell by
        // the subtype which side a type came from.
        out->types.offered = {kA1};
        in = sink->AddInput(u"In");
        graph.AddFilter(source.ref.get(), u"source");
        graph.AddFilter(pt.ref.get(), u"pass");
        graph.AddFilter(sink.ref.get(), u"sink");
    }
    void TearDown() override
    {
        // Streaming ends before the pins part, and the filters leave the graph before their
        // references go. The counts are compared last, when nothing of the chain should be left.
        // This also runs after a test that connected only some pins or none, so the results of
        // these calls are not checked.
        StopAll();
        // A connection is held by the pins at both ends, so all four pins are told to disconnect.
        for (PinBase* pin : {static_cast<PinBase*>(out), static_cast<PinBase*>(pt->In()),
                             static_cast<PinBase*>(pt->Out()), static_cast<PinBase*>(in)})
            pin->Disconnect();
        for (IBaseFilter* f : {source.ref.get(), pt.ref.get(), sink.ref.get()}) graph.RemoveFilter(f);
        source.ref.Reset();
        pt.ref.Reset();
        sink.ref.Reset();
        EXPECT_EQ(LiveObjectCount(), objects);
        EXPECT_EQ(PlatformTaskMemBlockCount(), blocks);
        EXPECT_EQ(PlatformSampleBufferCount(), buffers);
    }
    void ConnectAll()
    {
        // The input side has to come first: the pass-through answers E_UNEXPECTED when its output
        // is connected before its input. A failing ASSERT here returns from this helper only, not
        // from the test that called it.
        ASSERT_EQ(out->Connect(pt->In()->AsPin(), &kA1), S_OK);
        ASSERT_EQ(pt->Out()->Connect(in->AsPin(), &kA1), S_OK);
    }
    void RunAll()
    {
        // Downstream filters start first, so each receiver is ready before the filter above it can
        // deliver.
        ASSERT_EQ(sink->Run(0), S_OK);
        ASSERT_EQ(pt->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }
    void StopAll()
    {
        sink->Stop();
        pt->Stop();
        source->Stop();
    }
    void SendsAreCountedOnBothConnections();
    // A source buffer set up by `setup`, filled and sent; returns Send's result.
    HRESULT Send(LONG length, const std::function<void(IMediaSample*)>& setup = nullptr, BYTE** buffer = nullptr)
    {
        // Requires a connected source pin and a length no greater than the negotiated buffer size,
        // as the fill loop does not check it. The bytes count up and wrap at 256, so byte 255 is
        // 255 and byte 256 is 0 again.
        IMediaSample* sample = nullptr;
        HRESULT hr = out->GetOutputBuffer(&sample, nullptr, nullptr, 0);
        // A refused buffer request is returned to the caller as the result, with no sample to
        // release.
        if (FAILED(hr)) return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        for (LONG i = 0; i < length; ++i) data[i] = static_cast<BYTE>(i);
        sample->SetActualDataLength(length);
        // Runs after the data and length are set, so a callback can override anything on the
        // sample just before it is sent.
        if (setup) setup(sample);
        if (buffer) *buffer = data;
        hr = out->Send(sample);
        // Gives back the caller's reference whether or not the sample was accepted. The address
        // passed out through `buffer` is therefore no longer backed by a reference when Send
        // returns.
        sample->Release();
        return hr;
    }

    // Declared first and so destroyed last, after the graph and the filters that depend on it.
    ComScope com;
    LONG objects = LiveObjectCount();
    long blocks = PlatformTaskMemBlockCount();
    long buffers = PlatformSampleBufferCount();
    FakeGraph graph;
    TestFilter::Made source = TestFilter::Make();
    TestPassThrough::Made pt = TestPassThrough::Make();
    TestFilter::Made sink = TestFilter::Make();
    TestOutputPin* out = nullptr;
    TestInputPin* in = nullptr;
};

TEST_F(PassThroughTest, PinsAreFoundByIdAndNamedByName)
{
    // A junk value that is not null, so the check below proves that a failed lookup clears the
    // caller's pointer.
    IPin* pin = reinterpret_cast<IPin*>(1);
    // "Input" is the pin's display name, not its id. Lookup goes by the id "In", while
    // QueryPinInfo reports the name.
    EXPECT_EQ(pt->FindPin(u"Input", &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(pin, nullptr);
    ASSERT_EQ(pt->FindPin(u"In", &pin), S_OK);
    EXPECT_EQ(pin, pt->In()->AsPin());
    pin->Release();
    ASSERT_EQ(pt->FindPin(u"Out", &pin), S_OK);
    EXPECT_EQ(pin, pt->Out()->AsPin());
    pin->Release();
    EXPECT_EQ(pt->FindPin(u"In", nullptr), E_POINTER);
    // The two pins have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(pt->PinAt(2), nullptr);
    WCHAR* id = nullptr;
    ASSERT_EQ(pt->Out()->QueryId(&id), S_OK);
    EXPECT_EQ(std::u16string(id), u"Out");
    CoTaskMemFree(id);
    PIN_INFO info;
    ASSERT_EQ(pt->In()->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), u"Input");
    // QueryPinInfo hands out a counted reference to the filter, which would otherwise show up as a
    // leaked object in TearDown.
    info.pFilter->Release();
}

TEST_F(PassThroughTest, OutputConnectsOnlyAfterInput)
{
    EXPECT_EQ(pt->Out()->Connect(in->AsPin(), &kA1), E_UNEXPECTED);
    EXPECT_FALSE(in->IsConnected());
}

TEST_F(PassThroughTest, ConnectingOutsideAGraphFails)
{
    // With no graph to ask for a reconnection, the input refuses the connection and must stay
    // unconnected. TearDown removes the filter a second time and ignores the result.
    graph.RemoveFilter(pt.ref.get());
    EXPECT_EQ(out->Connect(pt->In()->AsPin(), &kA1), VFW_E_NOT_IN_GRAPH);
    EXPECT_FALSE(pt->In()->IsConnected());
}

TEST_F(PassThroughTest, OutputConnectionReconnectsInputAndSharesOneAllocator)
{
    ConnectAll();
    EXPECT_EQ(graph.reconnectsEx, 1);
    using Adopted = std::vector<std::pair<PIN_DIRECTION, GUID>>;
    // Types are adopted in this order: the input when the source connects, the output when the
    // sink connects, then the input once more because the output's connection had the graph
    // reconnect it. That second pass is what lets the source pick up the sink's allocator.
    EXPECT_EQ(pt->adopted, (Adopted{{PINDIR_INPUT, MEDIASUBTYPE_Test1},
                                    {PINDIR_OUTPUT, MEDIASUBTYPE_Test1},
                                    {PINDIR_INPUT, MEDIASUBTYPE_Test1}}));
    ASSERT_NE(in->Allocator(), nullptr);
    EXPECT_EQ(out->Allocator(), in->Allocator());   // upstream writes into the sink's buffers
    EXPECT_EQ(pt->In()->Allocator(), in->Allocator());
    EXPECT_EQ(pt->Out()->Allocator(), in->Allocator());
}

TEST_F(PassThroughTest, InputGetAllocatorNeverAnswersSuccessWithoutAnAllocator)
{
    in->refuseGetAllocator = true;   // downstream has none to give, ours is not chosen yet
    ConnectAll();
    // A success code without an allocator would leave the caller using a null pointer, so every
    // recorded answer must either be a failure or have brought one.
    for (auto [hr, gotOne] : out->allocatorAnswers) EXPECT_TRUE(FAILED(hr) || gotOne) << std::hex << hr;
    EXPECT_EQ(out->allocatorAnswers.front().first, VFW_E_NO_ALLOCATOR);   // output not connected yet
    EXPECT_EQ(out->allocatorAnswers.back().first, VFW_E_NO_ALLOCATOR);    // inside the output's connection
    // Upstream fell back to its own allocator, and all share it.
    EXPECT_NE(out->Allocator(), nullptr);
    EXPECT_EQ(pt->Out()->Allocator(), out->Allocator());
    EXPECT_EQ(in->Allocator(), out->Allocator());
}

TEST_F(PassThroughTest, SharedAllocatorDeliversTheSameBuffer)
{
    ConnectAll();
    RunAll();
    BYTE* sent = nullptr;
    ASSERT_EQ(Send(188, nullptr, &sent), S_OK);
    TestInputPin::Seen seen = in->seen();
    ASSERT_EQ(seen.samples, 1);
    // Equal addresses show that the sample went through without a copy.
    EXPECT_EQ(seen.buffers[0], sent);
    EXPECT_EQ(pt->processed, 1);
}

TEST_F(PassThroughTest, ReadOnlyUpstreamIsCopiedOnceWithItsProperties)
{
    // Has to be set before connecting: it leaves the two connections with separate allocators,
    // which forces the copy path.
    out->readOnly = true;
    ConnectAll();
    EXPECT_NE(pt->In()->Allocator(), pt->Out()->Allocator());
    RunAll();
    REFERENCE_TIME start = 100, stop = 200;
    LONGLONG mediaStart = 7, mediaStop = 9;
    BYTE* sent = nullptr;
    ASSERT_EQ(Send(300,
                   [&](IMediaSample* s) {
                       s->SetTime(&start, &stop);
                       s->SetMediaTime(&mediaStart, &mediaStop);
                       s->SetSyncPoint(TRUE);
                       s->SetPreroll(TRUE);
                       s->SetDiscontinuity(TRUE);
                       // The type equals the connected one, so the connection does not change, but
                       // setting it on the sample is what raises AM_SAMPLE_TYPECHANGED, checked
                       // below.
                       AM_MEDIA_TYPE changed = kA1;
                       s->SetMediaType(&changed);
                   },
                   &sent),
              S_OK);
    TestInputPin::Seen seen = in->seen();
    ASSERT_EQ(seen.samples, 1);
    EXPECT_NE(seen.buffers[0], sent);
    const AM_SAMPLE2_PROPERTIES& p = seen.properties[0];
    EXPECT_EQ(p.lActual, 300);
    EXPECT_EQ(p.tStart, 100);
    EXPECT_EQ(p.tStop, 200);
    const DWORD kept = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY |
                       AM_SAMPLE_TIMEVALID | AM_SAMPLE_TYPECHANGED;
    // The mask demands all five flags and ignores any others the sample may carry.
    EXPECT_EQ(p.dwSampleFlags & kept, kept);
    EXPECT_EQ(std::memcmp(seen.buffers[0], sent, 300), 0);   // both buffers stay in their committed pools
}

// N timed samples from the source reach the sink; each connection's counters
// show them all, with their bytes and the last start (one allocator counted
// for both connections when shared, one each when copied).
void PassThroughTest::SendsAreCountedOnBothConnections()
{
    // The samples carry 100, 101, 102, 103 and 104 bytes, 510 in all, and start at 0, 1000, 2000,
    // 3000 and 4000, so 4000 is the last start expected.
    constexpr int kSamples = 5;
    LONGLONG bytes = 0;
    for (int i = 0; i < kSamples; ++i) {
        REFERENCE_TIME start = 1000 * i, stop = start + 1000;
        ASSERT_EQ(Send(100 + i, [&](IMediaSample* s) { s->SetTime(&start, &stop); }), S_OK);
        bytes += 100 + i;
    }
    ASSERT_EQ(in->seen().samples, kSamples);
    // An input pin stands for its connection: the pass-through's input for the one from the
    // source, the sink's pin for the one below.
    for (IPin* input : {pt->In()->AsPin(), in->AsPin()}) {
        PLATFORM_ALLOCATOR_STATS stats{};
        ASSERT_EQ(ConnectionStats(input, &stats), S_OK);
        EXPECT_EQ(stats.samples, kSamples);
        EXPECT_EQ(stats.bytes, bytes);
        // Send drops its reference before the next sample is requested, so nothing is outstanding
        // here and no request ever had to wait.
        EXPECT_EQ(stats.buffersInUse, 0);
        EXPECT_EQ(stats.buffersTotal, out->wanted.cBuffers);
        EXPECT_EQ(stats.bufferWaits, 0);
        EXPECT_TRUE(stats.lastStartValid);
        EXPECT_EQ(stats.lastStart, 1000 * (kSamples - 1));
    }
}

TEST_F(PassThroughTest, SharedAllocatorCountsEverySampleOnBothConnections)
{
    ConnectAll();
    RunAll();
    SendsAreCountedOnBothConnections();
}

TEST_F(PassThroughTest, CopiedSamplesAreCountedOnBothConnections)
{
    out->readOnly = true;
    ConnectAll();
    RunAll();
    SendsAreCountedOnBothConnections();
}

TEST_F(PassThroughTest, CopyThatDoesNotFitIsRefused)
{
    out->readOnly = true;
    // Two buffers of 256 bytes, with an alignment of 1 and no prefix.
    out->wanted = {2, 256, 1, 0};
    ConnectAll();
    RunAll();
    auto big = ComRef<FakeSample>::Attach(new FakeSample(4096));
    // Received directly, because the source's own pool could not supply a buffer this large. The
    // 4096 bytes exceed the 256 of the output buffer, and the sample is refused before the hook
    // sees it.
    EXPECT_EQ(pt->In()->Receive(big.get()), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(in->seen().samples, 0);
    EXPECT_EQ(pt->processed, 0);
    // The refused buffer went back: every output buffer can be had at once.
    IMediaSample* held[2] = {};
    // Both buffers of the pool are requested. AM_GBF_NOWAIT makes a buffer that was never returned
    // show up as a failure instead of a hang.
    for (IMediaSample*& s : held) ASSERT_EQ(pt->Out()->Allocator()->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    for (IMediaSample* s : held) s->Release();
}

TEST_F(PassThroughTest, DroppedSamplesReportQualityOncePerPauseAndMarkTheNextCopy)
{
    auto recording = RecordingAllocator::Make();
    // The sink offers a recording allocator and the read-only source forces copying, so each
    // sample makes the pass-through request one output buffer whose flags are logged.
    in->offer = ComRef<IMemAllocator>::Retain(recording.get());
    out->readOnly = true;
    ConnectAll();
    ASSERT_EQ(pt->Out()->Allocator(), recording.get());
    RunAll();
    // S_FALSE from the hook means drop the sample. Upstream still gets S_OK, so the source carries
    // on.
    pt->process = [](IMediaSample*) { return S_FALSE; };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(10), S_OK);
    EXPECT_EQ(graph.CountEvents(EC_QUALITY_CHANGE), 1);
    EXPECT_EQ(in->seen().samples, 0);
    // Going through Pause rearms the quality event, so the fourth dropped sample raises a second
    // one.
    ASSERT_EQ(pt->Pause(), S_OK);
    ASSERT_EQ(pt->Run(0), S_OK);
    EXPECT_EQ(Send(10), S_OK);
    EXPECT_EQ(graph.CountEvents(EC_QUALITY_CHANGE), 2);

    pt->process = nullptr;
    EXPECT_EQ(Send(10), S_OK);
    std::vector<DWORD> flags = recording->Flags();
    // Four dropped samples and one delivered make five buffer requests. The first has no flag
    // because nothing had been dropped before it; the fifth tells the allocator that the previous
    // frame was skipped.
    ASSERT_EQ(flags.size(), 5u);
    EXPECT_EQ(flags[0], 0u);
    EXPECT_EQ(flags[4], AM_GBF_PREVFRAMESKIPPED);
    ASSERT_EQ(in->seen().samples, 1);
    EXPECT_TRUE(in->seen().properties[0].dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY);
    EXPECT_EQ(Send(10), S_OK);   // the mark is for one sample only
    EXPECT_FALSE(in->seen().properties[1].dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY);
    EXPECT_EQ(recording->Flags().back(), 0u);
}

TEST_F(PassThroughTest, HookFailureGoesUpstreamAndDeliversNothing)
{
    ConnectAll();
    RunAll();
    // Unlike S_FALSE, which upstream sees as S_OK, a failure or any other success code used here
    // goes back unchanged, and the sample is not delivered either way.
    pt->process = [](IMediaSample*) { return E_ACCESSDENIED; };
    EXPECT_EQ(Send(10), E_ACCESSDENIED);
    pt->process = [](IMediaSample*) { return VFW_S_NO_MORE_ITEMS; };   // another success: kept back
    EXPECT_EQ(Send(10), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(in->seen().samples, 0);
}

TEST_F(PassThroughTest, ControlSamplesBypassTheHook)
{
    ConnectAll();
    RunAll();
    ASSERT_EQ(Send(4,
                   [](IMediaSample* s) {
                       ComRef<IMediaSample2> s2;
                       ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, s2.OutVoid()), S_OK);
                       AM_SAMPLE2_PROPERTIES p{};
                       s2->GetProperties(sizeof p, reinterpret_cast<BYTE*>(&p));
                       // Only the stream id is changed. The properties are read and written back
                       // whole, so the others keep their values. A sample outside the media stream
                       // reaches the sink without a call to the hook.
                       p.dwStreamId = AM_STREAM_CONTROL;
                       ASSERT_EQ(s2->SetProperties(sizeof p, reinterpret_cast<BYTE*>(&p)), S_OK);
                   }),
              S_OK);
    EXPECT_EQ(pt->processed, 0);
    EXPECT_EQ(in->seen().samples, 1);
}

TEST_F(PassThroughTest, SamplesNeedAConnectedOutputAndARunningFilter)
{
    auto sample = ComRef<FakeSample>::Attach(new FakeSample(8));
    // The filter is both unconnected and stopped here, and the missing connection is what gets
    // reported. Once connected, the same sample is refused for the stopped state instead.
    EXPECT_EQ(pt->In()->Receive(sample.get()), VFW_E_NOT_CONNECTED);
    ConnectAll();
    EXPECT_EQ(pt->In()->Receive(sample.get()), VFW_E_WRONG_STATE);
    EXPECT_EQ(pt->In()->EndOfStream(), VFW_E_WRONG_STATE);
    EXPECT_EQ(in->seen().endOfStream, 0);
}

TEST_F(PassThroughTest, RefusedTypeChangeStillEndsTheStreamDownstream)
{
    ConnectAll();
    RunAll();
    // Set only after connecting, so the connections already made with kA1 stand and only the kA2
    // carried by the next sample is refused.
    pt->accept = [](const AM_MEDIA_TYPE& mt) { return mt.subtype == MEDIASUBTYPE_Test1 ? S_OK : S_FALSE; };
    auto changed = ComRef<FakeSample>::Attach(new FakeSample(8));
    changed->hasType = true;
    changed->type.CopyFrom(kA2);
    EXPECT_EQ(pt->In()->Receive(changed.get()), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(in->seen().endOfStream, 1);
    EXPECT_EQ(graph.CountEvents(EC_ERRORABORT), 1);
    // The error lasts: an ordinary sample with no type change is now refused as well.
    EXPECT_EQ(Send(8), VFW_E_RUNTIME_ERROR);
}

TEST_F(PassThroughTest, StreamControlIsForwardedDownstream)
{
    ASSERT_EQ(out->Connect(pt->In()->AsPin(), &kA1), S_OK);
    EXPECT_EQ(pt->In()->BeginFlush(), VFW_E_NOT_CONNECTED);   // output not connected
    ASSERT_EQ(pt->Out()->Connect(in->AsPin(), &kA1), S_OK);
    // Flushes and segments pass through while the filters are stopped. End of stream does not,
    // which is why RunAll comes before it below.
    EXPECT_EQ(pt->In()->BeginFlush(), S_OK);
    EXPECT_TRUE(in->IsFlushing());
    EXPECT_TRUE(pt->In()->IsFlushing());
    EXPECT_EQ(pt->In()->EndFlush(), S_OK);
    EXPECT_FALSE(in->IsFlushing());
    EXPECT_FALSE(pt->In()->IsFlushing());
    EXPECT_EQ(pt->In()->NewSegment(10, 20, 0.5), S_OK);
    // The start is read from the pass-through's own pin, the stop and rate from the sink's, so
    // both storing and forwarding are covered.
    EXPECT_EQ(pt->In()->SegmentStart(), 10);
    EXPECT_EQ(in->SegmentStop(), 20);
    EXPECT_EQ(in->SegmentRate(), 0.5);
    RunAll();
    EXPECT_EQ(pt->In()->EndOfStream(), S_OK);
    EXPECT_EQ(in->seen().endOfStream, 1);
}

TEST_F(PassThroughTest, PauseWithoutInputEndsTheStreamOnce)
{
    ConnectAll();
    // Both ends are disconnected while the output stays connected. No end of stream can then
    // arrive from above, so the pass-through sends one itself when paused.
    ASSERT_EQ(pt->In()->Disconnect(), S_OK);
    ASSERT_EQ(out->Disconnect(), S_OK);
    ASSERT_EQ(pt->Pause(), S_OK);
    EXPECT_EQ(in->seen().endOfStream, 1);
    ASSERT_EQ(pt->Pause(), S_OK);
    ASSERT_EQ(pt->Run(0), S_OK);
    ASSERT_EQ(pt->Pause(), S_OK);
    EXPECT_EQ(in->seen().endOfStream, 1);
    ASSERT_EQ(pt->Stop(), S_OK);   // Stop rearms it
    ASSERT_EQ(pt->Pause(), S_OK);
    EXPECT_EQ(in->seen().endOfStream, 2);
    EXPECT_EQ(pt->starts, 0);   // no streaming without both pins
}

TEST_F(PassThroughTest, StreamingStartsAndStopsWithBothPinsConnected)
{
    ConnectAll();
    // Running straight from stopped starts streaming once. Moving between paused and running does
    // not start it again, and a second Stop does not end it twice.
    ASSERT_EQ(pt->Run(0), S_OK);
    ASSERT_EQ(pt->Pause(), S_OK);
    ASSERT_EQ(pt->Run(0), S_OK);
    EXPECT_EQ(pt->starts, 1);
    ASSERT_EQ(pt->Stop(), S_OK);
    ASSERT_EQ(pt->Stop(), S_OK);
    EXPECT_EQ(pt->stops, 1);
}

TEST_F(PassThroughTest, InputReconnectionCarriesTheTypeToTheOutput)
{
    ConnectAll();
    // ConnectAll has already caused one reconnection, so the count is cleared to cover only those
    // that follow from the call below.
    graph.reconnectsEx = 0;
    ASSERT_EQ(graph.ReconnectEx(pt->In()->AsPin(), &kA2), S_OK);
    EXPECT_EQ(pt->In()->MediaType().subtype, MEDIASUBTYPE_Test2);
    EXPECT_EQ(pt->Out()->MediaType().subtype, MEDIASUBTYPE_Test2);
    EXPECT_EQ(in->MediaType().subtype, MEDIASUBTYPE_Test2);
    EXPECT_EQ(graph.reconnectsEx, 3);   // ours, the output's, then the input's again
    // The chain of reconnections must end with the allocator shared again, not only with matching
    // types.
    EXPECT_EQ(pt->In()->Allocator(), in->Allocator());
}

TEST_F(PassThroughTest, GraphWithoutReconnectExReconnectsWithoutAType)
{
    // Without IFilterGraph2 there is no ReconnectEx, so the pass-through falls back to Reconnect,
    // which takes no type. The type is negotiated afresh and comes out as Test1.
    graph.offerGraph2 = false;
    ConnectAll();
    EXPECT_EQ(graph.reconnects, 1);
    EXPECT_EQ(graph.reconnectsEx, 0);
    EXPECT_TRUE(pt->In()->IsConnected());
    EXPECT_EQ(pt->In()->MediaType().subtype, MEDIASUBTYPE_Test1);
}

TEST_F(PassThroughTest, TypesOnOfferComeFromTheOtherSide)
{
    // Makes the sink's list differ from the source's, so the enumerated subtype shows which one
    // was read.
    in->types.offered = {kA2};
    ComRef<IEnumMediaTypes> types;
    EXPECT_EQ(pt->In()->EnumMediaTypes(types.Out()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pt->Out()->EnumMediaTypes(types.Out()), VFW_E_NOT_CONNECTED);
    ConnectAll();
    ASSERT_EQ(pt->In()->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(types->Next(1, &got, nullptr), S_OK);
    EXPECT_EQ(got->subtype, MEDIASUBTYPE_Test2);   // the sink's
    // Next hands over an allocated type that the caller must free; TearDown's memory count would
    // reveal a leak.
    FreeAllocatedType(got);
    ASSERT_EQ(pt->Out()->EnumMediaTypes(types.Out()), S_OK);
    ASSERT_EQ(types->Next(1, &got, nullptr), S_OK);
    EXPECT_EQ(got->subtype, MEDIASUBTYPE_Test1);   // the source's
    FreeAllocatedType(got);
    // Both pins test a type against the other side too.
    in->types.accept = [](const AM_MEDIA_TYPE& mt) { return mt.subtype == MEDIASUBTYPE_Test1 ? S_OK : S_FALSE; };
    EXPECT_EQ(pt->In()->QueryAccept(&kA2), S_FALSE);
    EXPECT_EQ(pt->In()->QueryAccept(&kA1), S_OK);
    // The input asks the sink and the output asks the source, so the source needs the same rule
    // before the output can refuse kA2.
    out->types.accept = in->types.accept;
    EXPECT_EQ(pt->Out()->QueryAccept(&kA2), S_FALSE);
}

TEST_F(PassThroughTest, QualityMessagesGoUpstreamWhenTheHookSaysSo)
{
    ConnectAll();
    // The fields are type, proportion, lateness and time stamp; the lateness of 35000 is looked
    // for again at the source.
    Quality q{Famine, 800, 35000, 1};
    EXPECT_EQ(pt->Out()->Notify(sink.ref.get(), q), S_OK);
    ASSERT_EQ(out->qualities.size(), 1u);
    EXPECT_EQ(out->qualities[0].Late, 35000);
    // S_OK from the hook means the message was dealt with. The source's count stays at 1 while the
    // hook has seen both messages.
    pt->qualityAnswer = S_OK;
    EXPECT_EQ(pt->Out()->Notify(sink.ref.get(), q), S_OK);
    EXPECT_EQ(out->qualities.size(), 1u);
    EXPECT_EQ(pt->notices.size(), 2u);
}

TEST_F(PassThroughTest, SeekingIsForwardedUpstreamThroughOneObject)
{
    FakeSeeking upstream;
    out->seeking = &upstream;
    ComRef<IMediaSeeking> seeking, again;
    ASSERT_EQ(pt->Out()->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()), S_OK);
    LONGLONG duration = 0;
    // The seeking object can be had before any connection. It looks for the upstream pin on each
    // call, so the same pointer works once the pins are connected.
    EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
    ConnectAll();
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 123456);
    ASSERT_EQ(pt->Out()->QueryInterface(IID_IMediaSeeking, again.OutVoid()), S_OK);
    EXPECT_EQ(again.get(), seeking.get());
    ComRef<IMediaPosition> position;
    EXPECT_EQ(pt->Out()->QueryInterface(IID_IMediaPosition, position.OutVoid()), S_OK);
    // The object is part of the pin: it leads back to it.
    ComRef<IPin> pin;
    ASSERT_EQ(seeking->QueryInterface(IID_IPin, pin.OutVoid()), S_OK);
    EXPECT_EQ(pin.get(), pt->Out()->AsPin());
    EXPECT_EQ(pt->Out()->QueryInterface(IID_IMediaSeeking, nullptr), E_POINTER);
}

}  // namespace
}  // namespace framework::testing
