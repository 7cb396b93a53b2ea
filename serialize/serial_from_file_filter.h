// SerialFromFileFilter ("Serial from file"): the source filter that plays a
// stream file (stream_file.h) back. Load opens and checks the file; the one
// output pin offers the header's media type, asks the allocator for the
// stored properties, and plays the samples on its reader thread while the
// filter is paused or running (serial_from_file_pin.h). Every Stop followed by
// Pause or Run plays the file again from its first sample.
//
// Threads and locks: one filter lock (FilterBase's, shared with the pin)
// guards the state, the connection, the file and its name; Load takes it and
// is refused unless the filter is Stopped, so the file never changes under
// the reader thread. The reader thread takes no lock of the filter.
#pragma once

#include <framework/class_template.h>
#include <framework/filter_base.h>
#include <platform/dshow.h>

#include "serial_from_file_pin.h"

namespace serialize {

DEFINE_GUID(CLSID_SerialFromFile, 0x77D31CEA, 0xAE19, 0x4656, 0x8F, 0xDF, 0xEB, 0xC3, 0x8B, 0x90, 0xE1, 0x13);

class SerialFromFileFilter final : public framework::FilterBase, public IFileSourceFilter {
public:
    static const framework::FilterSetup kSetup;

    // The class table's creation function. Null when out of memory;
    // E_OUTOFMEMORY in *hr when the pin cannot be made.
    static framework::ComObjectBase* Create(IUnknown* outer, HRESULT* hr);

    HRESULT InnerQueryInterface(REFIID riid, void** ppv) override;
    int PinCount() override { return 1; }
    framework::PinBase* PinAt(int index) override;
    const framework::FilterSetup* SetupData() override { return &kSetup; }

    FRAMEWORK_DELEGATE_UNKNOWN

    // IFileSourceFilter. Load: HRESULT_FROM_WIN32 of a failed open,
    // E_INVALIDARG for a file that is not a stream file (it stays open),
    // VFW_E_NOT_STOPPED unless Stopped.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;

private:
    explicit SerialFromFileFilter(IUnknown* outer);
    // Runs on the thread that drops the last reference: deletes the pin
    // (which joins a reader thread still running) and closes the file.
    ~SerialFromFileFilter() override;

    framework::CriticalSection lock_;   // the filter lock
    SerialFromFileOutputPin* output_ = nullptr;   // owned; null when it could not be made
    framework::OwnedWideString name_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace serialize
