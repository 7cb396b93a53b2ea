// SerialToFileFilter and its input pin: the sample path into the stream file.
#include "serial_to_file_filter.h"

#include <algorithm>
#include <new>

#include <framework/com_ref.h>
#include <platform/kernel.h>

#include "file_interfaces.h"

namespace serialize {
namespace {

const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
WCHAR kInputName[] = u"Input";
const REGFILTERPINS kPins[] = {
    {kInputName, TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};

// The group of sample, and in *data / group.length the bytes to store: the
// valid data, never more than the buffer holds. A sample that offers
// IMediaSample2 is described by the properties already read from it; any
// other through its methods.
SampleGroup DescribeSample(IMediaSample* sample, bool hasProperties, const AM_SAMPLE2_PROPERTIES& props, BYTE** data)
{
    SampleGroup group;
    group.hasProperties = hasProperties;
    if (hasProperties) {
        group.sampleFlags = props.dwSampleFlags;
        group.typeSpecificFlags = props.dwTypeSpecificFlags;
        // Both times or none: a sample with only a start time is stored untimed.
        constexpr DWORD kTimes = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
        group.timed = (props.dwSampleFlags & kTimes) == kTimes;
        if (group.timed) {
            group.start = props.tStart;
            group.stop = props.tStop;
        }
        group.syncPoint = props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT;
        group.discontinuity = props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY;
        *data = props.pbBuffer;
        if (*data) group.length = std::clamp<LONG>(props.lActual, 0, props.cbBuffer);
        return group;
    }
    // Exactly S_OK: a sample with only a start time (VFW_S_NO_STOP_TIME) is stored untimed.
    group.timed = sample->GetTime(&group.start, &group.stop) == S_OK;
    group.syncPoint = sample->IsSyncPoint() == S_OK;
    group.discontinuity = sample->IsDiscontinuity() == S_OK;
    *data = nullptr;
    if (SUCCEEDED(sample->GetPointer(data)) && *data)
        group.length = std::clamp<LONG>(sample->GetActualDataLength(), 0, sample->GetSize());
    return group;
}

}  // namespace

const framework::FilterSetup SerialToFileFilter::kSetup = {&CLSID_SerialToFile, u"Serial to File", MERIT_DO_NOT_USE,
                                                           1, kPins};

// --- The pin -------------------------------------------------------------------

SerialToFileInputPin::SerialToFileInputPin(SerialToFileFilter* filter)
    : InputPinBase(filter, &filter->lock_, u"Input"), filter_(filter)
{
}

ALLOCATOR_PROPERTIES SerialToFileInputPin::CurrentProperties()
{
    ALLOCATOR_PROPERTIES props{};
    if (IMemAllocator* allocator = Allocator()) allocator->GetProperties(&props);
    return props;
}

HRESULT SerialToFileInputPin::Activate()
{
    filter_->ForgetWriteFailure();
    // A header that cannot be written fails the transition: the run would store nothing.
    return filter_->Write(&MediaType(), CurrentProperties(), nullptr, nullptr);
}

HRESULT SerialToFileInputPin::EndOfStream()
{
    // The completion carries a write failure of the run, so it never reads as a whole file.
    filter_->NotifyGraph(EC_COMPLETE, filter_->WriteFailure(), 0);
    return S_OK;
}

HRESULT SerialToFileInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CheckSample(sample);
    if (hr != S_OK) return hr;

    // A new type shows in the properties (CheckSample built them for any sample).
    AM_MEDIA_TYPE* type = nullptr;
    if ((SampleProperties().dwSampleFlags & AM_SAMPLE_TYPECHANGED) && sample->GetMediaType(&type) != S_OK)
        type = nullptr;
    if (type) {
        // The pin's type is read under the filter lock by the application.
        framework::LockGuard guard(Lock());
        AdoptType(type);
    }
    // CheckSample has read the properties, and asked for IMediaSample2 once.
    BYTE* data = nullptr;
    const SampleGroup group = DescribeSample(sample, SampleHasProperties(), SampleProperties(), &data);
    // The allocator's properties (behind its lock) only when a type record needs them.
    bool first = false;
    hr = filter_->Write(type, type ? CurrentProperties() : ALLOCATOR_PROPERTIES{}, &group, data, &first);
    framework::FreeAllocatedType(type);
    // Refused samples tell upstream; the graph hears of the failure once.
    if (first) filter_->NotifyGraph(EC_ERRORABORT, hr, 0);
    return hr;
}

// --- The filter ----------------------------------------------------------------

SerialToFileFilter::SerialToFileFilter(IUnknown* outer) : FilterBase(outer, &lock_, CLSID_SerialToFile)
{
    input_ = new (std::nothrow) SerialToFileInputPin(this);
}

SerialToFileFilter::~SerialToFileFilter()
{
    delete input_;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

framework::ComObjectBase* SerialToFileFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) SerialToFileFilter(outer);
    if (filter && (!filter->input_ || !filter->input_->Name())) *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT SerialToFileFilter::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSinkFilter) return ReturnInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return FilterBase::InnerQueryInterface(riid, ppv);
}

framework::PinBase* SerialToFileFilter::PinAt(int index) { return index == 0 ? input_ : nullptr; }

HRESULT SerialToFileFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    if (!name) return E_POINTER;
    std::lock_guard<std::mutex> guard(fileLock_);
    if (!name_.Assign(name)) return E_OUTOFMEMORY;
    writeFailure_ = S_OK;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    fileSize_ = 0;
    file_ = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file_ != INVALID_HANDLE_VALUE && file_) return S_OK;
    const HRESULT hr = LastErrorResult();
    file_ = INVALID_HANDLE_VALUE;
    return hr;
}

HRESULT SerialToFileFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    std::lock_guard<std::mutex> guard(fileLock_);
    return ReplyCurFile(name_.get(), name, mt);
}

HRESULT SerialToFileFilter::Write(const AM_MEDIA_TYPE* type, const ALLOCATOR_PROPERTIES& props,
                                  const SampleGroup* group, const BYTE* data, bool* first)
{
    if (first) *first = false;
    std::lock_guard<std::mutex> guard(fileLock_);
    if (file_ == INVALID_HANDLE_VALUE) return S_OK;
    if (FAILED(writeFailure_)) return writeFailure_;
    FileSink sink(file_);
    if (type) WriteTypeRecord(sink, *type, props);
    if (group) WriteSampleGroup(sink, *group, data);
    if (!sink.Error()) {
        fileSize_ += sink.Written();
        return S_OK;
    }
    // Drop what part of the record got out (a short write), so a reader never
    // meets half a record. The size is counted here, not asked for: nobody
    // else writes the file, and a query would cost a system call a sample.
    LONG high = LONG(fileSize_ >> 32);
    SetFilePointer(file_, LONG(fileSize_ & 0xFFFFFFFFu), &high, FILE_BEGIN);
    SetEndOfFile(file_);
    writeFailure_ = HRESULT_FROM_WIN32(sink.Error());
    if (first) *first = true;
    return writeFailure_;
}

void SerialToFileFilter::ForgetWriteFailure()
{
    std::lock_guard<std::mutex> guard(fileLock_);
    writeFailure_ = S_OK;
}

HRESULT SerialToFileFilter::WriteFailure()
{
    std::lock_guard<std::mutex> guard(fileLock_);
    return writeFailure_;
}

}  // namespace serialize
