// SerialFromFileFilter: creation, IFileSourceFilter and the pin list.
#include "serial_from_file_filter.h"

#include <new>

#include <platform/kernel.h>

#include "file_interfaces.h"

namespace serialize {
namespace {

const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
// A writable array, because the registration structure takes a non-const string pointer.
WCHAR kOutputName[] = u"Output";
const REGFILTERPINS kPins[] = {
    {kOutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};

}  // namespace

const framework::FilterSetup SerialFromFileFilter::kSetup = {&CLSID_SerialFromFile, u"Serial from file",
                                                             MERIT_DO_NOT_USE, 1, kPins};

SerialFromFileFilter::SerialFromFileFilter(IUnknown* outer) : FilterBase(outer, &lock_, CLSID_SerialFromFile)
{
    // A failed allocation leaves output_ null, which Create turns into an error.
    output_ = new (std::nothrow) SerialFromFileOutputPin(this, &lock_);
}

SerialFromFileFilter::~SerialFromFileFilter()
{
    // The pin goes first: its destructor joins a running reader thread, which may still be reading
    // from file_.
    delete output_;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

framework::ComObjectBase* SerialFromFileFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) SerialFromFileFilter(outer);
    // The filter is returned even when its pin or the pin's name is missing; *hr alone carries
    // that failure.
    if (filter && (!filter->output_ || !filter->output_->Name())) *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT SerialFromFileFilter::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSourceFilter) return ReturnInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return FilterBase::InnerQueryInterface(riid, ppv);
}

framework::PinBase* SerialFromFileFilter::PinAt(int index) { return index == 0 ? output_ : nullptr; }

HRESULT SerialFromFileFilter::Load(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    if (!name) return E_POINTER;
    framework::LockGuard guard(&lock_);
    // Tested under the filter lock, which is held until the new file has been checked.
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    // The name is kept even if the open below fails, so GetCurFile then reports the new name. If
    // the copy fails, the old file stays open.
    if (!name_.Assign(name)) return E_OUTOFMEMORY;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file_ == INVALID_HANDLE_VALUE || !file_) {
        // Taken before CheckFile, whose own calls could change the last error.
        const HRESULT hr = LastErrorResult();
        file_ = INVALID_HANDLE_VALUE;
        // The pin still holds the handle closed above; this replaces it and clears the stored
        // type.
        output_->CheckFile(nullptr);
        return hr;
    }
    // The pin only borrows the handle. Whatever the check returns, file_ stays open until the next
    // Load or the destructor.
    return output_->CheckFile(file_);
}

HRESULT SerialFromFileFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    framework::LockGuard guard(&lock_);
    return ReplyCurFile(name_.get(), name, mt);
}

}  // namespace serialize
