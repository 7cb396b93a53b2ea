// BenchNullSink and its pin: count, drop, report at end of stream.
#include "null_sink.h"

#include <new>

namespace benchfilters {
namespace {

// Accepts any media type, tallies samples and payload bytes, and discards the data. Activate
// zeroes the tally, Receive adds to it, and EndOfStream posts it to the graph, followed by
// completion. The tables here describe the filter and its single pin for registration.
const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
WCHAR kInputName[] = u"Input";
const REGFILTERPINS kPins[] = {
    {kInputName, TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};

}  // namespace

// This merit keeps automatic graph building from choosing the sink, which would otherwise match
// any stream.
const framework::FilterSetup BenchNullSink::kSetup = {&CLSID_BenchNullSink, u"Bench Null Sink", MERIT_DO_NOT_USE, 1,
                                                      kPins};

NullSinkPin::NullSinkPin(BenchNullSink* filter, framework::CriticalSection* lock)
    : InputPinBase(filter, lock, u"Input"), filter_(filter)
{
}

HRESULT NullSinkPin::Activate()
{
    // No streaming thread runs while the filter leaves Stopped.
    samples_ = 0;
    bytes_ = 0;
    return InputPinBase::Activate();
}

HRESULT NullSinkPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CheckSample(sample);
    // S_FALSE goes back upstream as well as failures, and such a sample is not counted.
    if (hr != S_OK) return hr;
    ++samples_;
    // The valid length, not the buffer's capacity: 1000 samples of 188 bytes add up to 188,000.
    bytes_ += sample->GetActualDataLength();
    return S_OK;
}

HRESULT NullSinkPin::EndOfStream()
{
    // Posted before EC_COMPLETE because listeners stop reading events at completion. An empty
    // stream still reports 0 and 0.
    filter_->NotifyGraph(kBenchCountEvent, samples_, bytes_);
    filter_->NotifyGraph(EC_COMPLETE, S_OK, LONG_PTR(filter_->AsBaseFilter()));
    return S_OK;
}

BenchNullSink::BenchNullSink(IUnknown* outer) : FilterBase(outer, &lock_, CLSID_BenchNullSink)
{
    input_ = new (std::nothrow) NullSinkPin(this, &lock_);
}

BenchNullSink::~BenchNullSink() { delete input_; }

framework::ComObjectBase* BenchNullSink::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) BenchNullSink(outer);
    // Catches a pin that the constructor could not allocate, or one left without its name. The
    // filter is still returned then, so the caller has to look at *hr as well as the pointer.
    if (filter && (!filter->input_ || !filter->input_->Name())) *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT BenchNullSink::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMFilterMiscFlags) return ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return FilterBase::InnerQueryInterface(riid, ppv);
}

}  // namespace benchfilters
