// Samples per second through a pass-through filter between a test source
// and a test sink: with one shared allocator (the buffer goes downstream as
// it came), and with a read-only upstream allocator (one copy per sample).
// The source-to-sink run without the filter is the baseline; the difference
// in time per sample is the pass-through's cost. Sizes: a transport stream
// packet (188 bytes), a page (4 KiB) and a large video frame slice (64 KiB).
//
// The allocator's counters: the cycle a source and a sink make of every
// sample (GetBuffer, a length and a time, the last Release) on the platform's
// allocator, counted, and on the same code built without the counters
// (linked into this program alone); the difference is their cost a sample.
// The source-to-sink and shared pass-through runs are timed on both as well.
#include <benchmark/benchmark.h>

#include <framework/pin_base.h>

#include "dshow/memory_allocator.h"
#include "fake_graph.h"
#include "test_filter.h"
#include "test_pass_through.h"
#include "test_types.h"

namespace framework::testing {
namespace {

const AM_MEDIA_TYPE kType = MakeType(MEDIATYPE_TestA, MEDIASUBTYPE_Test1);

enum class Path { Direct, Shared, Copied };

HRESULT MakeCounted(IMemAllocator** out)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(out));
}

HRESULT MakeUncounted(IMemAllocator** out)
{
    return platform::dshow::MemoryAllocator::Create(nullptr, IID_IMemAllocator, reinterpret_cast<void**>(out));
}

// A running source -> [pass-through] -> sink graph with buffers of `size`.
class Pipeline {
public:
    // uncounted: the sink offers the allocator built without counters, which
    // the whole pipeline then shares (not with a copy, whose upstream pool the
    // pass-through makes).
    Pipeline(Path path, LONG size, bool uncounted = false) : path_(path)
    {
        out_ = source_->AddOutput(u"Out");
        in_ = sink_->AddInput(u"In");
        if (uncounted && FAILED(MakeUncounted(in_->offer.Out()))) return;
        out_->wanted = {4, size, 1, 0};
        out_->readOnly = path == Path::Copied;
        in_->keepRecords = false;
        for (IBaseFilter* f : {source_.ref.get(), pass_.ref.get(), sink_.ref.get()}) graph_.AddFilter(f, u"f");
        if (path == Path::Direct) {
            ok_ = graph_.ConnectDirect(out_->AsPin(), in_->AsPin(), &kType) == S_OK;
        } else {
            ok_ = graph_.ConnectDirect(out_->AsPin(), pass_.filter->In()->AsPin(), &kType) == S_OK &&
                  graph_.ConnectDirect(pass_.filter->Out()->AsPin(), in_->AsPin(), &kType) == S_OK;
        }
        ok_ = ok_ && sink_->Run(0) == S_OK && pass_->Run(0) == S_OK && source_->Run(0) == S_OK;
        // The platform's reader knows only its own allocators: the source's
        // pool is counted exactly when it should be.
        PLATFORM_ALLOCATOR_STATS stats{};
        ok_ = ok_ && (ConnectionStats(in_->AsPin(), &stats) == S_OK) != uncounted;
    }
    ~Pipeline()
    {
        source_->Stop();
        pass_->Stop();
        sink_->Stop();
        for (PinBase* pin : {static_cast<PinBase*>(out_), static_cast<PinBase*>(pass_->In()),
                             static_cast<PinBase*>(pass_->Out()), static_cast<PinBase*>(in_)})
            pin->Disconnect();
        for (IBaseFilter* f : {source_.ref.get(), pass_.ref.get(), sink_.ref.get()}) graph_.RemoveFilter(f);
    }
    bool ok() const { return ok_; }

    // One sample from the source's pool through to the sink.
    bool PushOne(LONG length)
    {
        IMediaSample* sample = nullptr;
        if (FAILED(out_->GetOutputBuffer(&sample, nullptr, nullptr, 0))) return false;
        sample->SetActualDataLength(length);
        HRESULT hr = out_->Send(sample);
        sample->Release();
        return hr == S_OK;
    }

private:
    ComScope com_;
    Path path_;
    bool ok_ = false;
    FakeGraph graph_;
    TestFilter::Made source_ = TestFilter::Make();
    TestPassThrough::Made pass_ = TestPassThrough::Make();
    TestFilter::Made sink_ = TestFilter::Make();
    TestOutputPin* out_ = nullptr;
    TestInputPin* in_ = nullptr;
};

void RunPipeline(benchmark::State& state, Path path, bool uncounted = false)
{
    const LONG size = static_cast<LONG>(state.range(0));
    Pipeline pipeline(path, size, uncounted);
    if (!pipeline.ok()) {
        state.SkipWithError("the pipeline did not connect and run");
        return;
    }
    for (auto _ : state) {
        if (!pipeline.PushOne(size)) {
            state.SkipWithError("a sample was refused");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
    // Seconds per sample (printed with an SI prefix: 170n is 170 ns).
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SourceToSink(benchmark::State& state) { RunPipeline(state, Path::Direct); }
void BM_PassThroughShared(benchmark::State& state) { RunPipeline(state, Path::Shared); }
void BM_PassThroughCopied(benchmark::State& state) { RunPipeline(state, Path::Copied); }
void BM_SourceToSinkUncounted(benchmark::State& state) { RunPipeline(state, Path::Direct, true); }
void BM_PassThroughSharedUncounted(benchmark::State& state) { RunPipeline(state, Path::Shared, true); }

// A committed pool of 4 buffers of 188 bytes, made by make (S_OK or null).
IMemAllocator* CommittedPool(HRESULT (*make)(IMemAllocator**))
{
    IMemAllocator* allocator = nullptr;
    if (FAILED(make(&allocator))) return nullptr;
    ALLOCATOR_PROPERTIES request{4, 188, 1, 0}, actual{};
    if (allocator->SetProperties(&request, &actual) != S_OK || allocator->Commit() != S_OK) {
        allocator->Release();
        return nullptr;
    }
    return allocator;
}

// One pool for every thread of a run: alone, and with a second thread on
// the same pool (the counters' lines then pass between two cores).
template <HRESULT (*Make)(IMemAllocator**)> void BM_AllocatorCycle(benchmark::State& state)
{
    ComScope com;
    static IMemAllocator* allocator = nullptr;
    if (state.thread_index() == 0) allocator = CommittedPool(Make);
    for (auto _ : state) {  // every thread starts and ends its loop together
        IMediaSample* sample = nullptr;
        if (!allocator || FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) {
            state.SkipWithError("no sample");
            break;
        }
        REFERENCE_TIME start = 0, stop = 1;
        sample->SetActualDataLength(188);
        sample->SetTime(&start, &stop);
        sample->Release();
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (state.thread_index() == 0 && allocator) {
        allocator->Decommit();
        allocator->Release();
        allocator = nullptr;
    }
}

BENCHMARK(BM_SourceToSink)->Arg(188)->Arg(4096)->Arg(65536);
BENCHMARK(BM_PassThroughShared)->Arg(188)->Arg(4096)->Arg(65536);
BENCHMARK(BM_PassThroughCopied)->Arg(188)->Arg(4096)->Arg(65536);
// The same two pipelines on the allocator without counters (one size: the
// counters' cost does not depend on it).
BENCHMARK(BM_SourceToSinkUncounted)->Arg(188);
BENCHMARK(BM_PassThroughSharedUncounted)->Arg(188);
BENCHMARK(BM_AllocatorCycle<MakeUncounted>)->Name("BM_AllocatorCycle/uncounted")->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_AllocatorCycle<MakeCounted>)->Name("BM_AllocatorCycle/counted")->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
}  // namespace framework::testing

BENCHMARK_MAIN();
